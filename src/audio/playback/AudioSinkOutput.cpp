#include "audio/playback/AudioSinkOutput.h"

#include "audio/playback/SampleConversion.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QMediaDevices>
#include <algorithm>

namespace {

// What the device is asked to hold: enough to ride out a busy event loop for a while.
// Stops and restarts drop it at once, so it adds no delay to them.
constexpr int kDeviceBufferMs = 200;

QAudioFormat deviceFormat(const QAudioDevice& device, int rate, int channels) {
    QAudioFormat format;
    format.setSampleRate(rate);
    format.setChannelCount(channels);
    for (auto type : {QAudioFormat::Float, device.preferredFormat().sampleFormat(), QAudioFormat::Int16,
                      QAudioFormat::Int32, QAudioFormat::UInt8}) {
        if (type == QAudioFormat::Unknown)
            continue;
        format.setSampleFormat(type);
        if (device.isFormatSupported(format))
            return format;
    }
    return {};
}

} // namespace

AudioSinkOutput::AudioSinkOutput(QObject* parent) : QObject(parent) {
    m_clock.start();
    m_ticker.setTimerType(Qt::PreciseTimer);
    m_ticker.setInterval(kPeriodMs);
    connect(&m_ticker, &QTimer::timeout, this, &AudioSinkOutput::onTick);
}

AudioSinkOutput::~AudioSinkOutput() {
    close();
}

bool AudioSinkOutput::open(int rate, int channels) {
    close();
    if (rate <= 0 || channels <= 0)
        return false;
    // With no sound server the list of devices is empty and the default device is null.
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return false;
    // The sink is kept from run to run: destroying one runs the event loop, which must
    // not happen inside the player's calls.
    if (!m_sink || m_sinkBroken || m_deviceId != device.id() || m_format.sampleRate() != rate ||
        m_format.channelCount() != channels) {
        const QAudioFormat format = deviceFormat(device, rate, channels);
        if (!format.isValid())
            return false;
        m_format = format;
        m_deviceId = device.id();
        // The old sink goes from the event loop, for the same reason.
        if (m_sink) {
            m_sink->disconnect(this);
            m_sink.release()->deleteLater();
        }
        m_sink = std::make_unique<QAudioSink>(device, m_format);
        m_sinkBroken = false;
        connect(m_sink.get(), &QAudioSink::stateChanged, this, [this](QAudio::State state) {
            // A dying server stops the sink with a fatal error.
            if (state == QAudio::StoppedState && m_io && m_sink->error() == QAudio::FatalError)
                m_lost = m_sinkBroken = true;
        });
    }
    if (!startStream()) {
        close();
        return false;
    }
    m_ticker.start();
    return true;
}

bool AudioSinkOutput::startStream() {
    m_deviceWritten = 0;
    m_written = 0;
    m_deviceHeard = 0;
    m_silence.clear();
    m_silenceHeard = 0;
    // Asked for at every start: the sink keeps the size the server granted last time and
    // would ask for that, and the grant shrinks from start to start down to a few
    // milliseconds, far too little to keep the stream fed.
    m_sink->setBufferSize(m_format.bytesForDuration(qint64(kDeviceBufferMs) * 1000));
    m_io = m_sink->start();
    // A failed start sets the error without a state change, so it is read right here.
    return m_io != nullptr && m_sink->error() == QAudio::NoError;
}

void AudioSinkOutput::close() {
    m_ticker.stop();
    m_io = nullptr;
    if (m_sink)
        m_sink->stop();
    m_lost = false;
    m_deviceWritten = 0;
    m_written = 0;
    m_deviceHeard = 0;
    m_silence.clear();
    m_silenceHeard = 0;
}

void AudioSinkOutput::flush() {
    if (!m_sink || m_lost)
        return;
    // Stopping the stream drops what the server holds; a new one starts empty.
    m_io = nullptr;
    m_sink->stop();
    if (!startStream())
        m_lost = m_sinkBroken = true;
}

qint64 AudioSinkOutput::freeFrames() const {
    if (!m_io || m_lost)
        return 0;
    return m_sink->bytesFree() / m_format.bytesPerFrame();
}

qint64 AudioSinkOutput::writeDevice(const float* samples, qint64 frames) {
    frames = std::min(frames, freeFrames());
    if (frames <= 0)
        return 0;
    const qsizetype count = frames * m_format.channelCount();
    const char* bytes = reinterpret_cast<const char*>(samples);
    if (m_format.sampleFormat() != QAudioFormat::Float) {
        m_converted.resize(static_cast<size_t>(frames * m_format.bytesPerFrame()));
        convertFromFloat(samples, count, m_format.sampleFormat(), m_converted.data());
        bytes = m_converted.data();
    }
    const qint64 wrote = m_io->write(bytes, frames * m_format.bytesPerFrame());
    if (wrote < 0) {
        m_lost = m_sinkBroken = true;
        return 0;
    }
    const qint64 took = wrote / m_format.bytesPerFrame();
    m_deviceWritten += took;
    return took;
}

qint64 AudioSinkOutput::write(const float* samples, qint64 frames) {
    const qint64 took = writeDevice(samples, frames);
    m_written += took;
    return took;
}

qint64 AudioSinkOutput::deviceFramesPlayed() const {
    if (m_sink && !m_lost) {
        const qint64 frames = m_sink->processedUSecs() * m_format.sampleRate() / 1000000;
        m_deviceHeard = std::clamp(frames, m_deviceHeard, m_deviceWritten);
    }
    return m_deviceHeard;
}

qint64 AudioSinkOutput::playedFrames() const {
    const qint64 heard = deviceFramesPlayed();
    qint64 silent = m_silenceHeard;
    for (const Silence& s : m_silence)
        silent += std::clamp(heard - s.at, qint64(0), s.frames);
    return std::clamp(heard - silent, qint64(0), m_written);
}

void AudioSinkOutput::fillWithSilence() {
    const qint64 frames = freeFrames();
    if (frames <= 0)
        return;
    const std::vector<float> zeros(static_cast<size_t>(frames * m_format.channelCount()), 0.0f);
    const qint64 at = m_deviceWritten;
    const qint64 took = writeDevice(zeros.data(), frames);
    if (took <= 0)
        return;
    if (!m_silence.empty() && m_silence.back().at + m_silence.back().frames == at)
        m_silence.back().frames += took;
    else
        m_silence.push_back({at, took});
}

void AudioSinkOutput::onTick() {
    if (m_onTick)
        m_onTick();
    const qint64 heard = deviceFramesPlayed();
    while (!m_silence.empty() && m_silence.front().at + m_silence.front().frames <= heard) {
        m_silenceHeard += m_silence.front().frames;
        m_silence.erase(m_silence.begin());
    }
}
