#pragma once

#include "audio/decode/Decoder.h"

#include <QFile>
#include <memory>

namespace sondavo::decode {

// Decodes Ogg Vorbis through libvorbisfile, whose length and seeking follow the
// granule positions of the pages exactly: the length is the declared one, and a seek
// decodes the overlap it needs itself. A last page that claims more frames than the
// pages before it allow is not believed: that link's end is decoded instead. Frames come out as interleaved
// 32-bit floats. One thread at a time.
class VorbisDecoder final : public Decoder {
public:
    // Null when libvorbisfile does not take the file (then FFmpeg may still read it),
    // or when its chained streams change rate or channels.
    static std::unique_ptr<VorbisDecoder> open(const QString& path);

    // Only open() can make the key.
    class Key {
        friend class VorbisDecoder;
        explicit Key() = default;
    };
    VorbisDecoder(Key, const QString& path);
    ~VorbisDecoder() override;

    int sampleRate() const override { return m_rate; }
    int channels() const override { return m_channels; }
    std::int64_t length() const override { return m_length; }
    std::int64_t position() const override { return m_position; }
    void seek(std::int64_t frame) override;
    std::int64_t read(std::int64_t count, SampleBlock& out) override;

    struct Handle;

private:
    bool checkLinkEnds();

    QString m_path;
    QFile m_file;
    std::unique_ptr<Handle> m_handle;
    int m_rate = 0;
    int m_channels = 0;
    std::int64_t m_length = 0;
    std::int64_t m_position = 0;
};

} // namespace sondavo::decode
