#pragma once

#include <QString>
#include <optional>

namespace tags {

// The container families whose tags are read and written with their own format;
// anything else falls back to TagLib's choice by file name.
enum class Container { Mpeg, OggVorbis, OggOpus, OggFlac, OggSpeex, Asf, Wav, Aiff, Flac, Mp4, Other };

struct ProbedFormat {
    Container container = Container::Other;
    // One line for the windows: codec, rate, bitrate or bit depth, channels,
    // separated by ", " ("MP3, 44100 Hz, 128 kbps, Stereo").
    QString description;
};

// Looks at a file's content with FFmpeg's demuxers (never at its name). With
// withStreams the file must hold an audio stream that a decoder exists for, and the
// description is filled; without, only the container is named (cheap: the header
// alone is read). Empty when the file is no audio file FFmpeg knows.
std::optional<ProbedFormat> ProbeFormat(const QString& path, bool withStreams);

} // namespace tags
