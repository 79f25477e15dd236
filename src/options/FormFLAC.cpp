/*
 * Builds the FLAC options dialog: a compression-level list whose item data is the level, and three
 * button groups from optionFrame for rate, channels and width. Loading fills them from the
 * session's FLAC settings, and works out the shown width from the source depth first. OK copies
 * the session settings and overwrites each field from the controls. It marks the width as chosen
 * only when it differs from the one shown, then stores the copy and hands it to the writer.
 */
#include "options/FormFLAC.h"

#include "audio/IAudioFile.h"
#include "options/OptionFrames.h"
#include "options/core/OptionValues.h"
#include "settings/core/Step.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>

namespace {

// The third field of each entry is the value its button stands for; 0 is "As source".
constexpr Choice kFrequencies[] = {
    {"F0", "As source", 0}, {"F1", "8000", 8000},   {"F2", "11025", 11025},
    {"F3", "16000", 16000}, {"F4", "22050", 22050}, {"F5", "24000", 24000},
    {"F6", "32000", 32000}, {"F7", "44100", 44100}, {"F8", "48000", 48000},
};
constexpr Choice kChannels[] = {{"P0", "As source", 0}, {"P1", "Mono", 1}, {"P2", "Stereo", 2}};
constexpr Choice kBits[] = {{"B1", "16 Bit", 16}, {"B2", "24 Bit", 24}};

} // namespace

FormFLAC::FormFLAC(IAudioFile& FileW_, int sourceBits, QWidget* owner)
    : OptionDialog(QStringLiteral(" FLAC Option"), owner), FileW(FileW_) {
    setObjectName(QStringLiteral("FormFLAC"));

    auto* level = new QWidget(this);
    auto* levelRow = new QHBoxLayout(level);
    levelRow->setContentsMargins(0, 0, 0, 0);
    levelRow->addWidget(new QLabel(QStringLiteral("Compression level:"), level));
    ComboLevel = new QComboBox(level);
    ComboLevel->setObjectName(QStringLiteral("ComboLevel"));
    // Item data is the level itself, so loading finds the item by value and OK reads the level
    // back from currentData.
    for (int l = 0; l <= 8; ++l)
        ComboLevel->addItem(l == 0   ? QStringLiteral("0 (fastest)")
                            : l == 8 ? QStringLiteral("8 (smallest)")
                                     : QString::number(l),
                            l);
    // Level 5 is selected before loading and stays in view until the session's level is applied
    // below.
    ComboLevel->setCurrentIndex(5);
    levelRow->addWidget(ComboLevel);
    levelRow->addStretch();

    QGroupBox* frequency =
        optionFrame(QStringLiteral("Frequency (Hz)"), kFrequencies, 5, 0, m_frequency, this);
    QGroupBox* channels = optionFrame(QStringLiteral("Channels Mode"), kChannels, 3, 0, m_channels, this);
    QGroupBox* bits = optionFrame(QStringLiteral("Bits Per Sample"), kBits, 2, 16, m_bits, this);
    auto* lossless = new QLabel(QStringLiteral("FLAC is lossless: at the source's rate and depth the "
                                               "samples are kept exactly."),
                                this);
    lossless->setWordWrap(true);

    QHBoxLayout* buttons = buttonRow();
    auto* grid = new QGridLayout(this);
    grid->addWidget(level, 0, 0, 1, 2);
    grid->addWidget(frequency, 1, 0, 2, 1);
    grid->addWidget(channels, 1, 1);
    grid->addWidget(bits, 2, 1);
    grid->addWidget(lossless, 3, 0, 1, 2);
    grid->addLayout(buttons, 4, 0, 1, 2);

    // Load.
    const SessionFormatOptions& options = M_SessionFormats();
    Step([&] { ComboLevel->setCurrentIndex(ComboLevel->findData(options.flac.level)); });
    Step([&] { selectChoice(m_frequency, options.flac.rate); });
    Step([&] { selectChoice(m_channels, options.flac.channels); });
    // Kept in a member because OK compares the chosen width with it. It must be set before the
    // step that selects it.
    m_shownBits = FlacBitsFor(options, sourceBits);
    Step([&] { selectChoice(m_bits, m_shownBits); });
    finishLoad();
}

void FormFLAC::CmdOK_Click() {
    SessionFormatOptions& options = M_SessionFormats();
    // A copy, so the session changes only after every control has been read.
    FlacSettings s = options.flac;
    Step([&] { s.level = ComboLevel->currentData().toInt(); });
    Step([&] { s.rate = m_frequency->checkedId(); });
    Step([&] { s.channels = m_channels->checkedId(); });
    Step([&] { s.bits = m_bits->checkedId(); });
    // A width left as loaded keeps following the source.
    if (s.bits != m_shownBits)
        options.flacBitsChosen = true;
    // Example: with 24 shown and kept, flacBitsChosen is left as it was; with 16 picked instead,
    // it becomes true. Nothing here sets it back to false.
    options.flac = s;
    Step([&] { FileW.SetFlacFormat(s); });
    accept();
}
