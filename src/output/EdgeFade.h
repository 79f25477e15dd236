#pragma once

#include "audio/AudioTypes.h"

#include <QString>

// Fades at the two ends of a cut, applied to the decoded frames before they are
// encoded, so they reach every output format alike.
//
// The curve is equal-power: a fade in of N frames multiplies frame i (0 at the
// selection's first frame) by sin(pi/2 * i / (N - 1)), so its first frame is silent
// and its last is at full level; a fade out mirrors it onto the selection's last N
// frames. Where the two overlap in a short selection each gain applies, the frame
// taking their product. A fade of 0 leaves every sample untouched; no fade changes the
// number of frames. Plain values, any thread.

// A fade length as the user gave it: frames, or seconds counted at the source's rate.
struct FadeLength {
    double amount = 0;
    bool inSeconds = false;

    static FadeLength frames(double count) { return {count, false}; }
    static FadeLength seconds(double s) { return {s, true}; }
    // Whole frames at `rate`, halves to the even neighbour; negative gives 0.
    std::int64_t at(int rate) const;
    bool isZero() const { return amount <= 0; }
};

// What the user asked for at the ends of a cut. Smooth edges add a fade of 5 ms at
// each end where the fade asked for is shorter (and no longer than the selection).
struct FadeRequest {
    FadeLength in, out;
    bool smoothEdges = false;

    bool any() const { return smoothEdges || !in.isZero() || !out.isZero(); }
};

// The length of the fade "Smooth edges" puts at each end.
inline constexpr double kSmoothEdgeSeconds = 0.005;

// The sentence that refuses fades for a cut that copies the source's data unchanged.
QString FadesRefusedForCopyText();

class EdgeFade {
public:
    EdgeFade() = default;
    // `total` frames of `channels` interleaved channels; the fades in frames. Throws
    // AudioError, naming both lengths, for a fade longer than the selection.
    EdgeFade(std::int64_t total, std::int64_t fadeIn, std::int64_t fadeOut, int channels);

    // The request resolved at the source's rate for a selection of `total` frames.
    static EdgeFade ForSelection(const FadeRequest& request, std::int64_t total, int rate, int channels);

    // Multiplies the next frames of the selection, which the block holds, by the
    // curve; the first call's block starts at the selection's first frame.
    void Apply(SampleBlock& block);

    // The gain of frame `frame` of the selection.
    double Gain(std::int64_t frame) const;

    // The gain at frame i of a fade in of `length` frames (1 from `length` on).
    static double FadeInGain(std::int64_t i, std::int64_t length);

    std::int64_t fadeIn() const { return m_fadeIn; }
    std::int64_t fadeOut() const { return m_fadeOut; }
    bool active() const { return m_fadeIn > 0 || m_fadeOut > 0; }

private:
    std::int64_t m_total = 0;
    std::int64_t m_fadeIn = 0;
    std::int64_t m_fadeOut = 0;
    int m_channels = 1;
    std::int64_t m_position = 0;
};
