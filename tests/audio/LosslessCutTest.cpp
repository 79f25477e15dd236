// The lossless cut: each copy decoded by independent decoders (ffmpeg, mpg123, oggdec)
// and by the program's own reader, compared bit for bit with the same decoder's output
// for the same range of the source; WAV compared byte for byte; refusals and cancels
// leave nothing behind.

#include "audio/lossless/LosslessCut.h"

#include "audio/components/AudioFile.h"
#include "audio/lossless/LosslessFormats.h"
#include "support/Decoded.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <limits>
#include <thread>

using namespace testing_support;

namespace {

// Gives an empty array when the file can't be opened, so a missing copy compares unequal to any
// real content instead of stopping the test.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Raw 32-bit float output of an outside decoder, or 16-bit for oggdec (its only
// integer choice that keeps every decoded bit of a 16-bit source).
QByteArray decodeWith(const QString& tool, const QString& path) {
    // The exit code starts at -1 and an unknown tool name runs nothing, so such a call also yields
    // an empty result.
    int code = -1;
    QByteArray out;
    if (tool == "ffmpeg")
        out = run("ffmpeg", {"-v", "error", "-i", path, "-f", "f32le", "-c:a", "pcm_f32le", "-"}, &code);
    else if (tool == "mpg123")
        out = run("mpg123", {"-q", "-e", "f32", "-s", path}, &code);
    else if (tool == "oggdec")
        out = run("oggdec", {"-Q", "-R", "-b", "16", "-o", "-", path}, &code);
    // Output from a decoder that exits non-zero is dropped. expectExact then stops on an empty
    // decode of the source, and an empty decode of the copy fails its frame count.
    return code == 0 ? out : QByteArray();
}

// Frames [begin, end) as the program's reader gives them.
SampleBlock readRange(const QString& path, Frames begin, Frames end) {
    AudioFile file;
    file.OpenForRead(path, 0, 1);
    // A failed open, or a seek that lands anywhere but `begin`, gives an empty block, which then
    // differs from any real range in the comparisons.
    if (file.OpenResult() < 0 || file.SeekSamples(begin, 3) != begin)
        return {};
    SampleBlock all;
    while (begin < end) {
        // Never asks for more than 4096 at once or past `end`. A short file stops the loop at its
        // first empty block, so the result may hold fewer frames than asked.
        const SampleBlock b = file.ReadSamples(std::min<Frames>(4096, end - begin));
        if (b.empty())
            break;
        all.insert(all.end(), b.begin(), b.end());
        // The block holds interleaved samples, so its size over the channel count is the frames
        // consumed: 8192 values from a stereo file advance `begin` by 4096.
        begin += static_cast<Frames>(b.size()) / file.Channels();
    }
    file.CloseFile();
    return all;
}

Frames lengthOf(const QString& path) {
    AudioFile file;
    file.OpenForRead(path, 0, 1);
    // -1 marks a file the reader could not open, which no expected length equals.
    const Frames length = file.OpenResult() < 0 ? -1 : file.LengthSamples();
    file.CloseFile();
    return length;
}

// Each test gets a fresh temporary folder, removed with the fixture, so names such as c.mp3 can be
// reused from test to test.
class LosslessCut : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
    // Hidden files are listed too, so a leftover hidden temporary from a refused copy shows up in
    // the before-and-after comparisons.
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }

    // Begin and end are frame positions passed as doubles. The last argument is the cancel check
    // that RefusalsAndCancelsLeaveNothing fills in; here it and the one before it are left empty.
    CopyReport cut(const QString& source, const QString& out, double begin, double end) {
        return lossless::CopyLossless(source, out, begin, end, {}, {});
    }

    // The rule for every odd source: the copy is exact, or it is refused and leaves
    // nothing. Returns whether it was saved.
    bool exactOrRefused(const QString& source, const QString& out, Frames begin, Frames end, int channels,
                        const QStringList& tools, int bytesPerSample) {
        // The listing is taken before the cut so a refusal can be checked to have added nothing,
        // not even a partial or temporary file.
        const QStringList before = files();
        const CopyReport r = cut(source, out, static_cast<double>(begin), static_cast<double>(end));
        // Only Failed with a message counts as a refusal; a Cancelled result or a failure without
        // text breaks the rule.
        if (r.result != CopyResult::Saved) {
            EXPECT_EQ(r.result, CopyResult::Failed);
            EXPECT_FALSE(r.ErrorText.isEmpty());
            EXPECT_EQ(files(), before) << "a refusal left something behind";
            return false;
        }
        expectExact(source, out, begin, end, channels, tools, bytesPerSample);
        return true;
    }

    QString lameFile(const QString& name, int rate, int channels, Frames frames, const QStringList& lame) {
        const QString wav = path(name + ".wav"), mp3 = path(name + ".mp3");
        if (!writeSignalWav(wav, rate, channels, frames))
            return {};
        int code = -1;
        // --resample takes kHz, so 44100 becomes 44.1. This pins the output rate to the source's
        // rather than letting lame choose another.
        run("lame",
            QStringList{"--silent", "--resample", QString::number(rate / 1000.0)} + lame +
                QStringList{wav, mp3},
            &code);
        // The WAV is deleted so that the folder listing compared in exactOrRefused holds only the
        // MP3s.
        QFile::remove(wav);
        return code == 0 ? mp3 : QString();
    }

    // The copy of [begin, end) against the source, decoder by decoder.
    void expectExact(const QString& source, const QString& copy, Frames begin, Frames end, int channels,
                     const QStringList& tools, int bytesPerSample) {
        // The size of one frame in the decoder's raw output, kept 64-bit so offsets such as begin
        // times it stay wide; stereo float gives 8.
        const std::int64_t frameBytes = std::int64_t{channels} * bytesPerSample;
        for (const QString& tool : tools) {
            const QByteArray whole = decodeWith(tool, source);
            const QByteArray part = decodeWith(tool, copy);
            ASSERT_FALSE(whole.isEmpty()) << tool.toStdString();
            // The reference is the source decoded whole and sliced at the range, so the copy must
            // reproduce what the same decoder gives at that position. For example, begin 44100 in
            // stereo float starts at byte 352800.
            const QByteArray want = whole.mid(begin * frameBytes, (end - begin) * frameBytes);
            // A copy that decodes to more or fewer frames fails here even when its first samples
            // match.
            EXPECT_EQ(part.size() / frameBytes, end - begin) << tool.toStdString() << " frames";
            EXPECT_TRUE(part == want) << tool.toStdString() << " gives other samples";
        }
        EXPECT_EQ(lengthOf(copy), end - begin) << "own reader's length";
        // The copy is read from its own start and the source from begin; both must give the same
        // count and the same samples.
        const SampleBlock mine = readRange(copy, 0, end - begin);
        const SampleBlock theirs = readRange(source, begin, end);
        EXPECT_EQ(mine.size(), theirs.size());
        EXPECT_TRUE(mine == theirs) << "own reader gives other samples";
    }
};

// One MP3 cut: how the source is encoded and which frame range of it is copied.
struct Mp3Case {
    const char* name;
    int rate, channels;
    QStringList lame;  // encoder options
    Frames begin, end; // end -1: the source's end
    bool id3Around;    // ID3v2 in front, APE and ID3v1 at the end
    bool mpg123Exact;  // see the note at the row where it is false
};

TEST_F(LosslessCut, Mp3PlaysExactlyTheRangeInEveryDecoder) {
    // Frames are 1152 samples at 32 kHz and above and 576 below. So at 44.1 kHz, begin 40000 falls
    // in frame 34 and 41152 in frame 35. At 24 kHz, 16200, 16800 and 17400 fall in frames 28, 29
    // and 30, counted in decoded samples from the start.
    const Mp3Case cases[] = {
        {"cbr 128 middle", 44100, 2, {"-b", "128"}, 44100, 3 * 44100 + 7, false, true},
        {"cbr begin on frame 0", 44100, 2, {"-b", "128"}, 0, 20000, false, true},
        {"frame boundary to the end", 44100, 2, {"-b", "192"}, 1152 * 30 - 576, -1, false, true},
        {"vbr", 44100, 2, {"-V", "2"}, 12345, 150001, false, true},
        {"320 kbps at 48 kHz", 48000, 2, {"-b", "320"}, 999, 100000, false, true},
        {"no LAME tag", 44100, 2, {"-b", "128", "-t"}, 3000, 100000, false, true},
        {"no LAME tag from the start", 44100, 2, {"-b", "96", "-t"}, 0, 50000, false, true},
        {"tags at both ends", 44100, 2, {"-b", "128"}, 70000, -1, true, true},
        {"MPEG-2 22 kHz vbr", 22050, 2, {"-V", "6"}, 1152, 60000, false, true},
        {"mono 32 kHz", 32000, 1, {"-b", "48", "-m", "m"}, 5000, 90000, false, true},
        {"mono 44.1 kHz, begin in an even frame",
         44100,
         1,
         {"-b", "64", "-m", "m"},
         40000,
         90000,
         false,
         true},
        {"mono 44.1 kHz, begin in an odd frame",
         44100,
         1,
         {"-b", "64", "-m", "m"},
         41152,
         90000,
         false,
         true},
        {"MPEG-2 mono 24 kHz", 24000, 1, {"-b", "32"}, 2000, 50000, false, true},
        {"MPEG-2 mono 24 kHz, begin in frame 28", 24000, 1, {"-b", "32"}, 16200, 50000, false, true},
        {"MPEG-2 mono 24 kHz, begin in frame 30", 24000, 1, {"-b", "32"}, 17400, 50000, false, true},
        // mpg123's mono filter bank rounds by how many frames it ran before the range,
        // modulo 4 for these short frames, and runs at most 4 frames in front of what
        // it plays, of which the range needs at least 2 (two granules of overlap): so
        // a range that starts in frame 1 modulo 4 of the stream cannot get the same
        // bits from it (a bit in the last place). ffmpeg and the program's reader do.
        {"MPEG-2 mono 24 kHz, begin in frame 29", 24000, 1, {"-b", "32"}, 16800, 50000, false, false},
        {"MPEG-2.5 8 kHz 8 kbps", 8000, 1, {"-b", "8"}, 777, 40000, false, true},
        {"MPEG-2.5 11 kHz", 11025, 2, {"-b", "16"}, 0, 30000, false, true},
        {"MPEG-2.5 11 kHz middle", 11025, 2, {"-b", "24"}, 9999, 30000, false, true},
    };
    int i = 0;
    for (const Mp3Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString wav = path(QString("s%1.wav").arg(i));
        const QString mp3 = path(QString("s%1.mp3").arg(i));
        const QString out = path(QString("c%1.mp3").arg(i++));
        // Six seconds plus 333 frames always gives an odd frame count, never a multiple of 576 or
        // 1152.
        ASSERT_TRUE(writeSignalWav(wav, c.rate, c.channels, 6 * c.rate + 333));
        int code = -1;
        QStringList args = QStringList{"--silent", "--resample", QString::number(c.rate / 1000.0)} + c.lame;
        // Lame itself writes an ID3v2 tag with a title and an artist in front of the audio.
        if (c.id3Around)
            args += {"--add-id3v2", "--tt", "Title", "--ta", "Artist"};
        run("lame", args + QStringList{wav, mp3}, &code);
        ASSERT_EQ(code, 0);
        if (c.id3Around) {
            QFile f(mp3);
            ASSERT_TRUE(f.open(QIODevice::Append));
            // Appends a 32-byte block opening with the APE footer's preamble, then a 128-byte
            // ID3v1 tag opening with "TAG". The audio is thus followed by trailing data of both
            // kinds.
            QByteArray ape("APETAGEX");
            ape.append(24, '\0');
            f.write(ape);
            QByteArray v1("TAGSome title");
            v1.append(128 - v1.size(), '\0');
            f.write(v1);
        }
        // The source's bytes are kept to show that cutting never writes to the file it reads.
        const QByteArray before = readAll(mp3);
        // An end of -1 becomes the length the program's reader reports, so the range runs to the
        // last frame.
        const Frames end = c.end < 0 ? lengthOf(mp3) : c.end;
        const CopyReport r = cut(mp3, out, c.begin, end);
        ASSERT_EQ(r.result, CopyResult::Saved) << r.ErrorText.toStdString();
        EXPECT_EQ(readAll(mp3), before) << "the source was written";
        // ffmpeg is always checked; mpg123 only where its output can match bit for bit.
        QStringList tools{"ffmpeg"};
        if (c.mpg123Exact)
            tools << "mpg123";
        // Four bytes per sample, because both decoders are asked for 32-bit float.
        expectExact(mp3, out, c.begin, end, c.channels, tools, 4);
        // The row left out of mpg123's bit comparison must still decode to the range's frame count
        // there.
        if (!c.mpg123Exact) {
            // Still the right length there.
            EXPECT_EQ(decodeWith("mpg123", out).size() / (4 * c.channels), end - c.begin);
        }
    }
}

TEST_F(LosslessCut, Mp3TagFrameCarriesCountsAndChecksums) {
    const QString wav = path("s.wav"), mp3 = path("s.mp3"), out = path("c.mp3");
    // Five seconds of stereo at 44.1 kHz, 128 kbps CBR, so lame puts an "Info" tag frame first.
    ASSERT_TRUE(writeSignalWav(wav, 44100, 2, 5 * 44100));
    int code = -1;
    run("lame", {"--silent", "-b", "128", wav, mp3}, &code);
    ASSERT_EQ(code, 0);
    // The range 10000 to 100000 leaves out both ends of the source, so the copy's tag must
    // describe the copy and not the source.
    ASSERT_EQ(cut(mp3, out, 10000, 100000).result, CopyResult::Saved);
    const QByteArray b = readAll(out);
    // An MPEG-1 stereo frame has a 4-byte header and 32 bytes of side information, after which the
    // tag begins with "Info".
    const int x = 4 + 32;
    ASSERT_EQ(b.mid(x, 4), QByteArray("Info"));
    auto be32 = [&](int at) {
        return (quint32(quint8(b[at])) << 24) | (quint32(quint8(b[at + 1])) << 16) |
               (quint32(quint8(b[at + 2])) << 8) | quint8(b[at + 3]);
    };
    // After "Info" come 4 bytes of flags and 4 of frame count. The byte count therefore lies at x
    // + 12 and must equal the whole copy's size.
    EXPECT_EQ(be32(x + 12), static_cast<quint32>(b.size())) << "byte count";
    // The CRC-16 of the tag frame up to its own field.
    quint16 crc = 0;
    // The checksum covers the frame's first 190 bytes (x + 154 with x = 36). It is a CRC-16 with
    // the reflected polynomial 0xA001 and a start value of 0.
    for (int i = 0; i < x + 120 + 34; ++i) {
        crc ^= quint8(b[i]);
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
    }
    // The stored checksum is the two bytes right after the covered range, read big-endian.
    EXPECT_EQ((quint8(b[x + 154]) << 8) | quint8(b[x + 155]), crc);
}

// One Ogg Vorbis cut: source rate, channels, oggenc quality and frame range; an end of -1 means
// the source's end.
struct OggCase {
    const char* name;
    int rate, channels;
    const char* quality;
    Frames begin, end;
};

TEST_F(LosslessCut, OggVorbisPlaysExactlyTheRange) {
    const OggCase cases[] = {
        {"stereo from the start", 44100, 2, "4", 0, 44100},
        {"stereo middle", 44100, 2, "4", 12345, 150000},
        {"to the end", 44100, 2, "6", 100001, -1},
        {"whole file", 44100, 2, "2", 0, -1},
        {"mono 48 kHz low quality", 48000, 1, "0", 333, 200000},
        {"short range", 22050, 2, "3", 5000, 7100},
    };
    int i = 0;
    for (const OggCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString wav = path(QString("s%1.wav").arg(i));
        const QString ogg = path(QString("s%1.ogg").arg(i));
        const QString out = path(QString("c%1.ogg").arg(i++));
        // Seven seconds plus 101 frames, so the length is not a whole number of seconds.
        ASSERT_TRUE(writeSignalWav(wav, c.rate, c.channels, 7 * c.rate + 101));
        int code = -1;
        run("oggenc", {"-Q", "-q", c.quality, "-o", ogg, wav}, &code);
        ASSERT_EQ(code, 0);
        const Frames end = c.end < 0 ? lengthOf(ogg) : c.end;
        const CopyReport r = cut(ogg, out, c.begin, end);
        ASSERT_EQ(r.result, CopyResult::Saved) << r.ErrorText.toStdString();
        // oggdec is asked for 16-bit output, hence two bytes per sample.
        expectExact(ogg, out, c.begin, end, c.channels, {"oggdec"}, 2);
    }
}

TEST_F(LosslessCut, WavKeepsEveryByteOfEachLayout) {
    // Each row holds the sox output options for one WAV layout; the signal is the same two-second
    // sweep in every row.
    struct WavCase {
        const char* name;
        QStringList sox; // output options
    };
    const WavCase cases[] = {
        {"8-bit mono", {"-r", "11025", "-c", "1", "-b", "8"}},
        {"16-bit stereo", {"-r", "44100", "-c", "2", "-b", "16"}},
        {"24-bit 6 channels, extensible", {"-r", "48000", "-c", "6", "-b", "24"}},
        {"32-bit integer", {"-r", "44100", "-c", "2", "-b", "32", "-e", "signed-integer"}},
        {"32-bit float", {"-r", "44100", "-c", "2", "-b", "32", "-e", "floating-point"}},
        {"odd byte count", {"-r", "8000", "-c", "1", "-b", "24"}},
    };
    int i = 0;
    for (const WavCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString wav = path(QString("s%1.wav").arg(i));
        const QString out = path(QString("c%1.wav").arg(i++));
        int code = -1;
        // sox with -n as input synthesizes a two-second sine sweeping from 300 to 3000 Hz in the
        // given layout.
        run("sox", QStringList{"-n"} + c.sox + QStringList{wav, "synth", "2", "sine", "300-3000"}, &code);
        ASSERT_EQ(code, 0);
        const QByteArray src = readAll(wav);
        // 11345 frames from frame 1001. In the 8-bit mono and 24-bit mono rows that is an odd
        // number of data bytes (11345 and 34035).
        const Frames begin = 1001, end = 12346;
        ASSERT_EQ(cut(wav, out, begin, end).result, CopyResult::Saved);
        const QByteArray copy = readAll(out);
        // The source's format chunk, unchanged, and the range's bytes.
        const qsizetype fmt = src.indexOf("fmt ");
        // Reads only the low 16 bits of the little-endian chunk size, enough for a format chunk.
        // The 8-byte chunk header plus that size must appear verbatim in the copy, extension
        // included.
        const quint32 fmtSize = quint8(src[fmt + 4]) | (quint8(src[fmt + 5]) << 8);
        const QByteArray format = src.mid(fmt, 8 + fmtSize);
        EXPECT_TRUE(copy.contains(format));
        // Block align sits 12 bytes into the format body, little-endian. For 24-bit six channels
        // it is 18, so begin 1001 starts 18018 bytes into the data.
        const int align = quint8(src[fmt + 8 + 12]) | (quint8(src[fmt + 8 + 13]) << 8);
        const qsizetype data = src.indexOf("data");
        const qsizetype copyData = copy.indexOf("data");
        // The range's bytes taken straight from the source's data chunk, 8 bytes past the "data"
        // tag.
        const QByteArray want = src.mid(data + 8 + begin * align, (end - begin) * align);
        // The copy's data chunk must open with exactly those bytes; any bytes after them are not
        // checked here.
        EXPECT_TRUE(copy.mid(copyData + 8, want.size()) == want);
        EXPECT_EQ(lengthOf(out), end - begin);
        // An outside probe confirms the channel count survives, six in the extensible row.
        EXPECT_EQ(probe(out, "stream=channels"), probe(wav, "stream=channels"));
    }
}

TEST_F(LosslessCut, RefusalsAndCancelsLeaveNothing) {
    const QString wav = path("s.wav");
    ASSERT_TRUE(writeSignalWav(wav, 44100, 2, 3 * 44100));
    // encodeWith returns an empty string on success, so equality with an empty QString asserts
    // that each encode worked.
    ASSERT_EQ(encodeWith("wma", wav, path("s.wma")), QString());
    ASSERT_EQ(encodeWith("ogg", wav, path("s.ogg")), QString());
    // Taken after the sources exist, so each later step must leave exactly these files.
    const QStringList before = files();

    // CheckSource refuses WMA before any copy, and the cut reuses its summary as its error text.
    const lossless::SourceCheck wma = lossless::CheckSource(path("s.wma"));
    EXPECT_FALSE(wma.canCopy());
    EXPECT_EQ(wma.summary, "WMA sources cannot be copied losslessly; choose a format to re-encode");
    CopyReport r = cut(path("s.wma"), path("c.wma"), 0, 1000);
    EXPECT_EQ(r.result, CopyResult::Failed);
    EXPECT_EQ(r.ErrorText, wma.summary);

    // A ten-frame range, which the cut refuses as too short.
    r = cut(path("s.ogg"), path("c.ogg"), 1000, 1010);
    EXPECT_EQ(r.result, CopyResult::Failed);
    EXPECT_TRUE(r.ErrorText.contains("too short")) << r.ErrorText.toStdString();

    int calls = 0;
    // The cancel check returns false at its first call (calls becomes 1), and the cut reports
    // Cancelled. A false return therefore stops the copy, and no c.wav may remain.
    r = lossless::CopyLossless(wav, path("c.wav"), 0, 3 * 44100, {}, [&] { return ++calls < 0; });
    EXPECT_EQ(r.result, CopyResult::Cancelled);
    EXPECT_EQ(files(), before);

    // A failed copy keeps the file it would have replaced.
    QFile keep(path("c.ogg"));
    // A file already sits at the target name; the refused cut must leave its content, "keep", as
    // it was.
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.write("keep");
    keep.close();
    EXPECT_EQ(cut(path("s.ogg"), path("c.ogg"), 1000, 1010).result, CopyResult::Failed);
    EXPECT_EQ(readAll(path("c.ogg")), QByteArray("keep"));
}

TEST_F(LosslessCut, SummaryNamesWhatIsCopied) {
    const QString wav = path("s.wav");
    ASSERT_TRUE(writeSignalWav(wav, 44100, 2, 44100));
    ASSERT_EQ(encodeWith("mp3", wav, path("s.mp3")), QString());
    const lossless::SourceCheck mp3 = lossless::CheckSource(path("s.mp3"));
    EXPECT_EQ(mp3.extension, "mp3");
    // The rate is written with a thousands separator, and the channel mode is named as well as the
    // bitrate.
    EXPECT_EQ(mp3.summary, "MP3 128 kbps, 44,100 Hz, Joint Stereo: copied, no re-encoding");
    const lossless::SourceCheck w = lossless::CheckSource(wav);
    EXPECT_EQ(w.extension, "wav");
    EXPECT_EQ(w.summary, "WAV 16 bits, 44,100 Hz, Stereo: copied, no re-encoding");
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // The ASSERT only returns from this helper; the calling test goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Byte offsets of the MPEG audio frames after the first one found at or after `from`.
QList<qsizetype> mp3Frames(const QByteArray& b, qsizetype from) {
    // Layer III bitrates in kbps by the header's 4-bit index, one row for MPEG-1 and one for
    // MPEG-2 and 2.5. Sample rates come by version and 2-bit index.
    static const int kKbps[2][15] = {{0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
                                     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}};
    static const int kRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
    QList<qsizetype> at;
    // Scanning starts at the first 0xFF at or after `from`. It stops when the next computed
    // position lacks the 11 set sync bits or its header would run past the end.
    qsizetype pos = b.indexOf(QByteArray("\xFF", 1), from);
    while (pos >= 0 && pos + 4 <= b.size() && quint8(b[pos]) == 0xFF && (quint8(b[pos + 1]) & 0xE0) == 0xE0) {
        const int v = (quint8(b[pos + 1]) >> 3) & 3;
        // The 2-bit version field: 3 is MPEG-1 (row 0), 2 is MPEG-2 (row 1), and any other value
        // is taken as MPEG-2.5 (row 2).
        const int version = v == 3 ? 0 : v == 2 ? 1 : 2;
        const int kbps = kKbps[version == 0 ? 0 : 1][(quint8(b[pos + 2]) >> 4) & 15];
        const int rate = kRates[version][(quint8(b[pos + 2]) >> 2) & 3];
        // A Layer III frame takes 144000 × kbps / rate bytes for MPEG-1 and half that for MPEG-2
        // and 2.5, plus the padding bit. For example, 128 kbps at 44100 Hz gives 417 or 418.
        const int size = (version == 0 ? 144000 : 72000) * kbps / rate + ((quint8(b[pos + 2]) >> 1) & 1);
        at << pos;
        pos += size;
    }
    return at;
}

TEST_F(LosslessCut, EndsAreTheSourcesOrRefused) {
    const QString wav = path("s.wav");
    // Three seconds plus 17 frames, so the length is not a whole number of seconds.
    ASSERT_TRUE(writeSignalWav(wav, 44100, 2, 3 * 44100 + 17));
    const QString mp3 = lameFile("m", 44100, 2, 3 * 44100 + 17, {"-b", "128"});
    ASSERT_FALSE(mp3.isEmpty());
    ASSERT_EQ(encodeWith("ogg", wav, path("s.ogg")), QString());
    struct Source {
        QString path;
        int channels;
        QStringList tools;
        int bytesPerSample;
    };
    // The WAV lists no decoders, so only its length is checked below.
    const Source sources[] = {
        {mp3, 2, {"ffmpeg", "mpg123"}, 4}, {path("s.ogg"), 2, {"oggdec"}, 2}, {wav, 2, {}, 0}};
    // An infinite end asks for the range to run to the source's own end.
    constexpr double kNoEnd = std::numeric_limits<double>::infinity();
    for (const Source& s : sources) {
        SCOPED_TRACE(s.path.toStdString());
        const Frames length = lengthOf(s.path);
        const QString out = path("c." + QFileInfo(s.path).suffix());
        // No end: the source's own.
        const CopyReport r = cut(s.path, out, 1000, kNoEnd);
        ASSERT_EQ(r.result, CopyResult::Saved) << r.ErrorText.toStdString();
        if (s.tools.isEmpty())
            EXPECT_EQ(lengthOf(out), length - 1000);
        else
            expectExact(s.path, out, 1000, length, s.channels, s.tools, s.bytesPerSample);
        QFile::remove(out);
        // One frame past the end: refused with the length, as a re-encoding cut is.
        const QStringList before = files();
        // One frame past the length must be refused, naming the length in the message and adding
        // nothing to the folder.
        const CopyReport past = cut(s.path, out, 1000, static_cast<double>(length + 1));
        EXPECT_EQ(past.result, CopyResult::Failed);
        EXPECT_TRUE(past.ErrorText.contains(QString::number(length))) << past.ErrorText.toStdString();
        EXPECT_EQ(files(), before);
    }
}

TEST_F(LosslessCut, DamagedOrJoinedMp3IsExactOrRefused) {
    // "clean" keeps lame's tag frame. "plain" and "other" are written with -t, so they have none;
    // their rates differ for the rate-change case.
    const QString clean = lameFile("clean", 44100, 2, 10 * 44100, {"-b", "128"});
    const QString other = lameFile("other", 48000, 2, 5 * 48000, {"-b", "128", "-t"});
    const QString plain = lameFile("plain", 44100, 2, 5 * 44100, {"-b", "128", "-t"});
    ASSERT_FALSE(clean.isEmpty());
    ASSERT_FALSE(other.isEmpty());
    ASSERT_FALSE(plain.isEmpty());
    const QByteArray c = readAll(clean);
    // Offsets of every frame from the first one on; the junk case inserts before the 151st.
    const QList<qsizetype> frames = mp3Frames(c, 0);
    // Ten seconds at 128 kbps make more than 380 frames, so frames[150] exists.
    ASSERT_GT(frames.size(), 300);

    struct Damaged {
        const char* name;
        QByteArray bytes;
    };
    QByteArray fewerInTag = c; // the Xing frame count says 100 frames
    {
        // The first "Info" is the tag in the first frame. Its frame count is the 4 big-endian
        // bytes 8 past it, here set to 100.
        const qsizetype x = c.indexOf("Info");
        ASSERT_GT(x, 0);
        fewerInTag[x + 8] = 0;
        fewerInTag[x + 9] = 0;
        fewerInTag[x + 10] = 0;
        fewerInTag[x + 11] = 100;
    }
    // Cases: 200 bytes cut off the last frame; a tag claiming 100 frames; a 44.1 kHz stream
    // followed straight by a 48 kHz one; the same file twice; 777 bytes of 'x' inserted before the
    // 151st frame.
    const Damaged cases[] = {
        {"last frame truncated", c.left(c.size() - 200)},
        {"frame count in the tag too small", fewerInTag},
        {"rate changes mid-stream", readAll(plain) + readAll(other)},
        {"two files joined", c + c},
        {"ID3v2 tag and junk between frames",
         c.left(frames[150]) + QByteArray(777, 'x') + c.mid(frames[150])},
    };
    int i = 0;
    for (const Damaged& d : cases) {
        SCOPED_TRACE(d.name);
        const QString src = path(QString("d%1.mp3").arg(i));
        const QString out = path(QString("dc%1.mp3").arg(i++));
        writeAll(src, d.bytes);
        const Frames length = lengthOf(src);
        // Every source must still read as longer than 100000 frames for the three ranges below to
        // be valid.
        ASSERT_GT(length, 100000);
        // Three ranges per source: all of it, a middle part capped at the length, and the last
        // 50000 frames.
        exactOrRefused(src, out, 0, length, 2, {"ffmpeg"}, 4);
        QFile::remove(out);
        exactOrRefused(src, out, 100000, std::min<Frames>(length, 300000), 2, {"ffmpeg"}, 4);
        QFile::remove(out);
        exactOrRefused(src, out, length - 50000, length, 2, {"ffmpeg"}, 4);
        QFile::remove(out);
    }
}

TEST_F(LosslessCut, ShortMp3RangesAreExactOrRefused) {
    struct Stream {
        const char* name;
        // spf is samples per frame: 1152 for MPEG-1, 576 for the 22.05 kHz MPEG-2 stream.
        int rate, channels, spf;
        QStringList lame;
    };
    const Stream streams[] = {
        {"cbr", 44100, 2, 1152, {"-b", "128"}},
        {"vbr", 44100, 2, 1152, {"-V", "2"}},
        {"MPEG-2", 22050, 2, 576, {"-b", "64"}},
        {"mono", 44100, 1, 1152, {"-b", "64", "-m", "m"}},
    };
    int i = 0;
    for (const Stream& st : streams) {
        SCOPED_TRACE(st.name);
        const QString src = lameFile(QString("short%1").arg(i++), st.rate, st.channels, 4 * st.rate, st.lame);
        ASSERT_FALSE(src.isEmpty());
        // n is the length as the program's reader counts it, so n - 1 and n - spf address the
        // stream's real end.
        const Frames n = lengthOf(src);
        struct Range {
            Frames begin, end;
            bool mustSave; // a range as long as a frame always crosses a frame boundary
        };
        // Ranges shorter than a frame may be refused. Ranges of a frame or more must be saved
        // exactly: at the start, the middle, the end, and from the unaligned 1000.
        const Range ranges[] = {
            {0, 1, false},         {1, 2, false},
            {50000, 50010, false}, {n - 1, n, false},
            {0, st.spf, true},     {50000, 50000 + st.spf, true},
            {n - st.spf, n, true}, {1000, 1000 + 2 * st.spf, true},
        };
        for (const Range& r : ranges) {
            SCOPED_TRACE(QString("[%1, %2)").arg(r.begin).arg(r.end).toStdString());
            const QString out = path("short.mp3");
            const bool saved = exactOrRefused(src, out, r.begin, r.end, st.channels, {"ffmpeg", "mpg123"}, 4);
            if (r.mustSave) {
                EXPECT_TRUE(saved);
            }
            QFile::remove(out);
        }
    }
}

TEST_F(LosslessCut, Mp3AfterALargeTagOrFromMidReservoirIsExact) {
    // Written with -t, so no tag frame stands before the audio frames.
    const QString mp3 = lameFile("big", 44100, 2, 5 * 44100, {"-b", "128", "-t"});
    ASSERT_FALSE(mp3.isEmpty());
    const QByteArray b = readAll(mp3);

    // An ID3v2 tag of 1.5 MB in front (a large cover).
    QByteArray id3("ID3\x03\x00\x00", 6);
    // The tag size is stored synchsafe, 7 bits per byte, most significant first: 1500000 becomes
    // 0, 91, 70, 96.
    const int body = 1500000;
    id3 += char((body >> 21) & 0x7F);
    id3 += char((body >> 14) & 0x7F);
    id3 += char((body >> 7) & 0x7F);
    id3 += char(body & 0x7F);
    id3 += QByteArray(body, '\0');
    writeAll(path("tagged.mp3"), id3 + b);
    // A tag this large must not stop the source from being accepted for copying.
    EXPECT_TRUE(lossless::CheckSource(path("tagged.mp3")).canCopy());
    const CopyReport r = cut(path("tagged.mp3"), path("tc.mp3"), 3000, 100000);
    ASSERT_EQ(r.result, CopyResult::Saved) << r.ErrorText.toStdString();
    expectExact(path("tagged.mp3"), path("tc.mp3"), 3000, 100000, 2, {"ffmpeg", "mpg123"}, 4);

    // A stream cut from another without care: its first frames borrow bytes that are
    // not there, and decoders play them short. The copy plays the same.
    const QList<qsizetype> frames = mp3Frames(b, 0);
    ASSERT_GT(frames.size(), 50);
    const QString mid = path("mid.mp3");
    // The stream from its 21st frame on, so its first frames point into a bit reservoir whose
    // bytes lay in frames now cut off.
    writeAll(mid, b.mid(frames[20]));
    // Ranges begin at the stream's start, inside its first frames and later, and all end at frame
    // 30000.
    for (const Frames begin : {Frames{0}, Frames{1500}, Frames{4000}}) {
        SCOPED_TRACE(begin);
        const QString out = path("mc.mp3");
        exactOrRefused(mid, out, begin, 30000, 2, {"ffmpeg", "mpg123"}, 4);
        QFile::remove(out);
    }
    // From the very start the copy must be saved, not merely be exact or refused.
    const CopyReport fromStart = cut(mid, path("mc.mp3"), 0, 30000);
    EXPECT_EQ(fromStart.result, CopyResult::Saved) << fromStart.ErrorText.toStdString();
}

TEST_F(LosslessCut, OddOggAndWavAreExactOrRefused) {
    const QString wav = path("s.wav");
    ASSERT_TRUE(writeSignalWav(wav, 44100, 2, 4 * 44100));
    ASSERT_EQ(encodeWith("ogg", wav, path("a.ogg")), QString());
    const QByteArray ogg = readAll(path("a.ogg"));

    // Two songs chained, and a page whose checksum is wrong.
    writeAll(path("chain.ogg"), ogg + ogg);
    QByteArray badCrc = ogg;
    {
        qsizetype page = 0;
        // Each search begins one byte past the last hit, so the page at offset 0 is skipped and
        // four rounds land on the fifth page.
        for (int k = 0; k < 4; ++k)
            page = badCrc.indexOf("OggS", page + 1);
        ASSERT_GT(page, 0);
        // Bytes 22 to 25 of an Ogg page header hold its CRC. Flipping bits of the first one makes
        // the stored checksum wrong while the page's data stays intact.
        badCrc[page + 22] = char(badCrc[page + 22] ^ 0x5A);
    }
    writeAll(path("crc.ogg"), badCrc);
    for (const char* name : {"chain.ogg", "crc.ogg"}) {
        SCOPED_TRACE(name);
        const QString src = path(name);
        const Frames length = lengthOf(src);
        ASSERT_GT(length, 100000);
        // The first range is capped at 150000 frames; the second runs from 1000 to the end.
        exactOrRefused(src, path("oc.ogg"), 0, std::min<Frames>(length, 150000), 2, {"oggdec"}, 2);
        QFile::remove(path("oc.ogg"));
        exactOrRefused(src, path("oc.ogg"), 1000, length, 2, {"oggdec"}, 2);
        QFile::remove(path("oc.ogg"));
    }

    // A 16-bit stereo header whose block align says 1.
    QByteArray lying = readAll(wav);
    const qsizetype fmt = lying.indexOf("fmt ");
    // The block align field, 12 bytes into the format body, is set to 1 where 16-bit stereo needs
    // 4.
    lying[fmt + 8 + 12] = 1;
    lying[fmt + 8 + 13] = 0;
    writeAll(path("align.wav"), lying);
    const CopyReport r = cut(path("align.wav"), path("ac.wav"), 0, 1000);
    // Either outcome passes. A saved copy must hold 1000 frames as 4000 bytes, the true 4 bytes
    // per frame from the start of the source's data. A refusal must leave no file.
    if (r.result == CopyResult::Saved) {
        EXPECT_EQ(lengthOf(path("ac.wav")), 1000);
        const QByteArray copy = readAll(path("ac.wav"));
        const qsizetype data = copy.indexOf("data");
        EXPECT_EQ(copy.size() - (data + 8), 4000);
        EXPECT_TRUE(copy.mid(data + 8) == lying.mid(lying.indexOf("data") + 8, 4000));
    } else {
        EXPECT_FALSE(QFile::exists(path("ac.wav")));
    }
}

TEST_F(LosslessCut, Rf64AndWave64AreCopied) {
    const QString wav = path("s.wav");
    ASSERT_TRUE(writeSignalWav(wav, 48000, 2, 2 * 48000));
    int code = -1;
    // ffmpeg writes 24-bit PCM as RF64 even at this small size; sox picks Wave64 from the .w64
    // suffix and writes 16 bits.
    run("ffmpeg", {"-v", "error", "-i", wav, "-c:a", "pcm_s24le", "-rf64", "always", path("s.rf64.wav")},
        &code);
    ASSERT_EQ(code, 0);
    run("sox", {wav, "-b", "16", path("s.w64")}, &code);
    ASSERT_EQ(code, 0);
    for (const char* name : {"s.rf64.wav", "s.w64"}) {
        SCOPED_TRACE(name);
        const QString src = path(name), out = path("c.wav");
        const CopyReport r = cut(src, out, 1234, 56789);
        ASSERT_EQ(r.result, CopyResult::Saved) << r.ErrorText.toStdString();
        EXPECT_EQ(lengthOf(out), 56789 - 1234);
        // Checked through the program's reader only: the copy from its start against the source's
        // frames 1234 to 56789.
        EXPECT_TRUE(readRange(out, 0, 56789 - 1234) == readRange(src, 1234, 56789));
        QFile::remove(out);
    }
}

TEST_F(LosslessCut, SourceShrinkingDuringTheCopyFailsAndLeavesNothing) {
    const QString wav = path("s.wav");
    // Sixty seconds, so a whole-file copy takes enough reads for one to fall late in the audio.
    ASSERT_TRUE(writeSignalWav(wav, 44100, 2, 60 * 44100));
    const QString mp3 = lameFile("m", 44100, 2, 60 * 44100, {"-b", "128"});
    ASSERT_FALSE(mp3.isEmpty());
    for (const QString& src : {wav, mp3}) {
        SCOPED_TRACE(src.toStdString());
        const QString out = path("c." + QFileInfo(src).suffix());
        const QStringList before = files();
        const Frames length = lengthOf(src);
        // A copy of the whole file reads it so many times; the next one loses the file's
        // second half just before its last read, while the audio is being copied.
        int reads = 0;
        // First pass: the hook counts the reads of an undisturbed whole-file copy.
        lossless::SetReadHookForTests([&](std::int64_t) { ++reads; });
        ASSERT_EQ(cut(src, out, 0, static_cast<double>(length)).result, CopyResult::Saved);
        QFile::remove(out);
        // On the second pass the file is halved at the second-to-last read counted in the first
        // pass, while audio is still being copied.
        const int shrinkAfter = reads - 1;
        reads = 0;
        lossless::SetReadHookForTests([&](std::int64_t) {
            if (++reads == shrinkAfter)
                QFile::resize(src, QFileInfo(src).size() / 2);
        });
        const CopyReport r = cut(src, out, 0, static_cast<double>(length));
        // The hook is cleared before the checks, so a failed expectation leaves no hook behind for
        // later copies.
        lossless::SetReadHookForTests({});
        EXPECT_EQ(r.result, CopyResult::Failed);
        EXPECT_FALSE(r.ErrorText.isEmpty());
        // The failed copy must leave the folder exactly as it was.
        EXPECT_EQ(files(), before);
    }
}

// A job's workers copy through handles that share one examination of the source, at
// the same time: each part comes out as a copy of its own would make it.
TEST_F(LosslessCut, SharedHandlesCopyAtOnceAsSeparateCopiesDo) {
    const QString wav = path("s.wav"), ogg = path("s.ogg");
    ASSERT_TRUE(writeSignalWav(wav, 44100, 2, 20 * 44100 + 5));
    int code = -1;
    run("oggenc", {"-Q", "-q", "3", "-o", ogg, wav}, &code);
    ASSERT_EQ(code, 0);
    const QString mp3 = lameFile("m", 44100, 2, 20 * 44100 + 5, {"-V", "4"});
    ASSERT_FALSE(mp3.isEmpty());
    for (const QString& src : {mp3, ogg, wav}) {
        SCOPED_TRACE(src.toStdString());
        const QString ext = QFileInfo(src).suffix();
        // Examined once; share() gives further handles that reuse this examination.
        const lossless::LosslessSource examined(src);
        const Frames length = examined.length();
        constexpr int kParts = 8;
        // Part bounds in frames, divided as integers before conversion. For a length of 882005 the
        // first bound is 110250, and each part ends where the next begins.
        const auto bound = [&](int i) { return static_cast<double>(length * i / kParts); };
        const auto name = [&](const char* kind, int i) {
            return path(QString("%1%2.%3").arg(kind).arg(i).arg(ext));
        };
        std::vector<std::thread> workers;
        // Every part starts as Failed, so a part no worker reached fails the check below.
        std::vector<CopyResult> results(kParts, CopyResult::Failed);
        // Two workers, each with its own shared handle, one taking the even parts and one the odd.
        // They write distinct elements of results, so no two threads touch the same one.
        for (int w = 0; w < 2; ++w)
            workers.emplace_back(
                [&, w, handle = std::make_shared<lossless::LosslessSource>(examined.share())] {
                    for (int i = w; i < kParts; i += 2)
                        results[static_cast<std::size_t>(i)] =
                            handle->copy(name("shared", i), bound(i), bound(i + 1), {}, {}).result;
                });
        for (std::thread& t : workers)
            t.join();
        for (int i = 0; i < kParts; ++i) {
            ASSERT_EQ(results[static_cast<std::size_t>(i)], CopyResult::Saved);
            // Each part is cut again by a separate cut with its own examination and compared byte
            // for byte with the shared-handle copy.
            ASSERT_EQ(cut(src, name("own", i), bound(i), bound(i + 1)).result, CopyResult::Saved);
            QFile shared(name("shared", i)), own(name("own", i));
            ASSERT_TRUE(shared.open(QIODevice::ReadOnly) && own.open(QIODevice::ReadOnly));
            EXPECT_TRUE(shared.readAll() == own.readAll()) << "part " << i;
        }
    }
}

} // namespace
