#include "audio/Mp3EncoderSettings.h"

#include <array>

namespace {

// The named presets. LAME's command line knew phone, sw, voice, fm, radio, tape,
// hifi, cd and studio as aliases of its ABR presets (an average bitrate, mono for
// the speech ones); "AM" is ours, set between SW and Voice at 40 kbps mono. Each
// preset keeps the output rate that LAME itself picks for that average bitrate and
// leaves the lowest bitrate at the bottom of that rate's range, so the preset
// encodes as LAME's alias does. R3Mix is LAME's R3MIX preset: VBR of the MTRH kind
// at VBR quality 3 in joint stereo.
struct Preset {
    int rate;
    int channels;
    int mode;
    int minKbps;
    int method;
    int vbrQuality;
    int abrKbps;
};

constexpr int kAbr = 4;
constexpr int kMtrh = 3;
constexpr int kJoint = 2;

constexpr std::array<Preset, 11> kPresets{{
    {16000, 1, kJoint, 8, kAbr, 4, 16},    // 1 Phone: speech over a telephone line
    {16000, 1, kJoint, 8, kAbr, 4, 24},    // 2 SW: short-wave radio, speech and some music
    {24000, 1, kJoint, 8, kAbr, 4, 40},    // 3 AM: medium-wave radio, mono music
    {44100, 2, kJoint, 32, kAbr, 4, 112},  // 4 FM: stereo radio
    {32000, 1, kJoint, 32, kAbr, 4, 56},   // 5 Voice: speech at its best, mono
    {44100, 2, kJoint, 32, kAbr, 4, 112},  // 6 Radio: stereo radio
    {44100, 2, kJoint, 32, kAbr, 4, 112},  // 7 Tape: cassette quality
    {44100, 2, kJoint, 32, kAbr, 4, 160},  // 8 HiFi: home listening
    {44100, 2, kJoint, 32, kAbr, 4, 192},  // 9 CD: near the CD itself
    {44100, 2, kJoint, 32, kAbr, 4, 256},  // 10 Studio: archive and further editing
    {44100, 2, kJoint, 32, kMtrh, 3, 128}, // 11 R3Mix: transparent VBR for music
}};

} // namespace

void Mp3EncoderSettings::LoadPreset(int n) {
    if (n < 1 || n > static_cast<int>(kPresets.size()))
        return;
    const Preset& p = kPresets[static_cast<std::size_t>(n - 1)];
    *this = Mp3EncoderSettings{};
    SamplingFrequency = p.rate;
    ChannelCount = p.channels;
    ChannelMode = p.mode;
    Mp3Bitrate = p.minKbps;
    VbrMethod = p.method;
    VbrQuality = p.vbrQuality;
    AbrBitrate = p.abrKbps;
}
