/*
 * Builds the MP3 options dialog with fixed twips geometry: a tab strip with empty placeholder
 * tabs, and three page widgets laid over its pane, one shown at a time. Handlers tie tab changes
 * to page switching, the VBR method list to enabling its controls, and the eleven preset buttons
 * to loading a preset into PresetSettings. Lists start without a selection, and LoadControls shows
 * a settings object in the controls. SaveControls runs on OK: it reads the controls back into
 * MP3Lame, hands MP3Lame to the writer and refreshes the output format text.
 */
#include "options/FormMp3.h"

#include "audio/IAudioFile.h"
#include "options/core/OptionValues.h"
#include "settings/core/PublicSettings.h"
#include "settings/core/Step.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <optional>

namespace {

// The text shown in the frequency list and its rate in Hz. The rate is kept as item data, so
// loading matches on the number rather than the text.
struct FrequencyItem {
    const char* text;
    int hz;
};

// Two texts carry odd blanks ("  8 000 Hz", "12 000 Hz "); they are shown as they stand.
constexpr FrequencyItem kFrequencies[] = {
    {"  8 000 Hz", 8000}, {"11 025 Hz", 11025}, {"12 000 Hz ", 12000},
    {"16 000 Hz", 16000}, {"22 050 Hz", 22050}, {"24 000 Hz", 24000},
    {"32 000 Hz", 32000}, {"44 100 Hz", 44100}, {"48 000 Hz", 48000},
};

// From 1 up, the list index is the ChannelMode value itself; index 0, "Mono", stands for a
// ChannelCount of 1.
const char* const kChannelModes[] = {"Mono", "Stereo", "Joint Stereo", "Forced Joint Stereo",
                                     "Dual Channels"};
// The list index is VbrMethod + 1, so "No VBR" is -1; index 5, "ABR", switches the page to the ABR
// bitrate box.
const char* const kVbrMethods[] = {"No VBR", "Default", "Old", "New", "MTRH", "ABR"};
// Preset n, 1 to 11, is labelled kPresets[n - 1].
const char* const kPresets[] = {"Phone", "SW",   "AM", "FM",     "Voice", "Radio",
                                "Tape",  "HiFi", "CD", "Studio", "R3Mix"};

// Not editable, so its current text is one of its items or empty.
QComboBox* dropDownList(const QString& name, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    return combo;
}

// A combo box that takes free text besides its items.
QComboBox* freeTextBox(const QString& name, int first, int last, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->setEditable(true);
    // Typed text is never added to the list; it stays only in the edit field, where numberIn reads
    // it.
    combo->setInsertPolicy(QComboBox::NoInsert);
    for (int n = first; n <= last; ++n)
        combo->addItem(QString::number(n));
    return combo;
}

QGroupBox* frame(const QString& name, const QString& caption, QWidget* parent) {
    auto* box = new QGroupBox(caption, parent);
    box->setObjectName(name);
    return box;
}

// Lists start without a selection, as a list whose value matched no item keeps none.
void clearSelection(QComboBox* combo) {
    // Blocked so that clearing emits no currentIndexChanged.
    const QSignalBlocker quiet(combo);
    combo->setCurrentIndex(-1);
}

// A selection made from code runs the list's Click handler like the user's; an index
// that names no item leaves the selection as it was.
void selectIndex(QComboBox* combo, int index) {
    // Example: VbrMethod 7 gives index 8, past the six methods, so the method list keeps its
    // selection.
    if (index >= 0 && index < combo->count())
        combo->setCurrentIndex(index);
}

// The number in a list's text; nothing without a selection or with letters typed in.
std::optional<int> numberIn(const QComboBox* combo) {
    return NumberInText(combo->currentText());
}

} // namespace

FormMp3::FormMp3(Mp3EncoderSettings& MP3Lame_, IAudioFile& FileW_, QWidget* owner)
    : OptionDialog(QStringLiteral(" Mp3 Option"), owner), MP3Lame(MP3Lame_), FileW(FileW_) {
    setObjectName(QStringLiteral("FormMp3"));

    TabStrip1 = new QTabWidget(this);
    TabStrip1->setObjectName(QStringLiteral("TabStrip1"));
    // twips() converts each position and size. The tab strip, pages and buttons are placed by
    // geometry, not by a layout.
    TabStrip1->setGeometry(twips(135), twips(120), twips(5730), twips(3510));
    // The tab strip draws the tabs and the pane; the pages are frames of their own that
    // lie over the pane, and a tab click shows the one that belongs to it.
    for (const char* caption : {"General", "VBR", "Presets"})
        TabStrip1->addTab(new QWidget, QString::fromLatin1(caption));

    // The pages are created after the tab strip and with the same parent, so they stack above it.
    for (int i = 0; i < 3; ++i) {
        Frame1[i] = new QWidget(this);
        Frame1[i]->setObjectName(QStringLiteral("Frame1_%1").arg(i));
    }
    buildGeneralPage(Frame1[0]);
    buildVbrPage(Frame1[1]);
    buildPresetPage(Frame1[2]);

    CmdOK->setGeometry(twips(2835), twips(3750), twips(1005), twips(345));
    CmdCancel->setGeometry(twips(4110), twips(3750), twips(1005), twips(345));
    setTabOrder(CmdOK, CmdCancel);

    // Connected after the pages are built and cleared but before loading. That way, LoadControls
    // selecting a VBR method already runs its Click handler and sets the enabled state.
    connect(TabStrip1, &QTabWidget::currentChanged, this, [this] { Step([this] { TabStrip1_Click(); }); });
    connect(cmbVBRCodingMethod, &QComboBox::currentIndexChanged, this,
            [this] { Step([this] { cmbVBRCodingMethod_Click(); }); });
    // n is captured by value, so each button passes its own preset number.
    for (int n = 1; n <= 11; ++n)
        connect(opPreset[n], &QRadioButton::clicked, this,
                [this, n] { Step([this, n] { opPreset_Click(n); }); });

    // Load.
    for (QWidget* page : Frame1) {
        // Every page gets the same rectangle over the tab pane and starts hidden; General, the
        // first tab, is shown next.
        Step([page] {
            page->setGeometry(twips(285), twips(615), twips(5460), twips(2835));
            page->hide();
        });
    }
    Step([this] { Frame1[0]->show(); });
    m_preset = 1;
    LoadControls(MP3Lame);
    // Reset after the main settings are shown; a preset click fills it through LoadPreset before
    // it is displayed.
    PresetSettings = Mp3EncoderSettings();
    finishLoad(QSize(twips(5940), twips(4215)));
}

// The frequency and channel frames stack in the left column, and the bitrate and quality frame
// spans both rows on the right.
void FormMp3::buildGeneralPage(QWidget* page) {
    frmFrequency = frame(QStringLiteral("frmFrequency"), QStringLiteral("Sampling Frequency"), page);
    cmbFrequency = dropDownList(QStringLiteral("cmbFrequency"), frmFrequency);
    for (const FrequencyItem& item : kFrequencies)
        cmbFrequency->addItem(QString::fromLatin1(item.text), item.hz);
    clearSelection(cmbFrequency);
    (new QVBoxLayout(frmFrequency))->addWidget(cmbFrequency);

    frmChMode = frame(QStringLiteral("frmChMode"), QStringLiteral("Channels Mode"), page);
    cmbChMode = dropDownList(QStringLiteral("cmbChMode"), frmChMode);
    for (const char* mode : kChannelModes)
        cmbChMode->addItem(QString::fromLatin1(mode));
    clearSelection(cmbChMode);
    (new QVBoxLayout(frmChMode))->addWidget(cmbChMode);

    Frame2 = frame(QStringLiteral("Frame2"), QStringLiteral("Option"), page);
    ComboBitrate = dropDownList(QStringLiteral("ComboBitrate"), Frame2);
    ComboBitrate->addItems(BitrateTexts());
    clearSelection(ComboBitrate);
    ComboQuality = dropDownList(QStringLiteral("ComboQuality"), Frame2);
    // The items are the texts 0 to 9, which LoadControls finds by text.
    for (int q = 0; q <= 9; ++q)
        ComboQuality->addItem(QString::number(q));
    clearSelection(ComboQuality);
    auto* options = new QGridLayout(Frame2);
    options->addWidget(new QLabel(QStringLiteral("Bitrate (Kbps):"), Frame2), 0, 0);
    options->addWidget(ComboBitrate, 1, 0);
    options->addWidget(new QLabel(QStringLiteral("Encoder Quality:"), Frame2), 2, 0);
    options->addWidget(ComboQuality, 3, 0);
    options->setRowStretch(4, 1);

    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(frmFrequency, 0, 0);
    grid->addWidget(frmChMode, 1, 0);
    grid->addWidget(Frame2, 0, 1, 2, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(2, 1);
}

// The VBR quality and ABR bitrate boxes take free text; their items, 0 to 9 and 10 to 310, only
// offer choices.
void FormMp3::buildVbrPage(QWidget* page) {
    cmbVBRCodingMethod = dropDownList(QStringLiteral("cmbVBRCodingMethod"), page);
    for (const char* method : kVbrMethods)
        cmbVBRCodingMethod->addItem(QString::fromLatin1(method));
    clearSelection(cmbVBRCodingMethod);

    frmVbrBitrate = frame(QStringLiteral("frmVbrBitrate"), QStringLiteral("Maximum VBR Bitrate"), page);
    lblVbrBitrate = new QLabel(QStringLiteral("VBR Bitrate:\n(kbps)"), frmVbrBitrate);
    lblVbrBitrate->setObjectName(QStringLiteral("lblVbrBitrate"));
    ComboVbrBitrate = dropDownList(QStringLiteral("ComboVbrBitrate"), frmVbrBitrate);
    ComboVbrBitrate->addItems(BitrateTexts());
    clearSelection(ComboVbrBitrate);
    auto* maximum = new QHBoxLayout(frmVbrBitrate);
    maximum->addWidget(lblVbrBitrate);
    maximum->addWidget(ComboVbrBitrate, 1);

    frmVbrAdvanced = frame(QStringLiteral("frmVbrAdvanced"), QStringLiteral("Advanced"), page);
    chWriteVBRHeader = new QCheckBox(QStringLiteral("Write VBR Header"), frmVbrAdvanced);
    chWriteVBRHeader->setObjectName(QStringLiteral("chWriteVBRHeader"));
    chStrictlyEnforceMinBitrate =
        new QCheckBox(QStringLiteral("Strictly enforce minimum bitrate"), frmVbrAdvanced);
    chStrictlyEnforceMinBitrate->setObjectName(QStringLiteral("chStrictlyEnforceMinBitrate"));
    auto* advanced = new QVBoxLayout(frmVbrAdvanced);
    advanced->setSpacing(2);
    advanced->addWidget(chWriteVBRHeader);
    advanced->addWidget(chStrictlyEnforceMinBitrate);

    txtVbrQuality = freeTextBox(QStringLiteral("txtVbrQuality"), 0, 9, page);
    txtAbrBitrate = freeTextBox(QStringLiteral("txtAbrBitrate"), 10, 310, page);

    auto* abrTarget = new QVBoxLayout;
    abrTarget->setSpacing(2);
    abrTarget->addWidget(new QLabel(QStringLiteral("Targed bitrate for ABR:"), page));
    abrTarget->addWidget(txtAbrBitrate, 0, Qt::AlignRight);
    abrTarget->addStretch(1);

    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("VBR Option:"), page), 0, 0);
    grid->addWidget(cmbVBRCodingMethod, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("VBR Quality:"), page), 0, 2, Qt::AlignRight);
    grid->addWidget(txtVbrQuality, 0, 3);
    grid->addWidget(frmVbrBitrate, 1, 0, 1, 2);
    grid->addLayout(abrTarget, 1, 2, 1, 2);
    grid->addWidget(frmVbrAdvanced, 2, 0, 1, 4);
    grid->setRowStretch(3, 1);
    grid->setColumnStretch(1, 1);
}

// opPreset[0] stays null. The buttons fill four rows per column: preset 5 lands at row 0, column
// 1, and preset 11 at row 2, column 2. Because they share one parent, they are mutually exclusive.
void FormMp3::buildPresetPage(QWidget* page) {
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(twips(150), twips(150), 0, 0);
    for (int n = 1; n <= 11; ++n) {
        opPreset[n] = new QRadioButton(QString::fromLatin1(kPresets[n - 1]), page);
        opPreset[n]->setObjectName(QStringLiteral("opPreset%1").arg(n));
        grid->addWidget(opPreset[n], (n - 1) % 4, (n - 1) / 4);
    }
    grid->setRowStretch(4, 1);
}

// Lists are matched by item data, by text or by BitrateIndex. The two free-text boxes take the
// number as edit text, so any value shows there even if it is no item.
void FormMp3::LoadControls(const Mp3EncoderSettings& s) {
    Step([&] { selectIndex(cmbFrequency, cmbFrequency->findData(s.SamplingFrequency)); });
    Step([&] { selectIndex(ComboQuality, ComboQuality->findText(QString::number(s.EncoderQuality))); });
    Step([&] { selectIndex(ComboBitrate, BitrateIndex(s.Mp3Bitrate)); });
    Step([&] { selectIndex(ComboVbrBitrate, BitrateIndex(s.VbrMaxBitrate)); });
    Step([&] { txtVbrQuality->setEditText(QString::number(s.VbrQuality)); });
    Step([&] { selectIndex(cmbVBRCodingMethod, s.VbrMethod + 1); });
    Step([&] { txtAbrBitrate->setEditText(QString::number(s.AbrBitrate)); });
    // Example: ChannelCount 2 with ChannelMode 2 selects "Joint Stereo"; ChannelCount 1 selects
    // "Mono" whatever the mode.
    Step([&] { selectIndex(cmbChMode, s.ChannelCount == 1 ? 0 : s.ChannelMode); });
    Step([&] { chWriteVBRHeader->setChecked(s.WriteVbrHeader); });
    Step([&] { chStrictlyEnforceMinBitrate->setChecked(s.StrictMinBitrate); });
}

void FormMp3::SaveControls() {
    Step([this] {
        // Frequency and method are guarded by the selection; the text-based lists go through
        // numberIn, which yields nothing without a number.
        if (cmbFrequency->currentIndex() >= 0)
            MP3Lame.SamplingFrequency = cmbFrequency->currentData().toInt();
    });
    Step([this] {
        if (cmbVBRCodingMethod->currentIndex() >= 0)
            MP3Lame.VbrMethod = cmbVBRCodingMethod->currentIndex() - 1;
    });
    Step([this] {
        if (auto kbps = numberIn(ComboBitrate))
            MP3Lame.Mp3Bitrate = *kbps;
    });
    Step([this] {
        if (auto quality = numberIn(ComboQuality))
            MP3Lame.EncoderQuality = *quality;
    });
    Step([this] {
        if (auto kbps = numberIn(ComboVbrBitrate))
            MP3Lame.VbrMaxBitrate = *kbps;
    });
    Step([this] {
        const int mode = cmbChMode->currentIndex();
        // "Mono" keeps the channel mode, so that going back to two channels restores it.
        if (mode == 0) {
            MP3Lame.ChannelCount = 1;
        } else if (mode > 0) {
            MP3Lame.ChannelCount = 2;
            MP3Lame.ChannelMode = mode;
        }
    });
    // A partly checked box counts as checked.
    Step([this] { MP3Lame.WriteVbrHeader = chWriteVBRHeader->checkState() != Qt::Unchecked; });
    Step([this] { MP3Lame.StrictMinBitrate = chStrictlyEnforceMinBitrate->checkState() != Qt::Unchecked; });
    Step([this] {
        if (auto kbps = numberIn(txtAbrBitrate))
            MP3Lame.AbrBitrate = *kbps;
    });
    Step([this] {
        if (auto quality = numberIn(txtVbrQuality))
            MP3Lame.VbrQuality = *quality;
    });
    // Runs after every member is written, and the format text is read only after the writer has
    // the new settings.
    Step([this] { FileW.SetMp3Encoder(MP3Lame); });
    Step([this] { M_PublicDim().OutFormatText = CleanMp3FormatText(FileW.FormatText()); });
}

void FormMp3::HidePages() {
    for (QWidget* page : Frame1)
        Step([page] { page->hide(); });
}

// Every page is hidden first, so only the page of the current tab is visible; an index of -1, with
// no tab, leaves all of them hidden.
void FormMp3::TabStrip1_Click() {
    HidePages();
    const int page = TabStrip1->currentIndex();
    if (page >= 0 && page < static_cast<int>(Frame1.size()))
        Frame1[page]->show();
}

// Example: method 5, ABR, enables the ABR box and the VBR controls and disables VBR quality.
// Method 2 enables VBR quality instead of the ABR box. Method 0 disables all eight controls. With
// no selection, -1, the VBR controls and VBR quality are enabled and the ABR box is disabled.
void FormMp3::cmbVBRCodingMethod_Click() {
    const int method = cmbVBRCodingMethod->currentIndex();
    QWidget* const vbrPage[] = {frmVbrBitrate,   frmVbrAdvanced,   lblVbrBitrate,
                                ComboVbrBitrate, chWriteVBRHeader, chStrictlyEnforceMinBitrate};
    if (method == 0) {
        for (QWidget* w : vbrPage)
            w->setEnabled(false);
        txtVbrQuality->setEnabled(false);
        txtAbrBitrate->setEnabled(false);
        return;
    }
    const bool abr = method == 5;
    txtVbrQuality->setEnabled(!abr);
    txtAbrBitrate->setEnabled(abr);
    for (QWidget* w : vbrPage)
        w->setEnabled(true);
}

// Shows the preset in the controls without touching MP3Lame, then returns to the General tab. The
// tab change runs TabStrip1_Click through currentChanged, which swaps the visible page.
void FormMp3::opPreset_Click(int n) {
    m_preset = n;
    Step([this] { PresetSettings.LoadPreset(m_preset); });
    LoadControls(PresetSettings);
    Step([this] { TabStrip1->setCurrentIndex(0); });
}

// Saves, then accepts, so the caller sees the new settings once exec() returns.
void FormMp3::CmdOK_Click() {
    SaveControls();
    accept();
}
