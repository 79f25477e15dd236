#include "audio/tags/TagIo.h"

#include "audio/AudioTypes.h"
#include "audio/tags/HandleStream.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringDecoder>
#include <QStringList>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <taglib/aifffile.h>
#include <taglib/asffile.h>
#include <taglib/asfpicture.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v1genres.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mp4coverart.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/speexfile.h>
#include <taglib/tdebuglistener.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tfilestream.h>
#include <taglib/tpropertymap.h>
#include <taglib/unsynchronizedlyricsframe.h>
#include <taglib/urllinkframe.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <type_traits>
#include <vector>

namespace tags {
namespace {

TagLib::String toTag(const QString& text) {
    return TagLib::String(text.toUtf8().toStdString(), TagLib::String::UTF8);
}

constexpr char16_t kReplacement = 0xFFFD;

// Trailing NULs (padding some writers leave) go; a NUL inside the text, which would
// end it for most readers, becomes U+FFFD so that what follows it stays.
QString withoutNuls(QString text) {
    while (text.endsWith(QChar(0)))
        text.chop(1);
    text.replace(QChar(0), QChar(kReplacement));
    return text;
}

// TagLib holds text as UTF-16 code units. A damaged field (an unpaired surrogate)
// keeps its valid text: only the broken unit becomes U+FFFD.
QString fromTag(const TagLib::String& text) {
    QString result;
    result.reserve(static_cast<qsizetype>(text.size()));
    for (auto it = text.begin(); it != text.end(); ++it) {
        const auto unit = static_cast<char16_t>(*it);
        if (QChar::isHighSurrogate(unit) && it + 1 != text.end() &&
            QChar::isLowSurrogate(static_cast<char16_t>(*(it + 1)))) {
            result.append(QChar(unit));
            result.append(QChar(static_cast<char16_t>(*++it)));
        } else if (QChar::isSurrogate(unit)) {
            result.append(QChar(kReplacement));
        } else {
            result.append(QChar(unit));
        }
    }
    return withoutNuls(result);
}

// A path as TagLib takes it: the file system's bytes here, UTF-16 on Windows.
class NativeName {
public:
#ifdef _WIN32
    explicit NativeName(const QString& path) : m_path(path) {}
    TagLib::FileName name() const {
        return reinterpret_cast<const wchar_t*>(m_path.utf16());
    }

private:
    QString m_path;
#else
    explicit NativeName(const QString& path) : m_path(QFile::encodeName(path)) {}
    TagLib::FileName name() const {
        return m_path.constData();
    }

private:
    QByteArray m_path;
#endif
};

// RIFF INFO declares no encoding. It is written as UTF-8, as FFmpeg writes and
// reads it (players built on FFmpeg let INFO win over the ID3 chunk); reading takes
// valid UTF-8 as UTF-8 and anything else as Latin-1, the older writers' habit, and
// stops at the NUL padding some writers leave.
class InfoTextHandler final : public TagLib::RIFF::Info::StringHandler {
public:
    TagLib::String parse(const TagLib::ByteVector& data) const override {
        QByteArray bytes(data.data(), static_cast<qsizetype>(data.size()));
        const qsizetype end = bytes.indexOf('\0');
        if (end >= 0)
            bytes.truncate(end);
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8(bytes);
        if (!utf8.hasError())
            return toTag(text);
        return toTag(QString::fromLatin1(bytes));
    }

    TagLib::ByteVector render(const TagLib::String& text) const override {
        return text.data(TagLib::String::UTF8);
    }
};

// TagLib reports every oddity of a file on standard error; the oddities of real
// files are expected here and must not clutter the command line's output.
class SilentListener final : public TagLib::DebugListener {
public:
    void printMessage(const TagLib::String&) override {}
};

// TagLib's string handler and debug listener are process-wide; only this file uses
// TagLib, so they are set once here.
void prepareTagLib() {
    static InfoTextHandler infoHandler;
    static SilentListener silent;
    static std::once_flag once;
    std::call_once(once, [] {
        TagLib::RIFF::Info::Tag::setStringHandler(&infoHandler);
        TagLib::setDebugListener(&silent);
    });
}

TagValues valuesOf(const TagLib::Tag* tag) {
    TagValues values;
    if (tag == nullptr)
        return values;
    values.title = fromTag(tag->title());
    values.artist = fromTag(tag->artist());
    values.album = fromTag(tag->album());
    values.comment = fromTag(tag->comment());
    values.genre = fromTag(tag->genre());
    values.year = tag->year();
    values.track = tag->track();
    return values;
}

// first, with its empty fields taken from second.
TagValues merged(TagValues first, const TagValues& second) {
    for (auto field :
         {&TagValues::title, &TagValues::artist, &TagValues::album, &TagValues::comment, &TagValues::genre}) {
        if ((first.*field).isEmpty())
            first.*field = second.*field;
    }
    if (first.year == 0)
        first.year = second.year;
    if (first.track == 0)
        first.track = second.track;
    return first;
}

// ---------------------------------------------------------------------------------
// Pictures and properties

TagLib::ByteVector toBytes(const QByteArray& data) {
    return TagLib::ByteVector(data.constData(), static_cast<unsigned>(data.size()));
}

QByteArray fromBytes(const TagLib::ByteVector& data) {
    return QByteArray(data.data(), static_cast<qsizetype>(data.size()));
}

TagPicture pictureOf(int type, const TagLib::String& mime, const TagLib::String& description,
                     const TagLib::ByteVector& data) {
    TagPicture picture;
    picture.type = type;
    picture.data = fromBytes(data);
    picture.mimeType = fromTag(mime).trimmed().toLower();
    // Old writers leave the MIME type out or give only "jpg"; the bytes tell.
    if (!picture.mimeType.contains(QLatin1Char('/'))) {
        const QString told = PictureMimeType(picture.data);
        if (!told.isEmpty())
            picture.mimeType = told;
    }
    picture.description = fromTag(description);
    return picture;
}

QMap<QString, QStringList> fromMap(const TagLib::PropertyMap& map) {
    QMap<QString, QStringList> result;
    for (const auto& [key, values] : map) {
        QStringList texts;
        for (const TagLib::String& value : values)
            texts << fromTag(value);
        result.insert(fromTag(key).toUpper(), texts);
    }
    return result;
}

TagLib::StringList toList(const QStringList& texts) {
    TagLib::StringList list;
    for (const QString& text : texts)
        list.append(toTag(text));
    return list;
}

QList<TagPicture> picturesOf(TagLib::ID3v2::Tag* tag) {
    QList<TagPicture> pictures;
    if (tag == nullptr)
        return pictures;
    for (TagLib::ID3v2::Frame* frame : tag->frameList("APIC")) {
        if (auto* apic = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(frame))
            pictures << pictureOf(apic->type(), apic->mimeType(), apic->description(), apic->picture());
    }
    return pictures;
}

QList<TagPicture> picturesOf(const TagLib::List<TagLib::FLAC::Picture*>& list) {
    QList<TagPicture> pictures;
    for (const TagLib::FLAC::Picture* p : list)
        pictures << pictureOf(p->type(), p->mimeType(), p->description(), p->data());
    return pictures;
}

QList<TagPicture> picturesOf(TagLib::Ogg::XiphComment* comment) {
    return comment == nullptr ? QList<TagPicture>{} : picturesOf(comment->pictureList());
}

QList<TagPicture> picturesOf(TagLib::ASF::Tag* tag) {
    QList<TagPicture> pictures;
    if (tag == nullptr || !tag->contains("WM/Picture"))
        return pictures;
    for (const TagLib::ASF::Attribute& attribute : tag->attribute("WM/Picture")) {
        const TagLib::ASF::Picture p = attribute.toPicture();
        if (p.isValid())
            pictures << pictureOf(p.type(), p.mimeType(), p.description(), p.picture());
    }
    return pictures;
}

QList<TagPicture> picturesOf(TagLib::MP4::Tag* tag) {
    QList<TagPicture> pictures;
    if (tag == nullptr || !tag->contains("covr"))
        return pictures;
    // MP4 cover art has no type: the first is the cover.
    for (const TagLib::MP4::CoverArt& art : tag->item("covr").toCoverArtList())
        pictures << pictureOf(pictures.isEmpty() ? 3 : 0, TagLib::String(), TagLib::String(), art.data());
    return pictures;
}

// The pictures a file of each kind holds.
QList<TagPicture> picturesIn(TagLib::MPEG::File& file) {
    return file.hasID3v2Tag() ? picturesOf(file.ID3v2Tag()) : QList<TagPicture>{};
}
QList<TagPicture> picturesIn(TagLib::RIFF::WAV::File& file) {
    return file.hasID3v2Tag() ? picturesOf(file.ID3v2Tag()) : QList<TagPicture>{};
}
QList<TagPicture> picturesIn(TagLib::RIFF::AIFF::File& file) {
    return file.hasID3v2Tag() ? picturesOf(file.tag()) : QList<TagPicture>{};
}
QList<TagPicture> picturesIn(TagLib::FLAC::File& file) {
    QList<TagPicture> pictures = picturesOf(file.pictureList());
    if (file.hasXiphComment())
        pictures << picturesOf(file.xiphComment());
    return pictures;
}
template <typename File> QList<TagPicture> picturesIn(File& file) {
    return picturesOf(file.tag());
}

std::uint32_t littleEndian32(const QByteArray& bytes, qsizetype at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// ---------------------------------------------------------------------------------
// Vorbis comments read leniently

// The fields of a Vorbis comment (vendor, count, then "KEY=value" entries) as this
// program reads them: text that is not valid UTF-8 keeps its valid characters (each
// broken sequence becomes U+FFFD) and a NUL does not end a value. Pictures are left
// to TagLib.
QMap<QString, QStringList> vorbisFields(const QByteArray& block) {
    QMap<QString, QStringList> fields;
    qsizetype at = 0;
    const auto next = [&](std::uint32_t& value) {
        if (at + 4 > block.size())
            return false;
        value = littleEndian32(block, at);
        at += 4;
        return true;
    };
    std::uint32_t length = 0;
    if (!next(length) || length > block.size() - at)
        return fields;
    at += length;
    std::uint32_t count = 0;
    if (!next(count))
        return fields;
    for (std::uint32_t i = 0; i < count && next(length) && length <= block.size() - at; ++i) {
        const char* entry = block.constData() + at;
        at += length;
        const auto* sign = static_cast<const char*>(std::memchr(entry, '=', length));
        if (sign == nullptr || sign == entry)
            continue;
        const QString key = QString::fromLatin1(entry, sign - entry).toUpper();
        if (key == QLatin1String("METADATA_BLOCK_PICTURE") || key == QLatin1String("COVERART"))
            continue;
        fields[key] << withoutNuls(QString::fromUtf8(sign + 1, entry + length - sign - 1));
    }
    return fields;
}

// TagLib drops a field whose value is not valid UTF-8 and cuts a value at a NUL.
// The fields it read otherwise than `block` holds them are put right in the tag
// read (never saved).
void repairFields(TagLib::Ogg::XiphComment* comment, const QByteArray& block) {
    if (comment == nullptr)
        return;
    const QMap<QString, QStringList> fields = vorbisFields(block);
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        const TagLib::String key = toTag(it.key());
        QStringList read;
        const TagLib::Ogg::FieldListMap& held = comment->fieldListMap();
        if (const auto found = held.find(key); found != held.end()) {
            for (const TagLib::String& value : found->second)
                read << fromTag(value);
        }
        if (read == it.value())
            continue;
        comment->removeFields(key);
        for (const QString& value : it.value())
            comment->addField(key, toTag(value), false);
    }
}

// The comment packet of an Ogg stream without its `prefix`, not copied: valid while
// `packet` lives.
QByteArray packetBody(const TagLib::ByteVector& packet, const char* prefix) {
    const auto skip = static_cast<qsizetype>(std::strlen(prefix));
    if (!packet.startsWith(prefix))
        return {};
    return QByteArray::fromRawData(packet.data() + skip, static_cast<qsizetype>(packet.size()) - skip);
}

// The VORBIS_COMMENT block of a FLAC file (behind an ID3v2 tag, if any).
QByteArray flacCommentBlock(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray head = file.read(10);
    if (head.size() == 10 && head.startsWith("ID3")) {
        const qint64 size = (qint64{head[6] & 0x7F} << 21) | (qint64{head[7] & 0x7F} << 14) |
                            (qint64{head[8] & 0x7F} << 7) | qint64{head[9] & 0x7F};
        const bool footer = (static_cast<unsigned char>(head[5]) & 0x10) != 0;
        file.seek(10 + size + (footer ? 10 : 0));
        head = file.read(4);
    }
    if (!head.startsWith("fLaC"))
        return {};
    file.seek(file.pos() - head.size() + 4);
    for (;;) {
        const QByteArray header = file.read(4);
        if (header.size() < 4)
            return {};
        const auto byte = [&](int i) { return static_cast<unsigned char>(header[i]); };
        const qint64 length = qint64{byte(1)} << 16 | byte(2) << 8 | byte(3);
        if ((byte(0) & 0x7F) == 4)
            return file.read(length);
        if ((byte(0) & 0x80) != 0 || !file.seek(file.pos() + length))
            return {};
    }
}

template <typename File> void repairText(File&, const QString&) {}
void repairText(TagLib::Ogg::Vorbis::File& file, const QString&) {
    const TagLib::ByteVector packet = file.packet(1);
    repairFields(file.tag(), packetBody(packet, "\x03vorbis"));
}
void repairText(TagLib::Ogg::Opus::File& file, const QString&) {
    const TagLib::ByteVector packet = file.packet(1);
    repairFields(file.tag(), packetBody(packet, "OpusTags"));
}
void repairText(TagLib::Ogg::Speex::File& file, const QString&) {
    const TagLib::ByteVector packet = file.packet(1);
    repairFields(file.tag(), packetBody(packet, ""));
}
void repairText(TagLib::FLAC::File& file, const QString& path) {
    if (file.hasXiphComment())
        repairFields(file.xiphComment(), flacCommentBlock(path));
}

template <typename File> TagValues readOpen(File& file) {
    TagValues values = valuesOf(file.tag());
    values.extras.properties = fromMap(file.properties());
    values.extras.pictures = picturesIn(file);
    FrontCoverFirst(values.extras.pictures);
    return values;
}

// A TagLib file over `stream`, its audio properties left unread.
template <typename File> std::unique_ptr<File> openOn(TagLib::IOStream* stream) {
    if constexpr (std::is_same_v<File, TagLib::MPEG::File> || std::is_same_v<File, TagLib::FLAC::File>)
        return std::make_unique<File>(stream, TagLib::ID3v2::FrameFactory::instance(), false);
    else
        return std::make_unique<File>(stream, false);
}

// Tags are read through a stream opened read-only: reading never asks for the right
// to write the source.
template <typename File> TagValues readWith(const NativeName& name, const QString& path) {
    TagLib::FileStream stream(name.name(), true);
    if (!stream.isOpen())
        return {};
    const auto opened = openOn<File>(&stream);
    File& file = *opened;
    if (!file.isValid())
        return {};
    repairText(file, path);
    return readOpen(file);
}

// The content description's comment, else the "Description" attribute.
TagValues readAsf(const NativeName& name) {
    TagLib::FileStream stream(name.name(), true);
    if (!stream.isOpen())
        return {};
    TagLib::ASF::File file(&stream, false);
    if (!file.isValid())
        return {};
    TagValues values = readOpen(file);
    if (values.comment.isEmpty() && file.tag()->contains("Description")) {
        for (const TagLib::ASF::Attribute& attribute : file.tag()->attribute("Description")) {
            const QString text = fromTag(attribute.toString());
            if (!text.isEmpty()) {
                values.comment = text;
                values.extras.properties.insert(QStringLiteral("COMMENT"), {text});
                break;
            }
        }
    }
    return values;
}

TagValues readWav(const NativeName& name) {
    TagLib::FileStream stream(name.name(), true);
    if (!stream.isOpen())
        return {};
    TagLib::RIFF::WAV::File file(&stream, false);
    if (!file.isValid())
        return {};
    // A WAV with only an INFO chunk has an empty ID3v2 tag: the INFO chunk then
    // gives every field.
    TagValues values = file.hasID3v2Tag() ? valuesOf(file.ID3v2Tag()) : TagValues{};
    if (file.hasInfoTag())
        values = merged(values, valuesOf(file.InfoTag()));
    // The INFO chunk names fewer fields; its own stand where the ID3 chunk has none.
    QMap<QString, QStringList> properties =
        file.hasInfoTag() ? fromMap(file.InfoTag()->properties()) : QMap<QString, QStringList>{};
    if (file.hasID3v2Tag())
        properties.insert(fromMap(file.ID3v2Tag()->properties()));
    values.extras.properties = properties;
    values.extras.pictures = picturesIn(file);
    FrontCoverFirst(values.extras.pictures);
    return values;
}

TagValues readAny(const NativeName& name) {
    TagLib::FileStream stream(name.name(), true);
    if (!stream.isOpen())
        return {};
    TagLib::FileRef file(&stream, false);
    if (file.isNull())
        return {};
    TagValues values = valuesOf(file.tag());
    values.extras.properties = fromMap(file.file()->properties());
    return values;
}

bool fitsLatin1(const TagValues& values) {
    for (const QString* text :
         {&values.title, &values.artist, &values.album, &values.comment, &values.genre}) {
        for (const QChar c : *text) {
            if (c.unicode() > 0xFF)
                return false;
        }
    }
    return true;
}

void apply(TagLib::Tag& tag, const TagValues& values) {
    tag.setTitle(toTag(values.title));
    tag.setArtist(toTag(values.artist));
    tag.setAlbum(toTag(values.album));
    tag.setComment(toTag(values.comment));
    tag.setGenre(toTag(values.genre));
    tag.setYear(values.year);
    tag.setTrack(values.track);
}

// The keys the seven values write: the values govern them, whatever the extras say.
bool sevenFieldKey(const QString& key) {
    static const QStringList kKeys{"TITLE", "ARTIST", "ALBUM", "COMMENT", "GENRE", "DATE", "TRACKNUMBER"};
    return kKeys.contains(key, Qt::CaseInsensitive);
}

// The tag's own properties with the extras' put over them. Setting them through the
// tag's own setProperties lets TagLib name each field as the format does.
template <typename Tag> TagLib::PropertyMap applyProperties(Tag& tag, const TagExtras& extras) {
    bool any = false;
    TagLib::PropertyMap map = tag.properties();
    for (auto it = extras.properties.cbegin(); it != extras.properties.cend(); ++it) {
        if (sevenFieldKey(it.key()) || it.key().isEmpty())
            continue;
        map.replace(toTag(it.key()), toList(it.value()));
        any = true;
    }
    return any ? tag.setProperties(map) : TagLib::PropertyMap();
}

// ---------------------------------------------------------------------------------
// What a format can hold

// The largest sizes the formats' length fields can give: a FLAC metadata block's 24
// bits, an ID3v2 tag's 28, the 32 of a RIFF or MP4 size, a Vorbis comment's field or
// an ASF Metadata Library value, and the 16 of an ASF content description field.
constexpr qint64 kFlacBlockMax = 0xFFFFFF;
constexpr qint64 kId3v2TagMax = 0x0FFFFFFF;
constexpr qint64 k32BitMax = 0xFFFFFFFF;
constexpr qint64 kAsfFieldMax = 0xFFFF;
// Room left for the headers of the chunks and atoms around a tag.
constexpr qint64 kHeaderRoom = 65536;

QString bytesText(qint64 bytes) {
    return QStringLiteral("%1 bytes").arg(QLocale(QLocale::English).toString(bytes));
}

QString pictureText(const TagPicture& picture) {
    return QStringLiteral("the picture \"%1\" (%2)")
        .arg(PictureTypeName(picture.type), bytesText(picture.data.size()));
}

// The pictures whose stored size (`sizeOf`) each fits in `maxEach` and together in
// `maxTotal`, in their order; the others are left out, each with a notice naming
// `holder` ("a FLAC picture block").
template <typename SizeOf>
QList<TagPicture> fitting(const QList<TagPicture>& pictures, SizeOf sizeOf, qint64 maxEach, qint64 maxTotal,
                          const QString& holder, QStringList& notices) {
    QList<TagPicture> kept;
    qint64 total = 0;
    for (const TagPicture& picture : pictures) {
        const qint64 size = sizeOf(picture);
        if (size > maxEach) {
            notices << QStringLiteral("left out %1: %2 holds at most %3")
                           .arg(pictureText(picture), holder, bytesText(maxEach));
        } else if (total + size > maxTotal) {
            notices << QStringLiteral("left out %1: the tags of %2 hold at most %3 in all")
                           .arg(pictureText(picture), holder, bytesText(std::max<qint64>(maxTotal, 0)));
        } else {
            total += size;
            kept << picture;
        }
    }
    return kept;
}

qint64 utf8Size(const QString& text) {
    return text.toUtf8().size();
}

// A FLAC picture block's body: type, MIME type, description, size, depth, colours,
// data and their lengths.
qint64 flacPictureSize(const TagPicture& picture) {
    return 32 + utf8Size(picture.mimeType) + utf8Size(picture.description) + picture.data.size();
}

// A Vorbis comment field "METADATA_BLOCK_PICTURE=" and the block in Base64.
qint64 vorbisPictureSize(const TagPicture& picture) {
    return 4 + 23 + (flacPictureSize(picture) + 2) / 3 * 4;
}

// An ID3v2.3 APIC frame as written here: header, encoding, MIME type, type, UTF-16
// description with its byte-order mark and terminator, data.
qint64 apicSize(const TagPicture& picture) {
    return 10 + 1 + picture.mimeType.size() + 1 + 1 + 2 + 2 * picture.description.size() + 2 +
           picture.data.size();
}

// Leaves out the largest fields of a Vorbis comment until its rendering fits in
// `max`.
void fitComment(TagLib::Ogg::XiphComment& comment, qint64 max, const QString& holder, QStringList& notices) {
    qint64 size = comment.render(false).size();
    if (size <= max)
        return;
    std::vector<std::pair<qint64, std::pair<TagLib::String, TagLib::String>>> fields;
    for (const auto& [key, values] : comment.fieldListMap()) {
        for (const TagLib::String& value : values)
            fields.push_back({4 + key.size() + 1 + value.data(TagLib::String::UTF8).size(), {key, value}});
    }
    std::stable_sort(fields.begin(), fields.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [bytes, field] : fields) {
        if (size <= max)
            break;
        comment.removeFields(field.first, field.second);
        size -= bytes;
        notices << QStringLiteral("left out the field %1 (%2): %3 holds at most %4")
                       .arg(fromTag(field.first), bytesText(bytes), holder, bytesText(max));
    }
}

TagLib::ID3v2::AttachedPictureFrame::Type id3PictureType(int type) {
    return static_cast<TagLib::ID3v2::AttachedPictureFrame::Type>(type >= 0 && type <= 20 ? type : 0);
}

// `room`: what the pictures may take, the other frames left out of it. With no
// pictures given, the tag's own stay.
void applyPictures(TagLib::ID3v2::Tag& tag, const QList<TagPicture>& pictures, qint64 room,
                   QStringList& notices) {
    const QList<TagPicture> kept =
        fitting(pictures, apicSize, room, room, QStringLiteral("an ID3v2 tag"), notices);
    for (const TagPicture& picture : kept) {
        auto frame = std::make_unique<TagLib::ID3v2::AttachedPictureFrame>();
        frame->setTextEncoding(TagLib::String::UTF16);
        frame->setType(id3PictureType(picture.type));
        frame->setMimeType(toTag(picture.mimeType));
        frame->setDescription(toTag(picture.description));
        frame->setPicture(toBytes(picture.data));
        tag.addFrame(frame.release()); // the tag owns its frames
    }
}

std::unique_ptr<TagLib::FLAC::Picture> flacPicture(const TagPicture& picture) {
    auto p = std::make_unique<TagLib::FLAC::Picture>();
    p->setType(
        static_cast<TagLib::FLAC::Picture::Type>(picture.type >= 0 && picture.type <= 20 ? picture.type : 0));
    p->setMimeType(toTag(picture.mimeType));
    p->setDescription(toTag(picture.description));
    p->setData(toBytes(picture.data));
    const QSize size = PictureSize(picture.data);
    p->setWidth(size.width() > 0 ? size.width() : 0);
    p->setHeight(size.height() > 0 ? size.height() : 0);
    return p;
}

// `room`: what the whole comment may take, its text fields included.
void applyPictures(TagLib::Ogg::XiphComment& comment, const QList<TagPicture>& pictures, qint64 room,
                   const QString& holder, QStringList& notices) {
    if (pictures.isEmpty())
        return;
    comment.removeAllPictures();
    const qint64 rest = comment.render(false).size();
    for (const TagPicture& picture :
         fitting(pictures, vorbisPictureSize, k32BitMax, room - rest, holder, notices))
        comment.addPicture(flacPicture(picture).release()); // the comment owns its pictures
}

void applyPictures(TagLib::FLAC::File& file, const QList<TagPicture>& pictures, QStringList& notices) {
    if (pictures.isEmpty())
        return;
    file.removePictures();
    const qint64 unlimited = std::numeric_limits<qint64>::max();
    for (const TagPicture& picture : fitting(pictures, flacPictureSize, kFlacBlockMax, unlimited,
                                             QStringLiteral("a FLAC picture block"), notices))
        file.addPicture(flacPicture(picture).release()); // the file owns its pictures
}

// Large values go into the Metadata Library object, whose value lengths are 32 bits.
void applyPictures(TagLib::ASF::Tag& tag, const QList<TagPicture>& pictures, QStringList& notices) {
    if (pictures.isEmpty())
        return;
    tag.removeItem("WM/Picture");
    const auto size = [](const TagPicture& picture) {
        return 1 + 4 + 2 * (picture.mimeType.size() + 1) + 2 * (picture.description.size() + 1) +
               picture.data.size();
    };
    for (const TagPicture& picture : fitting(pictures, size, k32BitMax, std::numeric_limits<qint64>::max(),
                                             QStringLiteral("a WM/Picture attribute"), notices)) {
        TagLib::ASF::Picture p;
        p.setType(static_cast<TagLib::ASF::Picture::Type>(
            picture.type >= 0 && picture.type <= 20 ? picture.type : 0));
        p.setMimeType(toTag(picture.mimeType));
        p.setDescription(toTag(picture.description));
        p.setPicture(toBytes(picture.data));
        tag.addAttribute("WM/Picture", TagLib::ASF::Attribute(p));
    }
}

// The content description object gives each of its five texts a 16-bit length:
// a longer one is left out.
void fitContentDescription(TagLib::ASF::Tag& tag, QStringList& notices) {
    const struct {
        const char* name;
        TagLib::String (TagLib::ASF::Tag::*get)() const;
        void (TagLib::ASF::Tag::*set)(const TagLib::String&);
    } kFields[] = {{"title", &TagLib::ASF::Tag::title, &TagLib::ASF::Tag::setTitle},
                   {"artist", &TagLib::ASF::Tag::artist, &TagLib::ASF::Tag::setArtist},
                   {"copyright", &TagLib::ASF::Tag::copyright, &TagLib::ASF::Tag::setCopyright},
                   {"comment", &TagLib::ASF::Tag::comment, &TagLib::ASF::Tag::setComment},
                   {"rating", &TagLib::ASF::Tag::rating, &TagLib::ASF::Tag::setRating}};
    for (const auto& field : kFields) {
        const qint64 bytes = 2 * (static_cast<qint64>((tag.*field.get)().size()) + 1);
        if (bytes <= kAsfFieldMax)
            continue;
        (tag.*field.set)(TagLib::String());
        notices << QStringLiteral("left out the %1 (%2): a WMA content description field holds at most %3")
                       .arg(QLatin1String(field.name), bytesText(bytes), bytesText(kAsfFieldMax));
    }
}

// `room`: what the covers may take in all, the atoms around them included.
void applyPictures(TagLib::MP4::Tag& tag, const QList<TagPicture>& pictures, qint64 room,
                   QStringList& notices) {
    TagLib::MP4::CoverArtList list;
    const auto size = [](const TagPicture& picture) { return 16 + picture.data.size(); };
    for (const TagPicture& picture :
         fitting(pictures, size, room, room, QStringLiteral("an MP4 file's metadata atom"), notices)) {
        const QString mime = PictureMimeType(picture.data);
        const auto format = mime == QLatin1String("image/png")    ? TagLib::MP4::CoverArt::PNG
                            : mime == QLatin1String("image/jpeg") ? TagLib::MP4::CoverArt::JPEG
                            : mime == QLatin1String("image/gif")  ? TagLib::MP4::CoverArt::GIF
                            : mime == QLatin1String("image/bmp")  ? TagLib::MP4::CoverArt::BMP
                                                                  : TagLib::MP4::CoverArt::Unknown;
        list.append(TagLib::MP4::CoverArt(format, toBytes(picture.data)));
    }
    if (!list.isEmpty())
        tag.setItem("covr", TagLib::MP4::Item(list));
}

// Properties ASF has no name for become attributes of their own name; MP4 keeps them
// as iTunes freeform items.
void keepUnnamed(TagLib::ASF::Tag& tag, const TagLib::PropertyMap& unnamed) {
    for (const auto& [key, values] : unnamed) {
        tag.removeItem(key);
        for (const TagLib::String& value : values)
            tag.addAttribute(key, TagLib::ASF::Attribute(value));
    }
}

void keepUnnamed(TagLib::MP4::Tag& tag, const TagLib::PropertyMap& unnamed) {
    for (const auto& [key, values] : unnamed)
        tag.setItem("----:com.apple.iTunes:" + key, TagLib::MP4::Item(values));
}

template <typename Tag> void keepUnnamed(Tag&, const TagLib::PropertyMap&) {}

// Properties first, then the seven values over them; the pictures come after.
template <typename Tag> void applyText(Tag& tag, const TagValues& values) {
    keepUnnamed(tag, applyProperties(tag, values.extras));
    apply(tag, values);
}

// ID3v2.3 has no frames for sort orders, mood, release date and a few more, and
// TagLib drops them when it saves 2.3. As TXXX frames named by their property they
// survive and read back as the same property.
void keepFramesNewerThanV23(TagLib::ID3v2::Tag& tag) {
    static const struct {
        const char* id;
        const char* key; // TagLib's property name
    } kFrames[] = {{"TSOA", "ALBUMSORT"},    {"TSOT", "TITLESORT"},     {"TSOP", "ARTISTSORT"},
                   {"TSST", "DISCSUBTITLE"}, {"TMOO", "MOOD"},          {"TDRL", "RELEASEDATE"},
                   {"TDTG", "TAGGINGDATE"},  {"TPRO", "PRODUCEDNOTICE"}};
    for (const auto& [id, key] : kFrames) {
        const TagLib::ID3v2::FrameList frames = tag.frameList(id); // a copy: the tag changes below
        for (TagLib::ID3v2::Frame* frame : frames) {
            auto* text = dynamic_cast<TagLib::ID3v2::TextIdentificationFrame*>(frame);
            if (text == nullptr)
                continue;
            auto kept = std::make_unique<TagLib::ID3v2::UserTextIdentificationFrame>(TagLib::String::UTF16);
            kept->setDescription(key);
            kept->setText(text->fieldList());
            tag.removeFrame(frame);
            tag.addFrame(kept.release()); // the tag owns its frames
        }
    }
}

// ID3v2.3 text as UTF-16 with a byte-order mark: what every player and file
// manager reads. A comment or lyrics without a language get English.
// `room`: what the whole tag may take. Whether the tag fits in it.
[[nodiscard]] bool applyId3v2(TagLib::ID3v2::Tag& tag, const TagValues& values, qint64 room,
                              QStringList& notices) {
    applyText(tag, values);
    keepFramesNewerThanV23(tag);
    for (TagLib::ID3v2::Frame* frame : tag.frameList()) {
        if (auto* text = dynamic_cast<TagLib::ID3v2::TextIdentificationFrame*>(frame)) {
            text->setTextEncoding(TagLib::String::UTF16);
        } else if (auto* comment = dynamic_cast<TagLib::ID3v2::CommentsFrame*>(frame)) {
            comment->setTextEncoding(TagLib::String::UTF16);
            if (comment->language().size() != 3)
                comment->setLanguage("eng");
        } else if (auto* lyrics = dynamic_cast<TagLib::ID3v2::UnsynchronizedLyricsFrame*>(frame)) {
            lyrics->setTextEncoding(TagLib::String::UTF16);
            if (lyrics->language().size() != 3)
                lyrics->setLanguage("eng");
        } else if (auto* picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(frame)) {
            picture->setTextEncoding(TagLib::String::UTF16);
        } else if (auto* link = dynamic_cast<TagLib::ID3v2::UserUrlLinkFrame*>(frame)) {
            link->setTextEncoding(TagLib::String::UTF16);
        }
    }
    // Rendered once without the pictures: a second rendering with them would hold
    // each picture twice more.
    const QList<TagPicture>& pictures = values.extras.pictures;
    if (!pictures.isEmpty())
        tag.removeFrames("APIC");
    const qint64 rest = tag.render(TagLib::ID3v2::v3).size();
    if (rest > room)
        return false;
    if (!pictures.isEmpty())
        applyPictures(tag, pictures, room - rest, notices);
    return true;
}

[[noreturn]] void tooLarge(const QString& path, qint64 room);

void applyId3v1(TagLib::ID3v1::Tag& tag, const TagValues& values) {
    apply(tag, values);
    // TagLib matches the genre name with case; the list number is ours.
    const int genre = GenreNumber(values.genre);
    tag.setGenreNumber(genre >= 0 ? static_cast<unsigned>(genre) : 255u);
}

[[noreturn]] void cannotWrite(const QString& path, const QString& reason) {
    throw AudioError(QStringLiteral("Cannot write tags to '%1': %2").arg(QFileInfo(path).fileName(), reason));
}

void tooLarge(const QString& path, qint64 room) {
    cannotWrite(path, QStringLiteral("its text fields alone take more than an ID3v2 tag here can hold (%1)")
                          .arg(bytesText(room)));
}

void checkOpen(const TagLib::File& file, const QString& path) {
    if (!file.isOpen())
        cannotWrite(path, QStringLiteral("the file cannot be opened"));
    if (file.readOnly())
        cannotWrite(path, QStringLiteral("the file is read-only"));
    if (!file.isValid())
        cannotWrite(path, QStringLiteral("its tags cannot be read"));
}

void checkSaved(bool saved, const QString& path) {
    if (!saved)
        cannotWrite(path, QStringLiteral("saving failed"));
}

// Where a tag write goes: a file by its name, or one the caller holds open.
struct WriteTarget {
    const NativeName* name = nullptr;
    TagLib::IOStream* stream = nullptr;
    QString path; // for messages

    qint64 size() const { return stream ? static_cast<qint64>(stream->length()) : QFileInfo(path).size(); }
};

template <typename File> std::unique_ptr<File> openToWrite(const WriteTarget& target) {
    if (!target.stream)
        return std::make_unique<File>(target.name->name(), false);
    return openOn<File>(target.stream);
}

// Ogg Vorbis, Opus and Speex: pictures in the comment, whose fields have 32-bit
// lengths; in Ogg FLAC the comment is a FLAC metadata block of 24.
template <typename File>
QStringList writeOgg(const WriteTarget& target, const TagValues& values, qint64 room) {
    const auto file = openToWrite<File>(target);
    checkOpen(*file, target.path);
    QStringList notices;
    TagLib::Ogg::XiphComment& comment = *file->tag();
    applyText(comment, values);
    const QString holder = room == kFlacBlockMax ? QStringLiteral("an Ogg FLAC comment block")
                                                 : QStringLiteral("a Vorbis comment");
    fitComment(comment, room, holder, notices);
    applyPictures(comment, values.extras.pictures, room, holder, notices);
    checkSaved(file->save(), target.path);
    return notices;
}

QStringList writeAsf(const WriteTarget& target, const TagValues& values) {
    const auto file = openToWrite<TagLib::ASF::File>(target);
    checkOpen(*file, target.path);
    QStringList notices;
    applyText(*file->tag(), values);
    fitContentDescription(*file->tag(), notices);
    applyPictures(*file->tag(), values.extras.pictures, notices);
    checkSaved(file->save(), target.path);
    return notices;
}

// The covers and the other items live in the moov atom, whose size has 32 bits; the
// atoms already in the file take part of it.
QStringList writeMp4(const WriteTarget& target, const TagValues& values) {
    const qint64 size = target.size();
    const auto file = openToWrite<TagLib::MP4::File>(target);
    checkOpen(*file, target.path);
    QStringList notices;
    applyText(*file->tag(), values);
    qint64 text = 0;
    for (auto it = values.extras.properties.cbegin(); it != values.extras.properties.cend(); ++it) {
        for (const QString& value : it.value())
            text += 64 + utf8Size(it.key()) + utf8Size(value);
    }
    const qint64 room = k32BitMax - kHeaderRoom - size - text;
    applyPictures(*file->tag(), values.extras.pictures, room, notices);
    checkSaved(file->save(), target.path);
    return notices;
}

QStringList writeFlac(const WriteTarget& target, const TagValues& values) {
    const auto file = openToWrite<TagLib::FLAC::File>(target);
    checkOpen(*file, target.path);
    QStringList notices;
    TagLib::Ogg::XiphComment& comment = *file->xiphComment(true);
    applyText(comment, values);
    fitComment(comment, kFlacBlockMax, QStringLiteral("a FLAC comment block"), notices);
    applyPictures(*file, values.extras.pictures, notices);
    checkSaved(file->save(), target.path);
    return notices;
}

QStringList writeMpeg(const WriteTarget& target, const TagValues& values) {
    const auto file = openToWrite<TagLib::MPEG::File>(target);
    checkOpen(*file, target.path);
    QStringList notices;
    if (!applyId3v2(*file->ID3v2Tag(true), values, kId3v2TagMax, notices))
        tooLarge(target.path, kId3v2TagMax);
    int kinds = TagLib::MPEG::File::ID3v2;
    if (fitsLatin1(values)) {
        applyId3v1(*file->ID3v1Tag(true), values);
        kinds |= TagLib::MPEG::File::ID3v1;
    }
    checkSaved(file->save(kinds, TagLib::File::StripOthers, TagLib::ID3v2::v3, TagLib::File::DoNotDuplicate),
               target.path);
    return notices;
}

// TagLib places new chunks after the data chunk as its header declares it. FFmpeg
// takes a data chunk of size 0 (what a writer that streams leaves) as running to the
// end of the file, and one that claims more than the file holds does so too: either
// way the new tag chunks would be played as samples. Such files are refused.
void checkWaveDataChunk(TagLib::IOStream& stream, const QString& path) {
    const auto size = static_cast<qint64>(stream.length());
    qint64 offset = 12;
    while (offset + 8 <= size) {
        stream.seek(static_cast<long>(offset));
        const TagLib::ByteVector block = stream.readBlock(8);
        if (block.size() < 8)
            break;
        const QByteArray header(block.data(), static_cast<qsizetype>(block.size()));
        const qint64 chunkSize = littleEndian32(header, 4);
        if (header.startsWith("data")) {
            if (chunkSize == 0 && offset + 8 == size)
                cannotWrite(path, QStringLiteral("it holds no samples"));
            if (chunkSize == 0 || offset + 8 + chunkSize > size)
                cannotWrite(path, QStringLiteral("its header does not give the true length of its samples"));
            break;
        }
        offset += 8 + chunkSize + (chunkSize & 1);
    }
    stream.seek(0);
}

// The room an ID3 chunk has in a RIFF or AIFF file, whose size has 32 bits.
qint64 chunkRoom(qint64 fileSize, const TagValues& values) {
    qint64 info = 0;
    for (const QString* text : {&values.title, &values.artist, &values.album, &values.comment, &values.genre})
        info += 8 + utf8Size(*text) + 2;
    return std::min(kId3v2TagMax, k32BitMax - kHeaderRoom - fileSize - info);
}

QStringList writeWav(const WriteTarget& target, const TagValues& values) {
    if (target.stream) {
        checkWaveDataChunk(*target.stream, target.path);
    } else {
        TagLib::FileStream stream(target.name->name(), true);
        if (!stream.isOpen())
            cannotWrite(target.path, QStringLiteral("the file cannot be opened"));
        checkWaveDataChunk(stream, target.path);
    }
    const qint64 room = chunkRoom(target.size(), values);
    const auto file = openToWrite<TagLib::RIFF::WAV::File>(target);
    checkOpen(*file, target.path);
    QStringList notices;
    if (!applyId3v2(*file->ID3v2Tag(), values, room, notices))
        tooLarge(target.path, room);
    // INFO holds the seven; the ID3 chunk holds the rest.
    apply(*file->InfoTag(), values);
    checkSaved(file->save(TagLib::RIFF::WAV::File::AllTags, TagLib::File::StripOthers, TagLib::ID3v2::v3),
               target.path);
    return notices;
}

QStringList writeAiff(const WriteTarget& target, const TagValues& values) {
    const qint64 room = chunkRoom(target.size(), values);
    const auto file = openToWrite<TagLib::RIFF::AIFF::File>(target);
    checkOpen(*file, target.path);
    QStringList notices;
    if (!applyId3v2(*file->tag(), values, room, notices))
        tooLarge(target.path, room);
    checkSaved(file->save(TagLib::ID3v2::v3), target.path);
    return notices;
}

QStringList writeAny(const WriteTarget& target, const TagValues& values) {
    const auto file = target.stream ? std::make_unique<TagLib::FileRef>(target.stream, false)
                                    : std::make_unique<TagLib::FileRef>(target.name->name(), false);
    if (file->isNull() || file->tag() == nullptr)
        cannotWrite(target.path, QStringLiteral("this kind of file holds no tags"));
    checkOpen(*file->file(), target.path);
    apply(*file->tag(), values);
    checkSaved(file->save(), target.path);
    return {};
}

QStringList writeTo(const WriteTarget& target, Container container, const TagValues& values) {
    try {
        switch (container) {
        case Container::Mpeg:
            return writeMpeg(target, values);
        case Container::OggVorbis:
            return writeOgg<TagLib::Ogg::Vorbis::File>(target, values, k32BitMax);
        case Container::OggOpus:
            return writeOgg<TagLib::Ogg::Opus::File>(target, values, k32BitMax);
        case Container::OggFlac:
            return writeOgg<TagLib::Ogg::FLAC::File>(target, values, kFlacBlockMax);
        case Container::OggSpeex:
            return writeOgg<TagLib::Ogg::Speex::File>(target, values, k32BitMax);
        case Container::Asf:
            return writeAsf(target, values);
        case Container::Wav:
            return writeWav(target, values);
        case Container::Aiff:
            return writeAiff(target, values);
        case Container::Flac:
            return writeFlac(target, values);
        case Container::Mp4:
            return writeMp4(target, values);
        case Container::Other:
            break;
        }
        return writeAny(target, values);
    } catch (const std::bad_alloc&) {
        cannotWrite(target.path, QStringLiteral("not enough memory"));
    }
}

const QStringList& genreNames() {
    static const QStringList names = [] {
        QStringList list;
        for (const TagLib::String& name : TagLib::ID3v1::genreList())
            list << fromTag(name);
        return list;
    }();
    return names;
}

} // namespace

TagValues ReadTags(const QString& path, Container container) {
    prepareTagLib();
    const NativeName name(path);
    switch (container) {
    case Container::Mpeg:
        return readWith<TagLib::MPEG::File>(name, path);
    case Container::OggVorbis:
        return readWith<TagLib::Ogg::Vorbis::File>(name, path);
    case Container::OggOpus:
        return readWith<TagLib::Ogg::Opus::File>(name, path);
    case Container::OggFlac:
        return readWith<TagLib::Ogg::FLAC::File>(name, path);
    case Container::OggSpeex:
        return readWith<TagLib::Ogg::Speex::File>(name, path);
    case Container::Asf:
        return readAsf(name);
    case Container::Wav:
        return readWav(name);
    case Container::Aiff:
        return readWith<TagLib::RIFF::AIFF::File>(name, path);
    case Container::Flac:
        return readWith<TagLib::FLAC::File>(name, path);
    case Container::Mp4:
        return readWith<TagLib::MP4::File>(name, path);
    case Container::Other:
        break;
    }
    return readAny(name);
}

QStringList WriteTags(const QString& path, Container container, const TagValues& values) {
    prepareTagLib();
    const NativeName name(path);
    return writeTo({&name, nullptr, path}, container, values);
}

QStringList WriteTagsTo(int handle, const QString& path, Container container, const TagValues& values) {
    prepareTagLib();
    HandleStream stream(handle, path);
    if (stream.failed())
        cannotWrite(path, stream.failure());
    QStringList notices = writeTo({nullptr, &stream, path}, container, values);
    // TagLib reports no failed write of its own.
    if (stream.failed())
        cannotWrite(path, stream.failure());
    return notices;
}

int GenreNumber(const QString& name) {
    const QString wanted = name.trimmed();
    if (wanted.isEmpty())
        return -1;
    const QStringList& names = genreNames();
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (names[i].compare(wanted, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

QString GenreName(int number) {
    const QStringList& names = genreNames();
    return number >= 0 && number < names.size() ? names[number] : QString();
}

} // namespace tags
