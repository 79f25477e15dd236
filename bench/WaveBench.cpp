// Waveform figures for one file, one figure per run so that a script can time the
// process against FFmpeg decoding the same file:
//   sondavo-wave-bench build FILE CACHE_DIR    peaks of all of FILE, the cache left alone
//   sondavo-wave-bench cached FILE CACHE_DIR   peaks from the cache (made first if missing)
//   sondavo-wave-bench latency FILE CACHE_DIR  the longest the user-interface thread is
//                                              kept from its event loop while the view
//                                              fills, zooms and scrolls
// Each prints the time inside the process, the bytes the peaks hold (and per hour of
// stereo at 44.1 kHz) and the peak resident memory.

#include "LatencyProbe.h"
#include "PeakMemory.h"
#include "audio/components/AudioFile.h"
#include "audio/peaks/PeakBuilder.h"
#include "controls/WaveFeed.h"
#include "controls/WaveView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <time.h>
#include <vector>

namespace {

int usage() {
    std::fputs("usage: sondavo-wave-bench build|cached|latency FILE CACHE_DIR\n", stderr);
    return 2;
}

std::unique_ptr<IAudioFile> newReader() {
    return std::make_unique<AudioFile>();
}

void printPeaks(const PeakData& peaks) {
    const double hours = static_cast<double>(peaks.length()) / peaks.rate() / 3600.0;
    // Scaled to an hour of stereo at 44.1 kHz, the case the goal names.
    const double perHour = static_cast<double>(peaks.bytes()) / std::max(hours, 1e-9) *
                           (2.0 / peaks.channels()) * (44100.0 / peaks.rate());
    std::printf("peaks %zu bytes for %.3f h of %d channels at %d Hz: %.2f MB per hour of stereo 44.1 kHz\n",
                peaks.bytes(), hours, peaks.channels(), peaks.rate(), perHour / 1e6);
}

int buildPeaks(const QString& path, const QString& cacheDir, bool wantCache) {
    QElapsedTimer timer;
    timer.start();
    PeakBuilder builder(newReader, PeakCache(cacheDir));
    builder.start(path);
    while (!builder.idle())
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    const double ms = timer.nsecsElapsed() / 1e6;
    if (!builder.error().isEmpty() || !builder.peaks() || !builder.peaks()->complete()) {
        std::fprintf(stderr, "%s\n", qPrintable(builder.error()));
        return 1;
    }
    if (wantCache && !builder.fromCache()) {
        std::fputs("the cache held no entry for the file\n", stderr);
        return 1;
    }
    std::printf("%s %.1f ms\n", builder.fromCache() ? "from cache" : "built", ms);
    printPeaks(*builder.peaks());
    std::printf("peak rss %ld kB\n", peakKilobytes());
    return 0;
}

void runFor(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

void wheel(WaveView& view, int delta, Qt::KeyboardModifiers mods, double x) {
    const QPointF pos(x, 60);
    QWheelEvent e(pos, view.mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, mods,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &e);
}

int latency(const QString& path, const QString& cacheDir) {
    QDir(cacheDir).removeRecursively();
    AudioFile file;
    file.OpenForRead(path, 0, 1);
    if (file.OpenResult() < 0)
        return 1;
    WaveView view;
    view.resize(1200, 120);
    view.show();
    WaveFeed feed(&view, newReader, PeakCache(cacheDir));
    LatencyProbe probe;

    // 1. The whole waveform builds while the view repaints as it fills.
    probe.start();
    QElapsedTimer timer;
    timer.start();
    feed.open(path, file.LengthSamples(), file.SampleRate(), file.Channels());
    while (!feed.settled())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    feed.poll();
    view.repaint();
    probe.stop();
    std::printf("built in %.0f ms\n", timer.nsecsElapsed() / 1e6);
    probe.print("build");

    // 2. Zooming from the whole file down to single samples and out again, in steps
    //    of one wheel notch 20 ms apart, at spread places.
    probe.start();
    for (const double x : {100.0, 600.0, 1100.0}) {
        for (int i = 0; i < 26; ++i) {
            wheel(view, 120, Qt::ControlModifier, x);
            runFor(20);
        }
        for (int i = 0; i < 26; ++i) {
            wheel(view, -120, Qt::ControlModifier, x);
            runFor(20);
        }
    }
    probe.stop();
    probe.print("zoom");

    // 3. Scrolling across the whole file at three zooms, including one finer than the
    //    peaks, so that exact samples are read on the way.
    probe.start();
    for (const double framesPerPixel : {40000.0, 2000.0, 100.0}) {
        view.setView(0, framesPerPixel);
        for (int i = 0; i < 150; ++i) {
            view.setView(static_cast<double>(file.LengthSamples()) * i / 150, framesPerPixel);
            runFor(20);
        }
    }
    runFor(200);
    probe.stop();
    probe.print("scroll");
    std::printf("peak rss %ld kB\n", peakKilobytes());
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 4)
        return usage();
    const std::string mode = argv[1];
    if (mode == "latency") {
        QApplication app(argc, argv);
        return latency(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    QCoreApplication app(argc, argv);
    const QString path = QString::fromLocal8Bit(argv[2]);
    const QString cacheDir = QString::fromLocal8Bit(argv[3]);
    if (mode == "build") {
        // A cache folder that is never written: every run decodes the whole file.
        QDir(cacheDir).removeRecursively();
        const int result = buildPeaks(path, cacheDir, false);
        QDir(cacheDir).removeRecursively();
        return result;
    }
    if (mode == "cached") {
        if (!PeakCache(cacheDir).load(path)) {
            const int made = buildPeaks(path, cacheDir, false);
            if (made != 0)
                return made;
        }
        return buildPeaks(path, cacheDir, true);
    }
    return usage();
}
