#pragma once

#include "options/OptionDialog.h"

class IAudioFile;
class QButtonGroup;

// The WAV options dialog " WAV Option": sample rate (eight rates in Hz), channels
// (mono, stereo) and sample width (8 or 16 bits). It loads from the public WAV
// settings; OK writes the choice back into them and gives it to the writer `FileW`;
// Cancel changes nothing. User-interface thread only; made for one opening.
class FormWAV final : public OptionDialog {
    Q_OBJECT

public:
    // `FileW` belongs to the main window `owner` and outlives the dialog.
    explicit FormWAV(IAudioFile& FileW, QWidget* owner = nullptr);

private:
    void CmdOK_Click() override;

    IAudioFile& FileW;
    // Each button's id is its value: the rate in Hz, the channel count, the bits.
    QButtonGroup* m_frequency = nullptr;
    QButtonGroup* m_channels = nullptr;
    QButtonGroup* m_bits = nullptr;
};
