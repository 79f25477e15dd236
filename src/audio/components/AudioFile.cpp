#include "audio/components/AudioFile.h"

#include "audio/decode/ReadSide.h"
#include "audio/encode/WriteSide.h"

AudioFile::AudioFile() : m_read(std::make_unique<ReadSide>()), m_write(std::make_unique<WriteSide>()) {}

AudioFile::~AudioFile() {
    closeRead();
    try {
        closeWrite();
    } catch (...) {
        // A writer still open at destruction was abandoned; its error has no one to go to.
    }
}

void AudioFile::CloseFile() {
    closeRead();
    closeWrite();
}
