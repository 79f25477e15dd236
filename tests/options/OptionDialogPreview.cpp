// Shows one option dialog over the real writer, for looking at it by hand or taking a
// screenshot: option_dialog_preview mp3|ogg|wav|wma [tab]. On OK it prints what the
// public settings and the MP3 settings hold afterwards.
#include "audio/Mp3EncoderSettings.h"
#include "audio/components/AudioFile.h"
#include "options/FormFLAC.h"
#include "options/FormM4A.h"
#include "options/FormMp3.h"
#include "options/FormOGG.h"
#include "options/FormOpus.h"
#include "options/FormWAV.h"
#include "options/FormWMA.h"
#include "settings/core/PublicSettings.h"

#include <QApplication>
#include <QTabWidget>
#include <QTextStream>
#include <memory>

// Builds the dialog named by the first argument over a real AudioFile and real MP3 settings, then
// runs it modally. It prints the outcome and the settings after Cancel as well as after OK.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString which = args.value(1);

    AudioFile FileW;
    Mp3EncoderSettings MP3Lame;
    // Only the MP3 bitrate is preset; the other MP3 fields keep their default values.
    MP3Lame.Mp3Bitrate = 128;
    // The writer gets the stored WMA profile before any dialog is built.
    FileW.setWmaProfile(M_PublicDim().WmaProfileIndex);

    std::unique_ptr<QDialog> dialog;
    if (which == QLatin1String("mp3"))
        dialog = std::make_unique<FormMp3>(MP3Lame, FileW);
    else if (which == QLatin1String("ogg"))
        dialog = std::make_unique<FormOGG>(FileW);
    else if (which == QLatin1String("wav"))
        dialog = std::make_unique<FormWAV>(FileW);
    else if (which == QLatin1String("wma"))
        dialog = std::make_unique<FormWMA>(FileW);
    else if (which == QLatin1String("flac"))
        dialog = std::make_unique<FormFLAC>(FileW, 16);
    else if (which == QLatin1String("opus"))
        dialog = std::make_unique<FormOpus>(FileW);
    else if (which == QLatin1String("m4a"))
        dialog = std::make_unique<FormM4A>(FileW);
    else {
        // A missing or unknown name prints the usage line and exits with status 2.
        QTextStream(stderr) << "usage: option_dialog_preview mp3|ogg|wav|wma|flac|opus|m4a [tab]\n";
        return 2;
    }
    // The optional second argument picks a tab only when the dialog has a QTabWidget; text that is
    // not a number gives index 0.
    if (auto* tabs = dialog->findChild<QTabWidget*>(); tabs && args.size() > 2)
        tabs->setCurrentIndex(args.value(2).toInt());

    const bool ok = dialog->exec() == QDialog::Accepted;
    const PublicDim& s = M_PublicDim();
    QTextStream out(stdout);
    // The printout covers MP3, OGG, WAV and WMA; FLAC, Opus and M4A choices are not printed.
    out << (ok ? "OK" : "Cancel") << '\n'
        << "OutFormatText: " << s.OutFormatText << '\n'
        << "MP3: " << MP3Lame.SamplingFrequency << " Hz, " << MP3Lame.ChannelCount << " ch mode "
        << MP3Lame.ChannelMode << ", " << MP3Lame.Mp3Bitrate << " kbps, VBR " << MP3Lame.VbrMethod << '\n'
        << "OGG: " << s.OggFrequencyText << "; " << s.OggChannelsText << "; " << s.OggBitrate << " ("
        << s.OggMinBitrate << '-' << s.OggMaxBitrate << ") q" << s.OggQuality << " vbr " << s.OggVbrEnabled
        << " quality " << s.OggQualityEnabled << '\n'
        << "WAV: " << s.WavSampleRate << ' ' << s.WavChannels << ' ' << s.WavBits << '\n'
        << "WMA: " << s.WmaProfileIndex << '\n';
    return 0;
}
