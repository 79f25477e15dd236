#pragma once

#include "audio/AudioTypes.h"

#include <QString>
#include <cstdint>
#include <memory>

namespace sondavo::decode {

// One open source being decoded: what AudioFile's reading side holds while a file is
// open. Positions and lengths are frames at the source's own rate, counted after the
// encoder delay and padding the file declares have been removed. Reading past the
// end gives nothing; a failure throws AudioError. One thread at a time.
class Decoder {
public:
    virtual ~Decoder() = default;

    virtual int sampleRate() const = 0;
    virtual int channels() const = 0;
    virtual std::int64_t length() const = 0;
    virtual std::int64_t position() const = 0;

    // Moves to `frame`, which the caller keeps within [0, length()].
    virtual void seek(std::int64_t frame) = 0;
    // Appends up to `count` interleaved frames to `out` and returns how many it
    // appended; 0 only at the end.
    virtual std::int64_t read(std::int64_t count, SampleBlock& out) = 0;
};

// Opens `path` with the decoder that reads its format exactly: libvorbisfile for
// Ogg Vorbis, FFmpeg for everything else. Throws AudioError with a description such
// as "Cannot open 'x.mp3': not an audio file".
std::unique_ptr<Decoder> openDecoder(const QString& path);

// The short name of the container `path` holds as the command line reports it:
// "mp3", "wma", "ogg", "wav", or FFmpeg's own name for any other; empty when the
// file cannot be opened.
QString containerName(const QString& path);

// "Cannot open 'name': reason", naming the file without its folders.
QString openErrorText(const QString& path, const QString& reason);
// "Cannot read 'name': reason".
QString readErrorText(const QString& path, const QString& reason);

} // namespace sondavo::decode
