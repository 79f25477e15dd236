// sondavo-cli cut and wma-profiles, run as a user runs them: exit status, standard
// error, the files left behind, and the output checked with ffprobe/ffmpeg.

#include "CliRun.h"
#include "support/Decoded.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

using namespace cli_testing;
using namespace testing_support;

namespace {

// Each test gets a fresh temporary directory holding a stereo 44.1 kHz WAV of 5 s and 17 frames
// (220517 frames), so file lists and outputs from one test never reach another.
class CutCommand : public ::testing::Test {
protected:
    // Declared before source so that it is built first: source's initializer calls dir.filePath().
    QTemporaryDir dir;
    QString source = dir.filePath("source.wav");
    // writeSignalWav is given rate, channels and frame count; 5 * 44100 + 17 = 220517 frames, the
    // length the end-past-source test expects in its message.
    void SetUp() override { ASSERT_TRUE(writeSignalWav(source, 44100, 2, 5 * 44100 + 17)); }
    QString path(const QString& name) const { return dir.filePath(name); }
    // QDir::Hidden is included so that a hidden partial file left by the program would still show
    // up in the checks that nothing was left behind.
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }
};

// One --begin/--end pair and the frame count the cut output must decode to.
struct PositionCase {
    const char* begin;
    const char* end;
    std::int64_t frames;
};

// Positions may be frames, seconds with an s suffix, or clock text; each pair is turned into a
// frame span of the 44.1 kHz source. For example "00:00:01.25" to "00:00:02" is 0.75 s, so 0.75 *
// 44100 = 33075 frames.
TEST_F(CutCommand, PositionsInFramesSecondsAndClockText) {
    // "1s" to "2.5s" gives 1.5 * 44100 = 66150; "0.5s" to "0:01.5" gives 1 s = 44100; the last
    // pair begins at frame 22050 and ends at frame 1, so its frames value of 0 is never used.
    const PositionCase cases[] = {
        {"44100", "88200", 44100},          {"1s", "2.5s", 66150},           {"0.5s", "0:01.5", 44100},
        {"00:00:01.25", "00:00:02", 33075}, {"0", "220517", 5 * 44100 + 17}, {".5s", "1", 0},
    };
    int i = 0;
    for (const PositionCase& c : cases) {
        // Each case writes a file of its own, so no case needs --force to replace an earlier
        // output.
        const QString out = path(QString("cut%1.wav").arg(i++));
        const Result r = cli({"cut", source, "-o", out, "--begin", c.begin, "--end", c.end});
        // The empty-selection case is picked out by its end text alone, so any new case with end
        // "1" would also be checked as an error.
        if (QString(c.end) == "1") {
            // An end before the begin is an empty selection.
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, "sondavo-cli: The selection is empty\n");
            EXPECT_FALSE(QFileInfo::exists(out));
            continue;
        }
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        // The child's standard error is a pipe, not a terminal, so any progress output there would
        // make this comparison fail.
        EXPECT_EQ(r.err, "") << "no progress bar without a terminal";
        EXPECT_EQ(decode(out).frames(), c.frames) << c.begin << " to " << c.end;
    }
}

// Cuts 1.5 s from the source into every output format and checks each file with ffprobe; after
// that the source bytes must be unchanged and no partial file may remain.
TEST_F(CutCommand, EveryFormatWithItsOptionsAndTheSourceUntouched) {
    const QByteArray before = readAll(source);
    struct FormatCase {
        QStringList args;
        // Lines of the form key=value; each one must appear somewhere in ffprobe's output for the
        // file.
        QString probe;
    };
    const FormatCase cases[] = {
        {{"-o", path("a.mp3")}, "codec_name=mp3\nsample_rate=44100\nchannels=2"},
        {{"-o", path("b.mp3"), "--mp3-rate", "22050", "--mp3-mode", "mono", "--mp3-bitrate", "64"},
         "codec_name=mp3\nsample_rate=22050\nchannels=1\nbit_rate=64000"},
        {{"-o", path("c.mp3"), "--mp3-preset", "voice"}, "codec_name=mp3\nsample_rate=32000\nchannels=1"},
        {{"-o", path("d.ogg")}, "codec_name=vorbis\nsample_rate=44100\nchannels=2\nbit_rate=128000"},
        {{"-o", path("e.ogg"), "--ogg-rate", "22050", "--ogg-channels", "1", "--ogg-quality", "4"},
         "codec_name=vorbis\nsample_rate=22050\nchannels=1"},
        {{"-o", path("f.wav"), "--wav-rate", "8000", "--wav-channels", "1", "--wav-bits", "8"},
         "codec_name=pcm_u8\nsample_rate=8000\nchannels=1\nbit_rate=64000"},
        {{"-o", path("g.wma"), "--wma-profile", "35"}, "codec_name=wmav2\nsample_rate=16000\nchannels=1"},
        {{"-o", path("h.dat"), "--format", "ogg"}, "codec_name=vorbis\nsample_rate=44100\nchannels=2"},
        {{"-o", path("i.flac")}, "codec_name=flac\nsample_rate=44100\nchannels=2\nbits_per_raw_sample=16"},
        {{"-o", path("j.flac"), "--flac-level", "8", "--flac-bits", "24", "--flac-rate", "48000",
          "--flac-channels", "1"},
         "codec_name=flac\nsample_rate=48000\nchannels=1\nbits_per_raw_sample=24"},
        {{"-o", path("k.flac"), "--flac-rate", "source", "--flac-channels", "source"},
         "codec_name=flac\nsample_rate=44100\nchannels=2"},
        {{"-o", path("l.opus")}, "codec_name=opus\nsample_rate=48000\nchannels=2"},
        {{"-o", path("m.opus"), "--opus-bitrate", "24", "--opus-mode", "voice", "--opus-channels", "1"},
         "codec_name=opus\nsample_rate=48000\nchannels=1"},
        {{"-o", path("n.m4a")}, "codec_name=aac\nsample_rate=44100\nchannels=2"},
        {{"-o", path("o.m4r"), "--m4a-bitrate", "64", "--m4a-rate", "22050", "--m4a-channels", "1"},
         "codec_name=aac\nsample_rate=22050\nchannels=1"},
        {{"-o", path("p.out"), "--format", "m4a"}, "codec_name=aac\nsample_rate=44100\nchannels=2"},
    };
    for (const FormatCase& c : cases) {
        const Result r = cli(QStringList{"cut", source, "--begin", "0.5s", "--end", "2s"} + c.args);
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        // This relies on every case putting "-o" first, so args[1] is the output path.
        const QString out = c.args[1];
        const QString probed =
            probe(out, QStringLiteral("stream=codec_name,sample_rate,channels,bit_rate,bits_per_raw_sample"));
        // Matching uses contains, so each expected line only has to appear somewhere in the
        // output, and the fields a case leaves out are not checked.
        for (const QString& line : c.probe.split('\n'))
            EXPECT_TRUE(probed.contains(line)) << out.toStdString() << ": " << probed.toStdString();
    }
    EXPECT_EQ(readAll(source), before);
    // Names with ".part-" are the temporary outputs; finding one after a successful run means it
    // was not renamed or removed.
    for (const QString& f : files())
        EXPECT_FALSE(f.contains(".part-")) << f.toStdString();
}

// An existing file is kept, byte for byte, unless --force is given; writing onto the source file
// is refused whether or not --force is given.
TEST_F(CutCommand, AnExistingOutputNeedsForceAndTheSourceIsNeverTheOutput) {
    const QString out = path("old.wav");
    {
        QFile f(out);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("older file");
    }
    Result r = cli({"cut", source, "-o", out, "--end", "1s"});
    EXPECT_EQ(r.status, 1);
    // The refusal must be exactly one line of standard error.
    EXPECT_EQ(r.err.count('\n'), 1);
    EXPECT_TRUE(r.err.contains("exists; add --force")) << r.err.toStdString();
    EXPECT_EQ(readAll(out), "older file");
    r = cli({"cut", source, "-o", out, "--end", "1s", "--force"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    // --end 1s with no --begin starts at frame 0, so the replaced file holds 44100 frames.
    EXPECT_EQ(decode(out).frames(), 44100);

    const QByteArray before = readAll(source);
    for (const QStringList& extra : {QStringList{}, QStringList{"--force"}}) {
        // The source doubles as the output; the message shows only its file name, not the
        // temporary directory path.
        r = cli(QStringList{"cut", source, "-o", source, "--end", "1s"} + extra);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "sondavo-cli: Cannot write 'source.wav': it is the source file itself\n");
    }
    EXPECT_EQ(readAll(source), before);
}

// Each of these command lines is a usage error: it must exit with 2, print one line, and create no
// file.
TEST_F(CutCommand, UsageErrorsExitTwoWithOneLine) {
    // Among the cases: a value outside its range, a clock text with 75 seconds, an option meant
    // for another format (--ogg-rate with an .mp3 output), an extra positional argument, and an
    // unknown command.
    const QStringList cases[] = {
        {"cut"},
        {"cut", source},
        {"cut", source, "-o"},
        {"cut", source, "-o", path("x.wav"), "--begin", "soon"},
        {"cut", source, "-o", path("x.wav"), "--begin", "1:75"},
        {"cut", source, "-o", path("x.wav"), "--loud"},
        {"cut", source, "-o", path("x.aiff")},
        {"cut", source, "-o", path("x.wav"), "--format", "aiff"},
        {"cut", source, "-o", path("x.mp3"), "--mp3-quality", "12"},
        {"cut", source, "-o", path("x.mp3"), "--mp3-rate", "12345"},
        {"cut", source, "-o", path("x.mp3"), "--mp3-vbr", "fast"},
        {"cut", source, "-o", path("x.mp3"), "--ogg-rate", "22050"},
        {"cut", source, "-o", path("x.ogg"), "--ogg-min", "64"},
        {"cut", source, "-o", path("x.ogg"), "--ogg-bitrate", "500", "--ogg-channels", "1"},
        {"cut", source, "-o", path("x.wav"), "--wav-bits", "24"},
        {"cut", source, "-o", path("x.wma"), "--wma-profile", "48"},
        {"cut", source, "-o", path("x.flac"), "--flac-level", "9"},
        {"cut", source, "-o", path("x.flac"), "--flac-bits", "20"},
        {"cut", source, "-o", path("x.flac"), "--flac-rate", "as-source"},
        {"cut", source, "-o", path("x.opus"), "--opus-bitrate", "300"},
        {"cut", source, "-o", path("x.opus"), "--opus-mode", "speech"},
        {"cut", source, "-o", path("x.m4a"), "--m4a-rate", "12345"},
        {"cut", source, "-o", path("x.m4a"), "--m4a-bitrate", "16"},
        {"cut", source, "-o", path("x.m4a"), "--opus-channels", "1"},
        {"cut", source, "other.wav", "-o", path("x.wav")},
        {"wma-profiles", "extra"},
        {"no-such-command"},
    };
    for (const QStringList& args : cases) {
        const Result r = cli(args);
        EXPECT_EQ(r.status, 2) << args.join(' ').toStdString();
        EXPECT_EQ(r.err.count('\n'), 1) << args.join(' ').toStdString() << ": " << r.err.toStdString();
    }
    // Only the fixture's source may be in the directory, so no case may create its output before
    // it rejects the arguments.
    EXPECT_EQ(files(), QStringList{"source.wav"});
}

// A source that cannot be opened is a failure, not a usage error: exit 1, one line naming the
// file, and no output file.
TEST_F(CutCommand, FailuresExitOneAndLeaveNothing) {
    Result r = cli({"cut", path("missing.mp3"), "-o", path("x.wav")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.count('\n'), 1);
    EXPECT_TRUE(r.err.startsWith("sondavo-cli: Cannot open 'missing.mp3'")) << r.err.toStdString();
    EXPECT_EQ(files(), QStringList{"source.wav"});
}

// A pipe or a device as OUT cannot take a finished file, and opening a pipe would wait
// for a reader for ever: refused at once, with or without --force.
TEST_F(CutCommand, AnOutputThatIsNoRegularFileIsRefusedAtOnce) {
    const QString fifo = path("pipe.wav");
    // mode 0600 lets only the test user open the pipe; the program must refuse it without opening
    // it, or this run would block.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QStringList targets{fifo};
    // Devices are added only where they exist; the FIFO is always tested.
    for (const char* device : {"/dev/full", "/dev/null"})
        if (QFileInfo::exists(device))
            targets << device;
    for (const QString& target : targets) {
        // --format wav is given because neither a device name nor pipe.wav should be trusted for
        // the format here; the --lossless variant is added for the FIFO alone.
        QList<QStringList> variants{{"--format", "wav"}, {"--format", "wav", "--force"}};
        if (target == fifo)
            variants << QStringList{"--lossless", "--force"};
        for (const QStringList& extra : variants) {
            SCOPED_TRACE((target + " " + extra.join(' ')).toStdString());
            // Run through QProcess directly so that a hang is caught after 20 s instead of waiting
            // out the 300 s limit in runProgram.
            QProcess p;
            p.start(QStringLiteral(SONDAVO_CLI), QStringList{"cut", source, "-o", target} + extra);
            ASSERT_TRUE(p.waitForFinished(20000)) << "still running";
            EXPECT_EQ(p.exitCode(), 1);
            // The name in the message is only the file name, so /dev/full shows as 'full'.
            EXPECT_EQ(QString::fromUtf8(p.readAllStandardError()),
                      QStringLiteral("sondavo-cli: Cannot write '%1': it is no regular file\n")
                          .arg(QFileInfo(target).fileName()));
        }
    }
    // The FIFO itself stays in the directory, so only the absence of partial files is checked
    // here.
    EXPECT_EQ(files().filter(".part-"), QStringList{});
}

// A disk that fills while the tags are written (a large cover) fails the cut: no file
// that a player cannot read is kept, and nothing is left behind. Needs a small file
// system of its own, which only root can mount.
TEST_F(CutCommand, AFullDiskFailsTheCutAndLeavesNothing) {
    // The test runs only as root and where a 2 MiB tmpfs can be mounted; otherwise it is skipped,
    // not failed.
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small file system needs root";
    QTemporaryDir small;
    int code = -1;
    run("mount", {"-t", "tmpfs", "-o", "size=2m", "tmpfs", small.path()}, &code);
    if (code != 0)
        GTEST_SKIP() << "no tmpfs could be mounted here";
    // An MP3 whose ID3v2 tag holds a 3 MB picture.
    const QString plain = path("plain.mp3"), covered = path("covered.mp3");
    // lame makes a plain MP3 of the source; the tag built below is placed in front of its bytes.
    run("lame", {"--silent", "-b", "64", "--resample", "44.1", source, plain}, &code);
    ASSERT_EQ(code, 0);
    // 3 × 1024 × 1024 = 3145728 bytes of picture, more than the 2 MiB tmpfs can hold, so any
    // output that copies the cover runs out of space.
    const int pictureBytes = 3 * 1024 * 1024;
    // Frame content: a text-encoding byte, the MIME type ending in NUL, a picture-type byte, an
    // empty description ending in NUL, then the picture bytes.
    QByteArray frame;
    frame += '\0';
    frame += "image/png";
    frame += '\0';
    frame += '\x03';
    frame += '\0';
    frame += QByteArray("\x89PNG\r\n\x1a\n") + QByteArray(pictureBytes, 'p');
    // ID3v2 header: the "ID3" marker, a major version byte of 3, a revision byte and a flags byte,
    // followed by the size.
    QByteArray tag("ID3\x03\x00\x00", 6);
    // The tag size counts the 10-byte frame header plus the frame content: 1 + 9 + 1 + 1 + 1 + 8 +
    // 3145728 = 3145749 content bytes, so body = 3145759.
    const int body = 10 + static_cast<int>(frame.size());
    // The tag size is written as four bytes of 7 bits each, highest group first, as the ID3v2
    // header requires; the frame size below uses plain 8-bit big-endian bytes.
    for (int shift : {21, 14, 7, 0})
        tag += char((body >> shift) & 0x7F);
    tag += "APIC";
    for (int shift : {24, 16, 8, 0})
        tag += char((frame.size() >> shift) & 0xFF);
    // Two zero bytes for the frame's flags.
    tag += QByteArray(2, '\0');
    tag += frame;
    {
        QFile f(covered);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(tag + readAll(plain));
    }
    // Each output format is tried in turn, plus one lossless copy; every one must fail with the
    // system's out-of-space text and leave the small file system empty.
    for (const char* name : {"cut.mp3", "cut.flac", "cut.ogg", "copy.mp3"}) {
        SCOPED_TRACE(name);
        const QString out = QDir(small.path()).filePath(name);
        QStringList args{"cut", covered, "-o", out, "--end", "2s"};
        if (QString(name).startsWith("copy"))
            args << "--lossless";
        const Result r = cli(args);
        EXPECT_EQ(r.status, 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("No space left on device")) << r.err.toStdString();
        // Lists the tmpfs itself, since the outputs go there and not to the fixture's directory.
        EXPECT_TRUE(QDir(small.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
    // Reached only if no fatal assertion fired in the loop; the checks inside use EXPECT, so every
    // format is tried.
    run("umount", {small.path()}, &code);
}

// An end past the source is refused, not cut short; no end at all means the source's.
TEST_F(CutCommand, AnEndPastTheSourceIsRefusedWithItsLength) {
    // The source is 5 s and 17 frames: 220517 frames.
    for (const char* end : {"220518", "6s", "00:00:05.01", "1:00:00"}) {
        // The ends are frame 220518, 6 s = 264600, 5.01 s = 220941 and one hour; each lies past
        // the 220517 frames of the source.
        const Result r = cli({"cut", source, "-o", path("late.wav"), "--begin", "1s", "--end", end});
        EXPECT_EQ(r.status, 1) << end;
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.startsWith("sondavo-cli: Cannot cut 'source.wav' up to frame "));
        // The length is also shown as a clock: 17 frames is less than a hundredth of a second, so
        // it reads 00:00:05.00.
        EXPECT_TRUE(r.err.endsWith(": it ends after 220517 frames (00:00:05.00)\n")) << r.err.toStdString();
        EXPECT_EQ(files(), QStringList{"source.wav"});
    }
    // With no --end the cut runs to the end of the source: 220517 − 220000 = 517 frames.
    const Result whole = cli({"cut", source, "-o", path("whole.wav"), "--begin", "220000"});
    ASSERT_EQ(whole.status, 0) << whole.err.toStdString();
    EXPECT_EQ(decode(path("whole.wav")).frames(), 517);
}

// Thirteen hours at 48 kHz, past 2^31 frames, in a sparse file that costs no disk: the
// length, the duration and a cut past 12:25:39 (where 32 bits end) are all exact.
TEST_F(CutCommand, ASourcePastTwoToThe31FramesIsReadToItsEnd) {
    // 13 × 3600 × 48000 = 2246400000 frames, more than 2^31 = 2147483648; 2^31 / 48000 ≈ 44739 s,
    // which is 12:25:39.
    constexpr std::int64_t kFrames = 13ll * 3600 * 48000;
    const QString longSource = path("thirteen-hours.wav");
    // The last argument, 20 s of frames, is passed to the helper along with the rate and length;
    // the cut cases below all read from inside the final 10 s.
    ASSERT_TRUE(writeLongSparseWav(longSource, 48000, kFrames, 20 * 48000));
    const Result info = cli({"info", longSource});
    ASSERT_EQ(info.status, 0) << info.err.toStdString();
    EXPECT_TRUE(info.out.contains("Length:      2246400000 frames\n")) << info.out.toStdString();
    EXPECT_TRUE(info.out.contains("Duration:    13:00:00 (46800000 ms)\n")) << info.out.toStdString();

    struct Case {
        QStringList range;
        std::int64_t first, frames;
    };
    // 12:59:50 is 46790 s, which leaves 10 s to the end; 46795 s to 12:59:56.5 is 1.5 s = 72000
    // frames starting 5 s before the end; frame 2246399000 leaves 1000 frames.
    const Case cases[] = {
        {{"--begin", "12:59:50"}, kFrames - 10 * 48000, 10 * 48000},
        {{"--begin", "46795s", "--end", "12:59:56.5"}, kFrames - 5 * 48000, 48000 + 24000},
        {{"--begin", "2246399000"}, kFrames - 1000, 1000},
    };
    int i = 0;
    for (const Case& c : cases) {
        const QString out = path(QString("end%1.wav").arg(i++));
        // One channel at 48 kHz keeps each output a plain copy of the source frames, so samples
        // can be compared directly.
        const Result r =
            cli(QStringList{"cut", longSource, "-o", out, "--wav-rate", "48000", "--wav-channels", "1"} +
                c.range);
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        const Decoded d = decode(out);
        ASSERT_EQ(d.frames(), c.frames) << c.range.join(' ').toStdString();
        // Every 997th frame is checked against the byte the helper wrote at that absolute frame,
        // mapped from unsigned 8-bit to the range −1 to 1, so an offset error in the 64-bit
        // position would show.
        for (std::int64_t f = 0; f < d.frames(); f += 997)
            ASSERT_EQ(d.at(f, 0), (longTailByte(c.first + f) - 128) / 128.0f) << f;
    }
    const Result late =
        cli({"cut", longSource, "-o", path("late.wav"), "--begin", "12:59:00", "--end", "13:00:01"});
    EXPECT_EQ(late.status, 1);
    EXPECT_EQ(late.err, "sondavo-cli: Cannot cut 'thirteen-hours.wav' up to frame 2246448000: it ends after "
                        "2246400000 frames (13:00:00)\n");
}

// Ctrl+C, TERM (a service manager, kill) and HUP (a closed terminal) all cancel: the
// partial file goes, and the status says which signal it was.
TEST_F(CutCommand, InterruptRemovesThePartialFile) {
    // Long enough to be still encoding when the signal comes.
    const QString longSource = path("long.wav");
    // 600 s of stereo audio, so encoding takes long enough that a signal arrives while the file is
    // still being written.
    ASSERT_TRUE(writeSignalWav(longSource, 44100, 2, 600 * 44100));
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        QProcess p;
        p.start(QStringLiteral(SONDAVO_CLI),
                {"cut", longSource, "-o", path("cut.mp3"), "--mp3-quality", "0"});
        ASSERT_TRUE(p.waitForStarted());
        // Wait until the output is being written.
        bool writing = false;
        // Up to 600 polls 50 ms apart, about 30 s, until a partial file with some bytes in it
        // exists.
        for (int i = 0; i < 600 && !writing; ++i) {
            QThread::msleep(50);
            for (const QString& f : files())
                writing = writing || (f.contains(".part-") && QFileInfo(path(f)).size() > 0);
        }
        ASSERT_TRUE(writing);
        ::kill(static_cast<pid_t>(p.processId()), signal);
        ASSERT_TRUE(p.waitForFinished(60000));
        // A normal exit with status 128 + the signal number means the program handled the signal
        // itself instead of being killed by it.
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 128 + signal);
        // Neither the partial file nor cut.mp3 may remain, which also lets the next signal run use
        // the same output without --force.
        EXPECT_EQ(files(), (QStringList{"long.wav", "source.wav"}));
    }
}

// On a terminal the program draws progress, and the screen must reach 100%.
TEST_F(CutCommand, ProgressOnATerminalOnly) {
    // `script` gives the program a terminal; what the terminal shows comes back.
    const QString command =
        QStringLiteral("'" SONDAVO_CLI "' cut '%1' -o '%2' --end 3s").arg(source, path("tty.wav"));
    int code = -1;
    // -q keeps script quiet, -e passes the child's exit status on, -c gives the command, and
    // /dev/null takes the typescript; the terminal output comes back on standard output.
    const QByteArray screen = run("script", {"-qec", command, "/dev/null"}, &code);
    // A code still at −1 after run is taken as a sign that script could not be run.
    if (code == -1)
        GTEST_SKIP() << "no script command";
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(screen.contains("100%")) << screen.toStdString();
}

// ffmpeg writes a Unicode title and an artist into an MP3; a cut to Ogg keeps them, and --no-tags
// drops both.
TEST_F(CutCommand, TagsUnlessNoTags) {
    // A tagged source made by an independent tool.
    const QString tagged = path("tagged.mp3");
    int code = -1;
    run("ffmpeg",
        {"-v", "error", "-i", source, "-metadata", "title=Ünïcode title", "-metadata", "artist=Someone",
         "-c:a", "libmp3lame", tagged},
        &code);
    ASSERT_EQ(code, 0);
    ASSERT_EQ(cli({"cut", tagged, "-o", path("with.ogg"), "--end", "1s"}).status, 0);
    ASSERT_EQ(cli({"cut", tagged, "-o", path("without.ogg"), "--end", "1s", "--no-tags"}).status, 0);
    // Both format and stream tags are read, since Ogg Vorbis keeps its comments with the stream.
    const auto tags = [](const QString& file) { return probe(file, "format_tags:stream_tags"); };
    EXPECT_TRUE(tags(path("with.ogg")).contains(QString::fromUtf8("Ünïcode title")))
        << tags(path("with.ogg")).toStdString();
    EXPECT_TRUE(tags(path("with.ogg")).contains("Someone"));
    EXPECT_FALSE(tags(path("without.ogg")).contains(QString::fromUtf8("Ünïcode")))
        << tags(path("without.ogg")).toStdString();
    EXPECT_FALSE(tags(path("without.ogg")).contains("Someone"));
}

// The copy keeps the source's tags and still plays exactly the range in ffmpeg and
// mpg123; the wrong extension, format options and a source that cannot be copied are
// refused with nothing written.
TEST_F(CutCommand, LosslessCopiesWithTagsAndRefusesWhatItCannot) {
    const QString mp3 = path("tagged.mp3");
    int code = -1;
    // lame writes the title and artist tags that the lossless copy is expected to carry over.
    run("lame", {"--silent", "-b", "128", "--tt", "Kept title", "--ta", "Kept artist", source, mp3}, &code);
    ASSERT_EQ(code, 0);
    // encodeWith returns an empty string when the WMA source is written without error.
    ASSERT_EQ(encodeWith("wma", source, path("source.wma")), QString());
    // The three refusals below are compared against this listing, so none of them may leave any
    // file.
    const QStringList before = files();

    // In a lossless copy the output must have the source's container, so .ogg is a usage error
    // with exit 2, just as a format option is on the next line.
    const Result wrongExtension = cli({"cut", mp3, "-o", path("out.ogg"), "--lossless"});
    EXPECT_EQ(wrongExtension.status, 2);
    EXPECT_TRUE(wrongExtension.err.contains("a lossless copy of this source is .mp3"))
        << wrongExtension.err.toStdString();
    EXPECT_EQ(cli({"cut", mp3, "-o", path("out.mp3"), "--lossless", "--mp3-bitrate", "64"}).status, 2);
    // A WMA source cannot be copied this way; this is a failure, exit 1, not a usage error.
    const Result wma = cli({"cut", path("source.wma"), "-o", path("out.wma"), "--lossless"});
    EXPECT_EQ(wma.status, 1);
    EXPECT_EQ(wma.err,
              "sondavo-cli: WMA sources cannot be copied losslessly; choose a format to re-encode\n");
    EXPECT_EQ(files(), before);

    const QString out = path("out.mp3");
    // 1 s to 3.5 s is frames 44100 to 154350, 110250 frames in all.
    const Result r = cli({"cut", mp3, "-o", out, "--lossless", "--begin", "1s", "--end", "3.5s"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(
        run("ffprobe", {"-v", "error", "-show_entries", "format_tags=title,artist", "-of", "csv=p=0", out})
            .contains("Kept title"));
    for (const char* tool : {"ffmpeg", "mpg123"}) {
        // Both decoders write 32-bit float stereo to standard output, 8 bytes per frame; "{}"
        // stands for the input path.
        const QStringList args = QString(tool) == "ffmpeg"
                                     ? QStringList{"-v", "error", "-i", "{}", "-f", "f32le", "-"}
                                     : QStringList{"-q", "-e", "f32", "-s", "{}"};
        QStringList a = args, b = args;
        a.replaceInStrings("{}", mp3);
        b.replaceInStrings("{}", out);
        const QByteArray whole = run(tool, a), part = run(tool, b);
        EXPECT_EQ(part.size(), 110250 * 8) << tool;
        // The part must decode to exactly the bytes 44100 × 8 onward of the whole file's decode,
        // 110250 × 8 of them, so the copy is sample-exact in both players.
        EXPECT_TRUE(part == whole.mid(44100 * 8, 110250 * 8)) << tool;
    }
}

// Each new format keeps all five tags; for .m4a and .m4r the gapless info record must also still
// be in the file after the tags are written.
TEST_F(CutCommand, TagsInTheNewFormatsKeepTheGaplessInfo) {
    const QString tagged = path("tagged.mp3");
    int code = -1;
    run("ffmpeg",
        {"-v", "error", "-i", source, "-metadata", "title=Ünïcode title", "-metadata", "artist=Someone",
         "-metadata", "album=Album", "-metadata", "date=1999", "-metadata", "track=7", "-c:a", "libmp3lame",
         tagged},
        &code);
    ASSERT_EQ(code, 0);
    for (const char* name : {"t.flac", "t.opus", "t.m4a", "t.m4r"}) {
        ASSERT_EQ(cli({"cut", tagged, "-o", path(name), "--end", "1s"}).status, 0) << name;
        const QString tags = probe(path(name), "format_tags:stream_tags");
        for (const char* value : {"Ünïcode title", "Someone", "Album", "1999", "7"})
            EXPECT_TRUE(tags.contains(QString::fromUtf8(value))) << name << ": " << tags.toStdString();
    }
    // The encoder delay and padding written before the tags are still there after them.
    for (const char* name : {"t.m4a", "t.m4r"})
        EXPECT_TRUE(readAll(path(name)).contains("iTunSMPB")) << name;
}

// With no --flac-bits, FLAC takes 24 bits from a 24-bit source and 16 from the 16-bit fixture
// source; --flac-bits 16 overrides the source.
TEST_F(CutCommand, FlacFollowsA24BitSourceUnlessTold) {
    const QString deep = path("deep.wav");
    int code = -1;
    // ffmpeg converts the fixture source to 24-bit PCM in a WAV file.
    run("ffmpeg", {"-v", "error", "-i", source, "-c:a", "pcm_s24le", deep}, &code);
    ASSERT_EQ(code, 0);
    const auto bits = [](const QString& file) { return probe(file, "stream=bits_per_raw_sample"); };
    ASSERT_EQ(cli({"cut", deep, "-o", path("deep.flac"), "--end", "1s"}).status, 0);
    EXPECT_TRUE(bits(path("deep.flac")).contains("=24")) << bits(path("deep.flac")).toStdString();
    ASSERT_EQ(cli({"cut", deep, "-o", path("told.flac"), "--end", "1s", "--flac-bits", "16"}).status, 0);
    EXPECT_TRUE(bits(path("told.flac")).contains("=16"));
    ASSERT_EQ(cli({"cut", source, "-o", path("cd.flac"), "--end", "1s"}).status, 0);
    EXPECT_TRUE(bits(path("cd.flac")).contains("=16"));
}

TEST(WmaProfilesCommand, ListsAllFortySeven) {
    const Result r = cli({"wma-profiles"});
    EXPECT_EQ(r.status, 0);
    // The output ends with a newline, so split leaves one empty last element, which takeLast
    // removes before the count.
    QStringList lines = r.out.split('\n');
    ASSERT_EQ(lines.takeLast(), "");
    ASSERT_EQ(lines.size(), 47);
    // Numbers are right-aligned in two columns, so profile 1 is printed with a leading space; line
    // index i holds profile i + 1.
    EXPECT_EQ(lines[0], " 1  WMA 48,000 Hz; Stereo; 320 Kbps");
    EXPECT_EQ(lines[9], "10  WMA 44,100 Hz; Stereo; 128 Kbps  (Normal quality. Normal size.)");
    EXPECT_EQ(lines[13], "14  WMA 44,100 Hz; Stereo; 64 Kbps  (Good quality. Small size.; the default)");
    EXPECT_EQ(lines[34], "35  WMA 16,000 Hz; Mono; 32 Kbps  (Poor quality. Very small size.)");
}

// Both the general help and cut --help are checked, the latter for every format option and the
// default values it prints.
TEST(CliHelp, ShowsTheCutCommandAndItsOptions) {
    Result r = cli({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.contains("cut FILE -o OUT")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("wma-profiles"));
    r = cli({"cut", "--help"});
    EXPECT_EQ(r.status, 0);
    for (const char* option :
         {"--mp3-preset", "--ogg-quality", "--wav-bits", "--wma-profile", "--no-tags", "--flac-level",
          "--flac-bits", "--flac-rate", "--flac-channels", "--opus-bitrate", "--opus-mode", "--opus-channels",
          "--m4a-bitrate", "--m4a-rate", "--m4a-channels", "default level 5", "default 96 kbps",
          "default 160 kbps"})
        EXPECT_TRUE(r.out.contains(option)) << option;
}

} // namespace
