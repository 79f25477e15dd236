/*
 * Builds the Opus options dialog from a bitrate list whose item data is kbps and two radio frames
 * whose button ids are the values, then loads them from the session's Opus settings. OK copies the
 * widgets back into those same session settings, hands them to the writer and ends in accept
 * without any test.
 */
#include "options/FormOpus.h"

#include "audio/IAudioFile.h"
#include "options/OptionFrames.h"
#include "options/core/OptionValues.h"
#include "settings/core/Step.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>

namespace {

constexpr Choice kModes[] = {{"M1", "Music", 0}, {"M2", "Voice", 1}};
constexpr Choice kChannels[] = {{"P1", "Mono", 1}, {"P2", "Stereo", 2}};

} // namespace

FormOpus::FormOpus(IAudioFile& FileW_, QWidget* owner)
    : OptionDialog(QStringLiteral(" OPUS Option"), owner), FileW(FileW_) {
    setObjectName(QStringLiteral("FormOpus"));

    auto* bitrate = new QWidget(this);
    auto* bitrateRow = new QHBoxLayout(bitrate);
    bitrateRow->setContentsMargins(0, 0, 0, 0);
    bitrateRow->addWidget(new QLabel(QStringLiteral("Bitrate (Kbps):"), bitrate));
    ComboBitrate = new QComboBox(bitrate);
    ComboBitrate->setObjectName(QStringLiteral("ComboBitrate"));
    for (int kbps : kOpusBitrates)
        ComboBitrate->addItem(QString::number(kbps), kbps);
    // The design default is the kbps of a default-built OpusSettings; if that value is not in
    // kOpusBitrates, findData gives -1 and the list starts unselected.
    ComboBitrate->setCurrentIndex(ComboBitrate->findData(OpusSettings{}.kbps));
    bitrateRow->addWidget(ComboBitrate);
    bitrateRow->addStretch();

    QGroupBox* mode = optionFrame(QStringLiteral("Mode"), kModes, 2, 0, m_mode, this);
    QGroupBox* channels = optionFrame(QStringLiteral("Channels Mode"), kChannels, 2, 2, m_channels, this);
    auto* rate = new QLabel(QStringLiteral("Opus always encodes at 48,000 Hz."), this);
    rate->setObjectName(QStringLiteral("LabelRate"));

    QHBoxLayout* buttons = buttonRow();
    auto* grid = new QGridLayout(this);
    grid->addWidget(bitrate, 0, 0, 1, 2);
    grid->addWidget(mode, 1, 0);
    grid->addWidget(channels, 1, 1);
    grid->addWidget(rate, 2, 0, 1, 2);
    grid->addLayout(buttons, 3, 0, 1, 2);

    // Load.
    const OpusSettings& s = M_SessionFormats().opus;
    Step([&] {
        // A stored kbps not in kOpusBitrates keeps the design default.
        const int at = ComboBitrate->findData(s.kbps);
        if (at >= 0)
            ComboBitrate->setCurrentIndex(at);
    });
    // Button id 1 is Voice, id 0 Music.
    Step([&] { selectChoice(m_mode, s.voice ? 1 : 0); });
    // Channels 1 or 2 select Mono or Stereo; any other stored value keeps Stereo, the design
    // choice.
    Step([&] { selectChoice(m_channels, s.channels); });
    finishLoad();
}

void FormOpus::CmdOK_Click() {
    OpusSettings& s = M_SessionFormats().opus;
    // With no entry selected, currentData is invalid and toInt stores 0.
    Step([&] { s.kbps = ComboBitrate->currentData().toInt(); });
    Step([&] { s.voice = m_mode->checkedId() == 1; });
    Step([&] { s.channels = m_channels->checkedId(); });
    Step([&] { FileW.SetOpusFormat(s); });
    accept();
}
