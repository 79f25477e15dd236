#include "output/TagCopy.h"

#include "audio/IAudioInformation.h"
#include "settings/PublicSettings.h"
#include "settings/SettingsStore.h"
#include "settings/Step.h"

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

void WriteOutputTags(IAudioInformation& info, const QString& outputPath, const PublicDim& dim) {
    Step([&] { info.setTitle(dim.TagTitle); });
    Step([&] { info.setArtist(dim.TagArtist); });
    Step([&] { info.setAlbum(dim.TagAlbum); });
    Step([&] { info.setGenre(LeadingNumber<std::int16_t>(dim.TagGenre)); });
    Step([&] { info.setComment(dim.TagComment); });
    Step([&] { info.setYear(LeadingNumber<std::int32_t>(dim.TagYear)); });
    Step([&] { info.setTrack(LeadingNumber<std::int16_t>(dim.TagTrack)); });
    Step([&] { info.WriteInfo(outputPath); });
}

void CopySourceTags(IAudioInformation& info, const QString& sourcePath, const QString& outputPath,
                    PublicDim& dim) {
    ReadSourceTags(info, sourcePath, dim);
    WriteOutputTags(info, outputPath, dim);
}
