/*
 * Wires the view's sample requests to the sample reader and a timer to poll(); open() restarts the
 * peak builder, sample reader and timer for a new source, poll() hands both results to the view
 * until settled(), and close() cancels everything and clears the view.
 */
#include "controls/WaveFeed.h"

#include "controls/WaveView.h"

WaveFeed::WaveFeed(WaveView* view, const PeakBuilder::ReaderFactory& newReader, PeakCache cache)
    : QObject(view), m_view(view), m_builder(newReader, std::move(cache)), m_samples(newReader) {
    m_timer.setInterval(kPollMs);
    connect(&m_timer, &QTimer::timeout, this, &WaveFeed::poll);
    connect(m_view, &WaveView::samplesWanted, this, [this](Frames begin, Frames end) {
        // Requests arriving while no source is open are dropped, as the reader then has no source
        // to read.
        if (!m_open)
            return;
        m_samples.request(begin, end);
        m_timer.start();
    });
}

WaveFeed::~WaveFeed() = default;

void WaveFeed::open(const QString& path, Frames length, int rate, int channels) {
    // Closing first cancels the previous source's work and clears the view before the new source
    // starts.
    close();
    m_open = true;
    m_samples.setSource(path);
    m_builder.start(path);
    m_view->setSource(length, rate, channels);
    m_timer.start();
}

void WaveFeed::close() {
    m_open = false;
    m_timer.stop();
    m_builder.cancel();
    m_samples.setSource(QString());
    m_view->clear();
}

bool WaveFeed::settled() const {
    return m_builder.idle() && m_samples.idle();
}

void WaveFeed::poll() {
    // A direct call after close(), as tests may make, only stops the timer.
    if (!m_open) {
        m_timer.stop();
        return;
    }
    // Settled is read first: whatever arrived before it is handed over below.
    const bool done = settled();
    m_view->setPeaks(m_builder.peaks());
    m_view->setSamples(m_samples.window());
    if (done)
        m_timer.stop();
}
