#pragma once

#include "audio/encode/Encoder.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

struct Mp3EncoderSettings;
struct lame_global_struct;

// What LAME really writes for a set of Mp3EncoderSettings: LAME adjusts rates and
// bitrates it cannot use, and these are the values it settled on.
struct Mp3Format {
    int rate = 44100;
    int channels = 2;
    int mode = 1;    // as Mp3EncoderSettings::ChannelMode; 0 for mono
    int method = -1; // as Mp3EncoderSettings::VbrMethod
    int kbps = 128;  // constant bitrate
    int minKbps = 0; // VBR and ABR range
    int maxKbps = 0;
    int vbrQuality = 4;
    int abrKbps = 0;
    int quality = 3;

    QString text() const;
};

// The valid MP3 output rate nearest to `rate` (LAME writes only nine rates).
int mp3Rate(int rate);

// Sets up LAME for these settings (input already at the output rate) and reports
// what it will write. Throws AudioError when LAME refuses the settings.
Mp3Format probeMp3(const Mp3EncoderSettings& settings);

// MP3 through libmp3lame. A LAME/Xing tag frame (when LAME can write one at this
// bitrate) is written first and completed by finish(), so that decoders drop the
// encoder's delay and padding and play exactly the frames given.
class Mp3Encoder final : public Encoder {
public:
    Mp3Encoder(OutputFile& file, const Mp3EncoderSettings& settings);
    ~Mp3Encoder() override;
    void encode(const float* frames, int count) override;
    void finish() override;

    // After finish(): whether the tag frame went into the file.
    bool wroteTag() const { return m_wroteTag; }

    struct LameDeleter {
        void operator()(lame_global_struct* p) const;
    };

private:
    OutputFile& m_file;
    std::unique_ptr<lame_global_struct, LameDeleter> m_lame;
    std::int64_t m_start = 0;
    int m_channels = 2;
    bool m_wroteTag = false;
    bool m_finished = false;
    std::vector<unsigned char> m_bytes;
};
