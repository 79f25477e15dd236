// sondavo-cli end to end: exact output lines, standard error and exit codes of
// --help, --version and info, run as a separate process the way a shell runs it.

#include "CliRun.h"
#include "audio/AudioFixtures.h"
#include "audio/components/AudioInformation.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace cli_testing;

namespace {

// One temporary directory is shared by all tests in this process and lives until the program ends,
// so files made by one test can be reused by another.
QTemporaryDir& scratch() {
    static QTemporaryDir dir;
    return dir;
}

QString scratchPath(const QString& name) {
    return scratch().filePath(name);
}

// A two-second tone, 88977 frames of 16-bit stereo at 44100 Hz.
QString toneWav() {
    // The WAV is written only on first use. Later calls return the same path without rewriting it.
    const QString path = scratchPath(QStringLiteral("tone.wav"));
    // The same existence check makes taggedMp3 reuse a file of the same name, so a later call with
    // another title would not retag it.
    if (!QFileInfo::exists(path))
        fixtures::writeFile(path, fixtures::toneWav16(fixtures::Tone{}));
    return path;
}

// The same tone as MP3 with tags written by LAME, under `name`.
QString taggedMp3(const QString& name, const QString& title) {
    const QString path = scratchPath(name);
    if (!QFileInfo::exists(path)) {
        // Encodes the tone at 128 kbit/s with an ID3v2 tag in UTF-16, holding the title, artist,
        // album, year 1999, genre Rock, track 7 and a comment with double quotes in it.
        const fixtures::ToolResult r = fixtures::runTool(
            QStringLiteral("lame"),
            {"--quiet", "-b",         "128",  "--add-id3v2", "--id3v2-utf16", "--tt",    title,
             "--ta",    "The Artist", "--tl", "An Album",    "--ty",          "1999",    "--tg",
             "Rock",    "--tn",       "7",    "--tc",        "Said \"so\"",   toneWav(), path});
        EXPECT_TRUE(r.ok) << r.error.toStdString();
    }
    return path;
}

TEST(Cli, VersionAndHelp) {
    const Result version = cli({"--version"});
    EXPECT_EQ(version.status, 0);
    // The version line and its newline are compared exactly, and stderr must stay empty.
    EXPECT_EQ(version.out, QStringLiteral("sondavo-cli 2.0\n"));
    EXPECT_EQ(version.err, QString());

    const Result help = cli({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.startsWith(QStringLiteral("Usage: sondavo-cli COMMAND [ARGUMENTS]\n")))
        << help.out.toStdString();
    EXPECT_TRUE(help.out.contains(QStringLiteral("\n  info [--json] FILE\n"))) << help.out.toStdString();
    EXPECT_EQ(help.err, QString());

    const Result infoHelp = cli({"info", "--help"});
    EXPECT_EQ(infoHelp.status, 0);
    EXPECT_TRUE(infoHelp.out.startsWith(QStringLiteral("Usage: sondavo-cli info [--json] FILE\n")));
}

// The program answers --help and --version on its own; a command needs the library of
// the commands, and without it the program says so in one line.
TEST(Cli, WithoutItsCommandLibraryHelpStillAnswersAndACommandSaysWhatIsMissing) {
    // The copy sits alone in an empty directory, so its command library is not found beside it.
    QTemporaryDir alone;
    const QString program = alone.filePath(QStringLiteral("sondavo-cli"));
    // SONDAVO_CLI is the path of the built program, fixed at compile time.
    ASSERT_TRUE(QFile::copy(QStringLiteral(SONDAVO_CLI), program));
    EXPECT_EQ(runProgram(program, {"--version"}).status, 0);
    const Result help = runProgram(program, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.contains(QStringLiteral("\n  split FILE"))) << help.out.toStdString();
    const Result info = runProgram(program, {"info", "x.mp3"});
    EXPECT_EQ(info.status, 1);
    EXPECT_TRUE(info.err.startsWith(QStringLiteral("sondavo-cli: cannot load its command library "
                                                   "(sondavo-cli-commands): ")))
        << info.err.toStdString();
    // The loader's own reason follows the prefix, but the whole message must still end in exactly
    // one newline.
    EXPECT_EQ(info.err.count(QLatin1Char('\n')), 1) << info.err.toStdString();
}

// `name` names the test instance, `args` is the command line, and `err` is the message before the
// common "(see …)" suffix.
struct UsageCase {
    const char* name;
    QStringList args;
    QString err;
};

// gtest calls this to show a failing parameter by its name instead of dumping the struct's bytes.
void PrintTo(const UsageCase& c, std::ostream* os) {
    *os << c.name;
}

// Every instance shares the check below: exit code 2, nothing on stdout, and one line on stderr.
class UsageTest : public testing::TestWithParam<UsageCase> {};

TEST_P(UsageTest, IsAUsageErrorOnOneLine) {
    const Result r = cli(GetParam().args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, QString());
    // For example, the "nothing" row expects "sondavo-cli: no command given (see 'sondavo-cli
    // --help')\n".
    EXPECT_EQ(r.err, GetParam().err + QStringLiteral(" (see 'sondavo-cli --help')\n"));
}

// The lambda gives each instance its row's name, so a test shows up as
// Cli/UsageTest.IsAUsageErrorOnOneLine/unknownOption.
INSTANTIATE_TEST_SUITE_P(
    Cli, UsageTest,
    testing::Values(
        UsageCase{"nothing", {}, "sondavo-cli: no command given"},
        UsageCase{"unknownCommand", {"join", "x.mp3"}, "sondavo-cli: unknown command 'join'"},
        UsageCase{"unknownOption", {"--verbose"}, "sondavo-cli: unknown option '--verbose'"},
        UsageCase{"infoWithoutFile", {"info"}, "sondavo-cli: info: no FILE given"},
        UsageCase{"infoJsonWithoutFile", {"info", "--json"}, "sondavo-cli: info: no FILE given"},
        UsageCase{"infoTwoFiles", {"info", "a.mp3", "b.mp3"}, "sondavo-cli: info: one FILE at a time"},
        UsageCase{
            "infoUnknownOption", {"info", "--xml", "a.mp3"}, "sondavo-cli: info: unknown option '--xml'"}),
    [](const testing::TestParamInfo<UsageCase>& row) { return std::string(row.param.name); });

// `make` prepares `path` before the run. `reason` is the text after the path in the expected
// message.
struct UnreadableCase {
    const char* name;
    const char* file;
    std::function<void(const QString&)> make;
    const char* reason;
};

void PrintTo(const UnreadableCase& c, std::ostream* os) {
    *os << c.name;
}

class UnreadableTest : public testing::TestWithParam<UnreadableCase> {};

TEST_P(UnreadableTest, FailsWithOneLineOnStandardError) {
    const UnreadableCase& c = GetParam();
    const QString path = scratchPath(QString::fromUtf8(c.file));
    c.make(path);
    // Each file is tried in both output modes, and --json must not change the plain one-line
    // error.
    for (const QStringList& extra : {QStringList(), QStringList{"--json"}}) {
        const Result r = cli(QStringList{"info"} + extra + QStringList{path});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, QString());
        // The message quotes the file name as the row gives it, even though the CLI is passed the
        // full path.
        EXPECT_EQ(r.err, QStringLiteral("sondavo-cli: Cannot open '%1': %2\n")
                             .arg(QString::fromUtf8(c.file), QString::fromUtf8(c.reason)));
    }
}

// The 4 rows cover a missing file (`make` does nothing), a directory, a zero-byte file and a text
// file with a .mp3 name.
INSTANTIATE_TEST_SUITE_P(
    Cli, UnreadableTest,
    testing::Values(UnreadableCase{"missing", "missing.mp3", [](const QString&) {},
                                   "the file does not exist"},
                    UnreadableCase{"folder", "a folder.wav", [](const QString& p) { QDir().mkpath(p); },
                                   "it is a folder"},
                    UnreadableCase{"empty", "empty.ogg", [](const QString& p) { fixtures::writeFile(p, {}); },
                                   "the file is empty"},
                    UnreadableCase{"text", "notes.mp3",
                                   [](const QString& p) {
                                       // 1100 bytes of plain text, so the error comes from the
                                       // content and not from an empty file.
                                       fixtures::writeFile(p, QByteArray("not a song\n").repeated(100));
                                   },
                                   "not an audio file"}),
    [](const testing::TestParamInfo<UnreadableCase>& row) { return std::string(row.param.name); });

// What the tag component says about `path`: the lines that come from it.
struct TagLines {
    // These hold what the tag component itself reports, so the CLI output can be checked against
    // it.
    QString description, title, artist, album, comment;
    // The defaults are what tagsOf returns when the file cannot be read.
    int year = 0, genre = -1, track = 0;
};

TagLines tagsOf(const QString& path) {
    AudioInformation info;
    TagLines t;
    try {
        info.ReadInfo(path);
    } catch (const AudioError&) {
        // On an AudioError the function returns the defaults, with an empty description. The
        // callers then fall back or compare against that.
        return t;
    }
    // The fields are filled in declaration order: description, title, artist, album, comment,
    // year, genre, track.
    t = {info.InfoText(), info.Title(), info.Artist(), info.Album(),
         info.Comment(),  info.Year(),  info.Genre(),  info.Track()};
    return t;
}

TEST(Cli, InfoPrintsTheDescriptionExactLengthAndTags) {
    const QString path = toneWav();
    const TagLines t = tagsOf(path);
    const Result r = cli({"info", path});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, QString());
    // If the tag component gives no description, the first line is expected to read "wav".
    const QString description = t.description.isEmpty() ? QStringLiteral("wav") : t.description;
    // 88977 frames at 44100 Hz is 2.0176 s, which gives 2018 ms. The clock shows 02.01, so the
    // hundredths are cut off, not rounded. Empty tags still print their labels.
    EXPECT_EQ(r.out, description + QStringLiteral("\n"
                                                  "Sample rate: 44100 Hz\n"
                                                  "Channels:    2\n"
                                                  "Length:      88977 frames\n"
                                                  "Duration:    00:00:02.01 (2018 ms)\n"
                                                  "Title:       \n"
                                                  "Artist:      \n"
                                                  "Album:       \n"
                                                  "Year:        \n"
                                                  "Genre:       \n"
                                                  "Track:       \n"
                                                  "Comment:     \n"));
}

// Quotes `s` as a JSON string, escaping only backslashes and double quotes. For example, Said "so"
// becomes "Said \"so\"".
QString jsonText(const QString& s) {
    QString out = s;
    // Backslashes are escaped first. The reverse order would double the backslash just added in
    // front of each quote.
    out.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

// The tags as LAME wrote them (genre "Rock" is number 17); the description line is
// the tag component's.
TEST(Cli, InfoJsonIsOneObjectWithTheTagsOfTheFile) {
    const QString title = QStringLiteral("Café Ünïcødé 日本");
    const QString path = taggedMp3(QStringLiteral("Café Ünïcødé 日本.mp3"), title);
    const TagLines t = tagsOf(path);
    const Result r = cli({"info", "--json", path});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, QString());
    // Only the head of the object is compared exactly, from "path" up to the closing "tags" brace.
    // Year, genre and track are bare numbers, while the other fields are JSON strings.
    const QString expected =
        QStringLiteral("{\n"
                       "  \"path\": %1,\n"
                       "  \"description\": %2,\n"
                       "  \"format\": \"mp3\",\n"
                       "  \"sample_rate\": 44100,\n"
                       "  \"channels\": 2,\n"
                       "  \"length_samples\": 88977,\n"
                       "  \"duration_ms\": 2018,\n"
                       "  \"lossless_cut\": true,\n"
                       "  \"tags\": {\n"
                       "    \"title\": %3,\n"
                       "    \"artist\": %4,\n"
                       "    \"album\": %5,\n"
                       "    \"year\": %6,\n"
                       "    \"genre\": %7,\n"
                       "    \"track\": %8,\n"
                       "    \"comment\": %9\n"
                       "  },\n")
            .arg(jsonText(path), jsonText(t.description), jsonText(title),
                 jsonText(QStringLiteral("The Artist")), jsonText(QStringLiteral("An Album")),
                 QStringLiteral("1999"), QStringLiteral("17"), QStringLiteral("7"),
                 QStringLiteral("\"Said \\\"so\\\"\""));
    // A prefix match leaves the rest, pictures and properties, to be checked through the parsed
    // object below.
    EXPECT_TRUE(r.out.startsWith(expected)) << r.out.toStdString();
    // Then the pictures (none here) and the whole property map, and the object ends.
    const QJsonObject object = QJsonDocument::fromJson(r.out.toUtf8()).object();
    // `toInt(-1)` makes a missing "count" fail the check instead of reading as 0.
    EXPECT_EQ(object["pictures"].toObject()["count"].toInt(-1), 0);
    EXPECT_TRUE(object["pictures"].toObject()["list"].toArray().isEmpty());
    // The property map holds an array of values per key, and the first value must be the full
    // Unicode title.
    EXPECT_EQ(object["properties"].toObject()["TITLE"].toArray().first().toString(), title);
    EXPECT_EQ(object["properties"].toObject()["ARTIST"].toArray().first().toString(), "The Artist");
}

TEST(Cli, InfoNamesTheContainerOfEachSourceFormat) {
    const QString wav = toneWav();
    const struct {
        const char* ext;
        const char* program;
        QStringList args; // {out} is the file made
        bool lossless;    // whether a lossless cut can copy it
    } formats[] = {
        {"wma", "ffmpeg", {"-v", "error", "-i", wav, "-c:a", "wmav2", "{out}"}, false},
        {"ogg", "oggenc", {"-Q", "-o", "{out}", wav}, true},
        {"wav", "sox", {wav, "-b", "24", "{out}"}, true},
    };
    // Each source is made by a different external tool. `info --json` must then report the
    // extension as its format and whether a lossless cut can copy it.
    for (const auto& f : formats) {
        const QString path = scratchPath(QStringLiteral("format.%1").arg(QLatin1String(f.ext)));
        QStringList args = f.args;
        // Every argument equal to or containing "{out}" gets the output path in its place.
        args.replaceInStrings(QStringLiteral("{out}"), path);
        const fixtures::ToolResult made = fixtures::runTool(QString::fromLatin1(f.program), args);
        ASSERT_TRUE(made.ok) << made.error.toStdString();
        const Result r = cli({"info", "--json", path});
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        // The newline, two spaces and trailing comma are matched too, so the key must be a
        // top-level field of the pretty-printed object.
        EXPECT_TRUE(r.out.contains(QStringLiteral("\n  \"format\": \"%1\",\n").arg(QLatin1String(f.ext))))
            << r.out.toStdString();
        EXPECT_TRUE(
            r.out.contains(QStringLiteral("\n  \"lossless_cut\": %1,\n").arg(f.lossless ? "true" : "false")))
            << r.out.toStdString();
    }
}

} // namespace

int main(int argc, char** argv) {
    // The Qt application object is created first and lives for the whole test run.
    QCoreApplication app(argc, argv);
    // gtest takes its own options from the command line before the tests run.
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
