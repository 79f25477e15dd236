#pragma once

#include "audio/AudioTypes.h"

#include <QObject>

#include <memory>

class ISoundOutput;

// The player component: plays queued sample blocks and reports progress by signals.
//
// OpenDevice fixes the format (rate, channels) of the blocks that follow; blocks are
// interleaved float frames as ReadSamples returns them. PlayedSamples and the
// CurrentSamples of Timer count frames actually played, from 0 at each StartPlay and
// each ClearQueue. Every call and every signal happens on the thread that owns the
// object (the user-interface thread).
class AudioPlayer : public QObject {
    Q_OBJECT
public:
    // Plays through the default sound device.
    explicit AudioPlayer(QObject* parent = nullptr);
    // Plays through `output`, for example a virtual one whose clock a test drives.
    explicit AudioPlayer(std::unique_ptr<ISoundOutput> output, QObject* parent = nullptr);
    ~AudioPlayer() override;

    void OpenDevice(int rate, int channels);
    Frames BufferForMs(int ms) const;
    void StartPlay();
    int DeviceStatus() const; // negative: no output possible
    void QueueSamples(const SampleBlock& block);
    void ClearQueue();
    void StopPlay();
    Frames PlayedSamples() const;
    int SamplesToMs(Frames frames) const;

signals:
    void Timer(std::int32_t CurrentSamples, std::int32_t LevelLeft, std::int32_t LevelRight);
    void EndPlay();
    void EndArrayPlay();
    void RequestOnLoadArray();

private:
    struct State;
    std::unique_ptr<State> m_state;
};
