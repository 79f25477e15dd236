#pragma once

#include <QString>
#include <cstdint>
#include <optional>

// Positions and lengths typed by a user, in the window's Begin and End boxes and on
// the command line. Pure; any thread.
//
// A position is one of:
// - a frame number: digits only ("44100");
// - seconds with the suffix "s" or "S", blanks allowed before it ("12.5s", ".5s",
//   "83 S");
// - clock text "[[hh:]mm:]ss[.fff]" ("1:30", "01:02:03.25", "12.5"); after a colon
//   the seconds, and after two the minutes, stay below 60.
// Seconds are digits with an optional fraction, or a fraction alone ("12", "12.",
// "12.5", ".5"); no sign, no exponent. Blanks around the whole text are ignored.
struct TypedPosition {
    bool isFrames = true;
    double value = 0; // frames or seconds

    // Frames at `rate`: seconds become the nearest frame, halves to even.
    double frames(int rate) const;
};

std::optional<TypedPosition> parsePosition(const QString& text);

// A length: a position's forms, or milliseconds with the suffix "ms" ("30ms").
std::optional<TypedPosition> parseDuration(const QString& text);

// A position as a frame at `rate`. Returns false, leaving `frame` alone, for text that
// is no position, a time when `rate` is 0 or less, or a frame past 9e18.
bool ParsePosition(const QString& text, int rate, std::int64_t& frame);
