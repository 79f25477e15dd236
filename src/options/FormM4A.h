#pragma once

#include "options/OptionDialog.h"

class IAudioFile;
class QButtonGroup;
class QCheckBox;
class QComboBox;

// The M4A options dialog " M4A Option": AAC bitrate (32 to 320 kbps), sample rate,
// channels, and the check box "iPhone ringtone (.m4r)", which writes the same file
// with that extension. It loads from the session's M4A settings; OK stores the
// choice for the session and gives it to the writer `FileW`; Cancel changes nothing.
// User-interface thread only; made for one opening.
class FormM4A final : public OptionDialog {
    Q_OBJECT

public:
    explicit FormM4A(IAudioFile& FileW, QWidget* owner = nullptr);

private:
    void CmdOK_Click() override;

    IAudioFile& FileW;
    QComboBox* ComboBitrate = nullptr; // item data: kbps
    QButtonGroup* m_frequency = nullptr;
    QButtonGroup* m_channels = nullptr;
    QCheckBox* CheckRingtone = nullptr;
};
