#pragma once

#include "audio/playback/SoundOutput.h"

#include <functional>
#include <vector>

// A sound device with no sound: frames are "played" at the stream's rate as a test moves
// the clock with advance(), so playback logic runs deterministically and fast.
//
// Owned by the player it is given to; a test keeps a plain pointer to drive it:
//
//     auto output = std::make_unique<VirtualSoundOutput>();
//     VirtualSoundOutput* device = output.get();
//     AudioPlayer player(std::move(output));
//     player.OpenDevice(44100, 2);
//     player.StartPlay();
//     player.QueueSamples(block);
//     device->advance(250); // 250 ms pass: ticks every 10 ms, player signals fire inside
//
// advance() runs on the calling thread and raises the player's signals from inside
// itself, between its steps; no event loop is needed. The clock starts at 0 and only
// advance() moves it. The device holds up to bufferMs of written frames, starts playing
// what is written at once and plays silence when it runs dry. setDeviceAvailable(false)
// makes open() fail as with no sound server (the player's DeviceStatus turns negative);
// loseDevice() makes an open stream fail as when the server dies.
class VirtualSoundOutput : public ISoundOutput {
public:
    struct Options {
        int periodMs = 10;
        int bufferMs = 100;
        // Keep every sample heard, silence included, so a test can check what was heard.
        bool recordPlayed = false;
        // Called after each tick's handler: lets what the tick started elsewhere (a
        // buffer read on a worker) finish there, as it would within a real period.
        std::function<void()> afterTick;
    };

    VirtualSoundOutput();
    explicit VirtualSoundOutput(Options options);

    // Moves the clock by `ms` milliseconds, one millisecond at a time, playing the
    // frames due and calling the tick handler at each period while open.
    void advance(qint64 ms);
    void setDeviceAvailable(bool available);
    void loseDevice();

    bool isOpen() const { return m_open; }
    int rate() const { return m_rate; }
    int channels() const { return m_channels; }
    // Frames written since open() or flush() and not yet played.
    qint64 bufferedFrames() const { return m_written - m_played; }
    // Interleaved samples heard while open since construction, the silence of a dry
    // device as zeros (with Options::recordPlayed).
    const std::vector<float>& heard() const { return m_heard; }
    int openCount() const { return m_openCount; }

    bool open(int rate, int channels) override;
    void close() override;
    void flush() override;
    qint64 freeFrames() const override;
    qint64 write(const float* samples, qint64 frames) override;
    // The virtual device plays silence by itself when dry; nothing to do.
    void fillWithSilence() override {}
    qint64 playedFrames() const override { return m_played; }
    bool lost() const override { return m_lost; }
    qint64 clockMs() const override { return m_clockMs; }
    int periodMs() const override { return m_options.periodMs; }
    void setTickHandler(std::function<void()> handler) override { m_onTick = std::move(handler); }

private:
    Options m_options;
    std::function<void()> m_onTick;
    bool m_available = true;
    bool m_open = false;
    bool m_lost = false;
    int m_rate = 0;
    int m_channels = 0;
    int m_openCount = 0;
    qint64 m_clockMs = 0;
    qint64 m_msSinceOpen = 0;
    qint64 m_deviceFrames = 0; // frames the device has clocked out since open, silence included
    qint64 m_written = 0;
    qint64 m_played = 0;
    std::vector<float> m_pending; // written and not yet played
    std::vector<float> m_heard;
};
