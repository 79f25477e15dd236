/*
 * Writes audio files. OpenForWrite picks the format from an exact flag or the file's extension and
 * builds the output file and its encoder from the settings stored in WriteSide. WriteSamples
 * queues each block on an encode thread started on the first block, where writeBlock converts it
 * to the output's rate and channels and encodes it. closeWrite drains that thread, encodes the
 * converter's leftover frames, finishes the encoder and closes the file. The format setters only
 * store settings for the next OpenForWrite, except SetPcmFormat, which applies to the open output
 * and must come before its first block. An output that fails once stays failed, and closing it
 * discards it.
 */
#include "audio/AudioFile.h"
#include "audio/Mp3EncoderSettings.h"
#include "audio/encode/EncodeThread.h"
#include "audio/encode/WavEncoder.h"
#include "audio/encode/WmaEncoder.h"
#include "audio/encode/WriteSide.h"

#include <QFileInfo>
#include <algorithm>

// The MP3 output format starts out probed from the default MP3 settings, so FormatText has
// something to report before any setter is called.
AudioFile::WriteSide::WriteSide() : mp3Format(probeMp3(mp3)) {}

namespace {

using Format = AudioFile::WriteSide::Format;

// Only an exact flag value picks the format. Any other value falls back to the extension, compared
// without case, so "Song.OGG" gives Ogg.
Format formatOf(const QString& path, int flags) {
    switch (flags) {
    case IAudioFile::kWriteMp3:
        return Format::Mp3;
    case IAudioFile::kWriteWma:
        return Format::Wma;
    case IAudioFile::kWriteOgg:
        return Format::Ogg;
    case IAudioFile::kWriteWav:
        return Format::Wav;
    default:
        break;
    }
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("mp3"))
        return Format::Mp3;
    if (ext == QLatin1String("wma"))
        return Format::Wma;
    if (ext == QLatin1String("ogg"))
        return Format::Ogg;
    if (ext == QLatin1String("wav"))
        return Format::Wav;
    throw AudioError(QStringLiteral("Cannot write '%1': the name must end in .mp3, .wma, .ogg or .wav")
                         .arg(QFileInfo(path).fileName()));
}

// Runs on the output's encode thread.
void writeBlock(AudioFile::WriteSide::Output& o, const SampleBlock& block) {
    AudioFile::WriteSide::Output* out = &o;
    const int channels = out->converter->inChannels();
    // The block holds interleaved samples, so the frame count is samples divided by the input
    // channels.
    const std::size_t frames = block.size() / static_cast<std::size_t>(channels);
    // The converter and encoders count a call's frames in an int.
    constexpr std::size_t kChunk = std::size_t{1} << 20;
    // Calls are split into chunks of at most 1,048,576 frames. For example, 3,000,000 frames go
    // through as 1,048,576, 1,048,576 and 902,848.
    for (std::size_t at = 0; at < frames; at += kChunk) {
        const auto count = static_cast<int>(std::min(kChunk, frames - at));
        const std::span<const float> converted =
            out->converter->convert(block.data() + at * static_cast<std::size_t>(channels), count);
        // The converted frames are counted in the output's channels, which can differ from the
        // input's.
        const auto n = static_cast<int>(converted.size() / static_cast<std::size_t>(out->channels));
        if (n > 0)
            out->encoder->encode(converted.data(), n);
    }
}
} // namespace

// Once the earlier output is closed, m_write->out is empty. If the format or the encoder cannot be
// made, the call throws and no output is open.
void AudioFile::OpenForWrite(const QString& path, int flags) {
    // A file still open from before is completed first; its errors belong to no one now.
    try {
        closeWrite();
    } catch (const AudioError&) {
    }
    WriteSide& w = *m_write;
    const Format format = formatOf(path, flags);
    // The output is built locally and stored only at the end, so a throw while building it leaves
    // no half-made output in place.
    auto out = std::make_unique<WriteSide::Output>();
    out->format = format;
    out->file = std::make_unique<OutputFile>(path);
    switch (format) {
    case Format::Mp3:
        // Each format takes the output's rate and channel count from its stored settings; the
        // converter later maps the caller's samples onto these.
        out->rate = w.mp3Format.rate;
        out->channels = w.mp3Format.channels;
        out->encoder = std::make_unique<Mp3Encoder>(*out->file, w.mp3);
        break;
    case Format::Wma: {
        const WmaProfileInfo& p = wmaProfile(w.wmaProfile);
        out->rate = p.rate;
        out->channels = p.channels;
        out->encoder = std::make_unique<WmaEncoder>(*out->file, p);
        break;
    }
    case Format::Ogg:
        out->rate = w.ogg.rate;
        out->channels = w.ogg.channels;
        out->encoder = std::make_unique<VorbisEncoder>(*out->file, w.ogg);
        break;
    case Format::Wav:
        out->rate = w.wav.rate;
        out->channels = w.wav.channels;
        out->encoder = std::make_unique<WavEncoder>(*out->file, w.wav.rate, w.wav.channels, w.wav.bits);
        break;
    }
    w.out = std::move(out);
}

void AudioFile::SetPcmFormat(int rate, int channels) {
    WriteSide::Output* out = m_write->out.get();
    if (!out)
        throw AudioError("No output file is open");
    if (out->converter)
        throw AudioError("The sample format is set before the first block");
    // Converts from the caller's rate and channels to the output's. It can only be set before
    // WriteSamples, because the first block otherwise installs a pass-through converter.
    out->converter = std::make_unique<Converter>(rate, channels, out->rate, out->channels);
}

void AudioFile::WriteSamples(const SampleBlock& block) {
    WriteSide::Output* out = m_write->out.get();
    if (!out)
        throw AudioError("No output file is open");
    if (out->failed)
        throw AudioError(out->failure);
    if (!out->converter)
        out->converter = std::make_unique<Converter>(out->rate, out->channels, out->rate, out->channels);
    // The block must hold whole frames; for example, 7 floats for a stereo input are refused. An
    // empty block passes this check and returns without starting the thread.
    if (block.size() % static_cast<std::size_t>(out->converter->inChannels()) != 0)
        throw AudioError("The sample block does not hold whole frames");
    if (block.empty())
        return;
    try {
        // The encode thread starts on the first non-empty block and runs writeBlock on this output
        // for each block it is given.
        if (!out->thread)
            out->thread =
                std::make_unique<EncodeThread>([out](const SampleBlock& b) { writeBlock(*out, b); });
        out->thread->push(block);
    } catch (const AudioError& e) {
        // The output is broken: closing it only lets it go.
        out->failed = true;
        out->failure = e.description();
        throw;
    }
}

void AudioFile::closeWrite() {
    std::unique_ptr<WriteSide::Output> out = std::move(m_write->out);
    // Taking the output out first means m_write->out is empty whatever happens below; a failed
    // output is simply released.
    if (!out || out->failed)
        return;
    if (out->thread) {
        // All queued blocks are encoded before the converter's tail, so the samples keep their
        // order.
        out->thread->drain();
        out->thread.reset();
    }
    if (out->converter) {
        const std::span<const float> tail = out->converter->finish();
        const auto n = static_cast<int>(tail.size() / static_cast<std::size_t>(out->channels));
        if (n > 0)
            out->encoder->encode(tail.data(), n);
    }
    out->encoder->finish();
    out->encoder.reset();
    out->file->close();
}

void AudioFile::SetMp3Format(int rate, int kbps, int channels) {
    Mp3EncoderSettings s;
    s.SamplingFrequency = rate;
    s.Mp3Bitrate = kbps;
    // Any channel count other than 1 is written as 2.
    s.ChannelCount = channels == 1 ? 1 : 2;
    SetMp3Encoder(s);
}

void AudioFile::SetMp3Encoder(const Mp3EncoderSettings& settings) {
    WriteSide& w = *m_write;
    // describeWma chooses which format FormatText reports: the MP3 setter clears it and
    // setWmaProfile sets it.
    w.describeWma = false;
    w.mp3Format = probeMp3(settings);
    w.mp3 = settings;
}

int AudioFile::WmaProfile() const {
    return m_write->wmaProfile;
}

void AudioFile::setWmaProfile(int profile) {
    WriteSide& w = *m_write;
    w.describeWma = true;
    wmaProfile(profile);
    w.wmaProfile = profile;
}

void AudioFile::SetOggFormat(int rate, int channels, int kbps, int minKbps, int maxKbps,
                             std::int16_t quality) {
    const OggSettings s{rate, channels, kbps, minKbps, maxKbps, quality};
    // An empty text from oggProblem means the settings are accepted; otherwise that text is thrown
    // and the stored settings stay unchanged.
    const QString problem = oggProblem(s);
    if (!problem.isEmpty())
        throw AudioError(problem);
    m_write->ogg = s;
}

bool AudioFile::TestOggSettings(int rate, int channels, int kbps, int minKbps, int maxKbps) {
    // Checks the values without storing them, passing −1 as the quality.
    return oggProblem(OggSettings{rate, channels, kbps, minKbps, maxKbps, -1}).isEmpty();
}

void AudioFile::SetWavFormat(int rate, int channels, int bits) {
    if (bits != 8 && bits != 16)
        throw AudioError("WAV files are written with 8 or 16 bits");
    if (channels != 1 && channels != 2)
        throw AudioError("WAV files are written with 1 or 2 channels");
    if (rate < 1000 || rate > 384000)
        throw AudioError(QStringLiteral("WAV files cannot be written at %1 Hz").arg(rate));
    m_write->wav = WriteSide::Wav{rate, channels, bits};
}

QString AudioFile::FormatText() const {
    const WriteSide& w = *m_write;
    if (w.describeWma) {
        // A profile outside 1 to kWmaProfiles gives an empty text.
        if (w.wmaProfile < 1 || w.wmaProfile > kWmaProfiles)
            return {};
        return wmaProfile(w.wmaProfile).text();
    }
    return w.mp3Format.text();
}
