/*
 * Implements the writing half of AudioFile. The Set* calls store per-format settings in WriteSide.
 * openWrite picks the format from the flags or the extension and builds one Output around its
 * file. MP3, WMA, Ogg and WAV get their encoder at once; FLAC, Opus and M4A get theirs when rate
 * and channels are known, which for "as the source" waits for settleFormat. The first SetPcmFormat
 * or WriteSamples creates the Converter. Blocks then go to an EncodeThread that converts and
 * encodes them, and closeWrite drains it, flushes converter and encoder, and closes the file.
 */
#include "audio/Mp3EncoderSettings.h"
#include "audio/components/AudioFile.h"
#include "audio/encode/EncodeThread.h"
#include "audio/encode/WavEncoder.h"
#include "audio/encode/WmaEncoder.h"
#include "audio/encode/WriteSide.h"

#include <QFileInfo>
#include <algorithm>

AudioFile::WriteSide::WriteSide() : mp3Format(probeMp3(mp3)) {}

namespace {

using Format = AudioFile::WriteSide::Format;

Format formatOf(const QString& path, int flags) {
    // Flags that name a format win over the extension; with neither, the error lists every
    // accepted extension.
    if (const std::optional<Format> chosen = outputFormatOfWriteFlags(flags))
        return *chosen;
    if (const std::optional<Format> named = outputFormatOfExtension(QFileInfo(path).suffix()))
        return *named;
    throw AudioError(QStringLiteral("Cannot write '%1': the name must end in %2")
                         .arg(QFileInfo(path).fileName(), listedWithOr(outputFormatExtensions())));
}

// Runs on the output's encode thread.
void writeBlock(AudioFile::WriteSide::Output& o, const SampleBlock& block) {
    AudioFile::WriteSide::Output* out = &o;
    const int channels = out->converter->inChannels();
    const std::size_t frames = block.size() / static_cast<std::size_t>(channels);
    // The converter and encoders count a call's frames in an int.
    constexpr std::size_t kChunk = std::size_t{1} << 20;
    // Each call takes at most 1,048,576 frames, so its count fits an int: 3,000,000 frames go as
    // 1,048,576, 1,048,576 and 902,848.
    for (std::size_t at = 0; at < frames; at += kChunk) {
        const auto count = static_cast<int>(std::min(kChunk, frames - at));
        const std::span<const float> converted =
            out->converter->convert(block.data() + at * static_cast<std::size_t>(channels), count);
        // Converted frames are counted with the output's channels, which can differ from the
        // input's; a call that yields no frames reaches no encoder.
        const auto n = static_cast<int>(converted.size() / static_cast<std::size_t>(out->channels));
        if (n > 0)
            out->encoder->encode(converted.data(), n);
    }
}

// Makes the encoder of an output whose rate and channel count are known.
void makeEncoder(const AudioFile::WriteSide& w, AudioFile::WriteSide::Output& out) {
    // Only FLAC, Opus and M4A are built here; the other formats get their encoder in openWrite.
    switch (out.format) {
    case Format::Flac:
        out.encoder = std::make_unique<MuxedEncoder>(*out.file, w.flac, out.rate, out.channels);
        break;
    case Format::Opus:
        out.encoder = std::make_unique<MuxedEncoder>(*out.file, w.opus);
        break;
    case Format::M4a:
        out.encoder = std::make_unique<MuxedEncoder>(*out.file, w.m4a, out.rate, out.channels);
        break;
    default:
        break;
    }
}

// An output "as the source" takes the blocks' rate and channels; without them it
// falls back to CD audio. FLAC keeps every channel it can hold.
void settleFormat(const AudioFile::WriteSide& w, AudioFile::WriteSide::Output& out, int inRate,
                  int inChannels) {
    // Once an encoder exists, the output's rate and channels stay as they are, so formats built in
    // openWrite are never changed here.
    if (out.encoder)
        return;
    if (out.rate == 0)
        out.rate = inRate > 0 ? inRate : 44100;
    if (out.channels == 0 && out.format == Format::Flac && inChannels > kFlacMaxChannels)
        throw AudioError(QStringLiteral("FLAC files hold at most %1 channels, and the source has %2: choose "
                                        "mono or stereo")
                             .arg(kFlacMaxChannels)
                             .arg(inChannels));
    if (out.channels == 0)
        out.channels = out.format == Format::Flac && inChannels > 0 ? inChannels : inChannels == 1 ? 1 : 2;
    makeEncoder(w, out);
}
} // namespace

void AudioFile::OpenForWrite(const QString& path, int flags) {
    openWrite(path, flags, -1);
}

void AudioFile::OpenForWriteTo(int handle, const QString& path, int flags) {
    openWrite(path, flags, handle);
}

void AudioFile::openWrite(const QString& path, int flags, int handle) {
    // A file still open from before is completed first; its errors belong to no one now.
    try {
        // closeWrite moves the old output out first, so even when it throws, nothing is left open.
        closeWrite();
    } catch (const AudioError&) {
    }
    WriteSide& w = *m_write;
    const Format format = formatOf(path, flags);
    auto out = std::make_unique<WriteSide::Output>();
    out->format = format;
    out->file = handle >= 0 ? std::make_unique<OutputFile>(handle, path) : std::make_unique<OutputFile>(path);
    switch (format) {
    case Format::Mp3:
        // Rate and channels are copied from the stored settings at open time, so a later
        // Set*Format call does not change this output's rate or channels.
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
    case Format::Flac:
        out->rate = w.flac.rate;
        out->channels = w.flac.channels;
        break;
    case Format::Opus:
        out->rate = kOpusRate;
        out->channels = w.opus.channels;
        break;
    case Format::M4a:
        out->rate = w.m4a.rate;
        out->channels = w.m4a.channels;
        break;
    case Format::Lossless: // a copy is no encoding: formatOf never names it
        throw AudioError(QStringLiteral("Cannot write '%1': a copy is made without the writer")
                             .arg(QFileInfo(path).fileName()));
    }
    // An output whose rate or channels is still 0 waits for settleFormat to build its encoder.
    if (!out->encoder && out->rate > 0 && out->channels > 0)
        makeEncoder(w, *out);
    // The new output replaces w.out only after every step above has succeeded, so a throw leaves
    // no output open.
    w.out = std::move(out);
}

void AudioFile::SetPcmFormat(int rate, int channels) {
    WriteSide::Output* out = m_write->out.get();
    if (!out)
        throw AudioError("No output file is open");
    // The first WriteSamples also creates the converter, so calling this after a block has been
    // written throws.
    if (out->converter)
        throw AudioError("The sample format is set before the first block");
    settleFormat(*m_write, *out, rate, channels);
    // The converter maps the source's rate and channels to the output's.
    out->converter = std::make_unique<Converter>(rate, channels, out->rate, out->channels);
}

void AudioFile::WriteSamples(const SampleBlock& block) {
    WriteSide::Output* out = m_write->out.get();
    if (!out)
        throw AudioError("No output file is open");
    // A broken output keeps refusing blocks, each time with the message of the error that broke
    // it.
    if (out->failed)
        throw AudioError(out->failure);
    if (!out->converter) {
        // Without SetPcmFormat, blocks are taken to be in the output's own format: the converter
        // gets the same rate and channels on both sides.
        settleFormat(*m_write, *out, 0, 0);
        out->converter = std::make_unique<Converter>(out->rate, out->channels, out->rate, out->channels);
    }
    // The check uses the converter's input channels, so a stereo input accepts only blocks of even
    // length.
    if (block.size() % static_cast<std::size_t>(out->converter->inChannels()) != 0)
        throw AudioError("The sample block does not hold whole frames");
    if (block.empty())
        return;
    try {
        // The thread starts on the first non-empty block. The lambda holds the raw Output pointer,
        // which stays valid because closeWrite drains and destroys the thread before the Output
        // goes.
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
    // A broken output is dropped without finishing its encoder, and m_write->out is already empty
    // either way.
    if (!out || out->failed)
        return;
    // An output that received no blocks still needs an encoder to finish, so its format is settled
    // here with no source known.
    settleFormat(*m_write, *out, 0, 0);
    if (out->thread) {
        // Draining first makes every pushed block reach the encoder before the converter's tail.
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
    // The gapless data is taken while the encoder still exists, then written by path after the
    // file is closed, and only to a seekable file.
    if (auto* muxed = dynamic_cast<MuxedEncoder*>(out->encoder.get()))
        out->mp4Gapless = muxed->mp4GaplessInfo();
    out->encoder.reset();
    out->file->close();
    if (!out->mp4Gapless.isEmpty() && out->file->isSeekable())
        writeMp4GaplessInfo(out->file->path(), out->mp4Gapless);
}

void AudioFile::SetMp3Format(int rate, int kbps, int channels) {
    Mp3EncoderSettings s;
    s.SamplingFrequency = rate;
    s.Mp3Bitrate = kbps;
    // Any channel count other than 1 becomes stereo.
    s.ChannelCount = channels == 1 ? 1 : 2;
    SetMp3Encoder(s);
}

void AudioFile::SetMp3Encoder(const Mp3EncoderSettings& settings) {
    WriteSide& w = *m_write;
    w.describeWma = false;
    // probeMp3 runs before either field is stored; clearing describeWma makes FormatText describe
    // MP3 from now on.
    w.mp3Format = probeMp3(settings);
    w.mp3 = settings;
}

int AudioFile::WmaProfile() const {
    return m_write->wmaProfile;
}

void AudioFile::setWmaProfile(int profile) {
    WriteSide& w = *m_write;
    w.describeWma = true;
    // The profile is looked up before it is stored; the lookup's result is not kept.
    wmaProfile(profile);
    w.wmaProfile = profile;
}

void AudioFile::SetOggFormat(int rate, int channels, int kbps, int minKbps, int maxKbps,
                             std::int16_t quality) {
    const OggSettings s{rate, channels, kbps, minKbps, maxKbps, quality};
    const QString problem = oggProblem(s);
    if (!problem.isEmpty())
        throw AudioError(problem);
    m_write->ogg = s;
}

bool AudioFile::TestOggSettings(int rate, int channels, int kbps, int minKbps, int maxKbps) {
    // Runs the same check as SetOggFormat without storing anything.
    return oggProblem(OggSettings{rate, channels, kbps, minKbps, maxKbps, -1}).isEmpty();
}

void AudioFile::SetWavFormat(int rate, int channels, int bits) {
    if (bits != 8 && bits != 16)
        throw AudioError("WAV files are written with 8 or 16 bits");
    if (channels != 1 && channels != 2)
        throw AudioError("WAV files are written with 1 or 2 channels");
    if (rate < 1000 || rate > 384000)
        throw AudioError(QStringLiteral("WAV files cannot be written at %1 Hz").arg(rate));
    // The stored WAV settings apply to the next opened output, since openWrite reads them when it
    // builds the encoder.
    m_write->wav = WriteSide::Wav{rate, channels, bits};
}

void AudioFile::SetFlacFormat(const FlacSettings& settings) {
    const QString problem = flacProblem(settings);
    if (!problem.isEmpty())
        throw AudioError(problem);
    m_write->flac = settings;
}

void AudioFile::SetOpusFormat(const OpusSettings& settings) {
    const QString problem = opusProblem(settings);
    if (!problem.isEmpty())
        throw AudioError(problem);
    m_write->opus = settings;
}

void AudioFile::SetM4aFormat(const M4aSettings& settings) {
    const QString problem = m4aProblem(settings);
    if (!problem.isEmpty())
        throw AudioError(problem);
    m_write->m4a = settings;
}

QString AudioFile::FormatText() const {
    const WriteSide& w = *m_write;
    if (w.describeWma) {
        // Profile numbers outside 1 to kWmaProfiles give an empty text without a lookup.
        if (w.wmaProfile < 1 || w.wmaProfile > kWmaProfiles)
            return {};
        return wmaProfile(w.wmaProfile).text();
    }
    // MP3 is described from the format probed by the last SetMp3Encoder call, or from construction
    // if there has been none.
    return w.mp3Format.text();
}
