#pragma once

#include "audio/Mp3EncoderSettings.h"
#include "audio/components/AudioFile.h"
#include "audio/encode/Converter.h"
#include "audio/encode/EncodeThread.h"
#include "audio/encode/Encoder.h"
#include "audio/encode/Mp3Encoder.h"
#include "audio/encode/MuxedEncoder.h"
#include "audio/encode/OutputFile.h"
#include "audio/encode/VorbisEncoder.h"

#include <memory>

// The writer's half of AudioFile: the settings of the output formats, kept
// between files, and the output being written.
struct AudioFile::WriteSide {
    // Any format of the catalogue but the lossless copy.
    using Format = OutputFormat;

    struct Wav {
        int rate = 44100;
        int channels = 2;
        int bits = 16;
    };

    Mp3EncoderSettings mp3;
    Mp3Format mp3Format; // what LAME writes for `mp3`
    int wmaProfile = 14;
    OggSettings ogg{44100, 2, 128, 0, 0, -1};
    Wav wav;
    FlacSettings flac;
    OpusSettings opus;
    M4aSettings m4a;
    bool describeWma = false; // FormatText describes the WMA profile, else MP3

    // The open output.
    struct Output {
        Format format = Format::Wav;
        int rate = 0;     // of the file
        int channels = 0; // of the file
        std::unique_ptr<OutputFile> file;
        std::unique_ptr<Encoder> encoder;     // made once the rate and channels are known
        QString mp4Gapless;                   // what the M4A encoder left to add after it
        std::unique_ptr<Converter> converter; // from the blocks' layout
        // Converts and encodes the blocks beside the caller; declared last, so that it
        // stops before what it works on goes.
        std::unique_ptr<EncodeThread> thread;
        bool failed = false; // a write failed; the file is abandoned
        QString failure;
    };
    std::unique_ptr<Output> out;

    WriteSide();
};
