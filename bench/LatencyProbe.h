#pragma once

// The event-loop latency probe the bench programs share.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <time.h>
#include <utility>
#include <vector>

// The processor time the calling thread has used, in milliseconds.
inline double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Ticks every 2 ms and keeps, for each wait between two ticks, how much longer than
// that it took (the wall clock: what the user waits, the machine's other work
// included) and how much processor time the user-interface thread spent in it (what
// the program itself kept that thread busy with).
class LatencyProbe {
public:
    LatencyProbe() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(2);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const double now = m_clock.nsecsElapsed() / 1e6;
            const double cpu = threadCpuMs();
            m_gaps.push_back(now - m_last - 2.0);
            m_busy.push_back(cpu - m_lastCpu);
            m_last = now;
            m_lastCpu = cpu;
        });
    }
    void start() {
        m_gaps.clear();
        m_busy.clear();
        m_clock.start();
        m_last = 0;
        m_lastCpu = threadCpuMs();
        m_timer.start();
    }
    void stop() { m_timer.stop(); }
    void print(const char* phase) {
        auto worstAndP99 = [](std::vector<double>& v) {
            std::sort(v.begin(), v.end());
            return v.empty() ? std::pair<double, double>{0, 0} : std::pair{v.back(), v[v.size() * 99 / 100]};
        };
        const auto [gap, gap99] = worstAndP99(m_gaps);
        const auto [busy, busy99] = worstAndP99(m_busy);
        std::printf(
            "%-7s longest wait %.1f ms (99th percentile %.1f), longest busy %.1f ms (99th percentile %.1f), "
            "%zu ticks\n",
            phase, gap, gap99, busy, busy99, m_gaps.size());
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_last = 0;
    double m_lastCpu = 0;
    std::vector<double> m_gaps;
    std::vector<double> m_busy;
};
