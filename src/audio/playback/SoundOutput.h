#pragma once

#include <QtGlobal>
#include <functional>

// A sound device as the player sees it: a stream of interleaved float frames in one
// format, a clock, and the count of written frames the listener has heard.
//
// The player owns its output and calls it on the thread that created it. Between open()
// and close() the output calls the tick handler about every periodMs() of its clock,
// from that thread's event loop (or, for a virtual output, from advance()); the player
// does all its work and raises all its signals from there. Counts are frames at the
// rate given to open(). When the written frames run out, the output plays silence and
// playedFrames() stops at the number written.
class ISoundOutput {
public:
    virtual ~ISoundOutput() = default;

    // Starts a stream of `channels` interleaved channels at `rate` Hz on the device.
    // False when no device takes it; the output is then closed.
    virtual bool open(int rate, int channels) = 0;
    // Stops at once, dropping what was written and not yet heard. Harmless when closed.
    virtual void close() = 0;
    // Drops what was written and not yet heard and restarts playedFrames() at 0; the
    // stream stays open.
    virtual void flush() = 0;

    // Frames write() takes now without blocking.
    virtual qint64 freeFrames() const = 0;
    // Takes up to `frames` frames from `samples`; returns how many it took.
    virtual qint64 write(const float* samples, qint64 frames) = 0;
    // Fills the room left in the device with silence that no count includes. The player
    // calls it when it has written all it has, so the last frames play out and a device
    // that waits for a full buffer before it starts does start.
    virtual void fillWithSilence() = 0;
    // Frames written since open() or flush() that have been played.
    virtual qint64 playedFrames() const = 0;
    // True once the device went away while open (server gone, card unplugged); the
    // output keeps ticking so the player can notice.
    virtual bool lost() const = 0;

    // A monotonic clock in milliseconds: the wall clock, or a virtual output's own.
    virtual qint64 clockMs() const = 0;
    virtual int periodMs() const = 0;
    virtual void setTickHandler(std::function<void()> handler) = 0;
};
