/*
 * Simulates a device whose clock only advance() moves. write() appends to a pending queue capped
 * at bufferMs of frames, and advance() drains that queue millisecond by millisecond at the
 * stream's rate, firing the tick handler once per period. open(), close() and flush() reset the
 * counts the player reads.
 */
#include "audio/playback/VirtualSoundOutput.h"

#include <algorithm>
#include <utility>

VirtualSoundOutput::VirtualSoundOutput() : VirtualSoundOutput(Options{}) {}

VirtualSoundOutput::VirtualSoundOutput(Options options) : m_options(std::move(options)) {
    // Clamped to at least 1 so that the period test in advance() never takes a remainder by zero.
    m_options.periodMs = std::max(1, m_options.periodMs);
}

void VirtualSoundOutput::setDeviceAvailable(bool available) {
    m_available = available;
}

void VirtualSoundOutput::loseDevice() {
    // Losing a closed device does nothing, and open() clears the flag again through close().
    if (m_open)
        m_lost = true;
}

bool VirtualSoundOutput::open(int rate, int channels) {
    close();
    if (!m_available || rate <= 0 || channels <= 0)
        return false;
    m_open = true;
    m_lost = false;
    m_rate = rate;
    m_channels = channels;
    m_msSinceOpen = 0;
    m_deviceFrames = 0;
    ++m_openCount;
    flush();
    return true;
}

void VirtualSoundOutput::close() {
    m_open = false;
    m_lost = false;
    m_written = 0;
    m_played = 0;
    m_pending.clear();
}

void VirtualSoundOutput::flush() {
    m_written = 0;
    m_played = 0;
    m_pending.clear();
}

qint64 VirtualSoundOutput::freeFrames() const {
    if (!m_open || m_lost)
        return 0;
    // For example, 44100 Hz with the default 100 ms holds 4410 frames.
    const qint64 capacity = static_cast<qint64>(m_rate) * m_options.bufferMs / 1000;
    return std::max<qint64>(0, capacity - bufferedFrames());
}

qint64 VirtualSoundOutput::write(const float* samples, qint64 frames) {
    // A negative request takes nothing, and so does a closed or lost device, because freeFrames()
    // is then 0.
    const qint64 taken = std::clamp<qint64>(frames, 0, freeFrames());
    m_pending.insert(m_pending.end(), samples, samples + taken * m_channels);
    m_written += taken;
    return taken;
}

void VirtualSoundOutput::advance(qint64 ms) {
    for (qint64 i = 0; i < ms; ++i) {
        ++m_clockMs;
        if (!m_open)
            continue;
        ++m_msSinceOpen;
        if (!m_lost) {
            // Due frames come from the absolute time since open, so no rounding piles up.
            const qint64 due = m_msSinceOpen * m_rate / 1000;
            // At 44100 Hz the due count runs 44, 88, 132, … up to 441 at 10 ms, so the steps
            // alternate between 44 and 45 frames.
            const qint64 step = due - m_deviceFrames;
            m_deviceFrames = due;
            const qint64 playing = std::min(step, bufferedFrames());
            const auto end = m_pending.begin() + playing * m_channels;
            if (m_options.recordPlayed) {
                m_heard.insert(m_heard.end(), m_pending.begin(), end);
                // The part of the step that has nothing buffered is recorded as zeros.
                m_heard.insert(m_heard.end(), (step - playing) * m_channels, 0.0f);
            }
            m_pending.erase(m_pending.begin(), end);
            m_played += playing;
        }
        // Ticks count from the open, so the first one comes periodMs after it; a lost device still
        // ticks so the player can notice.
        if (m_msSinceOpen % m_options.periodMs == 0 && m_onTick) {
            m_onTick();
            if (m_options.afterTick)
                m_options.afterTick();
        }
    }
}
