#pragma once

#include <sys/resource.h>

// The largest resident memory this process has used so far, in kilobytes (what the
// benchmarks print as "peak rss").
inline long peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}
