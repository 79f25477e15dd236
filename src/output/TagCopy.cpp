#include "output/TagCopy.h"

#include "audio/IAudioInformation.h"
#include "settings/core/PublicSettings.h"
#include "settings/core/SettingsStore.h"
#include "settings/core/Step.h"

void ReadSourceTags(IAudioInformation& info, const QString& sourcePath, PublicDim& dim) {
    dim.TagTitle.clear();
    dim.TagArtist.clear();
    dim.TagAlbum.clear();
    dim.TagGenre.clear();
    dim.TagYear.clear();
    dim.TagTrack.clear();
    dim.TagComment.clear();
    Step([&] {
        info.ReadInfo(sourcePath);
        dim.TagTitle = info.Title();
        dim.TagArtist = info.Artist();
        dim.TagAlbum = info.Album();
        dim.TagGenre = QString::number(info.Genre());
        dim.TagYear = QString::number(info.Year());
        dim.TagTrack = QString::number(info.Track());
        dim.TagComment = info.Comment();
    });
}

namespace {
void setValues(IAudioInformation& info, const PublicDim& dim) {
    Step([&] { info.setTitle(dim.TagTitle); });
    Step([&] { info.setArtist(dim.TagArtist); });
    Step([&] { info.setAlbum(dim.TagAlbum); });
    Step([&] { info.setGenre(LeadingNumber<std::int16_t>(dim.TagGenre)); });
    Step([&] { info.setComment(dim.TagComment); });
    Step([&] { info.setYear(LeadingNumber<std::int32_t>(dim.TagYear)); });
    Step([&] { info.setTrack(LeadingNumber<std::int16_t>(dim.TagTrack)); });
}
} // namespace

void WriteOutputTags(IAudioInformation& info, const QString& outputPath, const PublicDim& dim) {
    setValues(info, dim);
    Step([&] { info.WriteInfo(outputPath); });
}

namespace {

bool falseForPart(const QString& key) {
    static const QStringList kPrefixes{"REPLAYGAIN_", "R128_", "MP3GAIN_"};
    static const QStringList kParts{"ITUNNORM", "ITUNSMPB",  "ITUNPGAP",
                                    "WMADRC",   "PEAKVALUE", "AVERAGELEVEL"};
    static const QStringList kKeys{"LENGTH", "DURATION"};
    for (const QString& prefix : kPrefixes)
        if (key.startsWith(prefix, Qt::CaseInsensitive))
            return true;
    for (const QString& part : kParts)
        if (key.contains(part, Qt::CaseInsensitive))
            return true;
    return kKeys.contains(key, Qt::CaseInsensitive);
}

bool namesTheEncoder(const QString& key) {
    // ID3v2's TSSE is "ENCODING", a Vorbis comment's is "ENCODER".
    return key.compare(QLatin1String("ENCODING"), Qt::CaseInsensitive) == 0 ||
           key.compare(QLatin1String("ENCODER"), Qt::CaseInsensitive) == 0;
}

} // namespace

TagExtras ExtrasForPart(const TagExtras& source, AudioCarried carried) {
    TagExtras part;
    part.pictures = source.pictures;
    FrontCoverFirst(part.pictures);
    for (auto it = source.properties.cbegin(); it != source.properties.cend(); ++it) {
        if (falseForPart(it.key()))
            continue;
        if (carried == AudioCarried::Encoded && namesTheEncoder(it.key()))
            continue;
        if (carried == AudioCarried::Encoded &&
            it.key().compare(QLatin1String("ENCODEDBY"), Qt::CaseInsensitive) == 0) {
            part.properties.insert(it.key(), {QStringLiteral("Sondavo")});
            continue;
        }
        part.properties.insert(it.key(), it.value());
    }
    return part;
}

void CopySourceTags(IAudioInformation& info, const QString& sourcePath, const QString& outputPath,
                    PublicDim& dim, AudioCarried carried) {
    ReadSourceTags(info, sourcePath, dim);
    Step([&] { info.setExtras(ExtrasForPart(info.Extras(), carried)); });
    WriteOutputTags(info, outputPath, dim);
}

void WriteTagsInto(IAudioInformation& info, const QString& sourcePath, int handle, const QString& writtenPath,
                   PublicDim& dim, AudioCarried carried) {
    ReadSourceTags(info, sourcePath, dim);
    Step([&] { info.setExtras(ExtrasForPart(info.Extras(), carried)); });
    setValues(info, dim);
    info.WriteInfoTo(handle, writtenPath);
}
