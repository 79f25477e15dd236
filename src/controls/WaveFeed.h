#pragma once

#include "audio/peaks/PeakBuilder.h"
#include "audio/peaks/SampleWindowReader.h"

#include <QObject>
#include <QTimer>

class WaveView;

// Feeds a WaveView: makes the peaks of the open source in the background (from the
// cache when it can), reads the exact samples the view asks for, and hands both to
// the view as they arrive (looked at every kPollMs while anything is under way).
// Both workers have readers of their own, made by the factory given.
//
// open() and close() return at once; a new open() or close() drops the work for the
// source before. User-interface thread only.
class WaveFeed : public QObject {
    Q_OBJECT
public:
    static constexpr int kPollMs = 30;

    WaveFeed(WaveView* view, const PeakBuilder::ReaderFactory& newReader, PeakCache cache = PeakCache());
    ~WaveFeed() override;

    void open(const QString& path, Frames length, int rate, int channels);
    void close();

    const PeakBuilder& builder() const { return m_builder; }
    const SampleWindowReader& samples() const { return m_samples; }
    // Nothing is being read: the peaks are whole (or failed) and no samples are waited for.
    bool settled() const;
    // Hands over what has arrived; the timer calls it, tests may too.
    void poll();

private:
    WaveView* m_view;
    PeakBuilder m_builder;
    SampleWindowReader m_samples;
    QTimer m_timer;
    bool m_open = false;
};
