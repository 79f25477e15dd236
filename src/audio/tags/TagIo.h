#pragma once

#include "audio/TagExtras.h"
#include "audio/tags/FormatProbe.h"

#include <QString>
#include <QStringList>
#include <cstdint>

namespace tags {

// The seven tag values in the form TagLib keeps them (the genre as text), and what
// the tags hold beyond them.
struct TagValues {
    QString title, artist, album, comment, genre;
    std::uint32_t year = 0;
    std::uint32_t track = 0;
    TagExtras extras;
};

// Reads the tags of a file of the given container. A file without tags, or whose
// tags cannot be parsed, gives empty values; odd content never throws.
//   MP3: ID3v2 (2.2, 2.3, 2.4), then APE, then ID3v1, field by field.
//   WAV: the ID3 chunk, with the RIFF INFO chunk filling the fields it leaves empty.
//   WMA: the comment from the content description, else from the "Description"
//        attribute (where FFmpeg and others put it).
// Pictures come from ID3v2 APIC frames, Vorbis comments' METADATA_BLOCK_PICTURE,
// FLAC picture blocks, WM/Picture attributes and MP4 cover art.
TagValues ReadTags(const QString& path, Container container);

// Writes the values into the file, leaving the audio and any other tag fields as
// they are; an empty text or a 0 removes that field. The extras add to that: each
// property given replaces that field (the seven fields' own keys excepted: the seven
// values govern them), and pictures given replace the file's; none given leaves the
// file's own. A property the format cannot name is kept under its own name where the
// format allows one (ID3v2 TXXX, Vorbis comment, ASF attribute, MP4 freeform item).
//   MP3: ID3v2.3 with UTF-16 text, plus ID3v1 only when every text fits Latin-1
//        (an ID3v1 field cannot hold anything else); APE tags are removed.
//   WAV: an ID3v2.3 chunk and a RIFF INFO chunk.
// What the format cannot hold is left out, and said in the notices returned (one
// sentence each, "left out the picture ..."): a picture or field larger than its
// length field can give (a FLAC metadata block's 24 bits, an ASF content description
// field's 16) or more than the whole tag can hold (an ID3v2 tag's 28 bits, the 32 of
// a RIFF, AIFF or MP4 size).
// Throws AudioError when the file cannot be written, or when its text fields alone
// are more than an ID3v2 tag can hold.
QStringList WriteTags(const QString& path, Container container, const TagValues& values);
// The same into a file the caller holds open for reading and writing (`handle`, which
// it keeps and closes), never opening it by its name; `path` names it in messages.
QStringList WriteTagsTo(int handle, const QString& path, Container container, const TagValues& values);

// Numbers of the standard ID3v1 genre list. GenreNumber matches names without
// regard to case or surrounding blanks and gives -1 for a name not in the list;
// GenreName gives an empty text for a number not in the list.
int GenreNumber(const QString& name);
QString GenreName(int number);

} // namespace tags
