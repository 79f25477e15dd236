/*
 * Tests SessionParts, the list of parts, marks and selection kept for one source file. The tests
 * cover adding and refusing ranges, splitting, turning marks into parts, moving edges, undo and
 * redo of each change and of a gesture, and reloading from the store. They also cover export to
 * label and cue text, and surviving a killed process. PartsTest writes a dummy source into a
 * temporary folder and builds SessionParts with no session and a store folder beside it. The last
 * test pairs SessionParts with the edit session fixture, and runPartsChild is the child side of
 * the crash test.
 */
#include "session/SessionParts.h"

#include "SessionFixture.h"
#include "parts/PartList.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QThread>
#include <cstdio>
#include <functional>

namespace {

constexpr int kRate = 44100;
// Ten seconds, 441000 frames; the child uses the same length, since a store saved for another
// length loads no parts.
constexpr Frames kLength = 10 * kRate;

// A source file (its bytes do not matter: the parts are keyed by its path, size and
// time) and the parts of it, kept in the test's own folder.
class PartsTest : public ::testing::Test {
protected:
    // The source is written before makeParts so setSource finds a real file; appending to it later
    // is what makes it count as another file.
    void SetUp() override {
        source = dir.filePath(QStringLiteral("talk.mp3"));
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not really audio");
        file.close();
        parts = makeParts();
    }
    // Each call builds a fresh SessionParts on the same store, so comparing its parts with the
    // live ones checks what was written, not what is held in memory.
    std::unique_ptr<SessionParts> makeParts() {
        auto p = std::make_unique<SessionParts>(nullptr, store());
        p->setSource(source, kRate, kLength);
        return p;
    }
    QString store() const { return dir.filePath(QStringLiteral("store")); }
    std::vector<std::pair<Frames, Frames>> ranges() const {
        std::vector<std::pair<Frames, Frames>> out;
        for (const SessionPart& p : parts->parts())
            out.emplace_back(p.begin, p.end);
        return out;
    }
    // Bundles everything a change can touch, so a refused or undone change can be compared as a
    // whole.
    PartsState state() const {
        return PartsState{parts->parts(), parts->marks(), parts->selectionBegin(), parts->selectionEnd()};
    }

    QTemporaryDir dir;
    QString source;
    std::unique_ptr<SessionParts> parts;
};

using Ranges = std::vector<std::pair<Frames, Frames>>;

TEST_F(PartsTest, PartsStayInOrderAndNeverOverlap) {
    // add returns where the part lands: {200,300} first at 0, then {0,100} goes before it at 0,
    // then {100,200} lands between them at 1.
    EXPECT_EQ(parts->add(200, 300), 0U);
    EXPECT_EQ(parts->add(0, 100), 0U);
    EXPECT_EQ(parts->add(100, 200), 1U); // touching neighbours is no overlap
    EXPECT_EQ(ranges(), (Ranges{{0, 100}, {100, 200}, {200, 300}}));
    EXPECT_EQ(parts->displayName(2), QStringLiteral("Part 3"));

    const PartsState before = state();
    // Each refused range must throw an AudioError whose description holds the `why` word, and must
    // leave the state as it was; {500,500} and {600,500} have no length, and the last two reach
    // past either end of the file.
    const struct {
        Frames begin, end;
        const char* why;
    } refused[] = {
        {250, 350, "overlap"},      {50, 60, "overlap"},    {0, 300, "overlap"},
        {500, 500, "at least"},     {600, 500, "at least"}, {kLength - 10, kLength + 1, "inside the file"},
        {-1, 5, "inside the file"},
    };
    for (const auto& c : refused) {
        try {
            parts->add(c.begin, c.end);
            ADD_FAILURE() << c.begin << "-" << c.end << " was taken";
        } catch (const AudioError& e) {
            EXPECT_TRUE(e.description().contains(QLatin1String(c.why))) << e.what();
        }
        EXPECT_EQ(state(), before);
    }
    // Begins are inclusive and ends exclusive: 99 lies in part 0, 100 starts part 1, and 300 is
    // past the last end, so it gives -1.
    EXPECT_EQ(parts->partAt(99), 0);
    EXPECT_EQ(parts->partAt(100), 1);
    EXPECT_EQ(parts->partAt(300), -1);

    parts->remove(1);
    EXPECT_EQ(ranges(), (Ranges{{0, 100}, {200, 300}}));
    EXPECT_EQ(parts->displayName(1), QStringLiteral("Part 2")); // unnamed parts take their number
    EXPECT_THROW(parts->remove(5), AudioError);

    // Without setSource there is no file, so any add throws.
    SessionParts closed(nullptr, store());
    EXPECT_THROW(closed.add(0, 10), AudioError);
}

TEST_F(PartsTest, SplitKeepsTheNameInFrontAndTheTagsInBoth) {
    parts->add(1000, 5000, QStringLiteral("Intro"));
    parts->setTag(0, QStringLiteral("ARTIST"), QStringLiteral("Ann"));
    // Splitting {1000,5000} at 3000 gives two parts that meet there; the name stays on the first
    // one.
    parts->splitAt(3000);
    ASSERT_EQ(ranges(), (Ranges{{1000, 3000}, {3000, 5000}}));
    EXPECT_EQ(parts->displayName(0), QStringLiteral("Intro"));
    EXPECT_EQ(parts->displayName(1), QStringLiteral("Part 2"));
    EXPECT_EQ(parts->at(1).tags.value(QStringLiteral("ARTIST")), QStringLiteral("Ann"));
    // On an edge or outside every part there is nothing to split.
    for (const Frames at : {Frames{3000}, Frames{1000}, Frames{500}, Frames{5000}, Frames{9000}})
        EXPECT_THROW(parts->splitAt(at), AudioError) << at;

    // Names are trimmed, and a name equal to the part's default display name is stored empty; an
    // empty tag value removes the tag.
    parts->rename(1, QStringLiteral("  Talk  "));
    EXPECT_EQ(parts->at(1).name, QStringLiteral("Talk"));
    parts->rename(1, QStringLiteral("Part 2"));
    EXPECT_TRUE(parts->at(1).name.isEmpty());
    parts->setTag(0, QStringLiteral("ARTIST"), {});
    EXPECT_TRUE(parts->at(0).tags.isEmpty());
}

TEST_F(PartsTest, MarksBecomePartsBetweenThemWhereNothingIsYet) {
    // With no marks there is nothing to build from.
    EXPECT_THROW(parts->partsFromMarks(), AudioError);
    parts->addMark(4 * kRate);
    parts->addMark(2 * kRate);
    parts->addMark(4 * kRate); // again: still one mark
    for (const Frames at : {Frames{0}, kLength, kLength + 5})
        EXPECT_THROW(parts->addMark(at), AudioError);
    EXPECT_EQ(parts->marks(), (std::vector<Frames>{2 * kRate, 4 * kRate}));

    parts->add(2 * kRate + 10, 3 * kRate, QStringLiteral("Kept"));
    // The marks at 88200 and 176400 cut the file into 0-88200, 88200-176400 and 176400-441000; the
    // middle span overlaps Kept, so it is skipped whole rather than filled around, giving 2 new
    // parts, and the marks are used up.
    EXPECT_EQ(parts->partsFromMarks(), 2U);
    EXPECT_EQ(ranges(), (Ranges{{0, 2 * kRate}, {2 * kRate + 10, 3 * kRate}, {4 * kRate, kLength}}));
    EXPECT_TRUE(parts->marks().empty());

    // Marks over parts alone make nothing, and stay.
    parts->addMark(kRate);
    // One mark at 44100 makes spans 0-44100 and 44100-441000, and both overlap existing parts.
    EXPECT_THROW(parts->partsFromMarks(), AudioError);
    EXPECT_EQ(parts->marks().size(), 1U);
}

TEST_F(PartsTest, EdgesMoveUpToTheNeighboursAndTimesAreChecked) {
    parts->add(100, 200);
    parts->add(300, 400);
    parts->add(500, 600);
    const struct {
        std::size_t index;
        SessionParts::Edge edge;
        Frames to, reached;
    } moves[] = {
        {1, SessionParts::Edge::Begin, 50, 200},  {1, SessionParts::Edge::End, 900, 500},
        {1, SessionParts::Edge::Begin, 700, 499}, {1, SessionParts::Edge::End, 0, 500},
        {0, SessionParts::Edge::Begin, -9, 0},    {2, SessionParts::Edge::End, kLength + 9, kLength},
    };
    // moveEdge clamps and returns where the edge stopped: part 1's begin stops at 200 (part 0's
    // end), its end at 500 (part 2's begin), its begin at 499 (one frame short of its end), and an
    // end asked for 0 stays at 500; file edges clamp to 0 and kLength.
    for (const auto& m : moves)
        EXPECT_EQ(parts->moveEdge(m.index, m.edge, m.to), m.reached) << m.index << " to " << m.to;
    EXPECT_EQ(ranges(), (Ranges{{0, 200}, {499, 500}, {500, kLength}}));

    // 150-450 would overlap part 0, which ends at 200, so the whole change is refused; setRange
    // does not clamp like moveEdge.
    EXPECT_THROW(parts->setRange(1, 150, 450), AudioError);
    parts->setRange(1, 250, 450);
    EXPECT_EQ(ranges()[1], (std::pair<Frames, Frames>{250, 450}));
}

// Every kind of change is one step: undo gives back the state before, redo the state after.
TEST_F(PartsTest, EachKindOfChangeIsUndoneAndRedone) {
    const struct {
        const char* what;
        std::function<void(SessionParts&)> change;
    } changes[] = {
        {"Add part", [](SessionParts& p) { p.add(7000, 8000); }},
        {"Add part", [](SessionParts& p) { p.addSelection(); }},
        {"Split", [](SessionParts& p) { p.splitAt(1500); }},
        {"Mark", [](SessionParts& p) { p.addMark(9000); }},
        {"Clear marks", [](SessionParts& p) { p.clearMarks(); }},
        {"Parts from marks", [](SessionParts& p) { p.partsFromMarks(); }},
        {"Delete part", [](SessionParts& p) { p.remove(0); }},
        {"Rename part", [](SessionParts& p) { p.rename(1, QStringLiteral("B")); }},
        {"Change tag", [](SessionParts& p) { p.setTag(1, QStringLiteral("GENRE"), QStringLiteral("Talk")); }},
        {"Move edge", [](SessionParts& p) { p.moveEdge(1, SessionParts::Edge::End, 4500); }},
        {"Change times", [](SessionParts& p) { p.setRange(1, 3100, 3900); }},
        {"Replace parts",
         [](SessionParts& p) {
             p.replaceAll({SessionPart{5, 6, QStringLiteral("x"), {}}});
         }},
        {"Import parts", [](SessionParts& p) { p.importList("1.0\t2.0\tOne\n"); }},
        {"Selection", [](SessionParts& p) { p.setSelection(10, 20); }},
    };
    // Every row starts on a fresh store cleared with replaceAll({}), so nothing saved by the
    // previous row carries over; the base holds A at 1000-2000, a part at 3000-4000, a mark at 500
    // and the selection 6000-6500.
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        parts = makeParts();
        parts->replaceAll({});
        parts->add(1000, 2000, QStringLiteral("A"));
        parts->add(3000, 4000);
        parts->addMark(500);
        parts->setSelection(6000, 6500);
        const PartsState before = state();
        c.change(*parts);
        const PartsState after = state();
        ASSERT_NE(before, after);
        // undoText names the last step, so each kind of change must produce exactly one step with
        // its own label; setSelection counts as a step too.
        EXPECT_EQ(parts->undoText(), QString::fromLatin1(c.what));
        parts->undo();
        EXPECT_EQ(state(), before);
        EXPECT_EQ(parts->redoText(), QString::fromLatin1(c.what));
        parts->redo();
        EXPECT_EQ(state(), after);
        // Kept as they are after the undo and the redo.
        EXPECT_EQ(makeParts()->parts(), after.parts);
    }
}

TEST_F(PartsTest, AGestureIsOneStepAndANewChangeDropsTheRedo) {
    parts->add(100, 200);
    // The edge moves and the selection change between beginGesture and endGesture collapse into
    // one undo step, and the store is written only when the gesture ends.
    parts->beginGesture();
    for (Frames to = 210; to < 300; to += 10)
        parts->moveEdge(0, SessionParts::Edge::End, to);
    parts->setSelection(100, 290);
    // Not written until the gesture ends.
    EXPECT_EQ(makeParts()->at(0).end, 200);
    parts->endGesture();
    EXPECT_EQ(makeParts()->at(0).end, 290);
    // One undo gives back both the edge and the selection, whose end returns to 0, its value
    // before any selection was set.
    parts->undo();
    EXPECT_EQ(ranges(), (Ranges{{100, 200}}));
    EXPECT_EQ(parts->selectionEnd(), 0);
    parts->undo();
    EXPECT_TRUE(parts->parts().empty());
    EXPECT_FALSE(parts->canUndo());
    parts->redo();
    // A new change after a redo empties the redo stack.
    parts->add(500, 600);
    EXPECT_FALSE(parts->canRedo());
    EXPECT_EQ(ranges(), (Ranges{{100, 200}, {500, 600}}));
}

TEST_F(PartsTest, PartsComeBackForTheSameFileOnly) {
    parts->add(100, 2000, QStringLiteral("Opening"));
    parts->setTag(0, QStringLiteral("ARTIST"), QStringLiteral("Ann"));
    parts->addMark(5000);
    EXPECT_TRUE(QFileInfo::exists(parts->storePath()));
    auto again = makeParts();
    EXPECT_EQ(again->parts(), parts->parts());
    EXPECT_EQ(again->marks(), parts->marks());
    // The stored list brings back parts and marks, keyed to the source's length as given to
    // setSource.
    EXPECT_FALSE(again->canUndo()); // the history is this run's alone

    // Another length (the file was replaced) or a damaged list: no parts.
    SessionParts longer(nullptr, store());
    longer.setSource(source, kRate, kLength + 1);
    EXPECT_EQ(longer.count(), 0U);
    {
        QFile damaged(parts->storePath());
        ASSERT_TRUE(damaged.open(QIODevice::ReadWrite));
        const QByteArray bytes = damaged.readAll();
        damaged.seek(0);
        // Moving part 0's begin to 3000 puts it past its end of 2000, and the whole list is then
        // rejected rather than partly loaded.
        damaged.write(QByteArray(bytes).replace("\"begin\":100", "\"begin\":3000"));
    }
    EXPECT_EQ(makeParts()->count(), 0U);

    // The file changes: it is another file.
    parts->add(3000, 4000);
    {
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("more");
    }
    // Appending to the source changes its size, so the stored list no longer matches it.
    EXPECT_EQ(makeParts()->count(), 0U);

    // Without parts or marks nothing is kept.
    parts = makeParts();
    parts->add(1, 2);
    const QString kept = parts->storePath();
    EXPECT_TRUE(QFileInfo::exists(kept));
    parts->remove(0);
    // Removing the last part, with no marks left, deletes the store file.
    EXPECT_FALSE(QFileInfo::exists(kept));
}

TEST_F(PartsTest, AnUnwritableStoreIsSaidAndTheChangeStays) {
    QFile blocker(store());
    // The file blocks the store folder from being created, so every write fails.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    parts = makeParts();
    QSignalSpy failed(parts.get(), &SessionParts::failed);
    parts->add(10, 20);
    // The failure is signalled once, and the add still takes effect in memory.
    EXPECT_EQ(failed.size(), 1);
    EXPECT_EQ(parts->count(), 1U);
}

TEST_F(PartsTest, AProcessKilledRightAfterAChangeLosesNothing) {
    QProcess child;
    // The child runs this same test binary with --parts-child, the source and the store;
    // runPartsChild is its side.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--parts-child"), source, store()});
    ASSERT_TRUE(child.waitForStarted(10000));
    // Waiting for the child's line makes sure both changes have returned before the kill.
    ASSERT_TRUE(child.waitForReadyRead(20000));
    EXPECT_EQ(child.readAll().trimmed(), QByteArray("changed"));
    child.kill(); // SIGKILL: no destructor, no flush runs
    ASSERT_TRUE(child.waitForFinished(10000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

    parts = makeParts();
    // Both the add and the split survive the kill, so each change must be on disk by the time it
    // returns.
    EXPECT_EQ(ranges(), (Ranges{{100, 1000}, {1000, 2000}}));
    EXPECT_EQ(parts->at(0).name, QStringLiteral("Kept"));
    // The new list replaced the old one whole: no temporary file stays beside it.
    EXPECT_EQ(QDir(store()).entryList(QDir::Files).size(), 1);
}

TEST_F(PartsTest, ListsExportedAreReadBackBySplitsReaders) {
    // The tab in the name cannot stay in the tab-separated label text, so it comes back as a
    // space.
    parts->add(12345, 67890, QStringLiteral("Tab\there"));
    parts->add(67890, 300001);
    parts->add(400000, kLength);
    const QByteArray labels = parts->labelText();
    const parts::PartList read = parts::ReadLabels(labels, kRate, kLength);
    ASSERT_EQ(read.parts.size(), 3U);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(read.parts[i].begin, parts->at(i).begin) << i;
        EXPECT_EQ(read.parts[i].end, parts->at(i).end) << i;
    }
    EXPECT_EQ(read.parts[0].title, QStringLiteral("Tab here"));
    // An unnamed part is exported under its display name, and importing it back leaves the name
    // empty again.
    EXPECT_EQ(read.parts[1].title, QStringLiteral("Part 2"));
    const std::vector<SessionPart> exported = parts->parts();
    parts->replaceAll({});
    parts->importList(labels);
    EXPECT_EQ(parts->count(), 3U);
    EXPECT_EQ(parts->at(2), exported[2]); // unnamed again
    EXPECT_EQ(parts->at(0).name, QStringLiteral("Tab here"));

    // A cue sheet holds begins to 75ths of a second: parts that meet there come back exact.
    const Frames cue = kRate / 75;
    parts->replaceAll(
        {SessionPart{0, 100 * cue, QStringLiteral("Say \"hi\""), {}},
         SessionPart{100 * cue, 500 * cue, {}, {{QStringLiteral("ARTIST"), QStringLiteral("Bo")}}},
         SessionPart{500 * cue, kLength, QStringLiteral("End"), {}}});
    const QByteArray sheetText = parts->cueText();
    const parts::CueSheet sheet = parts::ReadCueSheet(sheetText);
    EXPECT_EQ(sheet.file, QStringLiteral("talk.mp3"));
    const parts::PartList fromCue = parts::PartsFromCue(sheet, kRate, kLength);
    ASSERT_EQ(fromCue.parts.size(), 3U);
    EXPECT_EQ(fromCue.parts[1].begin, 100 * cue);
    EXPECT_EQ(fromCue.parts[2].begin, 500 * cue);
    // Double quotes in a title come back as single quotes, and the ARTIST tag comes back as the
    // performer.
    EXPECT_EQ(fromCue.parts[0].title, QStringLiteral("Say 'hi'"));
    EXPECT_EQ(fromCue.parts[1].performer, QStringLiteral("Bo"));
    const std::vector<SessionPart> before = parts->parts();
    parts->replaceAll({});
    parts->importList(sheetText);
    EXPECT_EQ(parts->parts()[1], before[1]);
    EXPECT_EQ(parts->at(0).name, QStringLiteral("Say 'hi'"));

    // A list that cannot be read changes nothing.
    const PartsState kept = state();
    // A cue track with no file or index, labels that are not numbers, and a label ending at 99 s
    // in a 10 s file are each refused without changing anything.
    for (const QByteArray& bad :
         {QByteArray("TRACK 01 AUDIO\n"), QByteArray("x\ty\tz\n"), QByteArray("1.0\t99.0\tlate\n")})
        EXPECT_THROW(parts->importList(bad), AudioError) << bad.constData();
    EXPECT_EQ(state(), kept);
}

// With the edit session: the parts follow its source, and undo moves its selection.
TEST_F(SessionTest, PartsFollowTheSourceAndUndoMovesTheSelection) {
    EditSession& s = makeSession();
    SessionParts parts(&s, dir.filePath(QStringLiteral("store")));
    const QString path = openSeconds(10);
    // With a session, the length is taken from the opened source: 10 s is 441000 frames.
    EXPECT_EQ(parts.length(), 441000);
    s.setSelection(1000, 2000);
    parts.addSelection();
    s.setSelection(3000, 4000);
    // A selection change on the session is recorded as a parts step, so undoing it moves the
    // session's selection back.
    EXPECT_EQ(parts.undoText(), QStringLiteral("Selection"));
    parts.undo();
    EXPECT_EQ(s.selectionBegin(), 1000);
    EXPECT_EQ(s.selectionEnd(), 2000);
    parts.undo();
    EXPECT_EQ(parts.count(), 0U);
    parts.redo();
    parts.redo();
    EXPECT_EQ(s.selectionBegin(), 3000);
    s.close();
    // Closing the source empties the parts and the history; reopening the same path loads the
    // stored part again.
    EXPECT_EQ(parts.count(), 0U);
    EXPECT_FALSE(parts.canUndo());
    open(path);
    EXPECT_EQ(parts.count(), 1U);
}

} // namespace

// The child of the crash test: changes the parts and then waits to be killed.
int runPartsChild(int argc, char* argv[]) {
    if (argc < 4)
        return 2;
    SessionParts parts(nullptr, QString::fromLocal8Bit(argv[3]));
    parts.setSource(QString::fromLocal8Bit(argv[2]), kRate, kLength);
    parts.add(100, 2000, QStringLiteral("Kept"));
    parts.splitAt(1000);
    std::puts("changed");
    std::fflush(stdout);
    // The child never exits by itself, so the parent's kill is what ends it, after the changes are
    // made.
    for (;;)
        QThread::sleep(1);
}
