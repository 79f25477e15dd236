// sondavo-open-bench FILE [RUNS]: the longest the main window's user-interface thread is
// kept from its event loop while it opens FILE (from the command that opens it until
// the file shows, ready to play), and for a second after (the waveform starts filling
// in). Each of RUNS opens (3 by default) prints the time the open took and the probe's
// figures; the window runs on whatever platform QT_QPA_PLATFORM names.

#include "LatencyProbe.h"
#include "app/FormMain.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

void runFor(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fputs("usage: sondavo-open-bench FILE [RUNS]\n", stderr);
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    QTemporaryDir cache;
    FormMainParts parts = FormMainParts::standard();
    parts.peakCacheFolder = cache.path();
    parts.appFolder = cache.path();
    FormMain form(parts);
    form.show();
    runFor(300);

    LatencyProbe probe;
    for (int run = 1; run <= runs; ++run) {
        // A fresh cache each time, so that the waveform is made again after each open.
        QDir(cache.path()).removeRecursively();
        QDir().mkpath(cache.path());
        QElapsedTimer clock;
        probe.start();
        clock.start();
        QTimer::singleShot(0, &form, [&] { form.openSource(path); });
        runFor(1);
        while (form.opening())
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        const double openMs = clock.nsecsElapsed() / 1e6;
        probe.stop();
        if (!form.flgOpened) {
            std::fprintf(stderr, "the window did not open %s\n", argv[1]);
            return 1;
        }
        std::printf("run %d: opened in %.1f ms\n", run, openMs);
        probe.print("open");
        probe.start();
        runFor(1000);
        probe.stop();
        probe.print("after");
    }
    return 0;
}
