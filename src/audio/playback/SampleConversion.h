#pragma once

#include <QAudioFormat>

// Turns interleaved float samples in [-1, 1] into a device's sample type. Values out of
// range are clipped; integer types round to the nearest step.
//
// Writes `count` samples of `type` to `out`, which must hold count × bytes of one
// sample. QAudioFormat::Float copies. Returns false for an unknown type.
bool convertFromFloat(const float* in, qsizetype count, QAudioFormat::SampleFormat type, void* out);
