// The codec-free WAV-to-WAV cut against the full command: on a table of WAVs, each cut
// either is taken by the plain path and comes out byte for byte as the full command
// writes it, or is left, untouched, to the full command.

#include "cli/PlainWavCut.h"

#include <QByteArray>
#include <QFile>
#include <QLibrary>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <cstdint>
#include <gtest/gtest.h>

namespace {

// Appends the low `bytes` bytes of v, least significant first, as RIFF fields need: put(b, 0x1234,
// 2) appends 0x34 then 0x12, and any higher bits of v are dropped.
void put(QByteArray& b, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        b.append(static_cast<char>(v >> (8 * i)));
}

// Builds one RIFF chunk from the four-character id, the body's length as a 32-bit field, the body
// and a zero pad byte when the length is odd, so the next chunk starts on an even offset; the
// length leaves the pad out, so a 5-byte body gives a 14-byte chunk whose field says 5.
QByteArray chunk(const char* id, const QByteArray& body) {
    QByteArray c(id, 4);
    put(c, static_cast<std::uint32_t>(body.size()), 4);
    c += body;
    if (body.size() & 1)
        c.append('\0');
    return c;
}

// Each field becomes a subchunk of its text plus a terminating NUL, so "A title" makes an 8-byte
// body with no pad after it.
QByteArray infoList(const QList<std::pair<const char*, QByteArray>>& fields) {
    QByteArray body("INFO");
    for (const auto& [id, text] : fields)
        body += chunk(id, text + QByteArray(1, '\0'));
    return chunk("LIST", body);
}

// A minimal ID3v2.3 tag with a title.
QByteArray id3Chunk() {
    // The frame header is the id, a four-byte big-endian size of 6 (one encoding byte and the five
    // letters of "Title") and two zero flag bytes.
    QByteArray frame("TIT2");
    const QByteArray text = QByteArray(1, '\0') + "Title";
    frame += QByteArray::fromHex("00000006") + QByteArray(2, '\0') + text;
    QByteArray tag("ID3\x03\x00\x00", 6);
    const auto size = static_cast<std::uint32_t>(frame.size());
    // The tag size is the frame's length as eight hex digits turned into four bytes: the 16-byte
    // frame gives "00000010", that is 00 00 00 10.
    tag += QByteArray::fromHex(QByteArray::number(size, 16).rightJustified(8, '0'));
    tag += frame;
    return chunk("ID3 ", tag);
}

// The defaults give 16-bit stereo at 44,100 Hz with 132,307 frames; the table fills members by
// position, so {44100, 2, 16, false, 44100, a, b, c} puts a before fmt, b between fmt and data and
// c after data.
struct Wav {
    int rate = 44100;
    int channels = 2;
    int bits = 16;
    bool extensible = false;
    std::int64_t frames = 3 * 44100 + 7;
    QByteArray before;  // chunks between RIFF and fmt
    QByteArray between; // between fmt and data
    QByteArray after;   // after data
};

// Samples of every value, the extremes included, in a pattern that repeats rarely.
QByteArray wavBytes(const Wav& w) {
    // A sample takes w.bits / 8 bytes, so only whole-byte depths are made; the default source
    // holds 132,307 × 2 × 2 = 529,228 data bytes.
    const int size = w.bits / 8;
    const std::int64_t bytes = w.frames * w.channels * size;
    QByteArray data(static_cast<qsizetype>(bytes), '\0');
    std::uint32_t x = 12345;
    for (qsizetype i = 0; i < data.size(); ++i) {
        // A fixed seed and a linear congruential step make the same bytes on every run, so the
        // plain and full outputs can be compared byte for byte.
        x = x * 1103515245u + 12345u;
        data[i] = static_cast<char>(x >> 16);
    }
    if (w.bits == 16 && data.size() >= 8)
        data.replace(0, 4, QByteArray::fromHex("0080ff7f")); // -32768 and 32767
    // Fields in order: format tag, channels, rate, bytes per second (44,100 × 2 × 2 = 176,400 by
    // default), block alignment and bits per sample.
    QByteArray fmt;
    put(fmt, w.extensible ? 0xFFFE : 1, 2);
    put(fmt, static_cast<std::uint32_t>(w.channels), 2);
    put(fmt, static_cast<std::uint32_t>(w.rate), 4);
    put(fmt, static_cast<std::uint32_t>(w.rate * w.channels * size), 4);
    put(fmt, static_cast<std::uint32_t>(w.channels * size), 2);
    put(fmt, static_cast<std::uint32_t>(w.bits), 2);
    // The extensible form adds its 22-byte extension: size field, valid bits, channel mask and
    // 16-byte subformat, making the fmt body 40 bytes instead of 16.
    if (w.extensible) {
        put(fmt, 22, 2);
        put(fmt, static_cast<std::uint32_t>(w.bits), 2);
        put(fmt, w.channels == 1 ? 0x4 : 0x3, 4);
        fmt += QByteArray::fromHex("0100000000001000800000aa00389b71");
    }
    const QByteArray body =
        QByteArray("WAVE") + w.before + chunk("fmt ", fmt) + w.between + chunk("data", data) + w.after;
    QByteArray file("RIFF");
    // The RIFF size counts everything after itself, "WAVE" included; the plain file has a 44-byte
    // header (12 + 24 + 8) before its samples.
    put(file, static_cast<std::uint32_t>(body.size()), 4);
    return file + body;
}

// The options follow the source and its -o output in both commands, so each row runs one command
// line through the plain path and the full one.
struct Case {
    const char* name;
    Wav wav;
    QStringList options;
    bool plain; // taken by the codec-free path
};

QByteArray readAll(const QString& path) {
    QFile f(path);
    // A missing or unreadable file reads as empty, which the non-empty check on the plain output
    // catches.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The full command, from the commands' library as sondavo-cli loads it.
int runFullCut(const QStringList& args) {
    // A library that does not load or lacks the sondavoCliRun entry gives -1, which fails any
    // plain row at its status check.
    QLibrary library(QStringLiteral(SONDAVO_CLI_COMMANDS));
    if (!library.load())
        return -1;
    using Run = int (*)(const QStringList*);
    const auto run = reinterpret_cast<Run>(library.resolve("sondavoCliRun"));
    const QStringList all = QStringList{QStringLiteral("cut")} + args;
    return run ? run(&all) : -1;
}

std::vector<Case> cases() {
    // JUNK and bext chunks and an adtl list carry no tag text, and the row using them stays plain;
    // of the two INFO lists, the encoder-only one stays plain while the titled one goes to the
    // full command unless --no-tags is given.
    const QByteArray junk = chunk("JUNK", QByteArray(28, '\0'));
    const QByteArray bext = chunk("bext", QByteArray(602, 'b'));
    const QByteArray adtl = chunk("LIST", QByteArray("adtl") + chunk("labl", QByteArray(5, 'x')));
    const QByteArray encoderOnly = infoList({{"ISFT", "Lavf59.27.100"}});
    const QByteArray titled = infoList({{"INAM", "A title"}, {"ISFT", "x"}});
    const QStringList mono22k{"--wav-rate", "22050", "--wav-channels", "1"};
    return {
        {"16-bit stereo at the default rate", {}, {}, true},
        {"seconds", {}, {"--begin", "0.25s", "--end", "2.5s"}, true},
        {"frames and clock text", {}, {"--begin", "1001", "--end=0:02.75"}, true},
        {"to the end, --format", {}, {"--begin", "44100", "--format", "WAV"}, true},
        {"16-bit mono 22,050 Hz", {22050, 1, 16, false, 22050 * 2 + 1}, mono22k, true},
        {"8-bit mono, odd length",
         {11025, 1, 8, false, 11025 + 3},
         {"--wav-bits", "8", "--wav-rate", "11025", "--wav-channels", "1", "--begin", "2"},
         true},
        {"8-bit stereo", {8000, 2, 8, false, 8000}, {"--wav-bits=8", "--wav-rate=8000"}, true},
        {"an odd rate", {7919, 2, 16, false, 7919 * 2}, {"--wav-rate", "7919", "--begin", "3"}, true},
        {"extensible stereo", {44100, 2, 16, true}, {"--end", "2s"}, true},
        {"extensible mono", {22050, 1, 16, true, 22050}, mono22k, true},
        {"extra chunks, an encoder-only INFO list",
         {44100, 2, 16, false, 44100, junk, bext + encoderOnly, adtl},
         {"--begin", "100"},
         true},
        {"a title in an INFO list", {44100, 2, 16, false, 44100, {}, titled}, {}, false},
        {"a title in an INFO list, --no-tags", {44100, 2, 16, false, 44100, {}, titled}, {"--no-tags"}, true},
        {"an ID3 chunk after the data", {44100, 2, 16, false, 44100, {}, {}, id3Chunk()}, {}, false},
        {"an ID3 chunk, --no-tags", {44100, 2, 16, false, 44100, {}, {}, id3Chunk()}, {"--no-tags"}, true},
        {"another rate than the output's", {48000, 2, 16, false, 48000}, {}, false},
        {"mono to the default stereo", {44100, 1, 16, false, 44100}, {}, false},
        {"24-bit", {44100, 2, 24, false, 44100}, {}, false},
        {"24-bit extensible", {44100, 2, 24, true, 44100}, {}, false},
        {"fades", {}, {"--fade-in", "10ms"}, false},
        {"an end past the source's", {}, {"--end", "9s"}, false},
        {"another output format", {}, {"--format", "flac"}, false},
    };
}

TEST(PlainWavCut, WritesWhatTheFullCutWritesOrLeavesItAlone) {
    QTemporaryDir dir;
    int i = 0;
    // Each row gets its own numbered source and outputs, so no output exists before its command
    // writes it and no --force is needed.
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const QString source = dir.filePath(QStringLiteral("s%1.wav").arg(i));
        const QString plain = dir.filePath(QStringLiteral("plain%1.wav").arg(i));
        const QString full = dir.filePath(QStringLiteral("full%1.wav").arg(i));
        ++i;
        {
            QFile f(source);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(wavBytes(c.wav));
        }
        const std::optional<int> status = cli::runPlainWavCut(QStringList{source, "-o", plain} + c.options);
        // The full command runs for every row, but its status and bytes are checked only where the
        // plain path took the cut.
        const int fullStatus = runFullCut(QStringList{source, "-o", full} + c.options);
        ASSERT_EQ(status.has_value(), c.plain);
        if (!c.plain) {
            // A cut left to the full command must not have written anything on the way.
            EXPECT_FALSE(QFile::exists(plain));
            continue;
        }
        ASSERT_EQ(*status, 0);
        ASSERT_EQ(fullStatus, 0);
        const QByteArray a = readAll(plain), b = readAll(full);
        ASSERT_FALSE(a.isEmpty());
        EXPECT_TRUE(a == b) << "plain " << a.size() << " bytes, full " << b.size() << " bytes";
    }
}

// An output that is there, an output that is the source, a truncated source: left to
// the full command.
TEST(PlainWavCut, LeavesRefusalsToTheFullCommand) {
    // Source and would-be output start as the same default WAV, so the refusals can be checked by
    // comparing taken with wavBytes({}).
    QTemporaryDir dir;
    const QString source = dir.filePath("s.wav");
    const QString taken = dir.filePath("taken.wav");
    for (const QString& path : {source, taken}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(wavBytes({}));
    }
    // An existing output without --force, the source as its own output, and a folder as output are
    // each left to the full command.
    EXPECT_FALSE(cli::runPlainWavCut({source, "-o", taken}).has_value());
    EXPECT_FALSE(cli::runPlainWavCut({source, "-o", source, "--force"}).has_value());
    EXPECT_FALSE(cli::runPlainWavCut({source, "-o", dir.path(), "--force"}).has_value());
    EXPECT_EQ(readAll(taken), wavBytes({}));
    // A source whose data chunk says more than the file holds.
    const QString truncated = dir.filePath("truncated.wav");
    {
        QFile f(truncated);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Dropping the last 100 bytes leaves the RIFF and data sizes claiming 100 bytes that are
        // not there.
        f.write(wavBytes({}).chopped(100));
    }
    EXPECT_FALSE(cli::runPlainWavCut({truncated, "-o", dir.filePath("t.wav"), "--end", "1s"}).has_value());
    EXPECT_FALSE(QFile::exists(dir.filePath("t.wav")));
    // With --force the same pair is taken: one second of 16-bit stereo is 44,100 × 4 = 176,400
    // bytes after the 44-byte header; the comparison with 0 holds only if the optional has a
    // value.
    EXPECT_EQ(cli::runPlainWavCut({source, "-o", taken, "--force", "--end", "1s"}), 0);
    EXPECT_EQ(readAll(taken).size(), 44 + 44100 * 4);
}

#ifdef __linux__
// The program itself: a plain cut runs without loading the codecs, any other with them.
TEST(PlainWavCut, ThePlainCutLoadsNoCodecs) {
    QTemporaryDir dir;
    const QString source = dir.filePath("s.wav");
    {
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(wavBytes({}));
    }
    const auto loaded = [&](const QStringList& extra) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // LD_DEBUG=libs makes the glibc dynamic loader report the libraries it loads on standard
        // error, where the check for libavcodec looks.
        env.insert("LD_DEBUG", "libs");
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(SONDAVO_CLI),
                QStringList{"cut", source, "-o", dir.filePath("o.wav"), "--force"} + extra);
        p.waitForFinished(60000);
        EXPECT_EQ(p.exitCode(), 0);
        return QString::fromUtf8(p.readAllStandardError()).contains(QLatin1String("libavcodec"));
    };
    EXPECT_FALSE(loaded({}));
    // --smooth-edges sends the cut to the full command, so the codec library must show up there.
    EXPECT_TRUE(loaded({"--smooth-edges"}));
}
#endif

} // namespace
