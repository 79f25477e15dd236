#include "audio/Mp3EncoderSettings.h"

void Mp3EncoderSettings::LoadPreset(int n) {
    (void)n;
}
