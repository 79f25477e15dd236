#pragma once

#include "audio/playback/AudioPlayer.h"
#include "audio/playback/VirtualSoundOutput.h"
#include "session/EditSession.h"
#include "support/FakeAudio.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

// An edit session on fake audio files and a player on a virtual sound output whose
// clock the test moves.
class SessionTest : public ::testing::Test {
public: // the table-driven cases reach the fixture from their lambdas
    void TearDown() override { session.reset(); }

    EditSessionParts fakeParts();
    EditSession& makeSession(EditSessionParts parts);
    EditSession& makeSession() { return makeSession(fakeParts()); }

    // A fake source at `name` in the test's folder (the file exists, empty).
    QString addSource(const QString& name, const FakeSource& source = {});
    // Opens `path` and runs the event loop until the session has done with it.
    void open(const QString& path);
    // A fake source of `seconds` at 44,100 Hz, opened.
    QString openSeconds(double seconds);
    // A player event, as the player raises it.
    void timer(std::int64_t currentSamples) { emit session->player()->Timer(currentSamples, 0, 0); }
    FakeAudioFile& reader() { return dynamic_cast<FakeAudioFile&>(*session->reader()); }
    // What has been heard of this run, counted from the source's start.
    Frames heard() { return session->runStart() + session->player()->PlayedSamples(); }

    QTemporaryDir dir;
    FakeLibrary library;
    VirtualSoundOutput* device = nullptr;
    std::unique_ptr<EditSession> session;
};
