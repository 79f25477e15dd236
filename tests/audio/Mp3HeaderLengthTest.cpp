// MP3s whose LAME/Xing header gives their length: the header is believed only where
// the file agrees with it. Files made by an encoder, then damaged the ways files are
// (cut short, joined to another, junk or an ID3v1 tag after them, the header's
// counts changed): each opens to the length its frames decode to, and reads the same
// after a seek as straight through.

#include "audio/AudioFixtures.h"
#include "audio/components/AudioFile.h"

#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace {

struct Made {
    const char* name;
    QStringList encoder; // ffmpeg's output options
    int rate;
    int channels;
    int seconds; // long enough for one to be read in several chunks
};

const Made kMade[] = {
    {"cbr", {"-c:a", "libmp3lame", "-b:a", "128k"}, 44100, 2, 90},
    {"vbr", {"-c:a", "libmp3lame", "-q:a", "4"}, 44100, 2, 20},
    {"mono48k", {"-c:a", "libmp3lame", "-b:a", "32k"}, 48000, 1, 20},
    {"mpeg2", {"-c:a", "libmp3lame", "-b:a", "48k"}, 22050, 2, 20},
};

// Where the header's frame count sits: after "Xing"/"Info" and its flags.
qsizetype framesField(const QByteArray& mp3) {
    qsizetype at = mp3.indexOf("Xing");
    if (at < 0)
        at = mp3.indexOf("Info");
    return at < 0 ? -1 : at + 8;
}

struct Damage {
    const char* name;
    std::function<QByteArray(const QByteArray&)> apply;
    // What the length must be, against the undamaged file's.
    std::function<bool(Frames damaged, Frames whole)> fits;
};

const Damage kDamages[] = {
    {"none", [](const QByteArray& f) { return f; }, [](Frames d, Frames w) { return d == w; }},
    {"cutShort", [](const QByteArray& f) { return f.left(f.size() - 3000); },
     [](Frames d, Frames w) { return d < w; }},
    {"joined", [](const QByteArray& f) { return f + f; }, [](Frames d, Frames w) { return d > w * 19 / 10; }},
    {"junkAfter", [](const QByteArray& f) { return f + QByteArray(3000, '\x5a'); },
     [](Frames d, Frames w) { return d >= w; }},
    {"id3v1After", [](const QByteArray& f) { return f + "TAG" + QByteArray(125, ' '); },
     [](Frames d, Frames w) { return d == w; }},
    {"countTooLow",
     [](const QByteArray& f) {
         QByteArray g = f;
         const qsizetype at = framesField(g);
         g[at + 2] = static_cast<char>(static_cast<unsigned char>(g[at + 2]) - 1); // 256 frames fewer
         return g;
     },
     [](Frames d, Frames w) { return d == w; }},
};

class Mp3HeaderLength : public testing::TestWithParam<std::tuple<Made, Damage>> {
protected:
    static QTemporaryDir& dir() {
        static QTemporaryDir d;
        return d;
    }
};

TEST_P(Mp3HeaderLength, IsTheDecodedLengthOrTheFileIsReadThrough) {
    const auto& [made, damage] = GetParam();
    const QString whole = dir().filePath(QStringLiteral("%1.mp3").arg(made.name));
    if (!QFileInfo::exists(whole)) {
        const fixtures::ToolResult r = fixtures::runTool(
            QStringLiteral("ffmpeg"),
            QStringList{"-v", "error", "-f", "lavfi", "-i",
                        QStringLiteral("sine=f=440:r=%1:d=%2").arg(made.rate).arg(made.seconds), "-ac",
                        QString::number(made.channels)} +
                made.encoder + QStringList{"-y", whole});
        ASSERT_TRUE(r.ok) << r.error.toStdString();
    }
    AudioFile reference;
    reference.OpenForRead(whole, 0, 1);
    ASSERT_EQ(reference.OpenResult(), 0);
    const Frames wholeLength = reference.LengthSamples();
    ASSERT_EQ(wholeLength, fixtures::ffmpegFrames(whole, made.channels));

    const QByteArray original = fixtures::readFile(whole);
    ASSERT_GT(framesField(original), 0) << "the encoder wrote no header";
    const QString path = dir().filePath(QStringLiteral("%1-%2.mp3").arg(made.name, damage.name));
    ASSERT_TRUE(fixtures::writeFile(path, damage.apply(original)));

    AudioFile file;
    file.OpenForRead(path, 0, 1);
    ASSERT_EQ(file.OpenResult(), 0);
    const Frames length = file.LengthSamples();
    EXPECT_TRUE(damage.fits(length, wholeLength)) << length << " frames against " << wholeLength;
    const SampleBlock all = fixtures::readToEnd(file, 4096);
    const auto ch = static_cast<std::size_t>(made.channels);
    ASSERT_EQ(all.size(), static_cast<std::size_t>(length) * ch);
    for (const Frames p : {length / 2, length - 1000, Frames{3}}) {
        ASSERT_EQ(file.SeekSamples(p), p);
        const SampleBlock got = file.ReadSamples(1500);
        ASSERT_EQ(got.size(), std::min<std::size_t>(1500, static_cast<std::size_t>(length - p)) * ch);
        EXPECT_TRUE(std::equal(got.begin(), got.end(), all.begin() + static_cast<std::ptrdiff_t>(p * ch)))
            << "after a seek to " << p;
    }
    // After the seeks (which read the packets) the length stands.
    EXPECT_EQ(file.LengthSamples(), length);
}

INSTANTIATE_TEST_SUITE_P(Made, Mp3HeaderLength,
                         testing::Combine(testing::ValuesIn(kMade), testing::ValuesIn(kDamages)),
                         [](const auto& row) {
                             return std::string(std::get<0>(row.param).name) + "_" +
                                    std::get<1>(row.param).name;
                         });

} // namespace
