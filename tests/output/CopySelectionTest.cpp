// The cut's copy over a fake source, into the real writer where the bytes matter and
// into a fake one where a failure has to happen at a chosen block.

#include "output/CopySelection.h"

#include "Fakes.h"
#include "audio/components/AudioFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A folder with a source file in it (its bytes do not matter to the fake source).
struct Folder {
    QTemporaryDir dir;
    QString source = dir.filePath("source.wav");
    QByteArray sourceBytes = "source bytes that must not change";
    Folder() { writeFile(source, sourceBytes); }
    QString path(const char* name) const { return dir.filePath(name); }
    QStringList entries() const {
        return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }
};

struct CopyRun {
    CopyReport report;
    std::vector<int> progress;
    int asked = 0;
};

CopyRun copy(IAudioFile& reader, IAudioFile& writer, const Folder& f, const QString& out, double begin,
             double end, int cancelAfter = -1, int format = 0) {
    CopyRun run;
    run.report = CopySelection(
        reader, writer, f.source, out, begin, end, [&](int p) { run.progress.push_back(p); },
        [&] { return ++run.asked != cancelAfter; }, format);
    return run;
}

// The 16-bit samples of a WAV file's data.
std::vector<std::int16_t> wavSamples(const QString& path) {
    const QByteArray b = readAll(path);
    std::vector<std::int16_t> s(static_cast<std::size_t>(std::max<qsizetype>(b.size() - 44, 0)) / 2);
    std::memcpy(s.data(), b.constData() + 44, s.size() * 2);
    return s;
}

TEST(CopySelection, WritesExactlyTheSelectedFramesBitForBit) {
    Folder f;
    FakeSource source;
    AudioFile writer;
    writer.SetWavFormat(44100, 2, 16);
    const QString out = f.path("cut.wav");
    // 2.5 seconds and 17 frames, from a begin that is no whole number of seconds.
    const CopyRun run = copy(source, writer, f, out, 66150.0, 66150.0 + 2.5 * 44100 + 17);
    ASSERT_EQ(run.report.result, CopyResult::Saved) << run.report.ErrorText.toStdString();

    const std::vector<std::int16_t> s = wavSamples(out);
    const std::size_t frames = static_cast<std::size_t>(2.5 * 44100) + 17;
    ASSERT_EQ(s.size(), frames * 2);
    for (std::size_t i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c)
            ASSERT_EQ(s[i * 2 + c], static_cast<std::int16_t>(
                                        FakeSource::value(66150 + static_cast<std::int64_t>(i), c) * 32768))
                << "frame " << i;
    // One block per second of source, the last cut at the end of the selection.
    EXPECT_EQ(source.reads, (std::vector<Frames>{44100, 44100, 22067}));
    EXPECT_EQ(run.progress, (std::vector<int>{40, 80, 100}));
    EXPECT_EQ(run.asked, 3);
    EXPECT_FALSE(source.open) << "the reader is closed";
    EXPECT_EQ(f.entries(), (QStringList{"cut.wav", "source.wav"})) << "no temporary file is left";
    EXPECT_EQ(readAll(f.source), f.sourceBytes);
}

TEST(CopySelection, ProgressForTwoAndAHalfSeconds) {
    Folder f;
    FakeSource source;
    FakeWriter writer;
    const CopyRun run = copy(source, writer, f, f.path("cut.mp3"), 0, 2.5 * 44100);
    EXPECT_EQ(run.report.result, CopyResult::Saved);
    EXPECT_EQ(run.progress, (std::vector<int>{40, 80, 100}));
    EXPECT_EQ(writer.blocks, (std::vector<std::size_t>{88200, 88200, 44100}));
}

struct Bounds {
    double begin, end;
    Frames expectSeek; // first frame read
    std::size_t frames;
};

TEST(CopySelection, PositionsRoundHalvesToEvenAndStopAtTheEnd) {
    const Bounds cases[] = {
        {10.5, 20.5, 10, 10}, // 10.5 -> 10, 20.5 -> 20
        {11.5, 21.5, 12, 10}, // 11.5 -> 12, 21.5 -> 22
        {-5, 100, 0, 100},    // a begin before the start is the start
        {441000 - 10, std::numeric_limits<double>::infinity(), 441000 - 10, 10}, // no end: the source's
        {441000 - 10, 441000, 441000 - 10, 10},                                  // up to the last frame
    };
    for (const Bounds& b : cases) {
        Folder f;
        FakeSource source;
        FakeWriter writer;
        const CopyRun run = copy(source, writer, f, f.path("cut.wav"), b.begin, b.end);
        EXPECT_EQ(run.report.result, CopyResult::Saved) << b.begin;
        std::size_t total = 0;
        for (std::size_t n : writer.blocks)
            total += n / 2;
        EXPECT_EQ(total, b.frames) << b.begin << " to " << b.end;
        EXPECT_EQ(run.progress.back(), 100);
    }
}

TEST(CopySelection, EmptySelectionWritesNothing) {
    for (auto [begin, end] : {std::pair{500.0, 500.0}, std::pair{500.0, 100.0}, std::pair{500.0, 500.4},
                              std::pair{441000.0, 441000.0}}) {
        Folder f;
        FakeSource source;
        AudioFile writer;
        const CopyRun run = copy(source, writer, f, f.path("cut.wav"), begin, end);
        EXPECT_EQ(run.report.result, CopyResult::Failed);
        EXPECT_EQ(run.report.ErrorText, "The selection is empty");
        EXPECT_EQ(f.entries(), QStringList{"source.wav"}) << begin << " to " << end;
        EXPECT_TRUE(run.progress.empty());
        EXPECT_FALSE(source.open);
    }
}

// A range that ends past the source is not shortened to what there is: the user asked
// for frames that do not exist, and is told how long the source is.
TEST(CopySelection, RefusesAnEndPastTheSource) {
    const std::pair<double, double> cases[] = {
        {0, 441001}, {441000, 441100}, {440990, 1e12}, {500000, 600000}};
    for (auto [begin, end] : cases) {
        Folder f;
        FakeSource source;
        AudioFile writer;
        const CopyRun run = copy(source, writer, f, f.path("cut.wav"), begin, end);
        EXPECT_EQ(run.report.result, CopyResult::Failed) << begin << " to " << end;
        EXPECT_EQ(
            run.report.ErrorText,
            QStringLiteral("Cannot cut 'source.wav' up to frame %1: it ends after 441000 frames (00:00:10)")
                .arg(static_cast<qint64>(end)));
        EXPECT_TRUE(source.reads.empty());
        EXPECT_EQ(f.entries(), QStringList{"source.wav"});
        EXPECT_FALSE(source.open);
    }
}

// A source that gives out before the length its open promised (damaged or cut short
// after the open) fails the copy; the part copied is no selection and is not kept.
TEST(CopySelection, ASourceEndingEarlyFailsAndKeepsNothing) {
    struct Case {
        Frames endsAt;
        double begin, end;
        const char* reached;
    };
    const Case cases[] = {
        {286650, 0, 441000, "286650 frames (00:00:06.5)"},       // inside a later block
        {44100, 0, 441000, "44100 frames (00:00:01)"},           // on a block's edge
        {100000, 100000, 200000, "100000 frames (00:00:02.26)"}, // at the very begin
    };
    for (const Case& c : cases) {
        Folder f;
        const QString out = f.path("cut.wav");
        writeFile(out, "an older cut");
        FakeSource source;
        source.endsAt = c.endsAt;
        AudioFile writer;
        const CopyRun run = copy(source, writer, f, out, c.begin, c.end);
        EXPECT_EQ(run.report.result, CopyResult::Failed) << c.endsAt;
        EXPECT_EQ(run.report.ErrorText,
                  QStringLiteral("Cannot read 'source.wav': its audio ends after %1, not 441000 frames "
                                 "(00:00:10) as it said")
                      .arg(c.reached));
        EXPECT_TRUE(run.progress.empty() || run.progress.back() < 100);
        EXPECT_EQ(readAll(out), "an older cut");
        EXPECT_EQ(f.entries(), (QStringList{"cut.wav", "source.wav"})) << "no partial file";
        EXPECT_FALSE(source.open);
    }
}

TEST(CopySelection, RefusesTheSourceAsOutput) {
    Folder f;
    ASSERT_TRUE(QFile::link(f.source, f.path("link.wav")));
    const QString sameNames[] = {f.source, f.dir.path() + "/./source.wav", f.path("link.wav")};
    for (const QString& out : sameNames) {
        FakeSource source;
        AudioFile writer;
        const CopyRun run = copy(source, writer, f, out, 0, 44100);
        EXPECT_EQ(run.report.result, CopyResult::Failed) << out.toStdString();
        EXPECT_TRUE(run.report.ErrorText.contains("it is the source file itself"))
            << run.report.ErrorText.toStdString();
        EXPECT_EQ(readAll(f.source), f.sourceBytes);
    }
}

TEST(CopySelection, CancelKeepsNothingAndSparesAnExistingFile) {
    Folder f;
    const QString out = f.path("cut.wav");
    writeFile(out, "an older cut the user chose to replace");
    FakeSource source;
    AudioFile writer;
    const CopyRun run = copy(source, writer, f, out, 0, 5 * 44100, 2);
    EXPECT_EQ(run.report.result, CopyResult::Cancelled);
    EXPECT_EQ(source.reads.size(), 2u) << "stopped after the block in hand";
    EXPECT_EQ(readAll(out), "an older cut the user chose to replace");
    EXPECT_EQ(f.entries(), (QStringList{"cut.wav", "source.wav"}));
    EXPECT_FALSE(source.open);

    // Without a file at that name, nothing at all remains.
    FakeWriter fake;
    const CopyRun run2 = copy(source, fake, f, f.path("new.mp3"), 0, 5 * 44100, 1);
    EXPECT_EQ(run2.report.result, CopyResult::Cancelled);
    EXPECT_EQ(fake.closes, 1);
    EXPECT_FALSE(QFileInfo::exists(f.path("new.mp3")));
    EXPECT_FALSE(QFileInfo::exists(fake.path));
}

TEST(CopySelection, FailureClosesBothAndLeavesNoPartialFile) {
    Folder f;
    const QString out = f.path("cut.mp3");
    writeFile(out, "kept");
    {
        FakeSource source;
        FakeWriter writer;
        writer.failWriteAt = 2;
        const CopyRun run = copy(source, writer, f, out, 0, 5 * 44100);
        EXPECT_EQ(run.report.result, CopyResult::Failed);
        // The description names the file the user chose, not the temporary one.
        EXPECT_EQ(run.report.ErrorText, "Cannot write 'cut.mp3': No space left on device");
        EXPECT_NE(writer.path, out) << "written under another name first";
        EXPECT_FALSE(writer.open);
        EXPECT_FALSE(source.open);
        EXPECT_EQ(readAll(out), "kept");
        EXPECT_EQ(f.entries(), (QStringList{"cut.mp3", "source.wav"}));
    }
    {
        FakeSource source;
        source.failReadAt = 1;
        AudioFile writer;
        const CopyRun run = copy(source, writer, f, f.path("other.ogg"), 0, 5 * 44100);
        EXPECT_EQ(run.report.result, CopyResult::Failed);
        EXPECT_EQ(run.report.ErrorText, "Cannot read 'source.wav': the disk went away");
        EXPECT_FALSE(source.open);
        EXPECT_EQ(f.entries(), (QStringList{"cut.mp3", "source.wav"}));
    }
    {
        FakeSource source;
        AudioFile writer;
        QFile::remove(f.source);
        const CopyRun run = copy(source, writer, f, f.path("other.ogg"), 0, 5 * 44100);
        EXPECT_EQ(run.report.ErrorText, "Cannot open 'source.wav': the file does not exist");
        writeFile(f.source, f.sourceBytes);
        source.openFails = true;
        EXPECT_EQ(copy(source, writer, f, f.path("other.ogg"), 0, 5 * 44100).report.ErrorText,
                  "Cannot open 'source.wav': not an audio file");
        EXPECT_EQ(f.entries(), (QStringList{"cut.mp3", "source.wav"}));
    }
}

TEST(CopySelection, UnwritableFolder) {
    Folder f;
    QString folder = f.path("locked");
    QDir().mkdir(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    if (::geteuid() == 0)
        folder = "/sys"; // the only place the owner of every file cannot write
    FakeSource source;
    AudioFile writer;
    const CopyRun run = copy(source, writer, f, folder + "/cut.wav", 0, 44100);
    EXPECT_EQ(run.report.result, CopyResult::Failed);
    EXPECT_EQ(run.report.ErrorText, "Cannot create 'cut.wav': Permission denied");
    EXPECT_FALSE(source.open) << "the source was not even opened, or closed again";
}

// A finished cut is renamed over its target, which a device or a pipe cannot take;
// opening a pipe would also wait for a reader for ever. Each is refused before the
// source is read, and stays what it was.
TEST(CopySelection, DevicesAndPipesAreRefusedAndStayWhatTheyWere) {
    Folder f;
    const QString fifo = f.path("pipe");
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    QStringList targets{fifo};
    for (const char* device : {"/dev/full", "/dev/null"})
        if (QFileInfo::exists(device))
            targets << device;
    for (const QString& target : targets) {
        SCOPED_TRACE(target.toStdString());
        FakeSource source;
        AudioFile writer;
        const CopyRun run =
            copy(source, writer, f, target, 0, 44100, -1, IAudioFile::writeFlags(OutputFormat::Wav));
        EXPECT_EQ(run.report.result, CopyResult::Failed);
        EXPECT_EQ(
            run.report.ErrorText,
            QStringLiteral("Cannot write '%1': it is no regular file").arg(QFileInfo(target).fileName()));
        EXPECT_FALSE(source.open);
        struct stat st {};
        ASSERT_EQ(::stat(target.toLocal8Bit().constData(), &st), 0);
        EXPECT_FALSE(S_ISREG(st.st_mode));
    }
    EXPECT_EQ(f.entries(), (QStringList{"pipe", "source.wav"}));
}

// What the finishing step (the tag write) does happens to the file written, before it
// takes the target's place: a target swapped for a link meanwhile is replaced, never
// written through, and a finishing step that fails keeps nothing.
TEST(CopySelection, TheFinishingStepWritesTheTemporaryFileOnly) {
    Folder f;
    const QString out = f.path("cut.wav"), victim = f.path("victim.wav");
    writeFile(victim, "someone else's file");
    FakeSource source;
    AudioFile writer;
    writer.SetWavFormat(44100, 2, 16);
    QString finishedName;
    CopyReport r = CopySelection(
        source, writer, f.source, out, 0, 44100, {}, {}, 0, {}, {}, [&](int handle, const QString& written) {
            finishedName = written;
            // Someone puts a link where the output will go, and the step writes
            // through the handle it was given.
            ASSERT_TRUE(QFile::link(victim, out));
            QFile file;
            ASSERT_TRUE(file.open(::dup(handle), QIODevice::ReadWrite, QFileDevice::AutoCloseHandle));
            ASSERT_TRUE(file.seek(file.size()));
            file.write("TAGS");
        });
    ASSERT_EQ(r.result, CopyResult::Saved) << r.ErrorText.toStdString();
    EXPECT_NE(finishedName, out);
    EXPECT_EQ(readAll(victim), QByteArray("someone else's file"));
    EXPECT_FALSE(QFileInfo(out).isSymLink());
    EXPECT_TRUE(readAll(out).endsWith("TAGS"));

    writeFile(out, "kept");
    r = CopySelection(source, writer, f.source, out, 0, 44100, {}, {}, 0, {}, {},
                      [](int, const QString&) { throw AudioError("Cannot write tags to 'x': disk full"); });
    EXPECT_EQ(r.result, CopyResult::Failed);
    EXPECT_EQ(r.ErrorText, "Cannot write tags to 'x': disk full");
    EXPECT_EQ(readAll(out), QByteArray("kept"));
    EXPECT_EQ(f.entries(), (QStringList{"cut.wav", "source.wav", "victim.wav"}));
}

TEST(CopySelection, TheFormatCanBeChosenWhateverTheName) {
    Folder f;
    FakeSource source;
    AudioFile writer;
    const CopyRun run =
        copy(source, writer, f, f.path("cut.bin"), 0, 44100, -1, IAudioFile::writeFlags(OutputFormat::Ogg));
    ASSERT_EQ(run.report.result, CopyResult::Saved) << run.report.ErrorText.toStdString();
    EXPECT_TRUE(readAll(f.path("cut.bin")).startsWith("OggS"));
}

TEST(WriteScratchFile, WritesAndDeletesItsOwnFileOnly) {
    Folder f;
    const QString scratch = f.path("cut - 1.wma$.wav");
    FakeSource source;
    FakeWriter writer;
    EXPECT_TRUE(WriteScratchFile(source, writer, f.source, scratch));
    EXPECT_EQ(writer.path, scratch);
    EXPECT_EQ(writer.blocks, std::vector<std::size_t>{2 * 88200})
        << "SampleRate x Channels frames from the start";
    EXPECT_FALSE(writer.open);
    EXPECT_FALSE(source.open);
    EXPECT_FALSE(QFileInfo::exists(scratch));

    // A file of that name from before is neither written nor deleted.
    writeFile(scratch, "someone's file");
    FakeWriter second;
    EXPECT_FALSE(WriteScratchFile(source, second, f.source, scratch));
    EXPECT_TRUE(second.path.isEmpty());
    EXPECT_EQ(readAll(scratch), "someone's file");
    QFile::remove(scratch);

    // A failure cleans up what the pass itself created.
    source.openFails = true;
    EXPECT_FALSE(WriteScratchFile(source, writer, f.source, scratch));
    EXPECT_FALSE(QFileInfo::exists(scratch));

    // The real writer writes a WAV under that name.
    source.openFails = false;
    AudioFile real;
    EXPECT_TRUE(WriteScratchFile(source, real, f.source, scratch));
    EXPECT_FALSE(QFileInfo::exists(scratch));
}

} // namespace
