#pragma once

#include "audio/TagExtras.h"

#include <QString>
#include <QStringList>
#include <cstdint>

// The tag component: describes a file's format and reads and writes its tags.
//
// ReadInfo(path) reads a file; the getters then return its values. The setters
// change the values held, and WriteInfo(path) writes them into a file. InfoText is
// one line describing the format of the file last read, empty when that file is not
// a readable audio file. Genre is an ID3v1 genre number, -1 for none. Text is
// Unicode. Extras are the pictures and the other text fields of the file last read;
// WriteInfo writes those set along with the seven values. A failing call throws
// AudioError. One thread at a time.
class IAudioInformation {
public:
    virtual ~IAudioInformation() = default;

    virtual void ReadInfo(const QString& path) = 0;
    virtual QString InfoText() const = 0;

    virtual QString Title() const = 0;
    virtual void setTitle(const QString& text) = 0;
    virtual QString Artist() const = 0;
    virtual void setArtist(const QString& text) = 0;
    virtual QString Album() const = 0;
    virtual void setAlbum(const QString& text) = 0;
    virtual QString Comment() const = 0;
    virtual void setComment(const QString& text) = 0;
    virtual std::int16_t Genre() const = 0;
    virtual void setGenre(std::int16_t genre) = 0;
    virtual std::int32_t Year() const = 0;
    virtual void setYear(std::int32_t year) = 0;
    virtual std::int16_t Track() const = 0;
    virtual void setTrack(std::int16_t track) = 0;

    // A component that knows only the seven fields has no extras.
    virtual TagExtras Extras() const { return {}; }
    virtual void setExtras(const TagExtras&) {}

    virtual void WriteInfo(const QString& path) = 0;
    // The same into a file the caller holds open for reading and writing (`handle`,
    // which it keeps and closes), so that the file is never opened again by its name;
    // `path` names it in messages. A component that knows no handles opens `path`.
    virtual void WriteInfoTo(int handle, const QString& path) {
        static_cast<void>(handle);
        WriteInfo(path);
    }

    // What the last WriteInfo or WriteInfoTo left out because the file's format cannot hold it (a
    // picture too large for it, ...), one sentence each; empty when all was written.
    virtual QStringList WriteNotices() const { return {}; }
};
