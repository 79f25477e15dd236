#pragma once

#include <QString>
#include <cstdint>

// Clock text of the times the windows show: hours, minutes and seconds, each at
// least two digits wide ("00:03:07"); hours grow past two digits ("100:00:00").
// Both functions are pure and may be called from any thread. Units are seconds.

// A whole number of seconds as clock text; zero, negative and non-finite values
// give "00:00:00".
QString ClockText(double seconds);

// The clock text of the whole seconds followed by the fraction cut (not rounded)
// to at most two digits: 12.345 gives "00:00:12.34", 12.5 gives "00:00:12.5" and
// 12 gives "00:00:12". Meant for milliseconds divided by 1000.
QString SecondsText(double seconds);

// A frame position as hours, minutes, seconds and milliseconds ("00:01:23.456"); the
// milliseconds are cut, so the text names the millisecond the frame lies in.
// Negative positions and a rate of 0 or less give "00:00:00.000".
QString FrameClockText(std::int64_t frame, int rate);
