#pragma once

#include "audio/OutputFormats.h"
#include "audio/encode/Encoder.h"

#include <QString>
#include <memory>

// FLAC, Opus and AAC through libavcodec, in the container libavformat writes for
// them (native FLAC, Ogg, MP4). Every codec frame but the last is whole; the last
// one is short, and the encoder's delay and the short end are recorded where
// decoders look for them, so that a file decodes to exactly the frames given:
// FLAC keeps the count in its stream header; Opus has its pre-skip in the header and
// the end in the last page's granule position; MP4 has an edit list (in the
// track's own time scale) and the iTunSMPB comment that finish() leaves for the tag
// writer to add through mp4GaplessInfo().
//
// The rate and channel count are fixed when the encoder is made (resolve "as the
// source" before). One thread at a time.
class MuxedEncoder final : public Encoder {
public:
    MuxedEncoder(OutputFile& file, const FlacSettings& s, int rate, int channels);
    MuxedEncoder(OutputFile& file, const OpusSettings& s);
    MuxedEncoder(OutputFile& file, const M4aSettings& s, int rate, int channels);
    ~MuxedEncoder() override;
    void encode(const float* frames, int count) override;
    void finish() override;

    // After finish() of an M4A: the iTunSMPB text (encoder delay, padding and length
    // in hexadecimal, as Apple's encoders write it); empty for the other formats.
    QString mp4GaplessInfo() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Adds the iTunSMPB comment to a finished MP4 file. Throws AudioError.
void writeMp4GaplessInfo(const QString& path, const QString& info);
