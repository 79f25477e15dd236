#pragma once

#include "audio/AudioFile.h"

struct AudioFile::WriteSide {
    int wmaProfile = 14;
};
