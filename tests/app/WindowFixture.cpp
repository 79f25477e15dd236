/*
 * Sets up and tears down window tests: each test gets a window built from fake audio factories, a
 * player on a virtual sound output, and a scripted shell that answers dialogs. SetUp and TearDown
 * reset session formats, the shell and the stored "LastFormat" so tests don't leak state into each
 * other. makeWindow takes the parts from fakeParts, and the open helpers queue a dialog answer,
 * click Open and wait.
 */
#include "WindowFixture.h"

#include "options/core/OptionValues.h"
#include "support/Refills.h"

#include <QSettings>

void WindowTest::SetUp() {
    M_SessionFormats() = SessionFormatOptions();
    setShell(&shell);
    setLastFormat(QVariant());
}

void WindowTest::TearDown() {
    // The window is destroyed while the shell is still installed, and only then is the shell
    // cleared.
    form.reset();
    setShell(nullptr);
    setLastFormat(QVariant());
}

FormMainParts WindowTest::fakeParts() {
    FormMainParts parts;
    parts.newAudioFile = [this] { return std::make_unique<FakeAudioFile>(library); };
    parts.newAudioInformation = [this] { return std::make_unique<FakeAudioInformation>(library); };
    parts.newAudioPlayer = [this] {
        // Keeps what it played, so that a test can tell which frames sounded.
        VirtualSoundOutput::Options options;
        options.recordPlayed = true;
        // `form` is checked because the player may be built while FormMain is still being
        // constructed, before makeWindow assigns it.
        options.afterTick = [this] { settleRefills(form ? &form->session() : nullptr); };
        auto output = std::make_unique<VirtualSoundOutput>(options);
        // The pointer stays valid only while the AudioPlayer owns the output; each new player
        // replaces it.
        device = output.get();
        return std::make_unique<AudioPlayer>(std::move(output));
    };
    parts.appFolder = dir.path();
    parts.partsStoreFolder = dir.filePath(QStringLiteral("parts"));
    return parts;
}

FormMain& WindowTest::makeWindow(FormMainParts parts) {
    form = std::make_unique<FormMain>(std::move(parts));
    form->show();
    return *form;
}

QString WindowTest::addSource(const QString& name, const FakeSource& source) {
    const QString path = dir.filePath(name);
    EXPECT_TRUE(library.add(path, source));
    return path;
}

void WindowTest::openWithDialog(const QString& path) {
    // The answer is queued before the click so the dialog it opens finds it.
    shell.openAnswers.push_back(path);
    click(form->CmdOpen);
    waitForOpen();
}

QString WindowTest::openSeconds(double seconds) {
    FakeSource source;
    // Frames are truncated: 1.5 s gives 66150.
    source.length = static_cast<Frames>(seconds * 44100);
    const QString path = addSource(QStringLiteral("source.mp3"), source);
    openWithDialog(path);
    return path;
}

void WindowTest::setLastFormat(const QVariant& value) {
    QSettings store(QStringLiteral("Quorvel Software"), QStringLiteral("Sondavo"));
    // An invalid QVariant removes the key, so the window sees no last format.
    if (value.isValid())
        store.setValue(QStringLiteral("LastFormat"), value);
    else
        store.remove(QStringLiteral("LastFormat"));
    // Flushed right away so a window created next reads the new value.
    store.sync();
}
