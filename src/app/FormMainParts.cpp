/*
 * Fills the window's component factories with the real components; each factory call makes a fresh
 * instance.
 */
#include "app/FormMain.h"
#include "audio/components/AudioFile.h"
#include "audio/components/AudioInformation.h"
#include "audio/playback/AudioPlayer.h"

FormMainParts FormMainParts::standard() {
    FormMainParts parts;
    parts.newAudioFile = [] { return std::make_unique<::AudioFile>(); };
    parts.newAudioInformation = [] { return std::make_unique<::AudioInformation>(); };
    parts.newAudioPlayer = [] { return std::make_unique<::AudioPlayer>(); };
    parts.newWaveReader = [] { return std::make_unique<::AudioFile>(); };
    // The three folders stay empty: the executable's folder and the user's cache and data folders
    // apply.
    return parts;
}
