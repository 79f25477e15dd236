#pragma once

#include "audio/AudioTypes.h"

#include <QObject>
#include <memory>

class ISoundOutput;

// The player component: plays queued sample blocks through a sound output and reports
// progress by signals.
//
// Thread: every call and every signal happens on the thread that created the player
// (the user-interface thread). Signals never come from inside a call on the player;
// they come from the output's ticks, that is from the event loop (or, with a
// VirtualSoundOutput, from inside its advance()).
//
// Units: OpenDevice fixes the format (rate, channels) of the blocks that follow; blocks
// are interleaved float frames as ReadSamples returns them. Counts are frames at that
// rate, in 64 bits (a run may pass 2^31 frames). PlayedSamples and the CurrentSamples of Timer count the
// frames actually heard, from 0 at each StartPlay and each ClearQueue.
//
// A run lasts from StartPlay to StopPlay (or to EndPlay). Blocks play in the order
// queued, within the run they were queued in: StopPlay drops what was not played, and
// StartPlay starts from an empty queue, dropping blocks queued while stopped (a caller
// seeks and queues afresh after each StartPlay, and stale blocks would play twice).
//
// While a run lasts: Timer about every 50 ms with the count and the peak of each channel
// over the stretch played since the last Timer (0 to 32767; a mono source gives the same
// peak twice); EndArrayPlay once for each block played to its end; RequestOnLoadArray
// when fewer than two blocks are left to play (once each time the number left drops, so
// one block per signal keeps playback gapless). End of stream: when nothing is left to
// play, and a RequestOnLoadArray with an empty queue brought nothing by the next tick,
// the player sends a last Timer with the final count if it moved, stops output and sends
// EndPlay once. A device lost while playing also ends the run with EndPlay, and
// DeviceStatus turns kDeviceLost; PlayedSamples then holds the frames heard before the
// loss. A later StartPlay tries the device again (StartPlay always does), so a caller
// can go on from where the sound stopped once a device is back.
//
// Tests give the player a VirtualSoundOutput (see there) and move its clock:
//     auto output = std::make_unique<VirtualSoundOutput>();
//     VirtualSoundOutput* device = output.get();
//     AudioPlayer player(std::move(output));
//     ... device->advance(ms) ...
// and VirtualSoundOutput::setDeviceAvailable(false) gives a negative DeviceStatus.
class AudioPlayer : public QObject {
    Q_OBJECT
public:
    static constexpr int kDeviceOk = 0;
    static constexpr int kNoDevice = -1;   // no format yet, or no device could be opened
    static constexpr int kDeviceLost = -2; // the device went away while playing
    static constexpr int kTimerMs = 50;

    // Plays through the default sound device.
    explicit AudioPlayer(QObject* parent = nullptr);
    // Plays through `output`, for example a virtual one whose clock a test drives.
    explicit AudioPlayer(std::unique_ptr<ISoundOutput> output, QObject* parent = nullptr);
    ~AudioPlayer() override;

    // Fixes the format of the blocks that follow; stops a running output first. Throws
    // AudioError for a rate or channel count no device can play.
    void OpenDevice(int rate, int channels);
    // Frames in `ms` milliseconds, truncated.
    Frames BufferForMs(int ms) const;
    // Starts a run (see above); when already running, only restarts the count at 0.
    void StartPlay();
    // kDeviceOk, or negative (kNoDevice, kDeviceLost) when no output is possible.
    int DeviceStatus() const;
    // Appends a block; a trailing partial frame is ignored. Throws AudioError before
    // OpenDevice.
    void QueueSamples(const SampleBlock& block);
    // Drops every block not yet heard, also what the device holds, and restarts the count.
    void ClearQueue();
    // Stops output and drops the queue; the count keeps its last value. Harmless when stopped.
    void StopPlay();
    std::int64_t PlayedSamples() const;
    // Whole milliseconds (truncated) of `frames` at the format of OpenDevice.
    std::int64_t SamplesToMs(std::int64_t frames) const;

    bool IsPlaying() const;
    // Blocks queued and not yet played to their end.
    int QueuedBlocks() const;

signals:
    void Timer(std::int64_t CurrentSamples, std::int32_t LevelLeft, std::int32_t LevelRight);
    void EndPlay();
    void EndArrayPlay();
    void RequestOnLoadArray();

private:
    struct State;

    void restartCount();
    void pump();
    qint64 heardFrames() const;
    void collectPeaks(qint64 upTo);
    void onTick();
    void tick();
    void endRun(int status);

    std::unique_ptr<State> m_state;
};
