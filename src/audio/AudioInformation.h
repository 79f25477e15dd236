/*
 * Declares the concrete tag component behind IAudioInformation. Its values live in a State that
 * only the .cpp defines, owned through a unique_ptr.
 */
#pragma once

#include "audio/IAudioInformation.h"

#include <memory>

// The tag component over TagLib. See IAudioInformation for the contract.
class AudioInformation final : public IAudioInformation {
public:
    AudioInformation();
    // Defined out of line because State is incomplete here, and unique_ptr needs the complete type
    // to delete it.
    ~AudioInformation() override;
    // Copying is deleted, and the user-declared destructor suppresses moves, so an instance is
    // never left without its State.
    AudioInformation(const AudioInformation&) = delete;
    AudioInformation& operator=(const AudioInformation&) = delete;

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

    void WriteInfo(const QString& path) override;

    // State is public to name but defined only in the .cpp, so outside code cannot build or read
    // one.
    struct State;

private:
    // Set in the constructor and never reset, so every accessor dereferences it unchecked.
    std::unique_ptr<State> m_state;
};
