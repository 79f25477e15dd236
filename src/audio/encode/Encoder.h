#pragma once

#include <memory>

class OutputFile;

// One output format's encoder, writing into an OutputFile. It takes interleaved
// 32-bit float frames in [-1, 1] that already have the output's rate and channel
// count. finish() completes the stream (flushes the codec, completes headers); a
// second call does nothing, even after the first failed. An encoder destroyed
// without finish() leaves an incomplete file.
// Failures throw AudioError. One thread at a time.
class Encoder {
public:
    virtual ~Encoder() = default;
    virtual void encode(const float* frames, int count) = 0;
    virtual void finish() = 0;
};
