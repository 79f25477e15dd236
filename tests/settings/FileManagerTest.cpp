/*
 * Runs a private dbus-daemon for the suite and points DBUS_SESSION_BUS_ADDRESS at it, so every
 * QDBusConnection::sessionBus() in these tests reaches that bus. Each test then calls
 * ShowInFileManager and watches both ways the call can play out: the D-Bus method calls arriving
 * at a FakeFileManager registered under the FileManager1 name, and the file URLs reaching
 * OpenedUrls through QDesktopServices. SetUp skips a test whenever the bus could not be reached.
 * The first test unregisters its service when it ends, so the second finds no file manager on the
 * bus.
 */
#include "settings/ShellServices.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDesktopServices>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>

// ShowInFileManager against a session bus of the test's own (never the user's): a file
// manager that answers ShowItems, and none at all, where the folder opens instead. The
// opened folder is caught by a URL handler, so no window ever opens.
namespace {

// The file manager's side of org.freedesktop.FileManager1: keeps the calls it is sent.
class FakeFileManager final : public QDBusVirtualObject {
public:
    // Offers no introspection data; only method calls have to arrive.
    QString introspect(const QString&) const override { return {}; }
    // Records each call and sends an empty reply so the caller's call completes; returning true
    // marks the message as handled.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        calls.push_back(message);
        connection.send(message.createReply());
        return true;
    }
    std::vector<QDBusMessage> calls;
};

// Where QDesktopServices would have opened a file address.
class OpenedUrls final : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> urls;
public slots:
    // This must be a slot, because QDesktopServices invokes the handler by its name, "open". That
    // is also why the class has Q_OBJECT and the file includes its .moc.
    void open(const QUrl& url) { urls.push_back(url); }
};

class FileManager : public ::testing::Test {
protected:
    // Every step that fails returns early and leaves no bus address set, so SetUp then skips each
    // test.
    static void SetUpTestSuite() {
        // Never the user's bus: without a bus of the test's own the tests skip.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            return;
        // A bus that starts no services: no file manager of the machine's may answer.
        s_config = std::make_unique<QTemporaryDir>();
        const QString config = s_config->filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return;
        // A session bus on a socket under /tmp whose policy lets any name be owned, so the test
        // can claim FileManager1. No service directory is given, so nothing is started on demand.
        file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>\n"
                   "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                   "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        file.close();
        s_bus = std::make_unique<QProcess>();
        // --nofork keeps the daemon as this QProcess's child, so it can be killed;
        // --print-address=1 writes the bus address to standard output.
        s_bus->start(daemon, {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                              QStringLiteral("--print-address=1")});
        // Waits up to 5 s for the address line.
        if (!s_bus->waitForReadyRead(5000))
            return;
        const QByteArray address = s_bus->readLine().trimmed();
        // This has to be set before the first sessionBus() call in SetUp.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    }
    // Kills the daemon and waits for it to exit, then removes its configuration.
    static void TearDownTestSuite() {
        if (s_bus) {
            s_bus->kill();
            s_bus->waitForFinished();
        }
        s_bus.reset();
        s_config.reset();
    }

    // Skips unless the private bus answered, and sends file URLs to `opened` for the length of the
    // test.
    void SetUp() override {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no dbus-daemon to run a session bus of the test's own";
        ASSERT_TRUE(dir.isValid());
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
    }
    // Removed here so that later tests do not call into an `opened` that has been destroyed.
    void TearDown() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

    static std::unique_ptr<QProcess> s_bus;
    static std::unique_ptr<QTemporaryDir> s_config;
    // A fresh folder for each test. The files named in it are never created.
    QTemporaryDir dir;
    OpenedUrls opened;
};

std::unique_ptr<QProcess> FileManager::s_bus;
std::unique_ptr<QTemporaryDir> FileManager::s_config;

} // namespace

// The object path is registered before the service name, so a call that arrives through the name
// finds an object to handle it.
TEST_F(FileManager, ShowsTheFileSelectedThroughShowItems) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    FakeFileManager manager;
    ASSERT_TRUE(bus.registerVirtualObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager));
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));

    const QString path = dir.filePath(QStringLiteral("a part, with blanks & more.mp3"));
    ShowInFileManager(path);
    // qWaitFor runs the event loop, which lets the call go out and reach the fake manager on the
    // same connection.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !manager.calls.empty(); }, 5000));
    const QDBusMessage& call = manager.calls.front();
    EXPECT_EQ(call.interface(), QStringLiteral("org.freedesktop.FileManager1"));
    EXPECT_EQ(call.member(), QStringLiteral("ShowItems"));
    ASSERT_EQ(call.arguments().size(), 2);
    // ShowItems carries the file as a list of URIs, then an empty startup id.
    EXPECT_EQ(call.arguments()[0].toStringList(), QStringList{QUrl::fromLocalFile(path).toString()});
    EXPECT_EQ(call.arguments()[1].toString(), QString());
    // Gives a folder-open that arrives late 100 ms to show up.
    QTest::qWait(100);
    EXPECT_TRUE(opened.urls.empty()) << "the folder opened as well";

    // Removes the fake so the next test sees no file manager.
    bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
}

// With no FileManager1 on the bus, the folder holding the file is opened instead, even though the
// file itself does not exist.
TEST_F(FileManager, WithoutOneTheFolderOpens) {
    const QString path = dir.filePath(QStringLiteral("part.mp3"));
    ShowInFileManager(path);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.urls.empty(); }, 5000));
    EXPECT_EQ(opened.urls, std::vector<QUrl>{QUrl::fromLocalFile(dir.path())});
}

#include "FileManagerTest.moc"
