#pragma once

#include "audio/IAudioFile.h"

#include <memory>

// The audio-file component over FFmpeg, libvorbisfile, LAME and libvorbisenc.
// See IAudioFile for the contract. The reading half lives in AudioFileRead.cpp, the
// writing half in AudioFileWrite.cpp; each keeps its state behind one pointer so
// that no codec header reaches this file.
// The sample depth of the file at `path` in bits when its samples are integers
// (16 for CD audio, 24 for many studio files), else 0 (lossy and float formats, or
// no audio file).
int SourceBitDepth(const QString& path);

class AudioFile final : public IAudioFile {
public:
    AudioFile();
    ~AudioFile() override;
    AudioFile(const AudioFile&) = delete;
    AudioFile& operator=(const AudioFile&) = delete;

    void OpenForRead(const QString& path, int flags = 0, int mode = 1) override;
    int OpenResult() const override;
    Frames LengthSamples() const override;
    int SampleRate() const override;
    int Channels() const override;
    int FrameSize() const override;
    Frames SeekSamples(Frames position, int origin = 3) override;
    SampleBlock ReadSamples(Frames count) override;
    void CloseFile() override;

    void OpenForWrite(const QString& path, int flags = 0) override;
    void OpenForWriteTo(int handle, const QString& path, int flags = 0) override;
    void SetPcmFormat(int rate, int channels) override;
    void WriteSamples(const SampleBlock& block) override;
    void SetMp3Format(int rate, int kbps, int channels) override;
    void SetMp3Encoder(const Mp3EncoderSettings& settings) override;
    int WmaProfile() const override;
    void setWmaProfile(int profile) override;
    void SetOggFormat(int rate, int channels, int kbps, int minKbps, int maxKbps,
                      std::int16_t quality) override;
    bool TestOggSettings(int rate, int channels, int kbps, int minKbps, int maxKbps) override;
    void SetWavFormat(int rate, int channels, int bits) override;
    void SetFlacFormat(const FlacSettings& settings) override;
    void SetOpusFormat(const OpusSettings& settings) override;
    void SetM4aFormat(const M4aSettings& settings) override;
    QString FormatText() const override;

    struct ReadSide;
    struct WriteSide;

private:
    // CloseFile closes whichever side is open; each half supplies its own part.
    void closeRead() noexcept;
    void closeWrite();
    void openWrite(const QString& path, int flags, int handle);

    std::unique_ptr<ReadSide> m_read;
    std::unique_ptr<WriteSide> m_write;
};
