// The lossless cut: each copy decoded by independent decoders (ffmpeg, mpg123, oggdec)
// and by the program's own reader, compared bit for bit with the same decoder's output
// for the same range of the source; WAV compared byte for byte; refusals and cancels
// leave nothing behind.

#include "audio/lossless/LosslessCut.h"

#include "audio/components/AudioFile.h"
#include "support/Decoded.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace testing_support;

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Raw 32-bit float output of an outside decoder, or 16-bit for oggdec (its only
// integer choice that keeps every decoded bit of a 16-bit source).
QByteArray decodeWith(const QString& tool, const QString& path) {
    int code = -1;
    QByteArray out;
    if (tool == "ffmpeg")
        out = run("ffmpeg", {"-v", "error", "-i", path, "-f", "f32le", "-c:a", "pcm_f32le", "-"}, &code);
    else if (tool == "mpg123")
        out = run("mpg123", {"-q", "-e", "f32", "-s", path}, &code);
    else if (tool == "oggdec")
        out = run("oggdec", {"-Q", "-R", "-b", "16", "-o", "-", path}, &code);
    return code == 0 ? out : QByteArray();
}

// Frames [begin, end) as the program's reader gives them.
SampleBlock readRange(const QString& path, Frames begin, Frames end) {
    AudioFile file;
    file.OpenForRead(path, 0, 1);
    if (file.OpenResult() < 0 || file.SeekSamples(begin, 3) != begin)
        return {};
    SampleBlock all;
    while (begin < end) {
        const SampleBlock b = file.ReadSamples(std::min<Frames>(4096, end - begin));
        if (b.empty())
            break;
        all.insert(all.end(), b.begin(), b.end());
        begin += static_cast<Frames>(b.size()) / file.Channels();
    }
    file.CloseFile();
    return all;
}

Frames lengthOf(const QString& path) {
    AudioFile file;
    file.OpenForRead(path, 0, 1);
    const Frames length = file.OpenResult() < 0 ? -1 : file.LengthSamples();
    file.CloseFile();
    return length;
}

class LosslessCut : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }

    CopyReport cut(const QString& source, const QString& out, double begin, double end) {
        return lossless::CopyLossless(source, out, begin, end, {}, {});
    }

    // The copy of [begin, end) against the source, decoder by decoder.
    void expectExact(const QString& source, const QString& copy, Frames begin, Frames end, int channels,
                     const QStringList& tools, int bytesPerSample) {
        const std::int64_t frameBytes = std::int64_t{channels} * bytesPerSample;
        for (const QString& tool : tools) {
            const QByteArray whole = decodeWith(tool, source);
            const QByteArray part = decodeWith(tool, copy);
            ASSERT_FALSE(whole.isEmpty()) << tool.toStdString();
            const QByteArray want = whole.mid(begin * frameBytes, (end - begin) * frameBytes);
            EXPECT_EQ(part.size() / frameBytes, end - begin) << tool.toStdString() << " frames";
            EXPECT_TRUE(part == want) << tool.toStdString() << " gives other samples";
        }
        EXPECT_EQ(lengthOf(copy), end - begin) << "own reader's length";
        const SampleBlock mine = readRange(copy, 0, end - begin);
        const SampleBlock theirs = readRange(source, begin, end);
        EXPECT_EQ(mine.size(), theirs.size());
        EXPECT_TRUE(mine == theirs) << "own reader gives other samples";
    }
};

struct Mp3Case {
    const char* name;
    int rate, channels;
    QStringList lame;  // encoder options
    Frames begin, end; // end -1: the source's end
    bool id3Around;    // ID3v2 in front, APE and ID3v1 at the end
    bool mpg123Exact;  // see the note at the row where it is false
};

TEST_F(LosslessCut, Mp3PlaysExactlyTheRangeInEveryDecoder) {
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
        ASSERT_TRUE(writeSignalWav(wav, c.rate, c.channels, 6 * c.rate + 333));
        int code = -1;
        QStringList args = QStringList{"--silent", "--resample", QString::number(c.rate / 1000.0)} + c.lame;
        if (c.id3Around)
            args += {"--add-id3v2", "--tt", "Title", "--ta", "Artist"};
        run("lame", args + QStringList{wav, mp3}, &code);
        ASSERT_EQ(code, 0);
        if (c.id3Around) {
            QFile f(mp3);
            ASSERT_TRUE(f.open(QIODevice::Append));
            QByteArray ape("APETAGEX");
            ape.append(24, '\0');
            f.write(ape);
            QByteArray v1("TAGSome title");
            v1.append(128 - v1.size(), '\0');
            f.write(v1);
        }
        const QByteArray before = readAll(mp3);
        const Frames end = c.end < 0 ? lengthOf(mp3) : c.end;
        const CopyReport r = cut(mp3, out, c.begin, end);
        ASSERT_EQ(r.result, CopyResult::Saved) << r.ErrorText.toStdString();
        EXPECT_EQ(readAll(mp3), before) << "the source was written";
        QStringList tools{"ffmpeg"};
        if (c.mpg123Exact)
            tools << "mpg123";
        expectExact(mp3, out, c.begin, end, c.channels, tools, 4);
        if (!c.mpg123Exact) {
            // Still the right length there.
            EXPECT_EQ(decodeWith("mpg123", out).size() / (4 * c.channels), end - c.begin);
        }
    }
}

TEST_F(LosslessCut, Mp3TagFrameCarriesCountsAndChecksums) {
    const QString wav = path("s.wav"), mp3 = path("s.mp3"), out = path("c.mp3");
    ASSERT_TRUE(writeSignalWav(wav, 44100, 2, 5 * 44100));
    int code = -1;
    run("lame", {"--silent", "-b", "128", wav, mp3}, &code);
    ASSERT_EQ(code, 0);
    ASSERT_EQ(cut(mp3, out, 10000, 100000).result, CopyResult::Saved);
    const QByteArray b = readAll(out);
    const int x = 4 + 32;
    ASSERT_EQ(b.mid(x, 4), QByteArray("Info"));
    auto be32 = [&](int at) {
        return (quint32(quint8(b[at])) << 24) | (quint32(quint8(b[at + 1])) << 16) |
               (quint32(quint8(b[at + 2])) << 8) | quint8(b[at + 3]);
    };
    EXPECT_EQ(be32(x + 12), static_cast<quint32>(b.size())) << "byte count";
    // The CRC-16 of the tag frame up to its own field.
    quint16 crc = 0;
    for (int i = 0; i < x + 120 + 34; ++i) {
        crc ^= quint8(b[i]);
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
    }
    EXPECT_EQ((quint8(b[x + 154]) << 8) | quint8(b[x + 155]), crc);
}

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
        ASSERT_TRUE(writeSignalWav(wav, c.rate, c.channels, 7 * c.rate + 101));
        int code = -1;
        run("oggenc", {"-Q", "-q", c.quality, "-o", ogg, wav}, &code);
        ASSERT_EQ(code, 0);
        const Frames end = c.end < 0 ? lengthOf(ogg) : c.end;
        const CopyReport r = cut(ogg, out, c.begin, end);
        ASSERT_EQ(r.result, CopyResult::Saved) << r.ErrorText.toStdString();
        expectExact(ogg, out, c.begin, end, c.channels, {"oggdec"}, 2);
    }
}

TEST_F(LosslessCut, WavKeepsEveryByteOfEachLayout) {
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
        run("sox", QStringList{"-n"} + c.sox + QStringList{wav, "synth", "2", "sine", "300-3000"}, &code);
        ASSERT_EQ(code, 0);
        const QByteArray src = readAll(wav);
        const Frames begin = 1001, end = 12346;
        ASSERT_EQ(cut(wav, out, begin, end).result, CopyResult::Saved);
        const QByteArray copy = readAll(out);
        // The source's format chunk, unchanged, and the range's bytes.
        const qsizetype fmt = src.indexOf("fmt ");
        const quint32 fmtSize = quint8(src[fmt + 4]) | (quint8(src[fmt + 5]) << 8);
        const QByteArray format = src.mid(fmt, 8 + fmtSize);
        EXPECT_TRUE(copy.contains(format));
        const int align = quint8(src[fmt + 8 + 12]) | (quint8(src[fmt + 8 + 13]) << 8);
        const qsizetype data = src.indexOf("data");
        const qsizetype copyData = copy.indexOf("data");
        const QByteArray want = src.mid(data + 8 + begin * align, (end - begin) * align);
        EXPECT_TRUE(copy.mid(copyData + 8, want.size()) == want);
        EXPECT_EQ(lengthOf(out), end - begin);
        EXPECT_EQ(probe(out, "stream=channels"), probe(wav, "stream=channels"));
    }
}

TEST_F(LosslessCut, RefusalsAndCancelsLeaveNothing) {
    const QString wav = path("s.wav");
    ASSERT_TRUE(writeSignalWav(wav, 44100, 2, 3 * 44100));
    ASSERT_EQ(encodeWith("wma", wav, path("s.wma")), QString());
    ASSERT_EQ(encodeWith("ogg", wav, path("s.ogg")), QString());
    const QStringList before = files();

    const lossless::SourceCheck wma = lossless::CheckSource(path("s.wma"));
    EXPECT_FALSE(wma.canCopy());
    EXPECT_EQ(wma.summary, "WMA sources cannot be copied losslessly; choose a format to re-encode");
    CopyReport r = cut(path("s.wma"), path("c.wma"), 0, 1000);
    EXPECT_EQ(r.result, CopyResult::Failed);
    EXPECT_EQ(r.ErrorText, wma.summary);

    r = cut(path("s.ogg"), path("c.ogg"), 1000, 1010);
    EXPECT_EQ(r.result, CopyResult::Failed);
    EXPECT_TRUE(r.ErrorText.contains("too short")) << r.ErrorText.toStdString();

    int calls = 0;
    r = lossless::CopyLossless(wav, path("c.wav"), 0, 3 * 44100, {}, [&] { return ++calls < 0; });
    EXPECT_EQ(r.result, CopyResult::Cancelled);
    EXPECT_EQ(files(), before);

    // A failed copy keeps the file it would have replaced.
    QFile keep(path("c.ogg"));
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
    EXPECT_EQ(mp3.summary, "MP3 128 kbps, 44,100 Hz, Joint Stereo: copied, no re-encoding");
    const lossless::SourceCheck w = lossless::CheckSource(wav);
    EXPECT_EQ(w.extension, "wav");
    EXPECT_EQ(w.summary, "WAV 16 bits, 44,100 Hz, Stereo: copied, no re-encoding");
}

} // namespace
