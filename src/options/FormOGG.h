#pragma once

#include "options/OptionDialog.h"

class IAudioFile;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;

// The OGG Vorbis options dialog " OGG Option": sampling frequency, channels and one
// of three modes (constant bitrate, VBR between a minimum and a maximum bitrate, or
// a quality level). It loads from the public OGG settings; OK checks the choice with
// the writer `FileW`, gives it to the writer and copies it into the public settings,
// and a choice the encoder refuses keeps the dialog open with "Incorrect format".
// Cancel changes nothing. Frequencies in Hz, bitrates in kbps, quality as level x 100.
// User-interface thread only; the dialog is made for one opening and discarded.
class FormOGG final : public OptionDialog {
    Q_OBJECT

public:
    // `FileW` belongs to the main window `owner` and outlives the dialog.
    explicit FormOGG(IAudioFile& FileW, QWidget* owner = nullptr);

    // Checks and applies the choice; true when the dialog may close.
    bool ApplyOggSettings();

    // The choice as the dialog holds it.
    int Bitrate() const { return m_bitrate; }
    int MinBitrate() const { return m_minBitrate; }
    int MaxBitrate() const { return m_maxBitrate; }
    int Quality() const { return m_quality; }
    bool VbrEnabled() const { return m_vbrEnabled; }
    bool QualityEnabled() const { return m_qualityEnabled; }

private:
    void cmbFrequency_Click();
    void chVbr_Click();
    void chQuality_Click();
    void CmdOK_Click() override;

    IAudioFile& FileW;

    int m_bitrate = 0;
    int m_minBitrate = 0;
    int m_maxBitrate = 0;
    int m_quality = 0;
    bool m_vbrEnabled = false;
    bool m_qualityEnabled = false;

    QGroupBox* frmFrequency = nullptr;
    QComboBox* cmbFrequency = nullptr;
    QGroupBox* frmChMode = nullptr;
    QComboBox* cmbChMode = nullptr;
    QGroupBox* frmOption = nullptr;
    QLabel* lblBitrate = nullptr;
    QComboBox* ComboBitrate = nullptr;
    QCheckBox* chVbr = nullptr;
    QCheckBox* chQuality = nullptr;
    QGroupBox* frmVbr = nullptr;
    QLabel* lblMinBitrate = nullptr;
    QComboBox* ComboMinBitrate = nullptr;
    QLabel* lblMaxBitrate = nullptr;
    QComboBox* ComboMaxBitrate = nullptr;
    QGroupBox* frmQuality = nullptr;
    QComboBox* ComboQuality = nullptr;
};
