#pragma once

#include "audio/AudioTypes.h"
#include "audio/OutputFormatCatalogue.h"
#include "audio/OutputFormats.h"

struct Mp3EncoderSettings;

// The audio-file component: one instance reads a source or writes an output.
//
// Reading: OpenForRead opens a source at frame 0; ReadSamples returns up to `count`
// frames from the current position (an empty block at the end of the stream);
// SeekSamples moves to an absolute frame and returns the position reached. Lengths
// and positions are exact decoded frames with encoder delay and padding removed.
//
// Writing: the output format is the one the path's extension names (any extension
// of outputFormats()), with the settings last given for that format; those settings
// are kept between files. CloseFile completes the output.
//
// Every call comes from one thread at a time: in the program, the user-interface
// thread, or the worker of the cut that has been handed the instance until it ends.
// A failing call throws AudioError, except OpenForRead, which reports failure only
// through a negative OpenResult.
class IAudioFile {
public:
    virtual ~IAudioFile() = default;

    // The arguments the program passes when it reads; what they mean beyond this is the
    // component's.
    static constexpr int kOpenDefault = 0;   // OpenForRead's flags: none
    static constexpr int kOpenFromStart = 1; // OpenForRead's mode: read from frame 0
    static constexpr int kSeekAbsolute = 3;  // SeekSamples' origin: counted from frame 0

    // Reading.
    virtual void OpenForRead(const QString& path, int flags = 0, int mode = 1) = 0;
    virtual int OpenResult() const = 0;
    virtual Frames LengthSamples() const = 0;
    virtual int SampleRate() const = 0;
    virtual int Channels() const = 0;
    virtual int FrameSize() const = 0;
    // kSeekAbsolute is the only origin the program uses.
    virtual Frames SeekSamples(Frames position, int origin = 3) = 0;
    virtual SampleBlock ReadSamples(Frames count) = 0;
    virtual void CloseFile() = 0;

    // Writing. OpenForWrite's flags name the output format: kWriteByName takes it from
    // the path's extension, as the program always does; writeFlags(format) chooses it
    // whatever the name (for a device or a pipe).
    static constexpr int kWriteByName = 0;
    static constexpr int writeFlags(OutputFormat format) { return outputFormatWriteFlags(format); }
    virtual void OpenForWrite(const QString& path, int flags = 0) = 0;
    // The same into a file the caller has already created and holds open (`handle`, a
    // descriptor it keeps and closes itself), so that the file is never opened again
    // by its name; `path` is its name for the format and for messages. A component
    // that knows no handles opens `path`.
    virtual void OpenForWriteTo(int handle, const QString& path, int flags = 0) {
        static_cast<void>(handle);
        OpenForWrite(path, flags);
    }
    virtual void SetPcmFormat(int rate, int channels) = 0;
    virtual void WriteSamples(const SampleBlock& block) = 0;
    virtual void SetMp3Format(int rate, int kbps, int channels) = 0;
    virtual void SetMp3Encoder(const Mp3EncoderSettings& settings) = 0;
    virtual int WmaProfile() const = 0;
    virtual void setWmaProfile(int profile) = 0;
    // min = max = 0: constant bitrate; quality -1: bitrate mode, else 100..1000.
    virtual void SetOggFormat(int rate, int channels, int kbps, int minKbps, int maxKbps,
                              std::int16_t quality) = 0;
    virtual bool TestOggSettings(int rate, int channels, int kbps, int minKbps, int maxKbps) = 0;
    virtual void SetWavFormat(int rate, int channels, int bits) = 0;
    // FLAC, Opus and M4A (AAC); settings the writer refuses throw, keeping the old.
    virtual void SetFlacFormat(const FlacSettings& settings) = 0;
    virtual void SetOpusFormat(const OpusSettings& settings) = 0;
    virtual void SetM4aFormat(const M4aSettings& settings) = 0;
    // One line describing the MP3 settings or the WMA profile set last.
    virtual QString FormatText() const = 0;
};
