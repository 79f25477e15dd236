/*
 * Carries tags from a source to a cut's output through IAudioInformation. Every read and set runs
 * inside its own Step, so one failure skips only that step. ReadSourceTags fills a TagValues,
 * setValues puts it back into the info object, and ExtrasForPart filters the source's extra fields
 * for a part. CopySourceTags writes to a finished file by path; WriteTagsInto writes through an
 * open handle and lets its final write throw.
 */
#include "output/TagCopy.h"

#include "audio/IAudioInformation.h"
#include "settings/core/SettingsStore.h"
#include "settings/core/Step.h"

void ReadSourceTags(IAudioInformation& info, const QString& sourcePath, TagValues& tags) {
    tags = {};
    // All seven reads share one Step, so the first failing read leaves the later values as the
    // reset left them.
    Step([&] {
        info.ReadInfo(sourcePath);
        tags.title = info.Title();
        tags.artist = info.Artist();
        tags.album = info.Album();
        // Numbers become decimal text here and are turned back into numbers by LeadingNumber in
        // setValues. The numeric types there, 16-bit for genre and track and 32-bit for year,
        // bound what comes back.
        tags.genre = QString::number(info.Genre());
        tags.year = QString::number(info.Year());
        tags.track = QString::number(info.Track());
        tags.comment = info.Comment();
    });
}

namespace {
void setValues(IAudioInformation& info, const TagValues& tags) {
    Step([&] { info.setTitle(tags.title); });
    Step([&] { info.setArtist(tags.artist); });
    Step([&] { info.setAlbum(tags.album); });
    Step([&] { info.setGenre(LeadingNumber<std::int16_t>(tags.genre)); });
    Step([&] { info.setComment(tags.comment); });
    Step([&] { info.setYear(LeadingNumber<std::int32_t>(tags.year)); });
    Step([&] { info.setTrack(LeadingNumber<std::int16_t>(tags.track)); });
}
} // namespace

void WriteOutputTags(IAudioInformation& info, const QString& outputPath, const TagValues& tags) {
    setValues(info, tags);
    // Writing by path is a Step of its own, so a write that fails here is skipped, unlike the
    // handle write in WriteTagsInto.
    Step([&] { info.WriteInfo(outputPath); });
}

namespace {

// Three kinds of match, all case-blind: a key beginning with a prefix, a key containing a part
// anywhere (so "iTunNORM" is dropped), and a key equal to a whole key (so "LENGTH" goes but
// "TRACKLENGTH" stays).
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
        // Only re-encoded audio drops the encoder fields; audio copied as it is keeps them,
        // because they still describe its data.
        if (carried == AudioCarried::Encoded && namesTheEncoder(it.key()))
            continue;
        if (carried == AudioCarried::Encoded &&
            it.key().compare(QLatin1String("ENCODEDBY"), Qt::CaseInsensitive) == 0) {
            // The source's value list is replaced by the single value "Sondavo".
            part.properties.insert(it.key(), {QStringLiteral("Sondavo")});
            continue;
        }
        part.properties.insert(it.key(), it.value());
    }
    return part;
}

void CopySourceTags(IAudioInformation& info, const QString& sourcePath, const QString& outputPath,
                    TagValues& tags, AudioCarried carried) {
    ReadSourceTags(info, sourcePath, tags);
    // Extras are read from the info object after ReadInfo has filled it, so they are the source's
    // own.
    Step([&] { info.setExtras(ExtrasForPart(info.Extras(), carried)); });
    WriteOutputTags(info, outputPath, tags);
}

void WriteTagsInto(IAudioInformation& info, const QString& sourcePath, int handle, const QString& writtenPath,
                   TagValues& tags, AudioCarried carried, const TagAdjuster& adjust) {
    ReadSourceTags(info, sourcePath, tags);
    TagExtras extras;
    // read is the Step's result. When the extras could not be read, adjust still changes the tag
    // values, but the extras are not set, so the info object's extras are not overwritten by an
    // empty set.
    const bool read = Step([&] { extras = ExtrasForPart(info.Extras(), carried); });
    if (adjust)
        adjust(tags, extras);
    if (read)
        Step([&] { info.setExtras(extras); });
    setValues(info, tags);
    // Not wrapped in Step: a failure throws to the caller, and the cut fails.
    info.WriteInfoTo(handle, writtenPath);
}
