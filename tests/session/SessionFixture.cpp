/*
 * Builds the fixture's edit session from fakes: audio files and audio information come from the
 * fixture's in-memory library, and each new player writes to a virtual sound output that the
 * fixture keeps as `device`, so tests can move its clock. openSeconds adds a 44,100 Hz source of
 * the given length and opens it, running the event loop until the session has finished opening.
 */
#include "SessionFixture.h"

#include "support/Refills.h"

EditSessionParts SessionTest::fakeParts() {
    EditSessionParts parts;
    parts.newAudioFile = [this] { return std::make_unique<FakeAudioFile>(library); };
    parts.newAudioInformation = [this] { return std::make_unique<FakeAudioInformation>(library); };
    parts.newAudioPlayer = [this] {
        VirtualSoundOutput::Options options;
        options.recordPlayed = true;
        // session.get() is read on each tick rather than when the lambda is made, so settleRefills
        // reaches whichever session the fixture holds at that moment.
        options.afterTick = [this] { settleRefills(session.get()); };
        auto output = std::make_unique<VirtualSoundOutput>(options);
        // Each new player replaces `device`, so it always points at the newest output.
        device = output.get();
        return std::make_unique<AudioPlayer>(std::move(output));
    };
    return parts;
}

EditSession& SessionTest::makeSession(EditSessionParts parts) {
    session = std::make_unique<EditSession>(std::move(parts));
    return *session;
}

QString SessionTest::addSource(const QString& name, const FakeSource& source) {
    const QString path = dir.filePath(name);
    EXPECT_TRUE(library.add(path, source));
    return path;
}

void SessionTest::open(const QString& path) {
    session->open(path);
    EXPECT_TRUE(QTest::qWaitFor([this] { return !session->opening(); }, 20000));
}

QString SessionTest::openSeconds(double seconds) {
    FakeSource source;
    // The cast truncates: 10 seconds gives 441000 frames.
    source.length = static_cast<Frames>(seconds * 44100);
    const QString path = addSource(QStringLiteral("source.mp3"), source);
    open(path);
    return path;
}
