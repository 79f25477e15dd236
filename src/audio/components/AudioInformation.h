#pragma once

#include "audio/IAudioInformation.h"

#include <memory>

namespace tags {
struct TagValues;
}

// The tag component over TagLib, with FFmpeg's demuxers describing the format.
//
// Holds the description and the seven tag values of the file last read, changed by
// the setters and written by WriteInfo. The format of a file is told by its content,
// not its name. A genre whose name is outside the standard list reads as -1 but its
// text is kept: WriteInfo writes it back while Genre still holds the number read, so
// copying tags from one file to another loses no genre. The extras (pictures and
// the other fields) read are written back as they are held. One thread at a time; no
// sample positions are involved.
class AudioInformation final : public IAudioInformation {
public:
    AudioInformation();
    ~AudioInformation() override;
    AudioInformation(const AudioInformation&) = delete;
    AudioInformation& operator=(const AudioInformation&) = delete;

    // Throws AudioError for a path that names no readable file; a file that is not
    // audio reads without error, with an empty InfoText and empty tags.
    void ReadInfo(const QString& path) override;
    QString InfoText() const override;

    QString Title() const override;
    void setTitle(const QString& text) override;
    QString Artist() const override;
    void setArtist(const QString& text) override;
    QString Album() const override;
    void setAlbum(const QString& text) override;
    QString Comment() const override;
    void setComment(const QString& text) override;
    std::int16_t Genre() const override;
    void setGenre(std::int16_t genre) override;
    std::int32_t Year() const override;
    void setYear(std::int32_t year) override;
    std::int16_t Track() const override;
    void setTrack(std::int16_t track) override;
    TagExtras Extras() const override;
    void setExtras(const TagExtras& extras) override;

    // Throws AudioError when the file is missing, cannot be written or is no audio
    // file whose tags can be written.
    void WriteInfo(const QString& path) override;
    void WriteInfoTo(int handle, const QString& path) override;
    QStringList WriteNotices() const override;

    struct State;

private:
    tags::TagValues values() const;

    std::unique_ptr<State> m_state;
};
