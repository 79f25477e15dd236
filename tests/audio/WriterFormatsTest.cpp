// The writer end to end: what it writes is decoded by the independent ffmpeg tool
// and compared with what went in.

#include "audio/Mp3EncoderSettings.h"
#include "audio/components/AudioFile.h"
#include "support/Decoded.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// Writes `frames` frames of the test signal in blocks of one second, as the cut does.
void writeSignal(AudioFile& w, const QString& path, int rate, int channels, std::int64_t frames) {
    // The call order is open, PCM format, blocks, close. Blocks are one second long and the last
    // is shorter: 110373 frames at 44100 Hz go as 44100, 44100 and 22173.
    w.OpenForWrite(path, 0);
    w.SetPcmFormat(rate, channels);
    for (std::int64_t at = 0; at < frames; at += rate) {
        const int n = static_cast<int>(std::min<std::int64_t>(rate, frames - at));
        w.WriteSamples(signalBlock(at, n, rate, channels));
    }
    w.CloseFile();
}

// setUp picks the format before writing. The in fields describe what is fed and the out fields
// what the decoded file must report, which differ where the encoder resamples or changes the
// channel count.
struct FormatCase {
    const char* name;
    const char* ext;
    std::function<void(AudioFile&)> setUp;
    int inRate, inChannels;
    int outRate, outChannels;
    int codecFrame;     // 0: exact length owed; else the output may run up to one frame longer
    double correlation; // at least, per channel
};

void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.name;
}

class WriterFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(WriterFormats, DecodesToTheFramesWrittenAndLinesUp) {
    const FormatCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.") + c.ext);
    // An odd length that is no whole number of blocks or codec frames.
    const std::int64_t frames = 2 * c.inRate + c.inRate / 2 + 123;
    AudioFile w;
    c.setUp(w);
    writeSignal(w, path, c.inRate, c.inChannels, frames);

    // The file is decoded by the outside tool rather than by the program's own reader.
    const Decoded d = decode(path);
    ASSERT_TRUE(d.ok) << d.error.toStdString();
    EXPECT_EQ(d.rate, c.outRate);
    EXPECT_EQ(d.channels, c.outChannels);
    // The frame count expected after resampling, rounded to the nearest frame. For 48000 to 44100
    // Hz, 120123 frames give 110363.0 plus a half, so 110363.
    const std::int64_t expected = (frames * c.outRate + c.inRate / 2) / c.inRate;
    // Exact formats must match to the frame. The others may add less than one codec frame of
    // padding at the end.
    if (c.codecFrame == 0) {
        EXPECT_EQ(d.frames(), expected);
    } else {
        EXPECT_GE(d.frames(), expected);
        EXPECT_LT(d.frames(), expected + c.codecFrame);
    }
    // The program reads back exactly what it wrote, the padding of an AAC's last frame
    // left out by the edit list; ASF keeps no exact length.
    if (QLatin1String(c.ext) != QLatin1String("wma")) {
        AudioFile r;
        r.OpenForRead(path, 0, 1);
        EXPECT_EQ(r.LengthSamples(), expected) << "read back by the program";
    }
    // The best lag within 300 frames must be zero: the audio starts where it was written, with no
    // encoder delay left in.
    EXPECT_EQ(bestLag(d, 0, c.inRate, c.inChannels, 300), 0) << "the audio is shifted";
    for (int ch = 0; ch < d.channels; ++ch)
        EXPECT_GT(correlation(d, 0, c.inRate, c.inChannels, ch), c.correlation) << "channel " << ch;
}

// Default settings with one change applied, for cases that need more than a Set call.
Mp3EncoderSettings mp3(std::function<void(Mp3EncoderSettings&)> change) {
    Mp3EncoderSettings s;
    change(s);
    return s;
}

// The out rate and channels are what each setting really produces: Opus always decodes at 48000
// Hz, and WMA profiles 1, 35 and 47 give 48000 stereo, 16000 mono and 8000 mono whatever goes in.
// Lossy low rates get lower correlation thresholds.
const FormatCase kFormatCases[] = {
    {"Mp3Default", "mp3", [](AudioFile& w) { w.SetMp3Format(44100, 128, 2); }, 44100, 2, 44100, 2, 0, 0.97},
    {"Mp3From48kHz", "mp3", [](AudioFile& w) { w.SetMp3Format(44100, 128, 2); }, 48000, 2, 44100, 2, 0, 0.97},
    {"Mp3MonoFromStereo", "mp3", [](AudioFile& w) { w.SetMp3Format(22050, 64, 1); }, 44100, 2, 22050, 1, 0,
     0.97},
    {"Mp3StereoFromMono", "mp3", [](AudioFile& w) { w.SetMp3Format(32000, 96, 2); }, 16000, 1, 32000, 2, 0,
     0.97},
    {"Mp3VbrNew", "mp3",
     [](AudioFile& w) {
         w.SetMp3Encoder(mp3([](auto& s) {
             s.VbrMethod = 2;
             s.Mp3Bitrate = 32;
         }));
     },
     44100, 2, 44100, 2, 0, 0.97},
    {"Mp3VbrOld", "mp3",
     [](AudioFile& w) {
         w.SetMp3Encoder(mp3([](auto& s) {
             s.VbrMethod = 1;
             s.Mp3Bitrate = 32;
         }));
     },
     44100, 2, 44100, 2, 0, 0.97},
    {"Mp3Abr", "mp3",
     [](AudioFile& w) {
         w.SetMp3Encoder(mp3([](auto& s) {
             s.VbrMethod = 4;
             s.AbrBitrate = 96;
             s.Mp3Bitrate = 32;
         }));
     },
     44100, 2, 44100, 2, 0, 0.97},
    {"Mp3Mpeg25", "mp3", [](AudioFile& w) { w.SetMp3Format(11025, 32, 1); }, 44100, 1, 11025, 1, 0, 0.9},
    {"OggConstant", "ogg", [](AudioFile& w) { w.SetOggFormat(44100, 2, 128, 0, 0, -1); }, 44100, 2, 44100, 2,
     0, 0.97},
    {"OggQualityResampled", "ogg", [](AudioFile& w) { w.SetOggFormat(22050, 2, 128, 0, 0, 300); }, 44100, 2,
     22050, 2, 0, 0.97},
    {"OggManagedMono", "ogg", [](AudioFile& w) { w.SetOggFormat(48000, 1, 96, 64, 160, -1); }, 44100, 2,
     48000, 1, 0, 0.97},
    {"Wav16", "wav", [](AudioFile& w) { w.SetWavFormat(44100, 2, 16); }, 44100, 2, 44100, 2, 0, 0.999},
    {"Wav8MonoResampled", "wav", [](AudioFile& w) { w.SetWavFormat(8000, 1, 8); }, 44100, 2, 8000, 1, 0,
     0.99},
    {"Wav16From8kMono", "wav", [](AudioFile& w) { w.SetWavFormat(48000, 2, 16); }, 8000, 1, 48000, 2, 0,
     0.999},
    {"WmaGoodSmall", "wma", [](AudioFile& w) { w.setWmaProfile(14); }, 44100, 2, 44100, 2, 2048, 0.95},
    {"WmaBest", "wma", [](AudioFile& w) { w.setWmaProfile(1); }, 44100, 2, 48000, 2, 2048, 0.97},
    {"WmaPoor", "wma", [](AudioFile& w) { w.setWmaProfile(35); }, 44100, 2, 16000, 1, 512, 0.9},
    {"WmaSmallest", "wma", [](AudioFile& w) { w.setWmaProfile(47); }, 22050, 1, 8000, 1, 512, 0.8},
    {"FlacAsSource", "flac", [](AudioFile& w) { w.SetFlacFormat({}); }, 44100, 2, 44100, 2, 0, 0.999},
    {"FlacAsSourceMono48k", "flac",
     [](AudioFile& w) {
         w.SetFlacFormat({0, 16, 0, 0});
     },
     48000, 1, 48000, 1, 0, 0.999},
    {"Flac24ResampledMono", "flac",
     [](AudioFile& w) {
         w.SetFlacFormat({8, 24, 22050, 1});
     },
     44100, 2, 22050, 1, 0, 0.999},
    {"OpusMusic", "opus", [](AudioFile& w) { w.SetOpusFormat({}); }, 44100, 2, 48000, 2, 0, 0.97},
    {"OpusVoiceMono", "opus",
     [](AudioFile& w) {
         w.SetOpusFormat({64, true, 1});
     },
     16000, 1, 48000, 1, 0, 0.9},
    // The ffmpeg tool starts an M4A on its edit list but plays the last codec frame whole.
    {"M4aDefault", "m4a", [](AudioFile& w) { w.SetM4aFormat({}); }, 44100, 2, 44100, 2, 1024, 0.97},
    {"M4aMono22kFrom48k", "m4r",
     [](AudioFile& w) {
         w.SetM4aFormat({64, 22050, 1});
     },
     48000, 2, 22050, 1, 1024, 0.97},
};

// Each instance is named by its case name.
INSTANTIATE_TEST_SUITE_P(Writer, WriterFormats, ::testing::ValuesIn(kFormatCases),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace
