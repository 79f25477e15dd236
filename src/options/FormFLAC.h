#pragma once

#include "options/OptionDialog.h"

class IAudioFile;
class QButtonGroup;
class QComboBox;

// The FLAC options dialog " FLAC Option": compression level (0 fastest to 8
// smallest), sample width (16 or 24 bits), sample rate and channels, each of the
// last two also "As source". It loads from the session's FLAC settings; the width
// shown is the source's (24 from a source of 24 bits or more, else 16) until the
// user picks one. OK stores the choice for the session and gives it to the writer
// `FileW`; Cancel changes nothing. User-interface thread only; made for one opening.
class FormFLAC final : public OptionDialog {
    Q_OBJECT

public:
    // `sourceBits`: the open source's sample depth, 0 when unknown or none.
    FormFLAC(IAudioFile& FileW, int sourceBits, QWidget* owner = nullptr);

private:
    void CmdOK_Click() override;

    IAudioFile& FileW;
    QComboBox* ComboLevel = nullptr;
    // Each button's id is its value: bits, the rate in Hz or the channel count (0: as source).
    QButtonGroup* m_bits = nullptr;
    QButtonGroup* m_frequency = nullptr;
    QButtonGroup* m_channels = nullptr;
    int m_shownBits = 16; // the width selected at load
};
