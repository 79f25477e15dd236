/*
 * Keeps only the rate and channel count given to OpenDevice, and uses the rate to convert between
 * milliseconds and frames. The play, queue and stop calls leave everything unchanged, DeviceStatus
 * is always -1 and PlayedSamples always 0.
 */
#include "audio/AudioPlayer.h"

struct AudioPlayer::State {
    int rate = 0;
    int channels = 0;
};

AudioPlayer::AudioPlayer(QObject* parent) : QObject(parent), m_state(std::make_unique<State>()) {}
// The output argument is dropped.
AudioPlayer::AudioPlayer(std::unique_ptr<ISoundOutput>, QObject* parent) : AudioPlayer(parent) {}
AudioPlayer::~AudioPlayer() = default;

void AudioPlayer::OpenDevice(int rate, int channels) {
    m_state->rate = rate;
    m_state->channels = channels;
}
Frames AudioPlayer::BufferForMs(int ms) const {
    // The long long product avoids int overflow: 44100 Hz and 250 ms give 11025 frames.
    return static_cast<Frames>(static_cast<long long>(m_state->rate) * ms / 1000);
}
void AudioPlayer::StartPlay() {}
int AudioPlayer::DeviceStatus() const {
    return -1;
}
void AudioPlayer::QueueSamples(const SampleBlock&) {}
void AudioPlayer::ClearQueue() {}
void AudioPlayer::StopPlay() {}
Frames AudioPlayer::PlayedSamples() const {
    return 0;
}
int AudioPlayer::SamplesToMs(Frames frames) const {
    // A rate of 0 (before OpenDevice) gives 0 instead of dividing by zero. Otherwise 22050 frames
    // at 44100 Hz give 500 ms, truncated.
    return m_state->rate > 0 ? static_cast<int>(static_cast<long long>(frames) * 1000 / m_state->rate) : 0;
}
