#include "audio/tags/TagIo.h"

#include "audio/AudioTypes.h"
#include "audio/tags/HandleStream.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringList>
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

namespace tags {
namespace {

TagLib::String toTag(const QString& text) {
    return TagLib::String(text.toUtf8().toStdString(), TagLib::String::UTF8);
}

QString fromTag(const TagLib::String& text) {
    QString result = QString::fromStdString(text.to8Bit(true));
    while (result.endsWith(QChar(0)))
        result.chop(1);
    return result;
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

template <typename File> TagValues readOpen(File& file) {
    TagValues values = valuesOf(file.tag());
    values.extras.properties = fromMap(file.properties());
    values.extras.pictures = picturesIn(file);
    FrontCoverFirst(values.extras.pictures);
    return values;
}

template <typename File> TagValues readWith(const NativeName& name) {
    File file(name.name(), false);
    return file.isValid() ? readOpen(file) : TagValues{};
}

// The content description's comment, else the "Description" attribute.
TagValues readAsf(const NativeName& name) {
    TagLib::ASF::File file(name.name(), false);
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
    TagLib::RIFF::WAV::File file(name.name(), false);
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
    TagLib::FileRef file(name.name(), false);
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

TagLib::ID3v2::AttachedPictureFrame::Type id3PictureType(int type) {
    return static_cast<TagLib::ID3v2::AttachedPictureFrame::Type>(type >= 0 && type <= 20 ? type : 0);
}

void applyPictures(TagLib::ID3v2::Tag& tag, const QList<TagPicture>& pictures) {
    if (pictures.isEmpty())
        return;
    tag.removeFrames("APIC");
    for (const TagPicture& picture : pictures) {
        auto frame = std::make_unique<TagLib::ID3v2::AttachedPictureFrame>();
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

void applyPictures(TagLib::Ogg::XiphComment& comment, const QList<TagPicture>& pictures) {
    if (pictures.isEmpty())
        return;
    comment.removeAllPictures();
    for (const TagPicture& picture : pictures)
        comment.addPicture(flacPicture(picture).release()); // the comment owns its pictures
}

void applyPictures(TagLib::FLAC::File& file, const QList<TagPicture>& pictures) {
    if (pictures.isEmpty())
        return;
    file.removePictures();
    for (const TagPicture& picture : pictures)
        file.addPicture(flacPicture(picture).release()); // the file owns its pictures
}

void applyPictures(TagLib::ASF::Tag& tag, const QList<TagPicture>& pictures) {
    if (pictures.isEmpty())
        return;
    tag.removeItem("WM/Picture");
    for (const TagPicture& picture : pictures) {
        TagLib::ASF::Picture p;
        p.setType(static_cast<TagLib::ASF::Picture::Type>(
            picture.type >= 0 && picture.type <= 20 ? picture.type : 0));
        p.setMimeType(toTag(picture.mimeType));
        p.setDescription(toTag(picture.description));
        p.setPicture(toBytes(picture.data));
        tag.addAttribute("WM/Picture", TagLib::ASF::Attribute(p));
    }
}

void applyPictures(TagLib::MP4::Tag& tag, const QList<TagPicture>& pictures) {
    TagLib::MP4::CoverArtList list;
    for (const TagPicture& picture : pictures) {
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

// Properties first, then the seven values over them, then the pictures.
template <typename Tag> void applyAll(Tag& tag, const TagValues& values) {
    keepUnnamed(tag, applyProperties(tag, values.extras));
    apply(tag, values);
    applyPictures(tag, values.extras.pictures);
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
void applyId3v2(TagLib::ID3v2::Tag& tag, const TagValues& values) {
    applyAll(tag, values);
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
}

void applyId3v1(TagLib::ID3v1::Tag& tag, const TagValues& values) {
    apply(tag, values);
    // TagLib matches the genre name with case; the list number is ours.
    const int genre = GenreNumber(values.genre);
    tag.setGenreNumber(genre >= 0 ? static_cast<unsigned>(genre) : 255u);
}

[[noreturn]] void cannotWrite(const QString& path, const QString& reason) {
    throw AudioError(QStringLiteral("Cannot write tags to '%1': %2").arg(QFileInfo(path).fileName(), reason));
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
};

template <typename File> std::unique_ptr<File> openToWrite(const WriteTarget& target) {
    if (!target.stream)
        return std::make_unique<File>(target.name->name(), false);
    if constexpr (std::is_same_v<File, TagLib::MPEG::File> || std::is_same_v<File, TagLib::FLAC::File>)
        return std::make_unique<File>(target.stream, TagLib::ID3v2::FrameFactory::instance(), false);
    else
        return std::make_unique<File>(target.stream, false);
}

template <typename File> void writeWith(const WriteTarget& target, const TagValues& values) {
    const auto file = openToWrite<File>(target);
    checkOpen(*file, target.path);
    applyAll(*file->tag(), values);
    checkSaved(file->save(), target.path);
}

void writeFlac(const WriteTarget& target, const TagValues& values) {
    const auto file = openToWrite<TagLib::FLAC::File>(target);
    checkOpen(*file, target.path);
    TagLib::Ogg::XiphComment& comment = *file->xiphComment(true);
    applyProperties(comment, values.extras);
    apply(comment, values);
    applyPictures(*file, values.extras.pictures);
    checkSaved(file->save(), target.path);
}

void writeMpeg(const WriteTarget& target, const TagValues& values) {
    const auto file = openToWrite<TagLib::MPEG::File>(target);
    checkOpen(*file, target.path);
    applyId3v2(*file->ID3v2Tag(true), values);
    int kinds = TagLib::MPEG::File::ID3v2;
    if (fitsLatin1(values)) {
        applyId3v1(*file->ID3v1Tag(true), values);
        kinds |= TagLib::MPEG::File::ID3v1;
    }
    checkSaved(file->save(kinds, TagLib::File::StripOthers, TagLib::ID3v2::v3, TagLib::File::DoNotDuplicate),
               target.path);
}

std::uint32_t littleEndian32(const TagLib::ByteVector& bytes, unsigned int at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<unsigned int>(i)]);
    return value;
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
        const TagLib::ByteVector header = stream.readBlock(8);
        if (header.size() < 8)
            break;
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

void writeWav(const WriteTarget& target, const TagValues& values) {
    if (target.stream) {
        checkWaveDataChunk(*target.stream, target.path);
    } else {
        TagLib::FileStream stream(target.name->name(), true);
        if (!stream.isOpen())
            cannotWrite(target.path, QStringLiteral("the file cannot be opened"));
        checkWaveDataChunk(stream, target.path);
    }
    const auto file = openToWrite<TagLib::RIFF::WAV::File>(target);
    checkOpen(*file, target.path);
    applyId3v2(*file->ID3v2Tag(), values);
    // INFO holds the seven; the ID3 chunk holds the rest.
    apply(*file->InfoTag(), values);
    checkSaved(file->save(TagLib::RIFF::WAV::File::AllTags, TagLib::File::StripOthers, TagLib::ID3v2::v3),
               target.path);
}

void writeAiff(const WriteTarget& target, const TagValues& values) {
    const auto file = openToWrite<TagLib::RIFF::AIFF::File>(target);
    checkOpen(*file, target.path);
    applyId3v2(*file->tag(), values);
    checkSaved(file->save(TagLib::ID3v2::v3), target.path);
}

void writeAny(const WriteTarget& target, const TagValues& values) {
    const auto file = target.stream ? std::make_unique<TagLib::FileRef>(target.stream, false)
                                    : std::make_unique<TagLib::FileRef>(target.name->name(), false);
    if (file->isNull() || file->tag() == nullptr)
        cannotWrite(target.path, QStringLiteral("this kind of file holds no tags"));
    checkOpen(*file->file(), target.path);
    apply(*file->tag(), values);
    checkSaved(file->save(), target.path);
}

void writeTo(const WriteTarget& target, Container container, const TagValues& values) {
    switch (container) {
    case Container::Mpeg:
        return writeMpeg(target, values);
    case Container::OggVorbis:
        return writeWith<TagLib::Ogg::Vorbis::File>(target, values);
    case Container::OggOpus:
        return writeWith<TagLib::Ogg::Opus::File>(target, values);
    case Container::OggFlac:
        return writeWith<TagLib::Ogg::FLAC::File>(target, values);
    case Container::OggSpeex:
        return writeWith<TagLib::Ogg::Speex::File>(target, values);
    case Container::Asf:
        return writeWith<TagLib::ASF::File>(target, values);
    case Container::Wav:
        return writeWav(target, values);
    case Container::Aiff:
        return writeAiff(target, values);
    case Container::Flac:
        return writeFlac(target, values);
    case Container::Mp4:
        return writeWith<TagLib::MP4::File>(target, values);
    case Container::Other:
        break;
    }
    writeAny(target, values);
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
        return readWith<TagLib::MPEG::File>(name);
    case Container::OggVorbis:
        return readWith<TagLib::Ogg::Vorbis::File>(name);
    case Container::OggOpus:
        return readWith<TagLib::Ogg::Opus::File>(name);
    case Container::OggFlac:
        return readWith<TagLib::Ogg::FLAC::File>(name);
    case Container::OggSpeex:
        return readWith<TagLib::Ogg::Speex::File>(name);
    case Container::Asf:
        return readAsf(name);
    case Container::Wav:
        return readWav(name);
    case Container::Aiff:
        return readWith<TagLib::RIFF::AIFF::File>(name);
    case Container::Flac:
        return readWith<TagLib::FLAC::File>(name);
    case Container::Mp4:
        return readWith<TagLib::MP4::File>(name);
    case Container::Other:
        break;
    }
    return readAny(name);
}

void WriteTags(const QString& path, Container container, const TagValues& values) {
    prepareTagLib();
    const NativeName name(path);
    writeTo({&name, nullptr, path}, container, values);
}

void WriteTagsTo(int handle, const QString& path, Container container, const TagValues& values) {
    prepareTagLib();
    HandleStream stream(handle, path);
    if (stream.failed())
        cannotWrite(path, stream.failure());
    writeTo({nullptr, &stream, path}, container, values);
    // TagLib reports no failed write of its own.
    if (stream.failed())
        cannotWrite(path, stream.failure());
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
