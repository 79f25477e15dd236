/*
 * Queued blocks sit in a deque, each stamped with its content-frame position, and pump() hands
 * their frames to the output as far as it accepts them. Each output tick runs tick(): from the
 * frames heard it collects peaks, drops finished blocks and emits Timer, EndArrayPlay and
 * RequestOnLoadArray. Every start, stop, clear, format change and end of run calls restartCount(),
 * which sets positions back to 0 and bumps the epoch. A signal handler may call back into the
 * player, so after each emit tick() checks the epoch and stops if the run has changed. End of
 * stream is a request made with an empty queue that brought no block by the next tick.
 */
#include "audio/playback/AudioPlayer.h"

#include "audio/playback/AudioSinkOutput.h"
#include "audio/playback/SoundOutput.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>

namespace {

constexpr int kMaxChannels = 32;

struct Block {
    SampleBlock samples;
    qint64 start = 0; // content frame of its first frame
    qint64 frames = 0;
    qint64 end() const { return start + frames; }
};

// Clamped to [0, 1], then rounded: a peak of 0.5 gives lround(16383.5) = 16384.
std::int32_t level(float peak) {
    return static_cast<std::int32_t>(std::lround(std::clamp(peak, 0.0f, 1.0f) * 32767.0f));
}

} // namespace

struct AudioPlayer::State {
    std::unique_ptr<ISoundOutput> output;
    int rate = 0;
    int channels = 0;
    int status = kNoDevice;
    bool running = false;
    // Bumped by every call that changes the run, so a tick can tell that a handler it
    // signalled has changed things under it.
    quint64 epoch = 0;

    // Content frames count from the last start, ClearQueue or restart of the output.
    std::deque<Block> blocks; // not yet played to their end
    qint64 queuedEnd = 0;     // content frame after the last block
    qint64 written = 0;       // content frames handed to the output
    qint64 countBase = 0;     // content frame where the count last restarted while running
    qint64 stoppedCount = 0;  // the count kept after a stop

    qint64 peaksFrom = 0; // content frame up to which peaks are collected
    float peakLeft = 0.0f;
    float peakRight = 0.0f;
    qint64 lastTimerMs = 0;
    qint64 lastTimerCount = 0;
    int lastRequestLeft = -1;  // blocks left at the last RequestOnLoadArray, -1 after a refill
    bool dryRequested = false; // asked for blocks with none left and none came yet
};

AudioPlayer::AudioPlayer(QObject* parent) : AudioPlayer(std::make_unique<AudioSinkOutput>(), parent) {}

AudioPlayer::AudioPlayer(std::unique_ptr<ISoundOutput> output, QObject* parent)
    : QObject(parent), m_state(std::make_unique<State>()) {
    m_state->output = std::move(output);
    // The destructor clears this handler before closing, so no tick reaches a player being
    // destroyed.
    m_state->output->setTickHandler([this] { onTick(); });
}

AudioPlayer::~AudioPlayer() {
    m_state->output->setTickHandler({});
    m_state->output->close();
}

void AudioPlayer::OpenDevice(int rate, int channels) {
    StopPlay();
    State& s = *m_state;
    if (rate <= 0 || channels <= 0 || channels > kMaxChannels) {
        s.rate = 0;
        s.channels = 0;
        s.status = kNoDevice;
        throw AudioError(
            QStringLiteral("Cannot play sound at %1 Hz with %2 channels").arg(rate).arg(channels));
    }
    s.rate = rate;
    s.channels = channels;
    s.status = kDeviceOk;
    s.blocks.clear();
    restartCount();
}

Frames AudioPlayer::BufferForMs(int ms) const {
    // 64-bit on the way: 48000 Hz over 60000 ms is 2.88e9, past int; 44100 Hz and 10 ms give 441.
    return static_cast<Frames>(qint64(m_state->rate) * ms / 1000);
}

std::int64_t AudioPlayer::SamplesToMs(std::int64_t frames) const {
    // In two parts, so that no count a file can hold overflows on the way.
    const qint64 rate = m_state->rate;
    // Example: 100000 frames at 44100 Hz give 2 * 1000 + 11800 * 1000 / 44100 = 2000 + 267 = 2267.
    return rate > 0 ? frames / rate * 1000 + frames % rate * 1000 / rate : 0;
}

int AudioPlayer::DeviceStatus() const {
    return m_state->status;
}

bool AudioPlayer::IsPlaying() const {
    return m_state->running;
}

int AudioPlayer::QueuedBlocks() const {
    return static_cast<int>(m_state->blocks.size());
}

void AudioPlayer::restartCount() {
    State& s = *m_state;
    s.queuedEnd = s.blocks.empty() ? 0 : s.blocks.back().end();
    s.written = 0;
    s.countBase = 0;
    s.stoppedCount = 0;
    s.peaksFrom = 0;
    s.peakLeft = s.peakRight = 0.0f;
    // Starting the clock now puts the first Timer about kTimerMs after the restart.
    s.lastTimerMs = s.output->clockMs();
    s.lastTimerCount = 0;
    s.lastRequestLeft = -1;
    s.dryRequested = false;
    ++s.epoch;
}

void AudioPlayer::StartPlay() {
    State& s = *m_state;
    if (s.rate <= 0) {
        s.status = kNoDevice;
        return;
    }
    if (s.running) {
        // Already running: PlayedSamples reads 0 from here on, while the queue and the output stay
        // as they are.
        s.countBase = heardFrames();
        s.lastTimerCount = 0;
        ++s.epoch;
        return;
    }
    s.blocks.clear();
    restartCount();
    // When open fails, running stays false and status turns kNoDevice, which a later StartPlay
    // retries.
    s.running = s.output->open(s.rate, s.channels);
    s.status = s.running ? kDeviceOk : kNoDevice;
}

void AudioPlayer::StopPlay() {
    State& s = *m_state;
    s.blocks.clear();
    if (!s.running)
        return;
    // Read before closing and restarting, which reset the counts it comes from.
    const qint64 count = PlayedSamples();
    s.output->close();
    s.running = false;
    restartCount();
    s.stoppedCount = count;
}

void AudioPlayer::ClearQueue() {
    State& s = *m_state;
    s.blocks.clear();
    if (s.running)
        s.output->flush();
    restartCount();
}

void AudioPlayer::QueueSamples(const SampleBlock& block) {
    State& s = *m_state;
    if (s.channels <= 0)
        throw AudioError("The sound output has no format yet");
    // Whole frames only: 7 values with 2 channels give 3 frames, and 6 values are copied.
    const qint64 frames = static_cast<qint64>(block.size()) / s.channels;
    if (frames <= 0)
        return;
    Block b;
    b.samples.assign(block.begin(), block.begin() + frames * s.channels);
    b.start = s.queuedEnd;
    b.frames = frames;
    s.queuedEnd = b.end();
    s.blocks.push_back(std::move(b));
    // A new block answers a request made with an empty queue, so the end of stream is not
    // declared.
    s.dryRequested = false;
    if (s.running)
        pump();
}

std::int64_t AudioPlayer::PlayedSamples() const {
    const State& s = *m_state;
    // heardFrames takes the smaller of the output's played count and written, so the count never
    // passes frames actually handed over.
    return s.running ? heardFrames() - s.countBase : s.stoppedCount;
}

qint64 AudioPlayer::heardFrames() const {
    const State& s = *m_state;
    return std::min(s.output->playedFrames(), s.written);
}

void AudioPlayer::pump() {
    State& s = *m_state;
    for (const Block& b : s.blocks) {
        if (b.end() <= s.written)
            continue;
        // Resumes inside a partly written block: a block at 1000 of 500 frames with written at
        // 1200 asks for its last 300 frames.
        const qint64 offset = s.written - b.start;
        const qint64 took = s.output->write(b.samples.data() + offset * s.channels, b.frames - offset);
        s.written += took;
        // The output took less than offered, so it is full; later blocks wait for the next pump.
        if (s.written < b.end())
            return;
    }
}

void AudioPlayer::collectPeaks(qint64 upTo) {
    State& s = *m_state;
    for (const Block& b : s.blocks) {
        if (s.peaksFrom >= upTo)
            break;
        if (b.end() <= s.peaksFrom)
            continue;
        const qint64 last = std::min(upTo, b.end());
        for (qint64 f = s.peaksFrom; f < last; ++f) {
            const float* frame = b.samples.data() + (f - b.start) * s.channels;
            s.peakLeft = std::max(s.peakLeft, std::abs(frame[0]));
            // A mono source reads channel 0 for both sides.
            s.peakRight = std::max(s.peakRight, std::abs(frame[s.channels > 1 ? 1 : 0]));
        }
        s.peaksFrom = last;
    }
    // Moves on even past frames no block holds, so they are never revisited.
    s.peaksFrom = std::max(s.peaksFrom, upTo);
}

void AudioPlayer::endRun(int status) {
    State& s = *m_state;
    const qint64 count = PlayedSamples();
    s.output->close();
    s.running = false;
    s.blocks.clear();
    restartCount();
    s.stoppedCount = count;
    s.status = status;
    // Emitted after the state is reset, so a handler sees a stopped player and may start a new
    // run.
    emit EndPlay();
}

void AudioPlayer::onTick() {
    State& s = *m_state;
    if (!s.running)
        return;
    tick();
    // The tick may have ended the run, through a lost device, the end of stream or a handler's
    // call.
    if (!s.running)
        return;
    // Handlers have queued what they had; room the device still has after this is dry
    // time, filled with silence so that the last frames play out.
    pump();
    // Silence only once everything queued has been written, so it never lands ahead of real
    // frames.
    if (s.written == s.queuedEnd)
        s.output->fillWithSilence();
}

void AudioPlayer::tick() {
    State& s = *m_state;
    const quint64 epoch = s.epoch;
    const auto changed = [&] { return s.epoch != epoch || !s.running; };

    if (s.output->lost()) {
        endRun(kDeviceLost);
        return;
    }
    pump();
    const qint64 heard = heardFrames();
    // Peaks before popping finished blocks, since the frames just heard lie in those blocks.
    collectPeaks(heard);

    int finished = 0;
    while (!s.blocks.empty() && s.blocks.front().end() <= heard) {
        s.blocks.pop_front();
        ++finished;
    }

    const auto sendTimer = [&] {
        s.lastTimerMs = s.output->clockMs();
        s.lastTimerCount = heard - s.countBase;
        const std::int32_t left = level(s.peakLeft);
        const std::int32_t right = level(s.peakRight);
        s.peakLeft = s.peakRight = 0.0f;
        emit Timer(s.lastTimerCount, left, right);
    };
    // Half a period early: with 20 ms periods the threshold is 40 ms, so ticks every 20 ms send a
    // Timer every second tick rather than every third.
    if (s.output->clockMs() - s.lastTimerMs >= kTimerMs - s.output->periodMs() / 2) {
        sendTimer();
        if (changed())
            return;
    }
    for (int i = 0; i < finished; ++i) {
        emit EndArrayPlay();
        if (changed())
            return;
    }

    const int left = static_cast<int>(s.blocks.size());
    // Two or more left: forgetting the last request lets the next drop ask again.
    if (left >= 2) {
        s.lastRequestLeft = -1;
        return;
    }
    if (left == 0 && s.dryRequested) {
        // The last Timer goes only if the count moved since the one before.
        if (s.lastTimerCount != heard - s.countBase) {
            sendTimer();
            if (changed())
                return;
        }
        endRun(kDeviceOk);
        return;
    }
    // Once per number left: going from 1 left to 0 sends two requests, and many ticks at 1 left
    // send one.
    if (left != s.lastRequestLeft) {
        s.lastRequestLeft = left;
        emit RequestOnLoadArray();
        if (changed())
            return;
        if (s.blocks.empty())
            s.dryRequested = true;
    }
}
