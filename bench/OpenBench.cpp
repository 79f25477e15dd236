// sondavo-open-bench FILE [RUNS] [lossless]: the longest the main window's user-interface thread is
// kept from its event loop while it opens FILE (from the command that opens it until
// the file shows, ready to play), and for a second after (the waveform starts filling
// in). Each of RUNS opens (3 by default) prints the time the open took and the probe's
// figures, then the same work in one piece on the calling thread (the description, the
// reader's open and, for a copy, the source's check), which is how long the window
// would stand still if it did that work itself; with "lossless" the format list stands on the lossless copy,
// whose check of the source is part of the open. The window runs on whatever platform QT_QPA_PLATFORM names.

#include "LatencyProbe.h"
#include "app/FormMain.h"
#include "audio/components/AudioFile.h"
#include "audio/components/AudioInformation.h"
#include "audio/lossless/LosslessCut.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
        std::fputs("usage: sondavo-open-bench FILE [RUNS] [lossless]\n", stderr);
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
    if (argc > 3 && std::strcmp(argv[3], "lossless") == 0)
        form.ComboFormat->setCurrentIndex(form.ComboFormat->findText(QStringLiteral("Lossless (as source)")));
    const bool lossless = argc > 3 && std::strcmp(argv[3], "lossless") == 0;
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
        if (!form.session().isOpen()) {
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
    for (int run = 1; run <= runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        AudioInformation information;
        information.ReadInfo(path);
        AudioFile reader;
        reader.OpenForRead(path, IAudioFile::kOpenDefault, IAudioFile::kOpenFromStart);
        const Frames length = reader.LengthSamples();
        if (lossless)
            lossless::CheckSource(path);
        std::printf("run %d: the same work in one piece %.1f ms (%lld frames)\n", run,
                    clock.nsecsElapsed() / 1e6, static_cast<long long>(length));
    }
    return 0;
}
