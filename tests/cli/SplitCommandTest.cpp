// sondavo-cli split, run as a user runs it: the parts' frames checked with independent
// decoders (ffmpeg, mpg123, oggdec), their tags with ffprobe, their names, and that a
// failure or an interrupt leaves none of them.

#include "CliRun.h"
#include "support/Decoded.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/types.h>
#include <unistd.h>

using namespace cli_testing;
using namespace testing_support;

namespace {

// Writes the bytes as given, byte order mark and CRLF line ends included.
void writeText(const QString& path, const QByteArray& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// Decoded frames as raw bytes: ffmpeg (32-bit float), mpg123 or oggdec (16-bit).
QByteArray raw(const QString& decoder, const QString& path) {
    int code = -1;
    QByteArray out;
    // The decoders write different sample formats, so only outputs of one decoder are compared
    // with each other.
    if (decoder == "ffmpeg")
        out = run("ffmpeg", {"-v", "error", "-i", path, "-f", "f32le", "-"}, &code);
    else if (decoder == "mpg123")
        out = run("mpg123", {"-q", "-s", path}, &code);
    else
        out = run("oggdec", {"-Q", "-R", "-o", "-", path}, &code);
    EXPECT_EQ(code, 0) << decoder.toStdString() << " " << path.toStdString();
    return out;
}

class SplitCommand : public ::testing::Test {
protected:
    // dir must be declared before wav: members are initialised in declaration order and wav's
    // initialiser calls dir.filePath.
    QTemporaryDir dir;
    QString wav = dir.filePath("source.wav");
    // Every test starts from a stereo source at 44,100 Hz of 5 s and 17 frames, 220,517 frames in
    // all.
    void SetUp() override { ASSERT_TRUE(writeSignalWav(wav, 44100, 2, 5 * 44100 + 17)); }
    QString path(const QString& name) const { return dir.filePath(name); }
    // Hidden files and folders are listed too, so leftover temporary parts or folders from a
    // failed run show up; names come back sorted, as the expected lists are written.
    QStringList files() const {
        return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot);
    }
};

} // namespace

// The point of a lossless split: the parts played one after another are the source,
// bit for bit, in every decoder that honours delay and padding.
TEST_F(SplitCommand, LosslessPartsAreGapless) {
    struct Source {
        const char* name;
        QStringList make; // lame's arguments, or empty for oggenc / the WAV itself
        QStringList decoders;
    };
    const Source sources[] = {
        {"cbr.mp3", {"-b", "128"}, {"ffmpeg", "mpg123"}},
        {"vbr.mp3", {"-V", "2"}, {"ffmpeg", "mpg123"}},
        {"mpeg2.mp3", {"-b", "64", "--resample", "22.05"}, {"ffmpeg", "mpg123"}},
        {"mono.mp3", {"-b", "96", "-m", "m"}, {"ffmpeg", "mpg123"}},
        {"vorbis.ogg", {}, {"oggdec"}},
        {"pcm.wav", {}, {"ffmpeg"}},
    };
    for (const Source& s : sources) {
        SCOPED_TRACE(s.name);
        const QString source = path(s.name);
        const QString ext = QFileInfo(source).suffix();
        if (ext == "mp3") {
            int code = -1;
            // lame takes its options, then the input and the output.
            run("lame", QStringList{"--silent"} + s.make + QStringList{wav, source}, &code);
            ASSERT_EQ(code, 0);
        } else {
            ASSERT_EQ(encodeWith(ext, wav, source), QString());
        }
        // Each source's parts go to their own folder, such as "mp3-cbr.mp3", so same-numbered
        // parts of different sources do not meet.
        QDir(dir.path()).mkdir(ext + "-" + s.name);
        const QString pattern = path(ext + "-" + s.name + "/{n}.{ext}");
        // Split points that fall inside frames and packets, one very near another.
        const Result r = cli({"split", source, "--lossless", "--at", "0.7s,1.9999s,2.5s,4s", "-o", pattern});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        for (const QString& decoder : s.decoders) {
            SCOPED_TRACE(decoder.toStdString());
            QByteArray joined;
            // Four split points make five parts, {n} numbering them 1 to 5; each is decoded alone
            // and the raw outputs appended in order.
            for (int n = 1; n <= 5; ++n)
                joined +=
                    raw(decoder, QString(pattern).replace("{n}", QString::number(n)).replace("{ext}", ext));
            const QByteArray whole = raw(decoder, source);
            EXPECT_GT(whole.size(), 0);
            // The size check gives a short message when a part gains or loses frames; the byte
            // check catches any changed sample.
            EXPECT_EQ(joined.size(), whole.size());
            EXPECT_TRUE(joined == whole);
        }
    }
}

// Re-encoded parts have exactly their frames; any number of workers writes the same
// files.
TEST_F(SplitCommand, ReencodedPartsAreExactAndTheSameWithOneOrFourWorkers) {
    // The same split runs with one worker into "one" and four into "four", so the two sets compare
    // file by file.
    QDir(dir.path()).mkdir("one");
    QDir(dir.path()).mkdir("four");
    for (const char* jobs : {"1", "4"}) {
        const QString folder = QString(jobs) == "1" ? "one" : "four";
        const Result r = cli({"split", wav, "--every", "1.3s", "--format", "mp3", "--jobs", jobs, "-o",
                              path(folder + "/{n:02}.{ext}")});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
    }
    const QStringList one = QDir(path("one")).entryList(QDir::Files | QDir::Hidden);
    ASSERT_EQ(one, (QStringList{"01.mp3", "02.mp3", "03.mp3", "04.mp3"}));
    EXPECT_EQ(QDir(path("four")).entryList(QDir::Files | QDir::Hidden), one);
    // 1.3 s at 44,100 Hz is 57,330 frames; three full parts take 171,990 of 220,517, leaving
    // 48,527, and each decoded part must have exactly its count.
    const std::int64_t lengths[] = {57330, 57330, 57330, 5 * 44100 + 17 - 3 * 57330};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(readAll(path("one/" + one[i])) == readAll(path("four/" + one[i])));
        EXPECT_EQ(decode(path("one/" + one[i])).frames(), lengths[i]);
    }

    // WAV to WAV at the source's rate and depth: the parts joined are the source.
    const Result r = cli({"split", wav, "--at", "1,12345,100000", "-o", path("{n}.wav")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // The bare numbers are frame positions, so the parts hold 1, 12,344, 87,655 and 120,517
    // frames, and joined they must decode to the source.
    QByteArray joined;
    for (int n = 1; n <= 4; ++n)
        joined += raw("ffmpeg", path(QString("%1.wav").arg(n)));
    EXPECT_TRUE(joined == raw("ffmpeg", wav));
}

// A cue sheet's tracks: the frames, the names from the titles, and each part's tags.
TEST_F(SplitCommand, CueSheetGivesPartsNamesAndTags) {
    const QString mp3 = path("Live.mp3");
    int code = -1;
    // The MP3's own artist and album are expected to give way to the cue sheet's PERFORMER and
    // TITLE in every part.
    run("lame", {"--silent", "-b", "128", "--ta", "Source Artist", "--tl", "Source Album", wav, mp3}, &code);
    ASSERT_EQ(code, 0);
    // The sheet's FILE names Live.wav while the source is Live.mp3, yet it is accepted below,
    // unlike other.cue; track 2 has an INDEX 00 at 1 s before its INDEX 01.
    writeText(path("Live.cue"), "\xEF\xBB\xBFREM GENRE Jazz\r\nREM DATE 1987\r\nPERFORMER \"The Band\"\r\n"
                                "TITLE \"Live at Home\"\r\nFILE \"Live.wav\" WAVE\r\n"
                                "  TRACK 01 AUDIO\r\n    TITLE \"Opening\"\r\n    INDEX 01 00:00:00\r\n"
                                "  TRACK 02 AUDIO\r\n    TITLE \"Second/Song\"\r\n    PERFORMER \"Guest\"\r\n"
                                "    INDEX 00 00:01:00\r\n    INDEX 01 00:02:00\r\n"
                                "  TRACK 03 AUDIO\r\n    TITLE \"CON\"\r\n    INDEX 01 00:03:37\r\n");
    const Result dry = cli({"split", mp3, "--cue", path("Live.cue"), "--lossless", "--dry-run", "--json"});
    ASSERT_EQ(dry.status, 0) << dry.err.toStdString();
    const QJsonObject plan = QJsonDocument::fromJson(dry.out.toUtf8()).object();
    const QJsonArray list = plan["parts"].toArray();
    ASSERT_EQ(list.size(), 3);
    // Track 2 begins at its INDEX 01, 2 × 44,100 = 88,200, not at its INDEX 00.
    EXPECT_EQ(list[1].toObject()["begin"].toInteger(), 2 * 44100);
    // Cue times are minutes:seconds:frames at 75 frames a second, so one cue frame is 44,100 / 75
    // = 588 samples and 00:03:37 is 132,300 + 21,756 = 154,056.
    EXPECT_EQ(list[2].toObject()["begin"].toInteger(), 3 * 44100 + 37 * 588);
    // The sheet gives no end, so the last track runs to the source's 220,517 frames.
    EXPECT_EQ(list[2].toObject()["end"].toInteger(), 5 * 44100 + 17);
    EXPECT_FALSE(plan.contains("written"));
    EXPECT_EQ(files(), (QStringList{"Live.cue", "Live.mp3", "source.wav"})) << "a dry run writes nothing";

    const Result r = cli({"split", mp3, "--cue", path("Live.cue"), "--lossless", "--json"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // The slash in "Second/Song" becomes "_" while "CON" stays as it is.
    const QStringList names{"01 - Opening.mp3", "02 - Second_Song.mp3", "03 - CON.mp3"};
    EXPECT_EQ(files(), QStringList({names[0], names[1], names[2], "Live.cue", "Live.mp3", "source.wav"}));
    EXPECT_EQ(QJsonDocument::fromJson(r.out.toUtf8()).object()["written"].toArray().size(), 3);
    const char* titles[] = {"Opening", "Second/Song", "CON"};
    // Track 2's own PERFORMER wins over the sheet's; tracks 1 and 3 inherit the sheet's.
    const char* artists[] = {"The Band", "Guest", "The Band"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const QString tags =
            probe(path(names[i]), "format_tags=title,artist,album,track,date,genre,TRACKTOTAL");
        EXPECT_TRUE(tags.contains(QString("TAG:title=%1\n").arg(titles[i]))) << tags.toStdString();
        EXPECT_TRUE(tags.contains(QString("TAG:artist=%1\n").arg(artists[i]))) << tags.toStdString();
        EXPECT_TRUE(tags.contains("TAG:album=Live at Home\n")) << tags.toStdString();
        // No newline follows the number, so the check matches a prefix and a value such as 1/3
        // passes as well as 1.
        EXPECT_TRUE(tags.contains(QString("TAG:track=%1").arg(i + 1))) << tags.toStdString();
        EXPECT_TRUE(tags.contains("TAG:TRACKTOTAL=3")) << tags.toStdString();
        EXPECT_TRUE(tags.contains("TAG:date=1987")) << tags.toStdString();
        EXPECT_TRUE(tags.contains("TAG:genre=Jazz")) << tags.toStdString();
    }

    // A sheet for another recording is refused unless asked for.
    writeText(path("other.cue"), "FILE \"Other.flac\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n");
    const Result other = cli({"split", mp3, "--cue", path("other.cue"), "--dry-run"});
    EXPECT_EQ(other.status, 1);
    EXPECT_EQ(other.err, "sondavo-cli: The cue sheet is for 'Other.flac', not 'Live.mp3'; add --cue-any-file "
                         "to use it anyway\n");
    // The same sheet is taken once --cue-any-file is given.
    EXPECT_EQ(cli({"split", mp3, "--cue", path("other.cue"), "--dry-run", "--cue-any-file"}).status, 0);
}

// Titles from a label file never make paths; names that would collide are refused
// before anything is written.
TEST_F(SplitCommand, HostileTitlesStayInTheFolder) {
    // Tab-separated start, end and title; the titles are a parent path, a slash, a device name,
    // nothing and "..".
    writeText(path("labels.txt"), "0\t1\t../x\n1\t2\ta/b\n2\t3\tCON\n3\t4\t\n4\t5\t..\n");
    const Result r = cli({"split", wav, "--labels", path("labels.txt"), "-o", path("{n} {title}.{ext}")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // "../x" ends as "_._x", ".." as "_", and an empty title leaves "4 .wav", all inside the
    // folder.
    EXPECT_EQ(files(), (QStringList{"1 _._x.wav", "2 a_b.wav", "3 CON.wav", "4 .wav", "5 _.wav", "labels.txt",
                                    "source.wav"}));
    // Checks the folder above the temporary one, where "../x" would have led.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(dir.path()).dir().filePath("x.wav")));

    writeText(path("same.txt"), "0\t1\tSame\n1\t2\tsame\n");
    const Result same =
        cli({"split", wav, "--labels", path("same.txt"), "-o", path("{title}.wav"), "--dry-run"});
    // Without {n} the pattern fails as a usage error, status 2.
    EXPECT_EQ(same.status, 2) << "no {n}";
    const Result collide =
        cli({"split", wav, "--labels", path("same.txt"), "-o", path("{title}{N}.wav"), "--dry-run"});
    EXPECT_EQ(collide.status, 2) << collide.err.toStdString();
    // "Same" and "same" differ only in case; without --dry-run the run still ends with status 2,
    // so names equal but for case count as a collision.
    writeText(path("same.txt"), "0\t1\tSame\n1\t2\tsame\n2\t2\t\n");
    const Result caseBlind = cli({"split", wav, "--labels", path("same.txt"), "-o", path("{title} {N}.wav")});
    EXPECT_EQ(caseBlind.status, 2) << caseBlind.err.toStdString();
}

// Nothing is kept when a part cannot be written, whether the name is refused at the
// start or the copy of a later part fails; an existing file is kept without --force.
TEST_F(SplitCommand, AllOrNothing) {
    const QStringList before{"source.wav"};
    // Default names are "<stem> - NN.<ext>" beside the source; a folder where part 2 goes fails
    // the run with status 1, and no part is left.
    QDir(dir.path()).mkdir("source - 02.wav");
    const Result folder = cli({"split", wav, "--every", "2s"});
    EXPECT_EQ(folder.status, 1);
    EXPECT_EQ(folder.err, "sondavo-cli: Cannot write 'source - 02.wav': it is a folder\n");
    EXPECT_EQ(files(), (QStringList{"source - 02.wav", "source.wav"}));
    QDir(dir.path()).rmdir("source - 02.wav");

    // Part 3 lies inside one MP3 frame, which a lossless copy refuses; parts 1 and 2
    // were written by then.
    const QString mp3 = path("a.mp3");
    ASSERT_EQ(encodeWith("mp3", wav, mp3), QString());
    // With one worker parts 1 and 2 are written before part 3, 10 ms long, fails; the file list
    // shows them removed.
    const Result late = cli({"split", mp3, "--lossless", "--jobs", "1", "--at", "1s,2s,2.01s"});
    EXPECT_EQ(late.status, 1);
    EXPECT_TRUE(late.err.startsWith("sondavo-cli: Part 3 ('a - 03.mp3'): ")) << late.err.toStdString();
    EXPECT_EQ(files(), (QStringList{"a.mp3", "source.wav"}));

    writeText(path("source - 01.wav"), "mine");
    const Result exists = cli({"split", wav, "--every", "2s"});
    EXPECT_EQ(exists.status, 1);
    EXPECT_TRUE(exists.err.contains("source - 01.wav' exists; add --force to replace it"))
        << exists.err.toStdString();
    // The refused run left the existing four bytes untouched.
    EXPECT_EQ(readAll(path("source - 01.wav")), "mine");
    // 2 s steps give parts of 88,200, 88,200 and 44,117 frames; parts 1 and 3 are checked.
    EXPECT_EQ(cli({"split", wav, "--every", "2s", "--force"}).status, 0);
    EXPECT_EQ(decode(path("source - 01.wav")).frames(), 2 * 44100);
    EXPECT_EQ(decode(path("source - 03.wav")).frames(), 44100 + 17);

    // The source itself is never a part.
    const Result itself = cli({"split", wav, "--every", "10s", "-o", wav, "--force"});
    EXPECT_EQ(itself.status, 1);
    EXPECT_EQ(itself.err, "sondavo-cli: Cannot write 'source.wav': it is the source file itself\n");
}

TEST_F(SplitCommand, InterruptLeavesNoPart) {
    const QString longSource = path("long.wav");
    // 300 s split every 60 s into MP3 parts with two workers.
    ASSERT_TRUE(writeSignalWav(longSource, 44100, 2, std::int64_t{300} * 44100));
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        QProcess p;
        p.start(QStringLiteral(SONDAVO_CLI), {"split", longSource, "--every", "60s", "--jobs", "2",
                                              "--format", "mp3", "--mp3-quality", "0"});
        ASSERT_TRUE(p.waitForStarted());
        bool writing = false;
        // Polls every 50 ms, up to 600 rounds or 30 s, until a temporary ".part-" file holds
        // bytes, so the signal lands mid-write.
        for (int i = 0; i < 600 && !writing; ++i) {
            QThread::msleep(50);
            for (const QString& f : files())
                writing = writing || (f.contains(".part-") && QFileInfo(path(f)).size() > 0);
        }
        ASSERT_TRUE(writing);
        ::kill(static_cast<pid_t>(p.processId()), signal);
        ASSERT_TRUE(p.waitForFinished(60000));
        // A normal exit with code 128 plus the signal means the program caught the signal and
        // exited itself; only the two sources may remain, so the second signal starts from a clean
        // folder.
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 128 + signal);
        EXPECT_EQ(files(), (QStringList{"long.wav", "source.wav"}));
    }
}

// A made-up recording with known silences: 12 s of sound, 3 s of silence, 15 s of
// sound, and a silence too short to count.
TEST_F(SplitCommand, SilencesSplitInTheirMiddle) {
    const QString source = path("talk.wav");
    int code = -1;
    // The expression is 0 when t lies in [12, 15] or [20, 21] s and a 440 Hz sine at 0.5
    // otherwise: 30 s at 8,000 Hz as 16-bit PCM.
    run("ffmpeg",
        {"-v", "error", "-f", "lavfi", "-i",
         "aevalsrc=if(between(t\\,12\\,15)+between(t\\,20\\,21)\\,0\\,0.5*sin(2*PI*440*t)):s=8000:d=30",
         "-c:a", "pcm_s16le", source},
        &code);
    ASSERT_EQ(code, 0);
    const Result r = cli({"split", source, "--silence", "--dry-run", "--json"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QJsonArray list = QJsonDocument::fromJson(r.out.toUtf8()).object()["parts"].toArray();
    // With the defaults only the 3 s silence splits and the 1 s one does not, giving two parts.
    ASSERT_EQ(list.size(), 2) << r.out.toStdString();
    // The silence is [96000, 120000) give or take the zero crossings around it.
    EXPECT_NEAR(static_cast<double>(list[0].toObject()["end"].toInteger()), 108000, 4);
    // These settings give three parts, so here the 1 s silence splits too.
    const Result strict = cli({"split", source, "--silence", "-50,0.5s,5s", "--dry-run", "--json"});
    EXPECT_EQ(QJsonDocument::fromJson(strict.out.toUtf8()).object()["parts"].toArray().size(), 3)
        << strict.out.toStdString();
}

TEST_F(SplitCommand, UsageAndHelp) {
    // Each argument list must be refused as a usage error, status 2, with exactly one line of
    // error text.
    const QStringList bad[] = {
        {"split", wav},
        {"split", wav, "--every", "1s", "--at", "1s"},
        {"split", wav, "--every", "nope"},
        {"split", wav, "--every", "1s", "-o", path("x.wav")},
        {"split", wav, "--every", "1s", "-o", path("{n}{what}.wav")},
        {"split", wav, "--every", "1s", "--lossless", "--mp3-bitrate", "64"},
        {"split", wav, "--every", "1s", "--format", "xyz"},
        {"split", wav, "--every", "1s", "--jobs", "0"},
        {"split", wav, "--at", "1s", "--drop-silence"},
    };
    for (const QStringList& args : bad) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const Result r = cli(args);
        EXPECT_EQ(r.status, 2) << r.err.toStdString();
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
    }
    // A point past the 5 s source is not a usage error but status 1, and even the dry run writes
    // nothing.
    const Result late = cli({"split", wav, "--at", "1s,9s", "--dry-run"});
    EXPECT_EQ(late.status, 1);
    EXPECT_TRUE(late.err.contains("at or past the end")) << late.err.toStdString();
    EXPECT_EQ(files(), QStringList{"source.wav"});

    const Result help = cli({"split", "--help"});
    EXPECT_EQ(help.status, 0);
    // Every help line fits in 80 columns.
    for (const QString& line : help.out.split('\n'))
        EXPECT_LE(line.size(), 80) << line.toStdString();
    EXPECT_TRUE(cli({"--help"}).out.contains("  split FILE")) << "listed among the commands";
}
