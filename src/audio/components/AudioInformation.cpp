/*
 * Holds one file's tag values in a private State, which the setters change and WriteInfo writes
 * back. ReadInfo empties the state, checks the path, probes the format by content and reads the
 * tags. It then turns the genre name into a number and caps year and track to their field types.
 * WriteInfo and WriteInfoTo build a TagValues from the state through values() and keep the notices
 * the last write returned.
 */
#include "audio/components/AudioInformation.h"

#include "audio/AudioTypes.h"
#include "audio/Handles.h"
#include "audio/tags/FormatProbe.h"
#include "audio/tags/TagIo.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <limits>

struct AudioInformation::State {
    QString infoText, title, artist, album, comment;
    std::int16_t genre = -1;
    std::int32_t year = 0;
    std::int16_t track = 0;
    // The genre as the file read spelled it and the number it read as.
    QString genreText;
    // The genre number at read time; values() compares Genre against it to decide whether
    // genreText is written back unchanged.
    std::int16_t genreRead = -1;
    TagExtras extras;
    QStringList notices;
};

namespace {

// Falls back to the whole path when it has no file-name part, for example one ending in a
// separator.
QString shownName(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? path : name;
}

// Why a path cannot be used as a file, or an empty text when it can.
QString fileProblem(const QString& path, QIODevice::OpenMode mode) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return missingFileText();
    if (info.isDir())
        return QStringLiteral("it is a folder");
    // Opening with the requested mode tests real access rather than the permission bits; the file
    // closes when it goes out of scope.
    QFile file(path);
    if (!file.open(mode))
        return file.errorString();
    return {};
}

// The container of a file the program has just written, told by its first bytes.
tags::Container containerOf(int handle) {
    QFile file;
    // QFile gets its own handle from duplicateFileHandle, not the caller's, and AutoCloseHandle
    // closes that one when the QFile is destroyed.
    const int own = duplicateFileHandle(handle);
    if (own < 0 || !file.open(own, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        closeFileHandle(own);
        return tags::Container::Other;
    }
    QByteArray head;
    // The handle may stand anywhere after writing, so reading starts at 0. A head shorter than 64
    // bytes makes at() false for text running past its end, because mid() returns fewer bytes.
    if (file.seek(0))
        head = file.read(64);
    const auto at = [&](qsizetype offset, const char* text) {
        return head.mid(offset, static_cast<qsizetype>(std::strlen(text))) == QByteArray(text);
    };
    using tags::Container;
    // An MPEG stream opens either with an ID3v2 tag or with a frame sync of eleven set bits (0xFF,
    // then 0xE0 masked).
    if (at(0, "ID3") || (head.size() >= 2 && static_cast<unsigned char>(head[0]) == 0xFF &&
                         (static_cast<unsigned char>(head[1]) & 0xE0) == 0xE0))
        return Container::Mpeg;
    if (at(0, "fLaC"))
        return Container::Flac;
    if (at(0, "OggS"))
        return at(28, "\x01vorbis") ? Container::OggVorbis
               : at(28, "OpusHead") ? Container::OggOpus
               : at(28, "\x7f"
                        "FLAC")
                   ? Container::OggFlac
               : at(28, "Speex") ? Container::OggSpeex
                                 : Container::Other;
    if ((at(0, "RIFF") || at(0, "RF64")) && at(8, "WAVE"))
        return Container::Wav;
    if (at(0, "FORM") && (at(8, "AIFF") || at(8, "AIFC")))
        return Container::Aiff;
    if (at(0, "\x30\x26\xB2\x75\x8E\x66\xCF\x11"))
        return Container::Asf;
    if (at(4, "ftyp"))
        return Container::Mp4;
    return Container::Other;
}

// Caps rather than wraps: a track of 70000 becomes 32767 as an int16_t.
template <typename T> T clamped(std::uint32_t value) {
    return static_cast<T>(std::min<std::uint32_t>(value, std::numeric_limits<T>::max()));
}

} // namespace

AudioInformation::AudioInformation() : m_state(std::make_unique<State>()) {}
AudioInformation::~AudioInformation() = default;

void AudioInformation::ReadInfo(const QString& path) {
    *m_state = State{};
    const QString problem = fileProblem(path, QIODevice::ReadOnly);
    if (!problem.isEmpty())
        throw AudioError(QStringLiteral("Cannot read '%1': %2").arg(shownName(path), problem));

    const auto format = tags::ProbeFormat(path, true);
    if (!format)
        return;
    const tags::TagValues values = tags::ReadTags(path, format->container);

    // The state is built aside and moved in only at the end, so a throw from ReadTags leaves the
    // empty state set above.
    State state;
    state.infoText = format->description;
    state.title = values.title;
    state.artist = values.artist;
    state.album = values.album;
    state.comment = values.comment;
    state.genreText = values.genre;
    // genre starts equal to genreRead, so an unchanged genre writes back as the text read, even
    // one that reads as -1.
    state.genreRead = static_cast<std::int16_t>(tags::GenreNumber(values.genre));
    state.genre = state.genreRead;
    state.year = clamped<std::int32_t>(values.year);
    state.track = clamped<std::int16_t>(values.track);
    state.extras = values.extras;
    *m_state = std::move(state);
}

QString AudioInformation::InfoText() const {
    return m_state->infoText;
}
QString AudioInformation::Title() const {
    return m_state->title;
}
void AudioInformation::setTitle(const QString& text) {
    m_state->title = text;
}
QString AudioInformation::Artist() const {
    return m_state->artist;
}
void AudioInformation::setArtist(const QString& text) {
    m_state->artist = text;
}
QString AudioInformation::Album() const {
    return m_state->album;
}
void AudioInformation::setAlbum(const QString& text) {
    m_state->album = text;
}
QString AudioInformation::Comment() const {
    return m_state->comment;
}
void AudioInformation::setComment(const QString& text) {
    m_state->comment = text;
}
std::int16_t AudioInformation::Genre() const {
    return m_state->genre;
}
void AudioInformation::setGenre(std::int16_t genre) {
    m_state->genre = genre;
}
std::int32_t AudioInformation::Year() const {
    return m_state->year;
}
void AudioInformation::setYear(std::int32_t year) {
    m_state->year = year;
}
std::int16_t AudioInformation::Track() const {
    return m_state->track;
}
void AudioInformation::setTrack(std::int16_t track) {
    m_state->track = track;
}

TagExtras AudioInformation::Extras() const {
    return m_state->extras;
}
void AudioInformation::setExtras(const TagExtras& extras) {
    m_state->extras = extras;
}

QStringList AudioInformation::WriteNotices() const {
    return m_state->notices;
}

void AudioInformation::WriteInfo(const QString& path) {
    // Cleared first so that a write which throws reports no notices from an earlier write.
    m_state->notices.clear();
    const QString problem = fileProblem(path, QIODevice::ReadWrite);
    if (!problem.isEmpty())
        throw AudioError(QStringLiteral("Cannot write tags to '%1': %2").arg(shownName(path), problem));
    const auto format = tags::ProbeFormat(path, false);
    if (!format)
        throw AudioError(QStringLiteral("Cannot write tags to '%1': not an audio file").arg(shownName(path)));
    m_state->notices = tags::WriteTags(path, format->container, values());
}

void AudioInformation::WriteInfoTo(int handle, const QString& path) {
    m_state->notices.clear();
    // The container comes from the bytes behind the handle rather than from probing the path.
    m_state->notices = tags::WriteTagsTo(handle, path, containerOf(handle), values());
}

tags::TagValues AudioInformation::values() const {
    const State& state = *m_state;
    tags::TagValues values;
    values.title = state.title;
    values.artist = state.artist;
    values.album = state.album;
    values.comment = state.comment;
    // The genre as read survives while its number is untouched, also when its name
    // is not in the list (-1) or is spelled differently ("rock").
    values.genre = state.genre == state.genreRead ? state.genreText : tags::GenreName(state.genre);
    // Negative years or tracks are raised to 0 before the unsigned conversion, so -5 becomes 0
    // rather than a huge number.
    values.year = static_cast<std::uint32_t>(std::max<std::int32_t>(state.year, 0));
    values.track = static_cast<std::uint32_t>(std::max<std::int16_t>(state.track, 0));
    values.extras = state.extras;
    return values;
}
