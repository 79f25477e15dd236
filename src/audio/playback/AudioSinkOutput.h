#pragma once

#include "audio/playback/SoundOutput.h"

#include <QAudioFormat>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <memory>
#include <vector>

class QAudioSink;
class QIODevice;

// The default output device through Qt Multimedia's QAudioSink, written in push mode.
//
// Lives on the thread that creates it, which needs an event loop: a precise timer ticks
// every periodMs() while the stream is open. Frames go to the device in its own sample
// type (float when it takes float). The played count comes from the sink's processed
// time, which already allows for the device's latency; it never passes the frames
// written. fillWithSilence() tops the device up when the player has run out, so the
// last frames play out and the stream never waits to fill its start-up buffer; that
// silence is left out of playedFrames(). A server that dies while open shows as lost().
// Qt's sound library then tries to reach the server once more, a few seconds later: a
// server that is back by then is found by the next open(); one that comes back later
// is found only by the next start of the program.
class AudioSinkOutput : public QObject, public ISoundOutput {
    Q_OBJECT
public:
    explicit AudioSinkOutput(QObject* parent = nullptr);
    ~AudioSinkOutput() override;

    bool open(int rate, int channels) override;
    void close() override;
    void flush() override;
    qint64 freeFrames() const override;
    qint64 write(const float* samples, qint64 frames) override;
    void fillWithSilence() override;
    qint64 playedFrames() const override;
    bool lost() const override { return m_lost; }
    qint64 clockMs() const override { return m_clock.elapsed(); }
    int periodMs() const override { return kPeriodMs; }
    void setTickHandler(std::function<void()> handler) override { m_onTick = std::move(handler); }

    // The sample type the device is fed in (for reports).
    QAudioFormat::SampleFormat deviceSampleFormat() const { return m_format.sampleFormat(); }

private:
    static constexpr int kPeriodMs = 10;

    struct Silence {
        qint64 at; // device frame where it starts
        qint64 frames;
    };

    bool startStream();
    void onTick();
    qint64 deviceFramesPlayed() const;
    qint64 writeDevice(const float* samples, qint64 frames);

    QElapsedTimer m_clock;
    QTimer m_ticker;
    std::function<void()> m_onTick;
    QAudioFormat m_format;
    QByteArray m_deviceId;
    std::unique_ptr<QAudioSink> m_sink;
    QIODevice* m_io = nullptr; // owned by m_sink
    bool m_lost = false;
    bool m_sinkBroken = false; // a new sink is made at the next open
    // Device frames (written frames plus silence) since the stream started.
    qint64 m_deviceWritten = 0;
    qint64 m_written = 0;
    mutable qint64 m_deviceHeard = 0; // monotonic: the sink's figure can step back across a restart
    std::vector<Silence> m_silence;   // not yet fully heard
    qint64 m_silenceHeard = 0;
    std::vector<char> m_converted;
};
