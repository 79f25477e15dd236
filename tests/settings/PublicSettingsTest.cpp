#include "settings/PublicSettings.h"
#include "settings/Step.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(PublicSettings, DefaultsAtEveryStart) {
    PublicDim s;
    s.OggBitrate = 64;
    s.OggQualityEnabled = true;
    s.WavBits = 8;
    s.SetOggDefaults();
    s.SetWavDefaults();
    EXPECT_EQ(s.OggFrequencyText, "44,100 Hz");
    EXPECT_EQ(s.OggChannelsText, "Stereo");
    EXPECT_EQ(s.OggBitrate, 128);
    EXPECT_EQ(s.OggMinBitrate, 128);
    EXPECT_EQ(s.OggMaxBitrate, 128);
    EXPECT_EQ(s.OggQuality, 300);
    EXPECT_FALSE(s.OggVbrEnabled);
    EXPECT_FALSE(s.OggQualityEnabled);
    EXPECT_EQ(s.WavSampleRate, 44100);
    EXPECT_EQ(s.WavChannels, 2);
    EXPECT_EQ(s.WavBits, 16);
    EXPECT_EQ(s.WmaProfileIndex, 14);
    EXPECT_TRUE(s.CopyTags);
}

TEST(Step, FailureIsDroppedAndTheNextStepRuns) {
    int ran = 0;
    EXPECT_FALSE(Step([&] {
        ++ran;
        throw std::runtime_error("refused");
    }));
    EXPECT_TRUE(Step([&] { ++ran; }));
    EXPECT_EQ(ran, 2);
}
