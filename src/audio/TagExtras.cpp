/*
 * Recognises an embedded picture's format from its first bytes and reads its width and height
 * straight from the header, without decoding the image. PictureSize first asks PictureMimeType for
 * the format. It then reads fixed offsets for PNG, GIF and BMP, walks the segments for JPEG, or
 * branches on the chunk kind for WebP. Each reader returns an empty QSize when the bytes run short
 * or a value is out of range. The last two functions name picture types and put front covers first
 * in a list.
 */
#include "audio/TagExtras.h"

#include <algorithm>
#include <array>

namespace {

unsigned byteAt(const QByteArray& data, qsizetype at) {
    // Casting through unsigned char keeps bytes of 0x80 and above from sign-extending.
    return static_cast<unsigned char>(data[at]);
}

unsigned bigEndian16(const QByteArray& data, qsizetype at) {
    return byteAt(data, at) << 8 | byteAt(data, at + 1);
}

std::uint32_t bigEndian32(const QByteArray& data, qsizetype at) {
    return static_cast<std::uint32_t>(bigEndian16(data, at)) << 16 | bigEndian16(data, at + 2);
}

unsigned littleEndian16(const QByteArray& data, qsizetype at) {
    return byteAt(data, at) | byteAt(data, at + 1) << 8;
}

std::int32_t littleEndian32(const QByteArray& data, qsizetype at) {
    // The result is signed, so a BMP's negative height arrives as a negative number.
    return static_cast<std::int32_t>(littleEndian16(data, at) | littleEndian16(data, at + 2) << 16);
}

QSize sized(std::int64_t width, std::int64_t height) {
    // Zero, negative and values above 1,000,000 on either side give an empty size; the bound also
    // keeps the int casts in range.
    if (width <= 0 || height <= 0 || width > 1'000'000 || height > 1'000'000)
        return {};
    return QSize(static_cast<int>(width), static_cast<int>(height));
}

// The frame header (SOFn) holds the size; tables and other segments come before it.
QSize jpegSize(const QByteArray& data) {
    // The walk starts past the two-byte marker that PictureMimeType already matched; each step
    // needs 4 bytes for a marker and its length.
    qsizetype at = 2;
    while (at + 4 <= data.size()) {
        if (byteAt(data, at) != 0xFF)
            return {};
        const unsigned marker = byteAt(data, at + 1);
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        // These markers have no length field, so only their two bytes are skipped.
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        const unsigned length = bigEndian16(data, at + 2);
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (at + 9 > data.size())
                return {};
            // The frame header stores the height at offset 5 and the width at offset 7, hence the
            // swapped arguments.
            return sized(bigEndian16(data, at + 7), bigEndian16(data, at + 5));
        }
        if (marker == 0xD9 || length < 2)
            return {};
        // The length counts its own two bytes but not the marker's: a segment of length 16 at
        // offset 20 moves the walk to 38.
        at += 2 + length;
    }
    return {};
}

QSize webpSize(const QByteArray& data) {
    if (data.size() < 30)
        return {};
    const QByteArray chunk = data.mid(12, 4);
    if (chunk == "VP8 ")
        return sized(littleEndian16(data, 26) & 0x3FFF, littleEndian16(data, 28) & 0x3FFF);
    if (chunk == "VP8L") {
        const std::uint32_t bits = static_cast<std::uint32_t>(littleEndian32(data, 21));
        // The lossless header packs width minus one into the low 14 bits and height minus one into
        // the next 14.
        return sized((bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1);
    }
    if (chunk == "VP8X") {
        const auto three = [&](qsizetype at) {
            return byteAt(data, at) | byteAt(data, at + 1) << 8 | byteAt(data, at + 2) << 16;
        };
        // The extended header stores width minus one and height minus one as three little-endian
        // bytes each.
        return sized(three(24) + 1, three(27) + 1);
    }
    return {};
}

} // namespace

QString PictureMimeType(const QByteArray& data) {
    if (data.startsWith("\x89PNG\r\n\x1a\n"))
        return QStringLiteral("image/png");
    if (data.startsWith("\xFF\xD8\xFF"))
        return QStringLiteral("image/jpeg");
    if (data.startsWith("GIF87a") || data.startsWith("GIF89a"))
        return QStringLiteral("image/gif");
    if (data.startsWith("BM"))
        return QStringLiteral("image/bmp");
    // WebP needs both the RIFF start and "WEBP" at offset 8; a RIFF file of another kind gets no
    // type.
    if (data.startsWith("RIFF") && data.mid(8, 4) == "WEBP")
        return QStringLiteral("image/webp");
    return {};
}

QSize PictureSize(const QByteArray& data) {
    const QString mime = PictureMimeType(data);
    // Width and height follow the IHDR chunk name as 32-bit big-endian values.
    if (mime == QLatin1String("image/png"))
        return data.size() >= 24 && data.mid(12, 4) == "IHDR"
                   ? sized(bigEndian32(data, 16), bigEndian32(data, 20))
                   : QSize();
    if (mime == QLatin1String("image/jpeg"))
        return jpegSize(data);
    if (mime == QLatin1String("image/gif"))
        return data.size() >= 10 ? sized(littleEndian16(data, 6), littleEndian16(data, 8)) : QSize();
    // std::abs works on the value widened to 64 bits, so even the lowest int32 height turns
    // positive.
    if (mime == QLatin1String("image/bmp"))
        // Bottom-up bitmaps give a negative height.
        return data.size() >= 26
                   ? sized(littleEndian32(data, 18), std::abs(std::int64_t{littleEndian32(data, 22)}))
                   : QSize();
    if (mime == QLatin1String("image/webp"))
        return webpSize(data);
    return {};
}

QString PictureTypeName(int type) {
    static const std::array<const char*, 21> kNames{"Other",
                                                    "File icon",
                                                    "Other file icon",
                                                    "Front cover",
                                                    "Back cover",
                                                    "Leaflet page",
                                                    "Media",
                                                    "Lead artist",
                                                    "Artist",
                                                    "Conductor",
                                                    "Band",
                                                    "Composer",
                                                    "Lyricist",
                                                    "Recording location",
                                                    "During recording",
                                                    "During performance",
                                                    "Movie screen capture",
                                                    "Coloured fish",
                                                    "Illustration",
                                                    "Band logo",
                                                    "Publisher logo"};
    // The table covers types 0 to 20; any other number reads as "Other".
    return type >= 0 && type < static_cast<int>(kNames.size()) ? QString::fromLatin1(kNames[type])
                                                               : QStringLiteral("Other");
}

void FrontCoverFirst(QList<TagPicture>& pictures) {
    // stable_partition keeps the file's order both among the front covers (type 3) and among the
    // rest.
    std::stable_partition(pictures.begin(), pictures.end(), [](const TagPicture& p) { return p.type == 3; });
}
