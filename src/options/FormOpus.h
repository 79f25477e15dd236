#pragma once

#include "options/OptionDialog.h"

class IAudioFile;
class QButtonGroup;
class QComboBox;

// The Opus options dialog " OPUS Option": bitrate (6 to 256 kbps), mode ("Music"
// or "Voice") and channels; Opus always encodes at 48,000 Hz, which the dialog
// says. It loads from the session's Opus settings; OK stores the choice for the
// session and gives it to the writer `FileW`; Cancel changes nothing.
// User-interface thread only; made for one opening.
class FormOpus final : public OptionDialog {
    Q_OBJECT

public:
    explicit FormOpus(IAudioFile& FileW, QWidget* owner = nullptr);

private:
    void CmdOK_Click() override;

    IAudioFile& FileW;
    QComboBox* ComboBitrate = nullptr; // item data: kbps
    QButtonGroup* m_mode = nullptr;    // 0 music, 1 voice
    QButtonGroup* m_channels = nullptr;
};
