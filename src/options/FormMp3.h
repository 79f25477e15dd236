#pragma once

#include "audio/Mp3EncoderSettings.h"
#include "options/OptionDialog.h"

#include <array>

class IAudioFile;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class QTabWidget;

// The MP3 options dialog " Mp3 Option", with the tabs "General" (frequency, channel
// mode, bitrate, encoder quality), "VBR" (method and its parameters) and "Presets".
//
// It edits the main window's encoder settings `MP3Lame` itself, not a copy, but
// writes to it only on OK; OK then hands the settings to the writer `FileW` and
// refreshes `OutFormatText` of the public settings from the writer's description.
// A preset is loaded into the dialog's own `PresetSettings` and shown in the
// controls; it reaches `MP3Lame` only through OK. Cancel writes nothing.
// Frequencies are in Hz, bitrates in kbps. User-interface thread only; the dialog is
// made for one opening (exec()) and discarded afterwards.
class FormMp3 final : public OptionDialog {
    Q_OBJECT

public:
    // `MP3Lame` and `FileW` belong to the main window `owner` and outlive the dialog.
    FormMp3(Mp3EncoderSettings& MP3Lame, IAudioFile& FileW, QWidget* owner = nullptr);

    // Shows the values of `s` in the controls; a value that matches no list item
    // leaves that list's selection as it was.
    void LoadControls(const Mp3EncoderSettings& s);
    // Writes the controls into MP3Lame, gives MP3Lame to the writer and takes the
    // writer's description into OutFormatText. A control without a usable value
    // (no selection, letters in a free-text box) leaves its member unchanged.
    void SaveControls();
    // Hides every tab page.
    void HidePages();

    // The preset chosen last, 1 to 11; 1 when the dialog opens.
    int Preset() const { return m_preset; }

private:
    void buildGeneralPage(QWidget* page);
    void buildVbrPage(QWidget* page);
    void buildPresetPage(QWidget* page);

    void TabStrip1_Click();
    void cmbVBRCodingMethod_Click();
    void opPreset_Click(int n);
    void CmdOK_Click() override;

    Mp3EncoderSettings& MP3Lame;
    IAudioFile& FileW;
    Mp3EncoderSettings PresetSettings;
    int m_preset = 1;

    QTabWidget* TabStrip1 = nullptr;
    std::array<QWidget*, 3> Frame1{};

    QGroupBox* frmFrequency = nullptr;
    QComboBox* cmbFrequency = nullptr;
    QGroupBox* frmChMode = nullptr;
    QComboBox* cmbChMode = nullptr;
    QGroupBox* Frame2 = nullptr;
    QComboBox* ComboBitrate = nullptr;
    QComboBox* ComboQuality = nullptr;

    QComboBox* cmbVBRCodingMethod = nullptr;
    QGroupBox* frmVbrBitrate = nullptr;
    QLabel* lblVbrBitrate = nullptr;
    QComboBox* ComboVbrBitrate = nullptr;
    QGroupBox* frmVbrAdvanced = nullptr;
    QCheckBox* chWriteVBRHeader = nullptr;
    QCheckBox* chStrictlyEnforceMinBitrate = nullptr;
    QComboBox* txtVbrQuality = nullptr;
    QComboBox* txtAbrBitrate = nullptr;

    std::array<QRadioButton*, 12> opPreset{}; // indices 1 to 11
};
