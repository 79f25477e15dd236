// Measures the real sound output: the delay from StartPlay to the first frame the
// player reports as played, and the drift of PlayedSamples against the wall clock while
// a tone plays, fed block by block as the main window feeds it. Needs a sound server;
// bench/README.md says how to start a headless one.
//
//     player_bench [--starts N] [--seconds S] [--rate HZ]

#include "audio/playback/AudioPlayer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

namespace {

struct Options {
    int starts = 20;
    int seconds = 10;
    int rate = 44100;
};

Options parse(const QStringList& args) {
    Options o;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const int value = args[i + 1].toInt();
        if (args[i] == "--starts")
            o.starts = value;
        else if (args[i] == "--seconds")
            o.seconds = value;
        else if (args[i] == "--rate")
            o.rate = value;
    }
    return o;
}

class Tone {
public:
    explicit Tone(int rate) : m_rate(rate) {}
    SampleBlock next(qint64 frames) {
        SampleBlock block(static_cast<size_t>(frames * 2));
        for (qint64 f = 0; f < frames; ++f, ++m_frame) {
            const float v = 0.3f * float(std::sin(2 * std::numbers::pi * 440 * double(m_frame) / m_rate));
            block[f * 2] = block[f * 2 + 1] = v;
        }
        return block;
    }

private:
    int m_rate;
    qint64 m_frame = 0;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Listens to what the sound server mixes, through its monitor of the default sink, and
// notes the wall-clock time at which sound (not silence) first arrives.
class Monitor {
public:
    Monitor(const QElapsedTimer& wall, int rate) : m_wall(wall), m_rate(rate) {
        const QString parec = QStandardPaths::findExecutable("parec");
        if (parec.isEmpty())
            return;
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { read(); });
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start(parec,
                        {"--raw", "--format=float32le", "--channels=1", "--rate=" + QString::number(rate),
                         "--latency-msec=5", "--device=@DEFAULT_MONITOR@"});
        m_running = m_process.waitForStarted();
    }
    ~Monitor() {
        m_process.kill();
        m_process.waitForFinished();
    }
    bool running() const { return m_running && m_process.state() == QProcess::Running; }
    void rearm() {
        m_process.readAllStandardOutput();
        m_pending.clear();
        m_onsetMs = -1;
    }
    double onsetMs() const { return m_onsetMs; }

private:
    void read() {
        const double now = m_wall.nsecsElapsed() / 1e6;
        m_pending += m_process.readAllStandardOutput();
        const qsizetype count = m_pending.size() / qsizetype(sizeof(float));
        const auto* samples = reinterpret_cast<const float*>(m_pending.constData());
        for (qsizetype i = 0; i < count && m_onsetMs < 0; ++i)
            if (std::abs(samples[i]) > 0.01f)
                m_onsetMs = now - double(count - i) * 1000.0 / m_rate;
        m_pending.remove(0, count * qsizetype(sizeof(float)));
    }

    const QElapsedTimer& m_wall;
    int m_rate;
    QProcess m_process;
    QByteArray m_pending;
    bool m_running = false;
    double m_onsetMs = -1;
};

// StartPlay, one 200 ms block as the window queues it, then wait for the first frame:
// as the player counts it (PlayedSamples above 0) and as the server's monitor hears it.
bool measureStarts(AudioPlayer& player, const Options& o) {
    QElapsedTimer wall;
    wall.start();
    Monitor monitor(wall, o.rate);
    QThread::msleep(300);
    std::vector<double> counted, heard;
    for (int i = 0; i < o.starts; ++i) {
        QCoreApplication::processEvents();
        monitor.rearm();
        Tone tone(o.rate);
        const double start = wall.nsecsElapsed() / 1e6;
        player.StartPlay();
        if (player.DeviceStatus() < 0)
            return false;
        player.QueueSamples(tone.next(player.BufferForMs(200)));
        double countedAt = -1;
        while ((countedAt < 0 || (monitor.running() && monitor.onsetMs() < 0)) &&
               wall.elapsed() - start < 2000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            if (countedAt < 0 && player.PlayedSamples() > 0)
                countedAt = wall.nsecsElapsed() / 1e6;
        }
        player.StopPlay();
        if (countedAt >= 0)
            counted.push_back(countedAt - start);
        if (monitor.onsetMs() >= 0)
            heard.push_back(monitor.onsetMs() - start);
        QThread::msleep(100);
    }
    const auto report = [&](const char* what, std::vector<double> v) {
        if (v.empty()) {
            std::printf("%s: not measured\n", what);
            return;
        }
        std::sort(v.begin(), v.end());
        std::printf("%s over %zu starts: median %.1f ms, min %.1f ms, max %.1f ms\n", what, v.size(),
                    median(v), v.front(), v.back());
    };
    report("StartPlay to PlayedSamples > 0", counted);
    report("StartPlay to the first sound at the sink's monitor", heard);
    return true;
}

// Plays `seconds` of tone fed on EndArrayPlay/RequestOnLoadArray and compares the
// played count with the wall clock at each Timer.
void measureDrift(AudioPlayer& player, const Options& o) {
    Tone tone(o.rate);
    const qint64 total = qint64(o.rate) * o.seconds;
    qint64 queued = 0;
    const auto feed = [&] {
        const qint64 frames = std::min<qint64>(player.BufferForMs(200), total - queued);
        if (frames > 0) {
            player.QueueSamples(tone.next(frames));
            queued += frames;
        }
    };
    struct Point {
        double wallMs;
        double playedMs;
    };
    std::vector<Point> points;
    QElapsedTimer wall;
    bool ended = false;
    const auto c1 = QObject::connect(&player, &AudioPlayer::Timer, [&](std::int64_t count, auto, auto) {
        points.push_back({wall.nsecsElapsed() / 1e6, count * 1000.0 / o.rate});
    });
    const auto c2 = QObject::connect(&player, &AudioPlayer::EndArrayPlay, feed);
    const auto c3 = QObject::connect(&player, &AudioPlayer::RequestOnLoadArray, feed);
    const auto c4 = QObject::connect(&player, &AudioPlayer::EndPlay, [&] { ended = true; });
    wall.start();
    player.StartPlay();
    feed();
    while (!ended && wall.elapsed() < (o.seconds + 10) * 1000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    for (const auto& c : {c1, c2, c3, c4})
        QObject::disconnect(c);
    const double endMs = wall.nsecsElapsed() / 1e6;

    // Reports while the tone plays, leaving out the start and the run-out.
    std::vector<Point> steady;
    for (const Point& p : points)
        if (p.playedMs > 0 && p.playedMs < o.seconds * 1000.0)
            steady.push_back(p);
    if (steady.size() < 10) {
        std::printf("Too few Timer reports (%zu)\n", steady.size());
        return;
    }
    // Least squares: played time against wall time.
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const Point& p : steady) {
        sx += p.wallMs;
        sy += p.playedMs;
        sxx += p.wallMs * p.wallMs;
        sxy += p.wallMs * p.playedMs;
    }
    const double n = double(steady.size());
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    std::vector<double> lag;
    for (const Point& p : steady)
        lag.push_back(p.wallMs - p.playedMs);
    const auto [lo, hi] = std::minmax_element(lag.begin(), lag.end());
    std::printf(
        "%d s of tone: PlayedSamples advanced at %.5f x the wall clock (%+.0f ppm); lag behind the wall "
        "clock %.1f ms at the first report, %.1f ms at the last (min %.1f, max %.1f); %zu Timer reports; "
        "EndPlay %.1f ms after StartPlay\n",
        o.seconds, slope, (slope - 1) * 1e6, lag.front(), lag.back(), *lo, *hi, points.size(), endMs);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const Options o = parse(app.arguments());
    AudioPlayer player;
    player.OpenDevice(o.rate, 2);
    if (!measureStarts(player, o)) {
        std::printf("No sound device (DeviceStatus %d): start a sound server first\n", player.DeviceStatus());
        return 1;
    }
    measureDrift(player, o);
    return 0;
}
