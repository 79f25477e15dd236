/*
 * Turns the cut command's arguments into CutOptions, then into OutputSettings applied to the
 * writer, and runs one CutJob with progress and stop handling. runCutCommand checks in a fixed
 * order: parsing, positions, lossless conflicts, fades, output format, then encoder settings. Each
 * problem found there is a UsageError, reported with exit code 2 before any file is checked. The
 * output path comes next (special targets, existing files, a source that cannot be copied), with
 * exit code 1. After that the job runs, and its result maps to 0, 1 or 128 plus the signal.
 * isFormatOption, configureWriter and outputFormatFlag give other callers the same option table
 * and checks.
 */
#include "cli/CutCommand.h"

#include "audio/Mp3EncoderSettings.h"
#include "audio/OutputFormatCatalogue.h"
#include "audio/OutputFormats.h"
#include "audio/OutputPaths.h"
#include "audio/components/AudioFile.h"
#include "audio/components/AudioInformation.h"
#include "audio/lossless/LosslessCut.h"
#include "cli/Commands.h"
#include "output/CutJob.h"
#include "settings/core/TypedPosition.h"

#include <QFileInfo>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <limits>
#include <map>
#include <optional>
#include <tuple>

namespace cli {
namespace {

// Thrown while parsing and configuring, and caught in runCutCommand or configureWriter, where it
// becomes the message. An AudioError from the writer's setters is rethrown as one, so an encoder's
// refusal counts as a usage error.
struct UsageError {
    QString text;
};

// Every option that takes a value, and the output format it belongs to ("" for all).
const std::map<QString, QString>& valueOptions() {
    // Built once, on the first call. The keys decide which arguments take a value in parse, and
    // the owner column drives the cross-format check in configure and in isFormatOption.
    static const std::map<QString, QString> options{
        {"-o", ""},
        {"--output", ""},
        {"--begin", ""},
        {"--end", ""},
        {"--format", ""},
        {"--fade-in", ""},
        {"--fade-out", ""},
        {"--mp3-rate", "mp3"},
        {"--mp3-mode", "mp3"},
        {"--mp3-bitrate", "mp3"},
        {"--mp3-quality", "mp3"},
        {"--mp3-vbr", "mp3"},
        {"--mp3-vbr-max", "mp3"},
        {"--mp3-vbr-quality", "mp3"},
        {"--mp3-abr", "mp3"},
        {"--mp3-preset", "mp3"},
        {"--ogg-rate", "ogg"},
        {"--ogg-channels", "ogg"},
        {"--ogg-bitrate", "ogg"},
        {"--ogg-min", "ogg"},
        {"--ogg-max", "ogg"},
        {"--ogg-quality", "ogg"},
        {"--wav-rate", "wav"},
        {"--wav-channels", "wav"},
        {"--wav-bits", "wav"},
        {"--wma-profile", "wma"},
        {"--flac-level", "flac"},
        {"--flac-bits", "flac"},
        {"--flac-rate", "flac"},
        {"--flac-channels", "flac"},
        {"--opus-bitrate", "opus"},
        {"--opus-mode", "opus"},
        {"--opus-channels", "opus"},
        {"--m4a-bitrate", "m4a"},
        {"--m4a-rate", "m4a"},
        {"--m4a-channels", "m4a"},
    };
    return options;
}

// Raw argument text; nothing is checked here beyond a value being present. An empty string means
// not given: begin, end, format and fades are read later, in runCutCommand.
struct CutOptions {
    QString source;
    QString output;
    QString begin, end;
    QString format;
    bool tags = true;
    bool force = false;
    bool lossless = false;
    bool smoothEdges = false;
    QString fadeIn, fadeOut;
    bool help = false;
    // Keyed by option name, so an option given twice keeps only its last value.
    std::map<QString, QString> values; // format options as given
};

// Walks the arguments once. A long option may carry its value after the first '=': "--end=1:00"
// gives arg "--end" and value "1:00". A value option without '=' takes the next argument, whatever
// it starts with, so "--begin -5" makes "-5" the value. A flag written with '=' ignores the value.
// A lone "-" is no option and becomes the source.
CutOptions parse(const QStringList& args) {
    CutOptions o;
    for (qsizetype i = 0; i < args.size(); ++i) {
        QString arg = args[i];
        QString value;
        bool hasValue = false;
        if (arg.startsWith("--") && arg.contains('=')) {
            value = arg.section('=', 1);
            arg = arg.section('=', 0, 0);
            hasValue = true;
        }
        if (arg == "--help" || arg == "-h") {
            o.help = true;
        } else if (arg == "--no-tags") {
            o.tags = false;
        } else if (arg == "--force") {
            o.force = true;
        } else if (arg == "--lossless") {
            o.lossless = true;
        } else if (arg == "--smooth-edges") {
            o.smoothEdges = true;
        } else if (valueOptions().count(arg)) {
            if (!hasValue) {
                if (i + 1 >= args.size())
                    throw UsageError{QStringLiteral("%1 needs a value").arg(arg)};
                value = args[++i];
            }
            if (arg == "-o" || arg == "--output")
                o.output = value;
            else if (arg == "--begin")
                o.begin = value;
            else if (arg == "--end")
                o.end = value;
            else if (arg == "--format")
                o.format = value.toLower();
            else if (arg == "--fade-in")
                o.fadeIn = value;
            else if (arg == "--fade-out")
                o.fadeOut = value;
            else
                o.values[arg] = value;
        } else if (arg.startsWith('-') && arg.size() > 1) {
            throw UsageError{QStringLiteral("unknown option %1").arg(arg)};
        } else if (o.source.isEmpty()) {
            o.source = arg;
        } else {
            throw UsageError{QStringLiteral("one source file only: '%1' is one too many").arg(arg)};
        }
    }
    return o;
}

// o.values.at throws std::out_of_range for a missing option, so callers check given() first. toInt
// refuses text such as "12.5" or "12k". The range is inclusive: --flac-level 9 against 0..8 is
// refused, and the message names the bounds.
int integer(const CutOptions& o, const QString& option, int low, int high) {
    const QString text = o.values.at(option);
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < low || v > high)
        throw UsageError{QStringLiteral("%1 takes a whole number from %2 to %3, not '%4'")
                             .arg(option)
                             .arg(low)
                             .arg(high)
                             .arg(text)};
    return v;
}

// Matches without regard to case and returns the position in names, so the list's order carries
// the meaning: for --mp3-vbr, "none" gives 0.
int choice(const CutOptions& o, const QString& option, const QStringList& names) {
    const qsizetype i = names.indexOf(o.values.at(option).toLower());
    if (i < 0)
        throw UsageError{QStringLiteral("%1 takes one of %2, not '%3'")
                             .arg(option, names.join(QLatin1Char('|')), o.values.at(option))};
    return static_cast<int>(i);
}

bool given(const CutOptions& o, const char* option) {
    return o.values.count(QString::fromLatin1(option)) > 0;
}

// A rate or channel count that may also be "source".
int orSource(const CutOptions& o, const QString& option, int low, int high) {
    if (o.values.at(option).toLower() == QLatin1String("source"))
        return 0;
    return integer(o, option, low, high);
}

// FLAC, Opus and M4A; the FLAC depth follows a 24-bit source unless given.
void configureMuxed(AudioFile& writer, const CutOptions& o, const QString& format, OutputSettings& settings) {
    // Runs after configure's own branches for every format, but acts only for flac, opus and m4a.
    // Each of these fills both the returned OutputSettings and the writer, and a writer's
    // AudioError becomes a usage error.
    try {
        if (format == "flac") {
            FlacSettings s;
            // The default depth follows the source before any option: a source deeper than 16 bits
            // gives 24, any other gives 16. --flac-bits then overrides it.
            s.bits = SourceBitDepth(o.source) > 16 ? 24 : 16;
            if (given(o, "--flac-level"))
                s.level = integer(o, "--flac-level", 0, 8);
            if (given(o, "--flac-bits")) {
                // integer() allows 16..24, so the check below narrows it to the two depths: 20
                // passes the range but is refused.
                s.bits = integer(o, "--flac-bits", 16, 24);
                if (s.bits != 16 && s.bits != 24)
                    throw UsageError{QStringLiteral("--flac-bits takes 16 or 24, not %1").arg(s.bits)};
            }
            if (given(o, "--flac-rate"))
                s.rate = orSource(o, "--flac-rate", 8000, 192000);
            if (given(o, "--flac-channels"))
                s.channels = orSource(o, "--flac-channels", 1, 2);
            settings.flac = s;
            writer.SetFlacFormat(s);
        } else if (format == "opus") {
            OpusSettings s;
            if (given(o, "--opus-bitrate"))
                s.kbps = integer(o, "--opus-bitrate", 6, 256);
            if (given(o, "--opus-mode"))
                s.voice = choice(o, "--opus-mode", {"music", "voice"}) == 1;
            if (given(o, "--opus-channels"))
                s.channels = integer(o, "--opus-channels", 1, 2);
            settings.opus = s;
            writer.SetOpusFormat(s);
        } else if (format == "m4a") {
            M4aSettings s;
            if (given(o, "--m4a-bitrate"))
                s.kbps = integer(o, "--m4a-bitrate", 32, 320);
            if (given(o, "--m4a-rate"))
                s.rate = integer(o, "--m4a-rate", 8000, 96000);
            if (given(o, "--m4a-channels"))
                s.channels = integer(o, "--m4a-channels", 1, 2);
            settings.m4a = s;
            writer.SetM4aFormat(s);
        }
    } catch (const AudioError& e) {
        throw UsageError{e.description()};
    }
}

// The output settings: the program's start-up defaults, changed by the options. The
// writer takes them here, so that a choice the encoder refuses is a usage error.
OutputSettings configure(AudioFile& writer, const CutOptions& o, const QString& format) {
    // An option that belongs to another format is refused before anything is set, so --ogg-rate
    // with an mp3 output fails instead of being ignored. Options shared by all formats have an
    // empty owner and are skipped.
    for (const auto& [option, owner] : valueOptions())
        if (!owner.isEmpty() && given(o, option.toLatin1().constData()) && owner != format)
            throw UsageError{QStringLiteral("%1 is an option of %2 output, and this output is %3")
                                 .arg(option, owner.toUpper(), format.toUpper())};
    // The writer's MP3 format and WMA profile get fixed values on every call, before the chosen
    // format's branch sets its own.
    writer.SetMp3Format(44100, 128, 2);
    writer.setWmaProfile(14);
    OutputSettings settings;
    // Left untouched; it supplies the OGG bitrate and the WAV values that an absent option leaves
    // to the defaults.
    const OutputSettings defaults;
    // A name outputFormatOfCliName does not know falls back to Mp3. runCutCommand has refused such
    // names before this point, but configureWriter passes its format on as given.
    settings.format = outputFormatOfCliName(format).value_or(OutputFormat::Mp3);

    if (format == "mp3") {
        Mp3EncoderSettings s;
        if (given(o, "--mp3-preset"))
            s.LoadPreset(1 + choice(o, "--mp3-preset",
                                    {"phone", "sw", "am", "fm", "voice", "radio", "tape", "hifi", "cd",
                                     "studio", "r3mix"}));
        if (given(o, "--mp3-rate")) {
            const int rate = integer(o, "--mp3-rate", 8000, 48000);
            // integer() bounds the value to 8000..48000, then only the listed rates pass: 44000 is
            // in range but refused.
            static const QList<int> kRates{8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
            if (!kRates.contains(rate))
                throw UsageError{QStringLiteral("--mp3-rate takes 8000, 11025, 12000, 16000, 22050, 24000, "
                                                "32000, 44100 or 48000, not %1")
                                     .arg(rate)};
            s.SamplingFrequency = rate;
        }
        if (given(o, "--mp3-mode")) {
            const int mode = choice(o, "--mp3-mode", {"mono", "stereo", "joint", "forced-joint", "dual"});
            // "mono" (0) sets one channel and keeps the ChannelMode already in s. The other modes
            // set two channels and store their index, so "joint" stores 2.
            s.ChannelCount = mode == 0 ? 1 : 2;
            if (mode > 0)
                s.ChannelMode = mode;
        }
        if (given(o, "--mp3-bitrate"))
            s.Mp3Bitrate = integer(o, "--mp3-bitrate", 8, 320);
        if (given(o, "--mp3-quality"))
            s.EncoderQuality = integer(o, "--mp3-quality", 0, 9);
        // The -1 shift makes "none" -1 and "abr" 4, the same value that --mp3-abr sets below.
        if (given(o, "--mp3-vbr"))
            s.VbrMethod = choice(o, "--mp3-vbr", {"none", "default", "old", "new", "mtrh", "abr"}) - 1;
        if (given(o, "--mp3-vbr-max"))
            s.VbrMaxBitrate = integer(o, "--mp3-vbr-max", 8, 320);
        if (given(o, "--mp3-vbr-quality"))
            s.VbrQuality = integer(o, "--mp3-vbr-quality", 0, 9);
        if (given(o, "--mp3-abr")) {
            s.AbrBitrate = integer(o, "--mp3-abr", 8, 320);
            // An explicit --mp3-vbr wins over the implied ABR: "--mp3-vbr new --mp3-abr 160" keeps
            // method 2 with an ABR bitrate of 160.
            if (!given(o, "--mp3-vbr"))
                s.VbrMethod = 4; // a target average means ABR
        }
        settings.mp3 = s;
        try {
            writer.SetMp3Encoder(s);
        } catch (const AudioError& e) {
            throw UsageError{e.description()};
        }
    } else if (format == "wma") {
        if (given(o, "--wma-profile"))
            settings.wmaProfile = integer(o, "--wma-profile", 1, 47);
        // Applied even when the option is absent, so the writer then takes OutputSettings' own
        // default in place of the 14 set above.
        writer.setWmaProfile(settings.wmaProfile);
    } else if (format == "ogg") {
        // Without the options, the OGG rate and channels fall back to 44100 and 2 fixed here,
        // while the bitrate comes from defaults.
        const int rate = given(o, "--ogg-rate") ? integer(o, "--ogg-rate", 1, 1000000) : 44100;
        const int channels = given(o, "--ogg-channels") ? integer(o, "--ogg-channels", 1, 2) : 2;
        const int kbps =
            given(o, "--ogg-bitrate") ? integer(o, "--ogg-bitrate", 1, 10000) : defaults.oggBitrate;
        // Minimum and maximum form a pair: one alone is refused, and the two together switch on
        // managed bitrate.
        if (given(o, "--ogg-min") != given(o, "--ogg-max"))
            throw UsageError{QStringLiteral("--ogg-min and --ogg-max go together")};
        const bool vbr = given(o, "--ogg-min");
        const int minKbps = vbr ? integer(o, "--ogg-min", 1, 10000) : 0;
        const int maxKbps = vbr ? integer(o, "--ogg-max", 1, 10000) : 0;
        std::int16_t quality = -1;
        if (given(o, "--ogg-quality")) {
            bool ok = false;
            const double q = o.values.at("--ogg-quality").toDouble(&ok);
            if (!ok || q < 1 || q > 10)
                throw UsageError{QStringLiteral("--ogg-quality takes a number from 1 to 10, not '%1'")
                                     .arg(o.values.at("--ogg-quality"))};
            // Quality is kept in hundredths, so 4.5 becomes 450 and 10 becomes 1000. The value -1
            // means none was given, and the 1..10 range never produces it.
            quality = static_cast<std::int16_t>(std::nearbyint(q * 100));
        }
        settings.oggRate = rate;
        settings.oggChannels = channels;
        settings.oggBitrate = kbps;
        settings.oggMinBitrate = minKbps;
        settings.oggMaxBitrate = maxKbps;
        settings.oggVbrEnabled = vbr;
        settings.oggQualityEnabled = quality != -1;
        settings.oggQuality = quality;
        try {
            // With a quality, the encoder is set with zero minimum and maximum. Without one, the
            // combination is tested first, so a refused one gets a message naming rate, channels
            // and bitrates.
            if (quality != -1)
                writer.SetOggFormat(rate, channels, kbps, 0, 0, quality);
            else if (!writer.TestOggSettings(rate, channels, kbps, minKbps, maxKbps))
                throw AudioError(
                    QStringLiteral("OGG Vorbis cannot be encoded at %1 Hz, %2 channels, %3 kbps%4")
                        .arg(rate)
                        .arg(channels)
                        .arg(kbps)
                        .arg(vbr ? QStringLiteral(" (%1-%2)").arg(minKbps).arg(maxKbps) : QString()));
            else
                writer.SetOggFormat(rate, channels, kbps, minKbps, maxKbps, -1);
        } catch (const AudioError& e) {
            throw UsageError{e.description()};
        }
    } else if (format == "wav") {
        const int rate =
            given(o, "--wav-rate") ? integer(o, "--wav-rate", 1000, 384000) : defaults.wavSampleRate;
        const int channels =
            given(o, "--wav-channels") ? integer(o, "--wav-channels", 1, 2) : defaults.wavChannels;
        const int bits = given(o, "--wav-bits") ? integer(o, "--wav-bits", 8, 16) : defaults.wavBits;
        // integer() allows 8..16, so a value such as 12 passes it and is refused here.
        if (bits != 8 && bits != 16)
            throw UsageError{QStringLiteral("--wav-bits takes 8 or 16, not %1").arg(bits)};
        settings.wavSampleRate = rate;
        settings.wavChannels = channels;
        settings.wavBits = bits;
        writer.SetWavFormat(rate, channels, bits);
    }
    // Called for every format; it acts only for flac, opus and m4a.
    configureMuxed(writer, o, format, settings);
    return settings;
}

// A name that is not a known format falls back to the WAV flags.
int formatFlag(const QString& format) {
    const std::optional<OutputFormat> named = outputFormatOfCliName(format);
    return IAudioFile::writeFlags(named.value_or(OutputFormat::Wav));
}

// A ringtone too long for the phone is written all the same, after a warning.
void warnOfLongRingtone(const IAudioFile& reader, const QString& output, int rate, double from, double to) {
    // from and to are frame positions. An infinite end is clamped to the source's length and a
    // negative start to 0, so a cut from 5000 to the end of a 441000-frame source measures 436000
    // frames. ringtoneWarning gives an empty text when there is nothing to warn of.
    const double end = std::min(to, static_cast<double>(reader.LengthSamples()));
    if (const QString text = ringtoneWarning(output, std::llround(end - std::max(from, 0.0)), rate);
        !text.isEmpty())
        warning(text + QStringLiteral("; it is written all the same"));
}

} // namespace

// %1 becomes the catalogue's format names joined with '|', so the help follows the formats the
// program knows.
QString cutUsage() {
    return QStringLiteral("sondavo-cli cut FILE -o OUT [--begin POS] [--end POS]\n"
                          "                [--format %1]\n"
                          "                [--fade-in DUR] [--fade-out DUR] [--smooth-edges]\n"
                          "                [--no-tags] [--force] [format options]\n"
                          "sondavo-cli cut FILE -o OUT --lossless [--begin POS] [--end POS]\n"
                          "                [--no-tags] [--force]\n"
                          "    Writes the frames [begin, end) of FILE into OUT (default: from the start\n"
                          "    to the end), in the format OUT's extension names unless --format says\n"
                          "    otherwise, with FILE's tags unless --no-tags. An existing OUT is replaced\n"
                          "    only with --force.\n"
                          "    POS is a frame number (44100), seconds (12.5s) or clock text\n"
                          "    ([[hh:]mm:]ss[.ff]).\n"
                          "    --lossless copies an MP3, OGG Vorbis or WAV source's own data, without\n"
                          "    re-encoding, still exact to the frame; OUT must name the source's format.\n"
                          "    --fade-in and --fade-out fade the first and last DUR of the cut in and\n"
                          "    out (an equal-power curve; the length stays the same). DUR is a POS or\n"
                          "    milliseconds (30ms). --smooth-edges fades 5 ms at each end, against clicks.\n"
                          "  MP3:  --mp3-rate HZ  --mp3-mode mono|stereo|joint|forced-joint|dual\n"
                          "        --mp3-bitrate KBPS  --mp3-quality 0-9\n"
                          "        --mp3-vbr none|default|old|new|mtrh|abr\n"
                          "        --mp3-vbr-max KBPS  --mp3-vbr-quality 0-9  --mp3-abr KBPS\n"
                          "        --mp3-preset phone|sw|am|fm|voice|radio|tape|hifi|cd|studio|r3mix\n"
                          "        (default 44100 Hz, joint stereo, 128 kbps)\n"
                          "  OGG:  --ogg-rate HZ  --ogg-channels 1|2  --ogg-bitrate KBPS\n"
                          "        --ogg-min KBPS --ogg-max KBPS  --ogg-quality 1-10\n"
                          "        (default 44100 Hz, stereo, 128 kbps constant)\n"
                          "  WAV:  --wav-rate HZ  --wav-channels 1|2  --wav-bits 8|16\n"
                          "        (default 44100 Hz, stereo, 16 bits)\n"
                          "  WMA:  --wma-profile 1-47  (default 14; see wma-profiles)\n"
                          "  FLAC: --flac-level 0-8  --flac-bits 16|24  --flac-rate HZ|source\n"
                          "        --flac-channels 1|2|source\n"
                          "        (default level 5; 24 bits from a 24-bit source, else 16;\n"
                          "        rate and channels as the source's)\n"
                          "  OPUS: --opus-bitrate 6-256  --opus-mode music|voice  --opus-channels 1|2\n"
                          "        (default 96 kbps, music, stereo; always 48,000 Hz)\n"
                          "  M4A:  --m4a-bitrate 32-320  --m4a-rate HZ  --m4a-channels 1|2\n"
                          "        (AAC; default 160 kbps, 44100 Hz, stereo;\n"
                          "        OUT may end in .m4r for a ringtone)\n"
                          "sondavo-cli wma-profiles\n"
                          "    Lists the WMA profiles.\n")
        .arg(outputFormatCliNames().join(QLatin1Char('|')));
}

// Lists the profiles by setting each one on a fresh writer and printing its FormatText. Profile 14
// is marked as the default, as set in configure.
int runWmaProfilesCommand(const QStringList& args) {
    if (args.size() == 1 && isHelp(args[0]))
        return commandHelp(kWmaProfilesCommand);
    if (!args.isEmpty())
        return usageError(QStringLiteral("wma-profiles takes no arguments"));
    AudioFile writer;
    for (int p = 1; p <= 47; ++p) {
        writer.setWmaProfile(p);
        // arg(p, 2) right-aligns the number in two columns, so profiles 1-9 line up with 10-47.
        QString text = QStringLiteral("%1  %2").arg(p, 2).arg(writer.FormatText());
        if (p == 10)
            text += QStringLiteral("  (Normal quality. Normal size.)");
        else if (p == 14)
            text += QStringLiteral("  (Good quality. Small size.; the default)");
        else if (p == 35)
            text += QStringLiteral("  (Poor quality. Very small size.)");
        printLine(text);
    }
    return kExitOk;
}

// Every check that needs only the arguments sits in one try, so a usage problem returns exit code
// 2 before any path is examined.
int runCutCommand(const QStringList& args) {
    CutOptions o;
    AudioFile reader;
    AudioFile writer;
    QString format;
    lossless::SourceCheck copyCheck;
    std::optional<TypedPosition> begin, end;
    FadeRequest fades;
    OutputSettings settings;
    try {
        o = parse(args);
        if (o.help) {
            std::fputs(cutUsage().toUtf8().constData(), stdout);
            return kExitOk;
        }
        if (o.source.isEmpty())
            throw UsageError{QStringLiteral("cut needs a source FILE")};
        if (o.output.isEmpty())
            throw UsageError{QStringLiteral("cut needs an output: -o OUT")};
        // Without --begin the cut starts at frame 0. parsePosition gives an empty optional for
        // text it cannot read, which is checked below for both ends.
        begin = o.begin.isEmpty() ? TypedPosition{true, 0} : parsePosition(o.begin);
        // No end: the source's own, whatever its length.
        end = o.end.isEmpty() ? TypedPosition{true, std::numeric_limits<double>::infinity()}
                              : parsePosition(o.end);
        if (!begin || !end)
            throw UsageError{QStringLiteral("'%1' is no position: give frames (44100), seconds (12.5s) or "
                                            "clock text (01:02.5)")
                                 .arg(!begin ? o.begin : o.end)};
        // --lossless copies the source's data, so any option that would change the encoding or the
        // samples conflicts with it, even a format option that matches the source.
        if (o.lossless && (!o.format.isEmpty() || !o.values.empty() || o.smoothEdges || !o.fadeIn.isEmpty() ||
                           !o.fadeOut.isEmpty()))
            throw UsageError{
                QStringLiteral("--lossless copies the source's own data: it takes no --format, no "
                               "format options and no fades")};
        // Both fades go through one loop. length points at the FadeRequest field to fill, and an
        // empty text leaves that field as constructed.
        for (const auto& [text, option, length] : {std::tuple{o.fadeIn, "--fade-in", &fades.in},
                                                   std::tuple{o.fadeOut, "--fade-out", &fades.out}}) {
            if (text.isEmpty())
                continue;
            const auto given = parseDuration(text);
            if (!given)
                throw UsageError{
                    QStringLiteral("%1 takes a length: frames (4410), seconds (0.5s), milliseconds "
                                   "(30ms) or clock text (00:01.5), not '%2'")
                        .arg(QLatin1String(option), text)};
            *length = given->isFrames ? FadeLength::frames(given->value) : FadeLength::seconds(given->value);
        }
        fades.smoothEdges = o.smoothEdges;
        // Without --format the lowered extension decides: "OUT.MP3" gives "mp3". An output without
        // an extension gives an empty format, which is refused below.
        format = o.format.isEmpty() ? QFileInfo(o.output).suffix().toLower() : o.format;
        if (o.lossless) {
            // With --lossless the format must equal the source's own extension as CheckSource
            // reports it. A source that cannot be copied is refused only later, after the output
            // checks, with CheckSource's own summary.
            copyCheck = lossless::CheckSource(o.source, false);
            if (copyCheck.canCopy() && format != copyCheck.extension)
                throw UsageError{
                    QStringLiteral("a lossless copy of this source is .%1: '%2' names another format")
                        .arg(copyCheck.extension, QFileInfo(o.output).fileName())};
        } else if (const std::optional<OutputFormat> named = outputFormatOfExtension(format)) {
            // An extension as a format: ".m4r" writes an M4A.
            format = QLatin1String(outputFormatRow(*named).cliName);
        }
        // The message depends on where the format came from: an unusable extension asks for a
        // known one or for --format, and a bad --format lists the names.
        if (!o.lossless && !outputFormatCliNames().contains(format))
            throw UsageError{
                o.format.isEmpty()
                    ? QStringLiteral("cannot tell the format from '%1': name it %2, or give --format")
                          .arg(QFileInfo(o.output).fileName(), listedWithOr(outputFormatExtensions()))
                    : QStringLiteral("--format takes %1, not '%2'")
                          .arg(listedWithOr(outputFormatCliNames()), o.format)};
        // Lossless copies skip configure and keep default-constructed settings.
        if (!o.lossless)
            settings = configure(writer, o, format);
    } catch (const UsageError& e) {
        return usageError(e.text);
    }

    // The source itself as output is refused by the copy, with its own words.
    const QFileInfo out(o.output);
    // canonicalFilePath is empty for a missing file, so both files must exist before the
    // comparison. A source reached through a link or a relative path still counts as itself.
    const bool isSource = QFileInfo::exists(o.source) && out.exists() &&
                          QFileInfo(o.source).canonicalFilePath() == out.canonicalFilePath();
    // A pipe, a device or a folder cannot take a finished file: refused before any work.
    try {
        if (!isSource)
            sondavo::paths::refuseSpecialTarget(o.output);
    } catch (const AudioError& e) {
        return fail(e.description());
    }
    // exists() follows a symbolic link, so a dangling link is caught only by isSymLink. It too
    // needs --force.
    if ((out.exists() || out.isSymLink()) && !o.force && !isSource) {
        return fail(QStringLiteral("'%1' exists; add --force to replace it").arg(o.output));
    }

    // A source that cannot be copied says so in its own words.
    if (o.lossless && !copyCheck.canCopy() && QFileInfo::exists(o.source))
        return fail(copyCheck.summary);

    // Installed only now, just before the job. From here the job polls caught() between its steps.
    const StopSignals stop;
    const bool showProgress = stderrIsTerminal();

    const auto point = [](const TypedPosition& p) {
        return p.isFrames ? CutPoint::frames(p.value) : CutPoint::seconds(p.value);
    };
    CutRequest request;
    request.source = o.source;
    request.output = o.output;
    request.begin = point(*begin);
    request.end = point(*end);
    request.lossless = o.lossless;
    request.settings = settings;
    request.settings.copyTags = o.tags;
    // Without --format the writer picks the codec from OUT's name. With it, the named format's
    // flags apply, so --format mp3 into "a.bin" still writes MP3.
    request.writeFlags = o.format.isEmpty() ? IAudioFile::kWriteByName : formatFlag(format);
    request.fades = fades;
    AudioInformation info;
    CutJob job(request, {&reader, &writer, &info});
    const auto drawn = [&](int percent) {
        if (showProgress)
            drawProgressBar(percent);
    };
    // Called by the job with the rate and frame range of the cut; lossless copies get no ringtone
    // warning.
    const auto started = [&](int rate, double from, double to) {
        if (!o.lossless)
            warnOfLongRingtone(reader, o.output, rate, from, to);
    };
    CutReport report;
    // A signal caught after the handlers were installed but before this point cancels without
    // starting the job. Once the job runs, the predicate lets it stop at its next check.
    if (StopSignals::caught() == 0)
        report = job.run(drawn, started, [] { return StopSignals::caught() == 0; });
    else
        report.result = CopyResult::Cancelled;
    // A finished bar keeps its line and ends it. Otherwise the cursor goes back to the line's
    // start, so a message that follows is written over the bar.
    if (showProgress && report.result == CopyResult::Saved)
        std::fputs("\n", stderr);
    else if (showProgress)
        std::fputs("\r", stderr);

    int status = 0;
    switch (report.result) {
    case CopyResult::Saved:
        for (const QString& notice : report.tagNotices)
            warning(notice);
        break;
    case CopyResult::Cancelled:
        // Exit status 128 plus the signal, so SIGINT (2) gives 130. A cancellation with no signal
        // recorded also reports SIGINT.
        status = 128 + (StopSignals::caught() ? StopSignals::caught() : SIGINT);
        break;
    case CopyResult::Failed:
        // fail prints the job's error text and returns kExitFailure, which becomes the status.
        status = fail(report.ErrorText);
        break;
    }
    return status;
}

// True only for options owned by one format. Shared options such as --begin have an empty owner.
bool isFormatOption(const QString& option) {
    const auto it = valueOptions().find(option);
    return it != valueOptions().end() && !it->second.isEmpty();
}

// Applies format options given as a map to the writer, with the same checks as cut. Returns the
// usage message, or an empty text when all pass. source is read only for FLAC's default depth, and
// the OutputSettings built here are not kept.
QString configureWriter(AudioFile& writer, const QString& source, const std::map<QString, QString>& values,
                        const QString& format) {
    CutOptions o;
    o.source = source;
    o.values = values;
    try {
        configure(writer, o, format);
    } catch (const UsageError& e) {
        return e.text;
    }
    return {};
}

// Exported form of formatFlag: a name that is not a known format gives the WAV flags.
int outputFormatFlag(const QString& format) {
    return formatFlag(format);
}

} // namespace cli
