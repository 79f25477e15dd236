#pragma once

// MP3 encoder settings: a plain value whose members map one to one onto the MP3
// encoder's (LAME's) settings. A new object holds the encoder's own defaults with
// 44100 Hz, stereo and 128 kbps. LoadPreset(n) replaces every value by those of the
// named preset n (1 Phone, 2 SW, 3 AM, 4 FM, 5 Voice, 6 Radio, 7 Tape, 8 HiFi, 9 CD,
// 10 Studio, 11 R3Mix); other numbers change nothing.
//
// Values the encoder cannot use are not refused here: the writer maps them onto what
// the encoder really writes and says so in its format text.
struct Mp3EncoderSettings {
    int SamplingFrequency = 44100; // output rate in Hz
    int ChannelCount = 2;          // 1 mono, 2 two channels
    int ChannelMode = 2;           // with two channels: 1 stereo, 2 joint, 3 forced joint, 4 dual
    int Mp3Bitrate = 128;          // kbps: the constant bitrate, and the lowest bitrate in VBR and ABR
    int EncoderQuality = 3;        // 0 best and slowest .. 9 fastest
    int VbrMethod = -1;            // -1 none, 0 default, 1 old, 2 new, 3 MTRH, 4 ABR
    int VbrMaxBitrate = 320;       // kbps, the highest bitrate in VBR and ABR
    int VbrQuality = 4;            // 0 best .. 9 smallest
    int AbrBitrate = 128;          // kbps, the ABR target
    bool WriteVbrHeader = true;    // the Xing/LAME header of a VBR or ABR file
    bool StrictMinBitrate = false; // keep the lowest bitrate even in silent frames

    void LoadPreset(int n);

    bool operator==(const Mp3EncoderSettings&) const = default;
};
