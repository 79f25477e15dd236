#pragma once

#include "audio/AudioTypes.h"
#include "parts/PartList.h"

#include <vector>

// Silences in a recording, found while its frames stream past once: a frame is silent
// when every channel's sample is quieter than the threshold, and a silence is a run of
// at least `minSilence` silent frames. Any thread; one instance a stream.
namespace parts {

struct Silence {
    Frames begin = 0;
    Frames end = 0; // exclusive
};

struct SilenceRule {
    double db = -50;       // dBFS; quieter is silent
    Frames minSilence = 0; // frames
    Frames minPart = 0;    // frames
    Frames margin = 0;     // frames of silence kept at each end with dropSilence
    bool dropSilence = false;
};

class SilenceFinder {
public:
    SilenceFinder(double db, Frames minSilence, int channels);
    // The next interleaved frames of the stream.
    void feed(const float* samples, Frames frames);
    // The next frames, known to be quiet throughout without looking at them.
    void feedQuiet(Frames frames);
    // The next frames, where no silence worth finding lies: each is taken as sound.
    void feedSound(Frames frames);
    // Ends the stream; returns every silence found, in order.
    std::vector<Silence> finish();
    // A sample is quiet when its magnitude lies under this.
    float threshold() const { return m_threshold; }

private:
    float m_threshold;
    Frames m_minSilence;
    int m_channels;
    Frames m_position = 0;
    Frames m_runStart = -1; // where the current silent run began, -1 in sound
    std::vector<Silence> m_found;
};

// The parts of a recording of `length` frames with these silences: split in the middle
// of each silence between sounds, never leaving a part shorter than minPart; with
// dropSilence each part starts and ends where its sound does, `margin` frames wide of
// it. A recording without a usable silence is one part.
PartList PartsAtSilences(const std::vector<Silence>& silences, const SilenceRule& rule, Frames length);

} // namespace parts
