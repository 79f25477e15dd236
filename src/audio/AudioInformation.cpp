/*
 * Holds the seven tag values and the format line in a private State reached through m_state, which
 * the getters and setters read and write directly. ReadInfo does not open the path: it returns
 * every value to State's defaults, so InfoText stays empty. WriteInfo refuses every call with an
 * AudioError.
 */
#include "audio/AudioInformation.h"

#include "audio/AudioTypes.h"

struct AudioInformation::State {
    QString infoText, title, artist, album, comment;
    // -1 is the interface's value for "no genre".
    std::int16_t genre = -1;
    std::int32_t year = 0;
    std::int16_t track = 0;
};

AudioInformation::AudioInformation() : m_state(std::make_unique<State>()) {}
AudioInformation::~AudioInformation() = default;

// Assigning a fresh State also drops values the setters stored earlier, so values must be set
// after ReadInfo, not before.
void AudioInformation::ReadInfo(const QString&) {
    *m_state = State{};
}

QString AudioInformation::InfoText() const { return m_state->infoText; }
QString AudioInformation::Title() const { return m_state->title; }
void AudioInformation::setTitle(const QString& text) { m_state->title = text; }
QString AudioInformation::Artist() const { return m_state->artist; }
void AudioInformation::setArtist(const QString& text) { m_state->artist = text; }
QString AudioInformation::Album() const { return m_state->album; }
void AudioInformation::setAlbum(const QString& text) { m_state->album = text; }
QString AudioInformation::Comment() const { return m_state->comment; }
void AudioInformation::setComment(const QString& text) { m_state->comment = text; }
std::int16_t AudioInformation::Genre() const { return m_state->genre; }
void AudioInformation::setGenre(std::int16_t genre) { m_state->genre = genre; }
std::int32_t AudioInformation::Year() const { return m_state->year; }
void AudioInformation::setYear(std::int32_t year) { m_state->year = year; }
std::int16_t AudioInformation::Track() const { return m_state->track; }
void AudioInformation::setTrack(std::int16_t track) { m_state->track = track; }

// The AudioError text is meant for the user, so callers can show description() as it stands.
void AudioInformation::WriteInfo(const QString&) {
    throw AudioError("Writing tags is not available");
}
