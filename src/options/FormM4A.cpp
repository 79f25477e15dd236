/*
 * Builds the M4A options dialog: a bitrate list filled from kAacBitrates with kbps as item data,
 * button groups for rate and channels, and a ringtone check box. Loading sets each control from
 * the session's M4A settings. OK writes the controls straight into the session's fields and stores
 * the ringtone flag beside them, then passes only the M4A settings to the writer.
 */
#include "options/FormM4A.h"

#include "audio/IAudioFile.h"
#include "options/OptionFrames.h"
#include "options/core/OptionValues.h"
#include "settings/core/Step.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>

namespace {

// There is no "As source" entry here: every value is a rate in Hz.
constexpr Choice kFrequencies[] = {
    {"F1", "8000", 8000},   {"F2", "11025", 11025}, {"F3", "16000", 16000}, {"F4", "22050", 22050},
    {"F5", "24000", 24000}, {"F6", "32000", 32000}, {"F7", "44100", 44100}, {"F8", "48000", 48000},
};
// The values are channel counts.
constexpr Choice kChannels[] = {{"P1", "Mono", 1}, {"P2", "Stereo", 2}};

} // namespace

FormM4A::FormM4A(IAudioFile& FileW_, QWidget* owner)
    : OptionDialog(QStringLiteral(" M4A Option"), owner), FileW(FileW_) {
    setObjectName(QStringLiteral("FormM4A"));

    auto* bitrate = new QWidget(this);
    auto* bitrateRow = new QHBoxLayout(bitrate);
    bitrateRow->setContentsMargins(0, 0, 0, 0);
    bitrateRow->addWidget(new QLabel(QStringLiteral("AAC bitrate (Kbps):"), bitrate));
    ComboBitrate = new QComboBox(bitrate);
    ComboBitrate->setObjectName(QStringLiteral("ComboBitrate"));
    for (int kbps : kAacBitrates)
        ComboBitrate->addItem(QString::number(kbps), kbps);
    // The default settings' bitrate is selected before loading.
    ComboBitrate->setCurrentIndex(ComboBitrate->findData(M4aSettings{}.kbps));
    bitrateRow->addWidget(ComboBitrate);
    bitrateRow->addStretch();

    QGroupBox* frequency =
        optionFrame(QStringLiteral("Frequency (Hz)"), kFrequencies, 4, 44100, m_frequency, this);
    QGroupBox* channels = optionFrame(QStringLiteral("Channels Mode"), kChannels, 2, 2, m_channels, this);
    CheckRingtone = new QCheckBox(QStringLiteral("iPhone ringtone (.m4r)"), this);
    CheckRingtone->setObjectName(QStringLiteral("CheckRingtone"));

    QHBoxLayout* buttons = buttonRow();
    auto* grid = new QGridLayout(this);
    grid->addWidget(bitrate, 0, 0, 1, 2);
    grid->addWidget(frequency, 1, 0, 2, 1);
    grid->addWidget(channels, 1, 1);
    grid->addWidget(CheckRingtone, 3, 0, 1, 2);
    grid->addLayout(buttons, 4, 0, 1, 2);

    // Load.
    const SessionFormatOptions& options = M_SessionFormats();
    Step([&] {
        const int at = ComboBitrate->findData(options.m4a.kbps);
        // findData gives -1 for a bitrate that is in no item; the guard then leaves the default
        // selected.
        if (at >= 0)
            ComboBitrate->setCurrentIndex(at);
    });
    Step([&] { selectChoice(m_frequency, options.m4a.rate); });
    Step([&] { selectChoice(m_channels, options.m4a.channels); });
    CheckRingtone->setChecked(options.m4aRingtone);
    finishLoad();
}

void FormM4A::CmdOK_Click() {
    SessionFormatOptions& options = M_SessionFormats();
    // Each session field is written as soon as its control is read, with no copy in between.
    Step([&] { options.m4a.kbps = ComboBitrate->currentData().toInt(); });
    Step([&] { options.m4a.rate = m_frequency->checkedId(); });
    Step([&] { options.m4a.channels = m_channels->checkedId(); });
    // The ringtone flag is kept in the session only; SetM4aFormat receives options.m4a alone.
    options.m4aRingtone = CheckRingtone->isChecked();
    Step([&] { FileW.SetM4aFormat(options.m4a); });
    accept();
}
