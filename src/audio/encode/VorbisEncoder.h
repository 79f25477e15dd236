#pragma once

#include "audio/encode/Encoder.h"

#include <QString>
#include <cstdint>
#include <memory>

// OGG Vorbis settings as the writer keeps them: quality -1 selects the bitrate modes
// (min = max = 0 constant bitrate, else managed VBR between min and max around kbps);
// otherwise quality is 0..1000, tenths of a quality step (100 = 1.0, 1000 = 10.0).
struct OggSettings {
    int rate = 44100;
    int channels = 2;
    int kbps = 128;
    int minKbps = 0;
    int maxKbps = 0;
    int quality = -1;

    bool operator==(const OggSettings&) const = default;
};

// Whether libvorbisenc can encode these settings, and our own checks of what it would
// let through unchecked (a quality above 10, a minimum above the maximum). Returns an
// empty text when it can, else why not.
QString oggProblem(const OggSettings& s);

// OGG Vorbis through libvorbisenc and libogg. The last page's granule position is the
// exact number of frames written, so decoders stop exactly there.
class VorbisEncoder final : public Encoder {
public:
    VorbisEncoder(OutputFile& file, const OggSettings& settings);
    ~VorbisEncoder() override;
    void encode(const float* frames, int count) override;
    void finish() override;

private:
    void drain(bool flushPages);
    void writePage(const void* page);

    struct State;
    OutputFile& m_file;
    std::unique_ptr<State> m_state;
    int m_channels;
    std::int64_t m_frames = 0;
    bool m_finished = false;
};
