/*
 * Implements every IAudioFile member as a do-nothing: reader queries answer zero or an empty
 * value, writer calls and format setters discard their arguments, and no call touches any file.
 */
#pragma once

#include "audio/IAudioFile.h"
#include "audio/Mp3EncoderSettings.h"

// An audio-file component that reads nothing and writes nothing: a base for test
// stand-ins, which override only what their tests look at.
class NullAudioFile : public IAudioFile {
public:
    void OpenForRead(const QString&, int, int) override {}
    // The one reader query that is not zero: it answers -1 whether or not OpenForRead was called.
    int OpenResult() const override { return -1; }
    Frames LengthSamples() const override { return 0; }
    int SampleRate() const override { return 0; }
    int Channels() const override { return 0; }
    int FrameSize() const override { return 0; }
    // Answers 0 for any requested position and mode.
    Frames SeekSamples(Frames, int) override { return 0; }
    SampleBlock ReadSamples(Frames) override { return {}; }
    void CloseFile() override {}

    void OpenForWrite(const QString&, int) override {}
    void SetPcmFormat(int, int) override {}
    void WriteSamples(const SampleBlock&) override {}
    void SetMp3Format(int, int, int) override {}
    void SetMp3Encoder(const Mp3EncoderSettings&) override {}
    // Answers 14 however setWmaProfile was called, since the setter keeps nothing.
    int WmaProfile() const override { return 14; }
    void setWmaProfile(int) override {}
    void SetOggFormat(int, int, int, int, int, std::int16_t) override {}
    // Reports every combination of Ogg settings as acceptable.
    bool TestOggSettings(int, int, int, int, int) override { return true; }
    void SetWavFormat(int, int, int) override {}
    void SetFlacFormat(const FlacSettings&) override {}
    void SetOpusFormat(const OpusSettings&) override {}
    void SetM4aFormat(const M4aSettings&) override {}
    QString FormatText() const override { return {}; }
};
