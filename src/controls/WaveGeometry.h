#pragma once

#include "audio/AudioTypes.h"

#include <algorithm>
#include <cmath>

// Where frames stand across a waveform view: the view shows frames from `start`
// (fractional, so that a zoomed-in view may begin inside a frame), `framesPerPixel`
// frames to a logical pixel, over `width` logical pixels of a source of `length`
// frames. Frame k occupies [k, k + 1) along the axis. Pure values; any thread.
struct WaveGeometry {
    // The deepest zoom: a sample spans this many pixels.
    static constexpr double kMaxPixelsPerFrame = 16.0;

    double start = 0;
    double framesPerPixel = 1;
    int width = 1;
    Frames length = 0;

    double xOf(double frame) const { return (frame - start) / framesPerPixel; }
    double frameAt(double x) const { return start + x * framesPerPixel; }
    double visibleFrames() const { return width * framesPerPixel; }
    double end() const { return start + visibleFrames(); }

    // The boundary between frames nearest to x, within the source: a selection
    // dragged from x1 to x2 holds the frames between the two boundaries.
    Frames boundaryAt(double x) const {
        const double f = std::nearbyint(frameAt(x));
        return static_cast<Frames>(std::clamp(f, 0.0, static_cast<double>(length)));
    }

    // The widest view shows the whole source; the narrowest a few pixels a sample.
    double maxFramesPerPixel() const {
        return std::max(static_cast<double>(length) / std::max(width, 1), 1.0 / kMaxPixelsPerFrame);
    }
    static double minFramesPerPixel() { return 1.0 / kMaxPixelsPerFrame; }

    // Keeps the view inside the source (and at 0 when the whole source fits).
    WaveGeometry clamped() const {
        WaveGeometry g = *this;
        g.width = std::max(width, 1);
        g.framesPerPixel = std::clamp(framesPerPixel, minFramesPerPixel(), g.maxFramesPerPixel());
        const double last = std::max(0.0, static_cast<double>(length) - g.visibleFrames());
        g.start = std::clamp(start, 0.0, last);
        return g;
    }

    // Zooms by `factor` (above 1 zooms out) keeping the frame under x where it is.
    WaveGeometry zoomedAround(double x, double factor) const {
        WaveGeometry g = *this;
        const double anchor = frameAt(x);
        g.framesPerPixel = std::clamp(framesPerPixel * factor, minFramesPerPixel(), maxFramesPerPixel());
        g.start = anchor - x * g.framesPerPixel;
        return g.clamped();
    }

    // Shows [from, to) with a margin of a twentieth on each side.
    WaveGeometry fitted(Frames from, Frames to) const {
        WaveGeometry g = *this;
        const double span = std::max<double>(static_cast<double>(to - from), 1.0);
        g.framesPerPixel = span * 1.1 / std::max(width, 1);
        g.framesPerPixel = std::clamp(g.framesPerPixel, minFramesPerPixel(), maxFramesPerPixel());
        g.start = (static_cast<double>(from) + static_cast<double>(to)) / 2 - g.visibleFrames() / 2;
        return g.clamped();
    }
};
