#pragma once

#include "audio/encode/Encoder.h"

#include <QString>
#include <memory>

// One numbered WMA profile: a bitrate, rate and channel count that the WMA encoder
// really encodes, whatever the input.
struct WmaProfileInfo {
    int kbps;
    int rate;
    int channels;

    QString text() const;
};

constexpr int kWmaProfiles = 47;
// Profile 1 to 47; anything else throws AudioError.
const WmaProfileInfo& wmaProfile(int profile);

// WMA (version 2) through libavcodec in an ASF file written by libavformat. A decoder
// gives one codec frame of priming before the first frame written here, which the
// program's reader drops; ASF keeps no length, so the end is rounded up to a whole
// codec frame.
class WmaEncoder final : public Encoder {
public:
    WmaEncoder(OutputFile& file, const WmaProfileInfo& profile);
    ~WmaEncoder() override;
    void encode(const float* frames, int count) override;
    void finish() override;

    int codecFrame() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};
