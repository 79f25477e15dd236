/*
 * Reading opens nothing. OpenForRead ignores its arguments and records −1 as the open result, the
 * length, rate, channel and frame-size queries return 0, and seeking or reading throws AudioError.
 */
#include "audio/AudioFile.h"
#include "audio/decode/ReadSide.h"

void AudioFile::OpenForRead(const QString& path, int, int) {
    (void)path;
    m_read->openResult = -1;
}

int AudioFile::OpenResult() const {
    return m_read->openResult;
}

Frames AudioFile::LengthSamples() const {
    return 0;
}

int AudioFile::SampleRate() const {
    return 0;
}

int AudioFile::Channels() const {
    return 0;
}

int AudioFile::FrameSize() const {
    return 0;
}

Frames AudioFile::SeekSamples(Frames, int) {
    throw AudioError("No file is open");
}

SampleBlock AudioFile::ReadSamples(Frames) {
    throw AudioError("No file is open");
}

void AudioFile::closeRead() noexcept {}
