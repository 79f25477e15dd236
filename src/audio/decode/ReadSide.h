#pragma once

#include "audio/AudioFile.h"

struct AudioFile::ReadSide {
    int openResult = -1;
};
