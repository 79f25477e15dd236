// Files that only pose as audio and point at other files or sources: playlists,
// concatenation lists, session descriptions and an MP4 whose audio lies in another
// file. The reader and the format probe must refuse each as "not an audio file" and
// open nothing besides the file chosen. What each points at is a FIFO beside it: a
// reader that opened it would block until a writer came, so the test, acting as that
// writer, can tell whether anyone did.

#include "audio/AudioFixtures.h"
#include "audio/components/AudioFile.h"
#include "audio/tags/FormatProbe.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtEndian>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// An MP4 (AAC) whose only track takes its samples from `target`, a file in the same
// folder, through a Macintosh alias in its data reference box.
QByteArray withExternalData(QByteArray mp4, const QByteArray& target) {
    const auto u32 = [](const QByteArray& b, qsizetype at) {
        return qFromBigEndian<quint32>(reinterpret_cast<const uchar*>(b.constData() + at));
    };
    const auto be32 = [](quint32 v) {
        QByteArray b(4, '\0');
        qToBigEndian(v, reinterpret_cast<uchar*>(b.data()));
        return b;
    };
    const auto be16 = [](int v) {
        QByteArray b(2, '\0');
        qToBigEndian(static_cast<quint16>(v), reinterpret_cast<uchar*>(b.data()));
        return b;
    };
    // The chain of boxes down to the data reference.
    std::vector<std::pair<qsizetype, quint32>> chain;
    qsizetype start = 0, end = mp4.size();
    for (const char* want : {"moov", "trak", "mdia", "minf", "dinf", "dref"}) {
        qsizetype at = start;
        while (at + 8 <= end && mp4.mid(at + 4, 4) != want && u32(mp4, at) >= 8)
            at += u32(mp4, at);
        if (at + 8 > end || mp4.mid(at + 4, 4) != want)
            return {};
        chain.emplace_back(at, u32(mp4, at));
        start = at + 8;
        end = at + u32(mp4, at);
    }
    QByteArray alias(10, '\0');
    alias += char(3) + QByteArray("vol").leftJustified(27, '\0');
    alias += QByteArray(12, '\0');
    alias += char(target.size()) + target.leftJustified(63, '\0');
    alias += QByteArray(16, '\0');
    alias += be16(1) + be16(1); // one level up from the file, one down to the target
    alias += QByteArray(16, '\0');
    QByteArray path = "vol:dir:" + target;
    if (path.size() % 2)
        path += '\0';
    alias += be16(2) + be16(static_cast<int>(path.size())) + path; // the absolute path
    alias += be16(-1) + be16(0);
    const QByteArray entry =
        be32(static_cast<quint32>(12 + alias.size())) + "alis" + QByteArray(4, '\0') + alias;
    const QByteArray dref =
        be32(static_cast<quint32>(16 + entry.size())) + "dref" + QByteArray(4, '\0') + be32(1) + entry;
    const auto [drefAt, drefSize] = chain.back();
    const qint64 delta = dref.size() - static_cast<qint64>(drefSize);
    chain.pop_back();
    for (const auto& [at, size] : chain)
        mp4.replace(at, 4, be32(static_cast<quint32>(size + delta)));
    mp4.replace(drefAt, drefSize, dref);
    return mp4;
}

struct Hostile {
    const char* name;
    // The file's content, given the FIFO's absolute path.
    std::function<QByteArray(const QString& fifo)> content;
};

QByteArray realMp4(const QString& folder) {
    const QString wav = folder + "/tone.wav";
    const QString m4a = folder + "/tone.m4a";
    if (!fixtures::writeFile(wav, fixtures::toneWav16(fixtures::Tone{})))
        return {};
    if (!fixtures::runTool("ffmpeg", {"-v", "error", "-y", "-i", wav, "-c:a", "aac", "-b:a", "64k", m4a}).ok)
        return {};
    QFile f(m4a);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const Hostile kHostile[] = {
    {"HLS playlist",
     [](const QString& fifo) {
         return "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n#EXTINF:10.0,\nfile://" +
                fifo.toUtf8() + "\n#EXT-X-ENDLIST\n";
     }},
    {"DASH manifest",
     [](const QString& fifo) {
         return "<?xml version=\"1.0\"?>\n<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" type=\"static\" "
                "mediaPresentationDuration=\"PT10S\" minBufferTime=\"PT1S\" "
                "profiles=\"urn:mpeg:dash:profile:isoff-on-demand:2011\">\n<Period><AdaptationSet "
                "mimeType=\"audio/mp4\"><Representation id=\"a\" bandwidth=\"64000\" codecs=\"mp4a.40.2\" "
                "audioSamplingRate=\"44100\"><BaseURL>file://" +
                fifo.toUtf8() + "</BaseURL></Representation></AdaptationSet></Period></MPD>\n";
     }},
    {"ffconcat list", [](const QString&) { return QByteArray("ffconcat version 1.0\nfile 'fifo'\n"); }},
    {"SDP description",
     [](const QString&) {
         return QByteArray("v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=session\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                           "m=audio 5004 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n");
     }},
    {"MP4 with external data",
     [](const QString& fifo) { return withExternalData(realMp4(QFileInfo(fifo).path()), "fifo"); }},
};

TEST(HostileInput, EachIsRefusedAsNoAudioAndNothingElseIsOpened) {
    for (const Hostile& h : kHostile) {
        for (const char* extension : {"mp3", "wav", "m4a"}) {
            QTemporaryDir dir;
            const QString fifo = dir.filePath("fifo");
            ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
            const QByteArray content = h.content(fifo);
            ASSERT_FALSE(content.isEmpty()) << h.name;
            const QString name = QStringLiteral("x.") + extension;
            const QString path = dir.filePath(name);
            ASSERT_TRUE(fixtures::writeFile(path, content));

            std::atomic<bool> done{false};
            int openResult = 0;
            QString description;
            bool probed = true;
            std::thread reader([&] {
                AudioFile file;
                file.OpenForRead(path, 0, 1);
                openResult = file.OpenResult();
                try {
                    file.SeekSamples(0, 3);
                } catch (const AudioError& e) {
                    description = e.description();
                }
                // The header alone may name a container (an MP4's tags are its own), but
                // no format is described for audio that is not there.
                probed = tags::ProbeFormat(path, true).has_value();
                tags::ProbeFormat(path, false);
                done = true;
            });
            // Whoever opens the FIFO to read lets a writer in; the writer then closes
            // at once, which ends that reader's wait.
            bool fifoOpened = false;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!done && std::chrono::steady_clock::now() < deadline) {
                const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    fifoOpened = true;
                    ::close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            reader.join();

            const std::string what = std::string(h.name) + " named " + name.toStdString();
            EXPECT_FALSE(fifoOpened) << what << ": the file it points at was opened";
            EXPECT_LT(openResult, 0) << what;
            EXPECT_EQ(description, QStringLiteral("Cannot open '%1': not an audio file").arg(name)) << what;
            EXPECT_FALSE(probed) << what;
        }
    }
}

} // namespace
