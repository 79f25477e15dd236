#pragma once

#include <QString>
#include <cstdint>
#include <optional>

// A position typed on the command line: a frame number (digits only), seconds with
// the suffix "s" ("12.5s"), or clock text "[[hh:]mm:]ss[.ff]" ("1:30", "01:02:03.25",
// "12.5"). Seconds become frames at the source's rate, rounded with halves to even.
struct CliPosition {
    bool isFrames = true;
    double value = 0; // frames or seconds

    double frames(int rate) const;
};

std::optional<CliPosition> parsePosition(const QString& text);

// A length typed on the command line: a position's forms, or milliseconds with the
// suffix "ms" ("30ms").
std::optional<CliPosition> parseDuration(const QString& text);
