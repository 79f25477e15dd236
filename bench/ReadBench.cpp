// Reading figures for one file, one figure per run so that a script can time the
// process and compare it with FFmpeg's own tools on the same file:
//   sondavo-read-bench open FILE     opens FILE and prints its exact length
//   sondavo-read-bench decode FILE   also reads every frame
//   sondavo-read-bench seek FILE N   N seeks to spread positions, each with a 100 ms read
// Each prints the time the work took inside the process and the peak resident memory.

#include "PeakMemory.h"
#include "audio/components/AudioFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

int usage() {
    std::fputs("usage: sondavo-read-bench open|decode FILE | seek FILE COUNT\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return usage();
    const std::string mode = argv[1];
    const QString path = QString::fromLocal8Bit(argv[2]);

    QElapsedTimer timer;
    timer.start();
    AudioFile file;
    file.OpenForRead(path, 0, 1);
    if (file.OpenResult() < 0) {
        try {
            file.SeekSamples(0);
        } catch (const AudioError& e) {
            std::fprintf(stderr, "%s\n", e.what());
        }
        return 1;
    }
    const double openMs = timer.nsecsElapsed() / 1e6;
    const Frames length = file.LengthSamples();
    std::printf("length %lld frames, rate %d, channels %d\nopen %.1f ms\n", static_cast<long long>(length),
                file.SampleRate(), file.Channels(), openMs);

    if (mode == "decode") {
        timer.restart();
        long long frames = 0;
        for (;;) {
            const SampleBlock block = file.ReadSamples(file.SampleRate());
            if (block.empty())
                break;
            frames += static_cast<long long>(block.size()) / file.FrameSize();
        }
        std::printf("decode %.1f ms, %lld frames\n", timer.nsecsElapsed() / 1e6, frames);
    } else if (mode == "seek") {
        const int count = argc > 3 ? std::atoi(argv[3]) : 100;
        timer.restart();
        for (int i = 0; i < count; ++i) {
            const Frames target = length * ((i * 7919) % count) / count;
            file.SeekSamples(target);
            file.ReadSamples(file.SampleRate() / 10);
        }
        std::printf("seek+read %.3f ms each\n", timer.nsecsElapsed() / 1e6 / count);
    } else if (mode != "open") {
        return usage();
    }
    std::printf("peak rss %ld kB\n", peakKilobytes());
    return 0;
}
