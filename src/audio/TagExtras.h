#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSize>
#include <QString>
#include <QStringList>

// What a file's tags hold beyond the seven fields of the tag component: its pictures
// and its text fields by TagLib's property names ("ALBUMARTIST", "COMPOSER",
// "DISCNUMBER", "MUSICBRAINZ_TRACKID", "REPLAYGAIN_TRACK_GAIN", ...). Plain values,
// any thread.

// One attached picture. `type` is the picture type shared by ID3v2, FLAC, Vorbis and
// ASF (3 the front cover, 0 other, ...); `data` the image file's bytes.
struct TagPicture {
    int type = 3;
    QString mimeType;
    QString description;
    QByteArray data;

    bool operator==(const TagPicture&) const = default;
};

struct TagExtras {
    // Front cover first, then in the file's order.
    QList<TagPicture> pictures;
    // Every text field the file's tags hold, the seven fields included, keys in upper
    // case as TagLib names them.
    QMap<QString, QStringList> properties;

    bool operator==(const TagExtras&) const = default;
};

// The width and height an image's own header gives (PNG, JPEG, GIF, BMP, WebP);
// an empty size when the bytes are none of these or their header is cut short.
QSize PictureSize(const QByteArray& data);

// The MIME type an image's first bytes name ("image/png", "image/jpeg", ...), or an
// empty text.
QString PictureMimeType(const QByteArray& data);

// The usual English name of a picture type ("Front cover", "Artist", ...).
QString PictureTypeName(int type);

// Puts the front covers first and keeps the order otherwise.
void FrontCoverFirst(QList<TagPicture>& pictures);
