#pragma once

#include "audio/components/AudioFile.h"
#include "audio/decode/Decoder.h"

#include <memory>

// The reading half of AudioFile: the open source, or why the last open failed.
struct AudioFile::ReadSide {
    int openResult = -1;
    std::unique_ptr<sondavo::decode::Decoder> decoder;
    // The description of the last failed open, given by the calls that need a file.
    QString openError;
};
