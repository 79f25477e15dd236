/*
 * Builds the WAV options dialog from three radio frames whose button ids are the values themselves
 * and loads the public WAV settings into them. On OK it writes the checked ids back, then gives
 * the same three values to the writer.
 */
#include "options/FormWAV.h"

#include "audio/IAudioFile.h"
#include "options/OptionFrames.h"
#include "settings/core/PublicSettings.h"
#include "settings/core/Step.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// "11025 " keeps the blank it has always had.
constexpr Choice kFrequencies[] = {
    {"F1", "8000", 8000},   {"F2", "11025 ", 11025}, {"F3", "16000", 16000}, {"F4", "22050", 22050},
    {"F5", "24000", 24000}, {"F6", "32000", 32000},  {"F7", "44100", 44100}, {"F8", "48000", 48000},
};
constexpr Choice kChannels[] = {{"P1", "Mono", 1}, {"P2", "Stereo", 2}};
constexpr Choice kBits[] = {{"B1", "8 Bit", 8}, {"B2", "16 Bit", 16}};

} // namespace

FormWAV::FormWAV(IAudioFile& FileW_, QWidget* owner)
    : OptionDialog(QStringLiteral(" WAV Option"), owner), FileW(FileW_) {
    setObjectName(QStringLiteral("FormWAV"));

    // Four rows to a column give two columns: 8000 to 22050 Hz on the left, 24000 to 48000 Hz on
    // the right; 44100 is checked until the load.
    QGroupBox* frequency =
        optionFrame(QStringLiteral("Frequency (Hz)"), kFrequencies, 4, 44100, m_frequency, this);
    QGroupBox* channels = optionFrame(QStringLiteral("Channels Mode"), kChannels, 2, 2, m_channels, this);
    QGroupBox* bits = optionFrame(QStringLiteral("Bits Per Sample"), kBits, 2, 16, m_bits, this);

    QHBoxLayout* buttons = buttonRow();

    auto* grid = new QGridLayout(this);
    grid->addWidget(frequency, 0, 0, 2, 1);
    grid->addWidget(channels, 0, 1);
    grid->addWidget(bits, 1, 1);
    grid->addLayout(buttons, 2, 0, 1, 2);

    // Load.
    const PublicDim& settings = M_PublicDim();
    // A stored rate, channel count or width without a button keeps the design choice: 44100 Hz,
    // stereo, 16 bits.
    Step([&] { selectChoice(m_frequency, settings.WavSampleRate); });
    Step([&] { selectChoice(m_channels, settings.WavChannels); });
    Step([&] { selectChoice(m_bits, settings.WavBits); });
    finishLoad();
}

void FormWAV::CmdOK_Click() {
    PublicDim& settings = M_PublicDim();
    Step([&] { settings.WavSampleRate = m_frequency->checkedId(); });
    // The settings field is 16 bits wide, hence the cast; the ids here are 1 or 2.
    Step([&] { settings.WavChannels = static_cast<std::int16_t>(m_channels->checkedId()); });
    Step([&] { settings.WavBits = m_bits->checkedId(); });
    Step([&] { FileW.SetWavFormat(settings.WavSampleRate, settings.WavChannels, settings.WavBits); });
    accept();
}
