/*
 * Builds the OGG options dialog, fills its lists and loads it from the public settings. On OK it
 * tests the choice with the writer before applying and saving it. The lists' change handlers copy
 * each chosen number into the m_ members. The two check boxes run chVbr_Click and chQuality_Click,
 * which enable or disable the VBR and quality groups and record the flags. All handlers are
 * connected before the load, so each selection the load makes runs them as a user's choice would.
 * ApplyOggSettings reads the members and the frequency and channel lists, and writes the public
 * settings only once the writer has taken the format.
 */
#include "options/FormOGG.h"

#include "audio/IAudioFile.h"
#include "options/core/OptionValues.h"
#include "settings/Shell.h"
#include "settings/core/PublicSettings.h"
#include "settings/core/Step.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

struct FrequencyItem {
    const char* text;
    int hz;
};

// The texts must match the public settings' OggFrequencyText character for character.
constexpr FrequencyItem kFrequencies[] = {
    {"16,000 Hz", 16000}, {"22,050 Hz", 22050}, {"24,000 Hz", 24000},
    {"32,000 Hz", 32000}, {"44,100 Hz", 44100}, {"48,000 Hz", 48000},
};
// The first three rates are encoded in stereo only.
constexpr int kStereoOnlyEntries = 3;

QComboBox* dropDownList(const QString& name, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    return combo;
}

QLabel* label(const QString& name, const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

QGroupBox* frame(const QString& name, const QString& caption, QWidget* parent) {
    auto* box = new QGroupBox(caption, parent);
    box->setObjectName(name);
    return box;
}

QCheckBox* checkBox(const QString& name, const QString& caption, QWidget* parent) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    return box;
}

// Lists start without a selection; a selection made later, by code or by the user,
// runs the list's Click handler.
void clearSelection(QComboBox* combo) {
    // The blocker keeps currentIndexChanged from firing, so clearing a list here never runs its
    // handler.
    const QSignalBlocker quiet(combo);
    combo->setCurrentIndex(-1);
}

// With no selection the text is empty and toInt gives 0.
int selectedNumber(const QComboBox* combo) {
    return combo->currentText().toInt();
}

} // namespace

FormOGG::FormOGG(IAudioFile& FileW_, QWidget* owner)
    : OptionDialog(QStringLiteral(" OGG Option"), owner), FileW(FileW_) {
    setObjectName(QStringLiteral("FormOGG"));

    frmFrequency = frame(QStringLiteral("frmFrequency"), QStringLiteral("Sampling Frequency"), this);
    cmbFrequency = dropDownList(QStringLiteral("cmbFrequency"), frmFrequency);
    // Item data holds the rate in Hz, which ApplyOggSettings reads back; the order must keep the
    // three stereo-only rates first.
    for (const FrequencyItem& item : kFrequencies)
        cmbFrequency->addItem(QString::fromLatin1(item.text), item.hz);
    clearSelection(cmbFrequency);
    (new QVBoxLayout(frmFrequency))->addWidget(cmbFrequency);

    frmChMode = frame(QStringLiteral("frmChMode"), QStringLiteral("Channels Mode"), this);
    cmbChMode = dropDownList(QStringLiteral("cmbChMode"), frmChMode);
    cmbChMode->addItems({QStringLiteral("Mono"), QStringLiteral("Stereo")});
    clearSelection(cmbChMode);
    (new QVBoxLayout(frmChMode))->addWidget(cmbChMode);

    frmOption = frame(QStringLiteral("frmOption"), QStringLiteral("Option"), this);
    lblBitrate = label(QStringLiteral("lblBitrate"), QStringLiteral("Bitrate (Kbps):"), frmOption);
    ComboBitrate = dropDownList(QStringLiteral("ComboBitrate"), frmOption);
    chVbr = checkBox(QStringLiteral("chVbr"), QStringLiteral("VBR Enabled"), frmOption);
    chQuality = checkBox(QStringLiteral("chQuality"), QStringLiteral("Quality Enabled"), frmOption);
    auto* option = new QGridLayout(frmOption);
    option->addWidget(lblBitrate, 0, 0);
    option->addWidget(ComboBitrate, 0, 1);
    option->addWidget(chVbr, 1, 0, 1, 2);
    option->addWidget(chQuality, 2, 0, 1, 2);

    frmVbr = frame(QStringLiteral("frmVbr"), QStringLiteral("VBR"), this);
    lblMinBitrate = label(QStringLiteral("lblMinBitrate"), QStringLiteral("Min Bitrate (Kbps):"), frmVbr);
    ComboMinBitrate = dropDownList(QStringLiteral("ComboMinBitrate"), frmVbr);
    lblMaxBitrate = label(QStringLiteral("lblMaxBitrate"), QStringLiteral("Max Bitrate (Kbps):"), frmVbr);
    ComboMaxBitrate = dropDownList(QStringLiteral("ComboMaxBitrate"), frmVbr);
    auto* vbr = new QGridLayout(frmVbr);
    vbr->addWidget(lblMinBitrate, 0, 0);
    vbr->addWidget(ComboMinBitrate, 0, 1);
    vbr->addWidget(lblMaxBitrate, 1, 0);
    vbr->addWidget(ComboMaxBitrate, 1, 1);

    for (QComboBox* list : {ComboBitrate, ComboMinBitrate, ComboMaxBitrate}) {
        list->addItems(BitrateTexts());
        clearSelection(list);
    }

    frmQuality = frame(QStringLiteral("frmQuality"), QStringLiteral("Quality"), this);
    ComboQuality = dropDownList(QStringLiteral("ComboQuality"), frmQuality);
    // Entries "1" to "10"; the chosen level is stored as level x 100, so entry "7" gives m_quality
    // 700.
    for (int level = 1; level <= 10; ++level)
        ComboQuality->addItem(QString::number(level));
    clearSelection(ComboQuality);
    auto* quality = new QHBoxLayout(frmQuality);
    quality->addWidget(
        label(QStringLiteral("lblQuality"), QStringLiteral("Quality (Compression):"), frmQuality));
    quality->addWidget(ComboQuality);

    QHBoxLayout* buttons = buttonRow();

    auto* grid = new QGridLayout(this);
    grid->addWidget(frmFrequency, 0, 0);
    grid->addWidget(frmChMode, 1, 0);
    grid->addWidget(frmOption, 0, 1, 2, 1);
    grid->addWidget(frmVbr, 2, 0, 1, 2);
    grid->addWidget(frmQuality, 3, 0, 1, 2);
    grid->addLayout(buttons, 4, 0, 1, 2);

    connect(cmbFrequency, &QComboBox::currentIndexChanged, this,
            [this] { Step([this] { cmbFrequency_Click(); }); });
    connect(ComboBitrate, &QComboBox::currentIndexChanged, this,
            [this] { Step([this] { m_bitrate = selectedNumber(ComboBitrate); }); });
    connect(ComboMinBitrate, &QComboBox::currentIndexChanged, this,
            [this] { Step([this] { m_minBitrate = selectedNumber(ComboMinBitrate); }); });
    connect(ComboMaxBitrate, &QComboBox::currentIndexChanged, this,
            [this] { Step([this] { m_maxBitrate = selectedNumber(ComboMaxBitrate); }); });
    connect(ComboQuality, &QComboBox::currentIndexChanged, this,
            [this] { Step([this] { m_quality = selectedNumber(ComboQuality) * 100; }); });
    connect(chVbr, &QCheckBox::toggled, this, [this] { Step([this] { chVbr_Click(); }); });
    connect(chQuality, &QCheckBox::toggled, this, [this] { Step([this] { chQuality_Click(); }); });

    // Load.
    const PublicDim& settings = M_PublicDim();
    Step([&] {
        // Only an exact, case-sensitive match selects an entry. An unknown text leaves the list
        // unselected, so no handler runs, the channel list stays enabled and ApplyOggSettings
        // later sends rate 0.
        cmbFrequency->setCurrentIndex(
            cmbFrequency->findText(settings.OggFrequencyText, Qt::MatchExactly | Qt::MatchCaseSensitive));
    });
    // Only the exact text of entry 0, "Mono", gives Mono; every other stored text, empty included,
    // gives Stereo.
    Step([&] { cmbChMode->setCurrentIndex(cmbChMode->itemText(0) == settings.OggChannelsText ? 0 : 1); });
    // These members are set first, and the selections below then overwrite the three bitrates
    // through their handlers. A stored bitrate missing from kBitrates, such as 40, lands on entry
    // 0 and becomes 8.
    m_bitrate = settings.OggBitrate;
    m_minBitrate = settings.OggMinBitrate;
    m_maxBitrate = settings.OggMaxBitrate;
    m_vbrEnabled = settings.OggVbrEnabled;
    m_quality = settings.OggQuality;
    m_qualityEnabled = settings.OggQualityEnabled;
    Step([this] { ComboBitrate->setCurrentIndex(BitrateIndex(m_bitrate)); });
    Step([this] { ComboMinBitrate->setCurrentIndex(BitrateIndex(m_minBitrate)); });
    Step([this] { ComboMaxBitrate->setCurrentIndex(BitrateIndex(m_maxBitrate)); });
    // The rules run even when the box already shows the state, so that the groups
    // match the boxes from the first opening on.
    Step([this] {
        // VBR comes before quality: with quality on, chQuality_Click then disables the VBR
        // controls that chVbr_Click has just enabled, where the other order would leave them
        // enabled.
        chVbr->setChecked(m_vbrEnabled);
        chVbr_Click();
    });
    Step([this] {
        chQuality->setChecked(m_qualityEnabled);
        chQuality_Click();
    });
    Step([this] {
        // nearbyint sends halves to the even level, so 450 gives 4 and 550 gives 6. A level
        // outside 1 to 10, such as 0, is not found, and the list stays unselected while m_quality
        // keeps the stored value.
        const int level = static_cast<int>(std::nearbyint(m_quality / 100.0));
        const int entry = ComboQuality->findText(QString::number(level));
        if (entry >= 0)
            ComboQuality->setCurrentIndex(entry);
    });
    finishLoad();
}

void FormOGG::cmbFrequency_Click() {
    // Entries 0 to 2 are 16,000, 22,050 and 24,000 Hz; picking one forces Stereo and locks the
    // channel list, while no selection or a higher rate unlocks it without changing the channel.
    if (cmbFrequency->currentIndex() >= 0 && cmbFrequency->currentIndex() < kStereoOnlyEntries) {
        cmbChMode->setEnabled(false);
        cmbChMode->setCurrentIndex(1);
    } else {
        cmbChMode->setEnabled(true);
    }
}

void FormOGG::chVbr_Click() {
    const bool on = chVbr->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(frmVbr), static_cast<QWidget*>(ComboMinBitrate),
                       static_cast<QWidget*>(ComboMaxBitrate), static_cast<QWidget*>(lblMinBitrate),
                       static_cast<QWidget*>(lblMaxBitrate)})
        w->setEnabled(on);
    m_vbrEnabled = on;
}

void FormOGG::chQuality_Click() {
    const bool on = chQuality->isChecked();
    // Quality mode locks every bitrate and VBR control, chVbr included, and opens only the quality
    // group; chQuality itself stays enabled so the mode can be left again.
    if (on) {
        for (QWidget* w : {static_cast<QWidget*>(chVbr), static_cast<QWidget*>(frmVbr),
                           static_cast<QWidget*>(ComboBitrate), static_cast<QWidget*>(ComboMinBitrate),
                           static_cast<QWidget*>(ComboMaxBitrate), static_cast<QWidget*>(lblBitrate),
                           static_cast<QWidget*>(lblMinBitrate), static_cast<QWidget*>(lblMaxBitrate)})
            w->setEnabled(false);
        frmQuality->setEnabled(true);
        ComboQuality->setEnabled(true);
    } else {
        frmQuality->setEnabled(false);
        ComboQuality->setEnabled(false);
        chVbr->setEnabled(true);
        lblBitrate->setEnabled(true);
        ComboBitrate->setEnabled(true);
        // Leaving quality mode reopens the main bitrate controls, then chVbr_Click reopens the VBR
        // group only if its box is checked.
        chVbr_Click();
    }
    m_qualityEnabled = on;
}

bool FormOGG::ApplyOggSettings() {
    // With no frequency selected the writer is given rate 0.
    const int rate = cmbFrequency->currentIndex() >= 0 ? cmbFrequency->currentData().toInt() : 0;
    // Entry 0 Mono gives 1 channel, entry 1 Stereo gives 2, no selection gives 0.
    const int channels = cmbChMode->currentIndex() + 1;

    // A refused test and a failing one are the same answer: the encoder cannot do it.
    auto accepted = [this, rate, channels](int kbps, int minKbps, int maxKbps) {
        bool ok = false;
        // The test sees the same rate and channels that SetOggFormat will get. On false a critical
        // message is shown and the caller returns false, so the dialog stays open.
        Step([&] { ok = FileW.TestOggSettings(rate, channels, kbps, minKbps, maxKbps); });
        if (!ok)
            Step([this] {
                Shell().message(this, QMessageBox::Critical, QStringLiteral(" Sondavo"),
                                QStringLiteral("Incorrect format"));
            });
        return ok;
    };

    if (m_qualityEnabled) {
        // Quality mode skips the test and passes a fixed 128 kbps, no minimum or maximum, and the
        // quality narrowed to 16 bits; the other modes pass -1 as quality.
        Step([&] { FileW.SetOggFormat(rate, channels, 128, 0, 0, static_cast<std::int16_t>(m_quality)); });
    } else if (m_vbrEnabled) {
        if (!accepted(m_bitrate, m_minBitrate, m_maxBitrate))
            return false;
        Step([&] { FileW.SetOggFormat(rate, channels, m_bitrate, m_minBitrate, m_maxBitrate, -1); });
    } else {
        // Tested at the chosen rate: a bitrate the encoder cannot reach there is
        // refused now rather than failing the cut.
        if (!accepted(m_bitrate, 0, 0))
            return false;
        Step([&] { FileW.SetOggFormat(rate, channels, m_bitrate, 0, 0, -1); });
    }

    // Reached only after the writer took the format; bitrates and quality are saved even when the
    // mode did not use them, so the next opening shows them again.
    PublicDim& settings = M_PublicDim();
    settings.OggFrequencyText = cmbFrequency->currentText();
    settings.OggChannelsText = cmbChMode->currentText();
    settings.OggBitrate = m_bitrate;
    settings.OggMinBitrate = m_minBitrate;
    settings.OggMaxBitrate = m_maxBitrate;
    settings.OggQuality = m_quality;
    settings.OggVbrEnabled = chVbr->isChecked();
    settings.OggQualityEnabled = chQuality->isChecked();
    return true;
}

void FormOGG::CmdOK_Click() {
    // A refused format returns false and the dialog stays open for another choice.
    if (ApplyOggSettings())
        accept();
}
