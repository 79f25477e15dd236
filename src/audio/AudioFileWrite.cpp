#include "audio/AudioFile.h"
#include "audio/Mp3EncoderSettings.h"
#include "audio/encode/WriteSide.h"

void AudioFile::OpenForWrite(const QString&, int) {
    throw AudioError("Writing is not available");
}

void AudioFile::SetPcmFormat(int, int) {}

void AudioFile::WriteSamples(const SampleBlock&) {
    throw AudioError("No output is open");
}

void AudioFile::SetMp3Format(int, int, int) {}

void AudioFile::SetMp3Encoder(const Mp3EncoderSettings&) {}

int AudioFile::WmaProfile() const {
    return m_write->wmaProfile;
}

void AudioFile::setWmaProfile(int profile) {
    m_write->wmaProfile = profile;
}

void AudioFile::SetOggFormat(int, int, int, int, int, std::int16_t) {}

bool AudioFile::TestOggSettings(int, int, int, int, int) {
    return false;
}

void AudioFile::SetWavFormat(int, int, int) {}

QString AudioFile::FormatText() const {
    return {};
}

void AudioFile::closeWrite() {}
