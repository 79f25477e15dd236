// The writer's settings, its exact and dithered WAV, its errors, and what LAME,
// libvorbisenc and the WMA encoder make of the settings.

#include "audio/Mp3EncoderSettings.h"
#include "audio/components/AudioFile.h"
#include "audio/encode/Mp3Encoder.h"
#include "audio/encode/OutputFile.h"
#include "audio/encode/VorbisEncoder.h"
#include "audio/encode/WmaEncoder.h"
#include "support/Decoded.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <set>
#include <unistd.h>

using namespace testing_support;

namespace {

// Returns an empty array when the file cannot be opened, so a missing file shows up as a size
// mismatch.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Splits the interleaved samples into one-second blocks of rate × channels samples, the last one
// shorter, in the same call order the cut uses.
void writeBlocks(AudioFile& w, const QString& path, int rate, int channels,
                 const std::vector<float>& samples) {
    w.OpenForWrite(path, 0);
    w.SetPcmFormat(rate, channels);
    const std::size_t block = static_cast<std::size_t>(rate * channels);
    for (std::size_t at = 0; at < samples.size(); at += block)
        w.WriteSamples(
            SampleBlock(samples.begin() + static_cast<std::ptrdiff_t>(at),
                        samples.begin() + static_cast<std::ptrdiff_t>(std::min(samples.size(), at + block))));
    w.CloseFile();
}

// ---- WAV -------------------------------------------------------------------------

TEST(WavWriter, SixteenBitSamplesComeBackBitForBit) {
    // A fixed seed, so the data is the same on every run.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> any(-32768, 32767);
    std::vector<std::int16_t> pcm(2 * 100001);
    for (auto& v : pcm)
        v = static_cast<std::int16_t>(any(random));
    // The first frame holds both 16-bit extremes.
    pcm[0] = -32768;
    pcm[1] = 32767;
    std::vector<float> samples(pcm.size());
    for (std::size_t i = 0; i < pcm.size(); ++i)
        samples[i] = static_cast<float>(pcm[i]) / 32768.0f;

    QTemporaryDir dir;
    const QString path = dir.filePath("exact.wav");
    AudioFile w;
    w.SetWavFormat(44100, 2, 16);
    writeBlocks(w, path, 44100, 2, samples);

    const QByteArray file = readAll(path);
    // A 44-byte header plus 2 bytes for each of the 200002 samples: 400048 bytes.
    ASSERT_EQ(file.size(), 44 + static_cast<qsizetype>(pcm.size() * 2));
    EXPECT_EQ(file.left(4), "RIFF");
    // "data" at offset 36 means the header is the plain 44-byte one with no other chunk before the
    // samples.
    EXPECT_EQ(file.mid(36, 4), "data");
    EXPECT_EQ(std::memcmp(file.constData() + 44, pcm.data(), pcm.size() * 2), 0);
    EXPECT_EQ(probe(path, "stream=codec_name,sample_rate,channels"),
              "codec_name=pcm_s16le\nsample_rate=44100\nchannels=2");
}

// 0.3 × 32768 = 9830.4. Dithered, samples must spread over neighbours within 1.5 of that (9829 to
// 9831) and average within 0.05 of it.
TEST(WavWriter, DithersOnlyWhenTheDepthGoesDown) {
    QTemporaryDir dir;
    AudioFile w;
    // 0.3 lies between two 16-bit steps: dithered, it becomes a mix of neighbours
    // whose mean is the true value.
    w.SetWavFormat(8000, 1, 16);
    writeBlocks(w, dir.filePath("d16.wav"), 8000, 1, std::vector<float>(8000, 0.3f));
    const QByteArray d16 = readAll(dir.filePath("d16.wav"));
    std::map<int, int> seen;
    double sum = 0;
    for (int i = 0; i < 8000; ++i) {
        std::int16_t v;
        std::memcpy(&v, d16.constData() + 44 + 2 * i, 2);
        ++seen[v];
        sum += v;
    }
    // One value alone would mean no dither was applied.
    EXPECT_GE(seen.size(), 2u);
    EXPECT_NEAR(sum / 8000, 0.3 * 32768, 0.05);
    for (const auto& [value, count] : seen)
        EXPECT_LE(std::abs(value - 0.3 * 32768), 1.5) << value;

    // 8 bits from 16-bit steps: dithered too; 8 bits from 8-bit steps: unchanged.
    w.SetWavFormat(8000, 1, 8);
    // 1000/32768 is 3.90625 eight-bit steps, not a whole one, so it must be dithered: not every
    // byte may equal the first.
    writeBlocks(w, dir.filePath("d8.wav"), 8000, 1, std::vector<float>(8000, 1000.0f / 32768));
    const QByteArray d8 = readAll(dir.filePath("d8.wav"));
    EXPECT_NE(d8.mid(44).count(d8.at(44)), 8000);
    // -5/128 is exactly an 8-bit step. Unsigned 8-bit WAV stores 128 plus the value, so every byte
    // must be 123.
    writeBlocks(w, dir.filePath("e8.wav"), 8000, 1, std::vector<float>(8000, -5.0f / 128));
    EXPECT_EQ(readAll(dir.filePath("e8.wav")).mid(44), QByteArray(8000, static_cast<char>(128 - 5)));
}

// 101 one-byte frames: the data chunk is padded to 102 bytes, the RIFF size counts the pad (36 +
// 102 = 138), the data size keeps the true 101, and decoding gives 101 frames.
TEST(WavWriter, OddByteCountIsPaddedAndTheHeaderIsComplete) {
    QTemporaryDir dir;
    AudioFile w;
    w.SetWavFormat(11025, 1, 8);
    writeBlocks(w, dir.filePath("odd.wav"), 11025, 1, std::vector<float>(101, 0.0f));
    const QByteArray f = readAll(dir.filePath("odd.wav"));
    ASSERT_EQ(f.size(), 44 + 102);
    std::uint32_t riff, data;
    std::memcpy(&riff, f.constData() + 4, 4);
    std::memcpy(&data, f.constData() + 40, 4);
    EXPECT_EQ(riff, 36u + 102u);
    EXPECT_EQ(data, 101u);
    EXPECT_EQ(decode(dir.filePath("odd.wav")).frames(), 101);
}

// ---- Errors ----------------------------------------------------------------------

struct OutputCase {
    const char* ext;
};

class WriterErrors : public ::testing::TestWithParam<const char*> {};

// Every write to /dev/full fails with no space left.
TEST_P(WriterErrors, FullDiskIsReportedWithItsReason) {
    if (!QFileInfo::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full here";
    // The extension picks the format; /dev/full itself has none, so go through a link.
    QTemporaryDir dir;
    // For example full.mp3: the link's extension selects the encoder.
    const QString link = dir.filePath(QStringLiteral("full.") + GetParam());
    ASSERT_TRUE(QFile::link("/dev/full", link));
    AudioFile w;
    std::string message;
    try {
        w.OpenForWrite(link, 0);
        w.SetPcmFormat(44100, 2);
        // Thirty one-second blocks. The failure may come from a write or from CloseFile, and both
        // are caught alike.
        for (int i = 0; i < 30; ++i)
            w.WriteSamples(signalBlock(i * 44100, 44100, 44100, 2));
        w.CloseFile();
    } catch (const AudioError& e) {
        message = e.what();
    }
    // The message must hold the system's reason and the file's name.
    EXPECT_NE(message.find("No space left on device"), std::string::npos) << message;
    EXPECT_NE(message.find(std::string("full.") + GetParam()), std::string::npos) << message;
    // The writer is usable again afterwards.
    w.CloseFile();
    // The second file skips SetPcmFormat and must still close without an error.
    w.OpenForWrite(dir.filePath(QStringLiteral("next.") + GetParam()), 0);
    w.WriteSamples(signalBlock(0, 4410, 44100, 2));
    EXPECT_NO_THROW(w.CloseFile());
}

INSTANTIATE_TEST_SUITE_P(Writer, WriterErrors, ::testing::Values("mp3", "wma", "ogg", "wav"));

TEST(WriterErrors, UnwritableFolderAndBadNames) {
    QTemporaryDir dir;
    QString folder = dir.filePath("locked");
    QDir().mkdir(folder);
    // Owner read and execute only, so no file can be created in it.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    if (::geteuid() == 0)
        folder = "/sys"; // the owner of every file may write anywhere but here
    AudioFile w;
    try {
        w.OpenForWrite(folder + "/cut.mp3", 0);
        FAIL() << "a file was created in an unwritable folder";
    } catch (const AudioError& e) {
        // The message names the file alone, not its folder.
        EXPECT_EQ(std::string(e.what()), "Cannot create 'cut.mp3': Permission denied");
    }
    try {
        w.OpenForWrite(dir.filePath("cut.aiff"), 0);
        FAIL();
    } catch (const AudioError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot write 'cut.aiff': the name must end in .mp3, .wma, .ogg, .wav, "
                  ".flac, .opus, .m4a or .m4r");
    }
    // A refused name leaves no file behind.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("cut.aiff")));
    // No file is open after the refusal, so writing fails.
    EXPECT_THROW(w.WriteSamples(SampleBlock(10)), AudioError);
    w.OpenForWrite(dir.filePath("cut.wav"), 0);
    w.SetPcmFormat(44100, 2);
    // Three samples in stereo are a frame and a half.
    EXPECT_THROW(w.WriteSamples(SampleBlock(3)), AudioError) << "half a frame";
    EXPECT_THROW(w.SetPcmFormat(44100, 1), AudioError) << "after the first block";
    w.CloseFile();
    // Names are case-blind and may hold any character.
    const QString odd = dir.filePath(QStringLiteral("Ünïcode ♫ cut.OGG"));
    w.OpenForWrite(odd, 0);
    w.WriteSamples(signalBlock(0, 1000, 44100, 2));
    w.CloseFile();
    EXPECT_EQ(probe(odd, "stream=codec_name"), "codec_name=vorbis");
}

// Refused here are 800 kbps, quality 1001, 24-bit and 3-channel WAV, and WMA profiles outside 1 to
// 47.
TEST(WriterErrors, RefusedSettingsKeepThePreviousOnes) {
    AudioFile w;
    w.SetOggFormat(22050, 1, 64, 0, 0, -1);
    EXPECT_THROW(w.SetOggFormat(44100, 2, 800, 0, 0, -1), AudioError);
    EXPECT_THROW(w.SetOggFormat(44100, 2, 128, 0, 0, 1001), AudioError);
    EXPECT_THROW(w.SetWavFormat(44100, 2, 24), AudioError);
    EXPECT_THROW(w.SetWavFormat(44100, 3, 16), AudioError);
    EXPECT_THROW(w.setWmaProfile(0), AudioError);
    EXPECT_THROW(w.setWmaProfile(48), AudioError);
    // 14 is the profile an AudioFile starts with, since none was set before.
    EXPECT_EQ(w.WmaProfile(), 14);
    QTemporaryDir dir;
    // The file gets the last accepted Ogg settings, 22050 Hz mono.
    w.OpenForWrite(dir.filePath("kept.ogg"), 0);
    w.SetPcmFormat(22050, 1);
    w.WriteSamples(signalBlock(0, 22050, 22050, 1));
    w.CloseFile();
    EXPECT_EQ(probe(dir.filePath("kept.ogg"), "stream=sample_rate,channels"),
              "sample_rate=22050\nchannels=1");
}

// ---- OGG settings ----------------------------------------------------------------

struct OggCase {
    int rate, channels, kbps, min, max;
    bool accepted;
};

// Limits differ by rate and channels: 44100 Hz stereo accepts 45 to 500 kbps but not 32, mono 32
// to 224. A minimum above the maximum, a nominal rate outside min and max, and zero or negative
// values are refused; min equal to max is accepted.
TEST(OggSettings, TestAnswersWhatTheEncoderCanDo) {
    const OggCase cases[] = {
        {44100, 2, 128, 0, 0, true},     {44100, 2, 45, 0, 0, true},      {44100, 2, 32, 0, 0, false},
        {44100, 2, 500, 0, 0, true},     {44100, 2, 501, 0, 0, false},    {44100, 1, 32, 0, 0, true},
        {44100, 1, 224, 0, 0, true},     {44100, 1, 256, 0, 0, false},    {48000, 2, 320, 0, 0, true},
        {22050, 2, 32, 0, 0, true},      {22050, 2, 160, 0, 0, true},     {22050, 2, 192, 0, 0, false},
        {16000, 2, 24, 0, 0, true},      {16000, 2, 224, 0, 0, false},    {8000, 2, 16, 0, 0, true},
        {8000, 2, 96, 0, 0, false},      {44100, 2, 128, 96, 192, true},  {44100, 2, 128, 192, 96, false},
        {44100, 2, 256, 96, 192, false}, {44100, 2, 128, 128, 128, true}, {0, 2, 128, 0, 0, false},
        {44100, 3, 128, 0, 0, false},    {44100, 2, 0, 0, 0, false},      {44100, 2, 128, -1, 0, false},
    };
    AudioFile w;
    for (const OggCase& c : cases)
        EXPECT_EQ(w.TestOggSettings(c.rate, c.channels, c.kbps, c.min, c.max), c.accepted)
            << c.rate << " Hz " << c.channels << " ch " << c.kbps << " (" << c.min << "-" << c.max << ")";
}

// Quality is given in hundredths: 100 is quality 1, 1000 quality 10, 1100 is refused, and so is
// -50.
TEST(OggSettings, QualityScale) {
    AudioFile w;
    EXPECT_NO_THROW(w.SetOggFormat(44100, 2, 128, 0, 0, 100));
    EXPECT_NO_THROW(w.SetOggFormat(44100, 2, 128, 0, 0, 1000));
    EXPECT_THROW(w.SetOggFormat(44100, 2, 128, 0, 0, 1100), AudioError) << "above quality 10";
    EXPECT_THROW(w.SetOggFormat(44100, 2, 128, 0, 0, -50), AudioError);
    // The quality reaches the encoder: its nominal bitrate follows the familiar scale
    // (quality 2 about 96 kbps, quality 8 about 256 kbps at 44.1 kHz stereo).
    QTemporaryDir dir;
    // 200 and 800 are qualities 2 and 8. The nominal rate must fall within 10 %: 86.4 to 105.6
    // kbps for 96.
    for (auto [q, kbps] : {std::pair{200, 96}, std::pair{800, 256}}) {
        w.SetOggFormat(44100, 2, 128, 0, 0, static_cast<std::int16_t>(q));
        const QString path = dir.filePath(QString("q%1.ogg").arg(q));
        writeBlocks(w, path, 44100, 2, signalBlock(0, 44100, 44100, 2));
        // Takes the number after '=' in the probe's bit_rate line, in bits per second.
        const int nominal = probe(path, "stream=bit_rate").section('=', 1).toInt();
        EXPECT_NEAR(nominal / 1000.0, kbps, kbps * 0.1) << "quality " << q;
    }
}

// ---- Format text -----------------------------------------------------------------

TEST(FormatText, DescribesWhatIsReallyWrittenAndWhatWasSetLast) {
    AudioFile w;
    // The defaults: ChannelMode 2 reads Joint Stereo.
    EXPECT_EQ(w.FormatText(), "MP3 44,100 Hz; Joint Stereo; 128 Kbps");
    w.SetMp3Format(22050, 320, 1);
    EXPECT_EQ(w.FormatText(), "MP3 22,050 Hz; Mono; 160 Kbps") << "LAME's highest bitrate at 22 kHz";
    w.SetMp3Format(12345, 8, 2);
    // 12345 Hz comes out as 12,000 Hz, and 8 kbps is kept.
    EXPECT_EQ(w.FormatText(), "MP3 12,000 Hz; Joint Stereo; 8 Kbps");
    w.setWmaProfile(14);
    EXPECT_EQ(w.FormatText(), "WMA 44,100 Hz; Stereo; 64 Kbps");
    w.setWmaProfile(35);
    EXPECT_EQ(w.FormatText(), "WMA 16,000 Hz; Mono; 32 Kbps");

    Mp3EncoderSettings s;
    s.VbrMethod = 2;
    s.VbrQuality = 2;
    s.Mp3Bitrate = 64;
    s.VbrMaxBitrate = 256;
    s.ChannelMode = 1;
    w.SetMp3Encoder(s);
    // VbrMethod 2 shows the quality with the minimum and maximum bitrates. ChannelMode 1 reads
    // Stereo.
    EXPECT_EQ(w.FormatText(), "MP3 44,100 Hz; Stereo; quality 2, 64-256 Kbps");
    s.VbrMethod = 4;
    s.AbrBitrate = 150;
    s.ChannelMode = 4;
    w.SetMp3Encoder(s);
    // VbrMethod 4 shows the average, and ChannelMode 4 reads Dual Channels.
    EXPECT_EQ(w.FormatText(), "MP3 44,100 Hz; Dual Channels; average 150 Kbps, 64-256 Kbps");
    s.ChannelMode = 3;
    s.VbrMethod = -1;
    w.SetMp3Encoder(s);
    // VbrMethod -1 is constant bitrate and shows only Mp3Bitrate. ChannelMode 3 reads Forced Joint
    // Stereo.
    EXPECT_EQ(w.FormatText(), "MP3 44,100 Hz; Forced Joint Stereo; 64 Kbps");
    // Nothing in it would be spoilt by the window's "kHz" to "Hz" cleaning.
    EXPECT_FALSE(w.FormatText().contains("kHz"));
    EXPECT_FALSE(w.FormatText().endsWith("; "));
}

TEST(FormatText, FortySevenWmaProfilesEncodeAnything) {
    QTemporaryDir dir;
    AudioFile w;
    // One second of stereo: first half noise, second half a full-scale square that flips every 40
    // samples (20 frames).
    std::vector<float> loud(2 * 44100);
    std::mt19937 random(3);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (std::size_t i = 0; i < loud.size(); ++i)
        loud[i] = i < loud.size() / 2 ? noise(random) : ((i / 40) % 2 ? 1.0f : -1.0f);
    QStringList texts;
    for (int p = 1; p <= kWmaProfiles; ++p) {
        w.setWmaProfile(p);
        texts << w.FormatText();
        const QString path = dir.filePath(QString("p%1.wma").arg(p));
        ASSERT_NO_THROW(writeBlocks(w, path, 44100, 2, loud)) << "profile " << p;
        const WmaProfileInfo& info = wmaProfile(p);
        // Only profiles 1, 7, 13, 19, 25, 31, 37, 43, 10, 14, 35 and 47 are probed for codec, rate
        // and channels; all are encoded.
        if (p % 6 == 1 || p == 10 || p == 14 || p == 35 || p == 47) {
            EXPECT_EQ(
                probe(path, "stream=codec_name,sample_rate,channels"),
                QString("codec_name=wmav2\nsample_rate=%1\nchannels=%2").arg(info.rate).arg(info.channels))
                << "profile " << p;
        }
        // The file is about its bitrate: ASF packets are not padded out.
        const double kbps = QFileInfo(path).size() * 8.0 / 1000.0;
        EXPECT_LT(kbps, info.kbps * 1.25 + 40) << "profile " << p;
    }
    // Equal sizes of the list and of its set mean no two profiles share a text.
    EXPECT_EQ(texts.size(), QSet<QString>(texts.begin(), texts.end()).size()) << "every profile differs";
}

// ---- MP3 settings ----------------------------------------------------------------

// The MPEG audio header of the first audio frame after the tag frame: its mode bits
// (0 stereo, 1 joint, 2 dual, 3 mono) and bitrate index.
struct FrameHeaders {
    // The first frame is skipped as the tag frame, so modes and kbps hold one entry per audio
    // frame after it.
    std::vector<int> modes, kbps;
    bool xing = false, info = false;
};

// Scans byte by byte for a sync (0xFF, then three high bits set) and skips reserved versions,
// reserved rates and free or invalid bitrate indexes. Each accepted frame advances by its Layer
// III size: for MPEG-1 at 128 kbps and 44100 Hz, 144000 × 128 / 44100 = 417 bytes, plus one if the
// padding bit is set.
FrameHeaders frameHeaders(const QString& path) {
    static const int kMpeg1[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    static const int kMpeg2[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
    static const int kRates[4][3] = {
        {11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};
    const QByteArray f = readAll(path);
    FrameHeaders h;
    h.xing = f.contains("Xing");
    h.info = f.contains("Info");
    qsizetype at = 0;
    bool first = true;
    while (at + 4 <= f.size()) {
        const auto b = [&](qsizetype i) { return static_cast<unsigned char>(f.at(at + i)); };
        if (b(0) != 0xFF || (b(1) & 0xE0) != 0xE0) {
            ++at;
            continue;
        }
        // Version bits: 3 is MPEG-1, 2 is MPEG-2, 0 is MPEG-2.5, matching the rows of kRates.
        const int version = (b(1) >> 3) & 3;
        const int rateIndex = (b(2) >> 2) & 3;
        const int kbpsIndex = b(2) >> 4;
        if (version == 1 || rateIndex == 3 || kbpsIndex == 0 || kbpsIndex == 15) {
            ++at;
            continue;
        }
        const int kbps = version == 3 ? kMpeg1[kbpsIndex] : kMpeg2[kbpsIndex];
        const int rate = kRates[version][rateIndex];
        // MPEG-2 and 2.5 frames hold half the samples, hence 72000: 64 kbps at 22050 Hz gives 208
        // bytes.
        const int size = (version == 3 ? 144000 : 72000) * kbps / rate + ((b(2) >> 1) & 1);
        if (!first) {
            h.modes.push_back(b(3) >> 6);
            h.kbps.push_back(kbps);
        }
        first = false;
        at += size;
    }
    return h;
}

// The input is always 44100 Hz stereo; the settings may ask the encoder for another rate or
// channel count.
QString writeMp3(const QString& dir, const char* name, const Mp3EncoderSettings& s,
                 const std::vector<float>& in) {
    AudioFile w;
    w.SetMp3Encoder(s);
    const QString path = QDir(dir).filePath(QString(name) + ".mp3");
    writeBlocks(w, path, 44100, 2, in);
    return path;
}

TEST(Mp3Settings, DefaultsAreTheEncodersWith44kHzStereo128) {
    const Mp3EncoderSettings s;
    EXPECT_EQ(s.SamplingFrequency, 44100);
    EXPECT_EQ(s.ChannelCount, 2);
    EXPECT_EQ(s.ChannelMode, 2);
    EXPECT_EQ(s.Mp3Bitrate, 128);
    EXPECT_EQ(s.EncoderQuality, 3);
    EXPECT_EQ(s.VbrMethod, -1);
    EXPECT_EQ(s.VbrQuality, 4);
    EXPECT_TRUE(s.WriteVbrHeader);
    EXPECT_FALSE(s.StrictMinBitrate);
}

TEST(Mp3Settings, EveryMemberTakesEffect) {
    QTemporaryDir dir;
    // Music with a second of silence in the middle.
    std::vector<float> in = signalBlock(0, 44100 * 4, 44100, 2);
    // Zeroes the third second, from sample 176400 to 264600.
    std::fill(in.begin() + 2 * 44100 * 2, in.begin() + 3 * 44100 * 2, 0.0f);
    const auto with = [](auto change) {
        Mp3EncoderSettings s;
        change(s);
        return s;
    };
    // An empty list counts as a failure, so a file where no frame was found cannot pass.
    const auto all = [](const std::vector<int>& v, int x) {
        return !v.empty() && std::all_of(v.begin(), v.end(), [x](int y) { return y == x; });
    };

    // Rate, channels and mode.
    const QString mono = writeMp3(dir.path(), "mono", with([](auto& s) {
                                      s.ChannelCount = 1;
                                      s.SamplingFrequency = 32000;
                                  }),
                                  in);
    EXPECT_EQ(probe(mono, "stream=sample_rate,channels"), "sample_rate=32000\nchannels=1");
    // Mode bits 3 mean mono in every frame.
    EXPECT_TRUE(all(frameHeaders(mono).modes, 3));
    EXPECT_TRUE(
        all(frameHeaders(writeMp3(dir.path(), "st", with([](auto& s) { s.ChannelMode = 1; }), in)).modes, 0));
    EXPECT_TRUE(all(
        frameHeaders(writeMp3(dir.path(), "dual", with([](auto& s) { s.ChannelMode = 4; }), in)).modes, 2));
    EXPECT_TRUE(
        all(frameHeaders(writeMp3(dir.path(), "fj", with([](auto& s) { s.ChannelMode = 3; }), in)).modes, 1));

    // Constant bitrate, with an Info tag.
    const FrameHeaders cbr =
        frameHeaders(writeMp3(dir.path(), "cbr", with([](auto& s) { s.Mp3Bitrate = 192; }), in));
    EXPECT_TRUE(all(cbr.kbps, 192));
    // A constant bitrate gets an Info tag rather than Xing.
    EXPECT_TRUE(cbr.info);

    // VBR: bitrates vary within [min, max], a Xing tag unless switched off.
    const FrameHeaders vbr = frameHeaders(writeMp3(dir.path(), "vbr", with([](auto& s) {
                                                       s.VbrMethod = 3;
                                                       s.Mp3Bitrate = 32;
                                                       s.VbrMaxBitrate = 160;
                                                   }),
                                                   in));
    EXPECT_TRUE(vbr.xing);
    // More than two distinct bitrates and none over 160 show VBR working within its limits.
    EXPECT_GT(std::set<int>(vbr.kbps.begin(), vbr.kbps.end()).size(), 2u);
    EXPECT_LE(*std::max_element(vbr.kbps.begin(), vbr.kbps.end()), 160);
    const FrameHeaders noTag = frameHeaders(writeMp3(dir.path(), "notag", with([](auto& s) {
                                                         s.VbrMethod = 3;
                                                         s.Mp3Bitrate = 32;
                                                         s.WriteVbrHeader = false;
                                                     }),
                                                     in));
    EXPECT_FALSE(noTag.xing);
    EXPECT_FALSE(noTag.info);

    // The lowest bitrate holds in silence only when strictly enforced.
    const auto silentMin = [&](bool strict) {
        const FrameHeaders h =
            frameHeaders(writeMp3(dir.path(), strict ? "strict" : "loose", with([strict](auto& s) {
                                      s.VbrMethod = 3;
                                      s.Mp3Bitrate = 96;
                                      s.StrictMinBitrate = strict;
                                  }),
                                  in));
        return *std::min_element(h.kbps.begin(), h.kbps.end());
    };
    EXPECT_LT(silentMin(false), 96);
    EXPECT_EQ(silentMin(true), 96);

    // VBR quality and encoder quality change the result.
    const auto size = [&](const char* name, auto change) {
        return QFileInfo(writeMp3(dir.path(), name, with(change), in)).size();
    };
    // V0 must be more than one and a half times the size of V9.
    EXPECT_GT(size("v0",
                   [](auto& s) {
                       s.VbrMethod = 3;
                       s.Mp3Bitrate = 32;
                       s.VbrQuality = 0;
                   }),
              size("v9",
                   [](auto& s) {
                       s.VbrMethod = 3;
                       s.Mp3Bitrate = 32;
                       s.VbrQuality = 9;
                   }) *
                  3 / 2);
    // The encoder qualities must produce different bytes.
    EXPECT_NE(readAll(writeMp3(dir.path(), "q0", with([](auto& s) { s.EncoderQuality = 0; }), in)),
              readAll(writeMp3(dir.path(), "q9", with([](auto& s) { s.EncoderQuality = 9; }), in)));

    // ABR lands near its target.
    const qint64 abr = size("abr", [](auto& s) {
        s.VbrMethod = 4;
        s.AbrBitrate = 96;
        s.Mp3Bitrate = 32;
    });
    // Four seconds of input: bytes × 8 / 4 / 1000 is the average kbps, which must lie within 20 of
    // 96.
    EXPECT_NEAR(abr * 8.0 / 4.0 / 1000.0, 96, 20);
}

TEST(Mp3Settings, PresetsAreLamesAndEncodeExactly) {
    struct Expect {
        int rate, channels, method, abr;
    };
    const Expect expected[] = {
        {16000, 1, 4, 16},  {16000, 1, 4, 24},  {24000, 1, 4, 40},  {44100, 2, 4, 112},
        {32000, 1, 4, 56},  {44100, 2, 4, 112}, {44100, 2, 4, 112}, {44100, 2, 4, 160},
        {44100, 2, 4, 192}, {44100, 2, 4, 256}, {44100, 2, 3, 128},
    };
    QTemporaryDir dir;
    // 44877 frames, no whole number of seconds or codec frames.
    const std::int64_t frames = 44100 + 777;
    for (int n = 1; n <= 11; ++n) {
        Mp3EncoderSettings s;
        s.LoadPreset(n);
        const Expect& e = expected[n - 1];
        EXPECT_EQ(s.SamplingFrequency, e.rate) << n;
        EXPECT_EQ(s.ChannelCount, e.channels) << n;
        EXPECT_EQ(s.VbrMethod, e.method) << n;
        if (e.method == 4) {
            EXPECT_EQ(s.AbrBitrate, e.abr) << n;
        }
        const QString path = writeMp3(dir.path(), QString("preset%1").arg(n).toUtf8(), s,
                                      signalBlock(0, static_cast<int>(frames), 44100, 2));
        const Decoded d = decode(path);
        EXPECT_EQ(d.rate, e.rate) << n;
        // The decoded length must be the resampled length, rounded: 16000 Hz gives (44877 × 16000
        // + 22050) / 44100 = 16282.
        EXPECT_EQ(d.frames(), (frames * e.rate + 22050) / 44100) << "preset " << n;
    }
    Mp3EncoderSettings s;
    s.LoadPreset(12);
    // An unknown preset number leaves the defaults unchanged.
    EXPECT_EQ(s, Mp3EncoderSettings{}) << "no such preset";
}

// Where LAME writes no tag frame (its frames are too small to hold it), decoders
// play the encoder's delay too: a constant bitrate at or below these limits. The
// length is exact everywhere else, and for VBR and ABR at every bitrate.
struct TagLimit {
    int rate;
    int monoKbps, stereoKbps; // the highest constant bitrate without a tag
};
constexpr TagLimit kNoTagUpTo[] = {
    {8000, 16, 16},  {11025, 24, 24}, {12000, 24, 24}, {16000, 32, 32}, {22050, 48, 48},
    {24000, 56, 56}, {32000, 32, 40}, {44100, 48, 56}, {48000, 56, 56},
};

TEST(Mp3Settings, ExactLengthWhereverLameWritesItsTag) {
    QTemporaryDir dir;
    const int kbpsList[] = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    // Encodes a third of a second straight through Mp3Encoder into the same file each time and
    // reports whether a tag frame was written.
    const auto encode = [&](const Mp3EncoderSettings& s, int rate, int channels) {
        const QString path = dir.filePath("t.mp3");
        OutputFile file(path);
        Mp3Encoder enc(file, s);
        const std::vector<float> in = signalBlock(0, rate / 3, rate, channels);
        enc.encode(in.data(), rate / 3);
        enc.finish();
        file.close();
        return enc.wroteTag();
    };
    for (const TagLimit& limit : kNoTagUpTo)
        for (int channels : {1, 2}) {
            const int noTagUpTo = channels == 1 ? limit.monoKbps : limit.stereoKbps;
            int firstWithTag = 0;
            for (int kbps : kbpsList) {
                Mp3EncoderSettings s;
                s.SamplingFrequency = limit.rate;
                s.ChannelCount = channels;
                s.Mp3Bitrate = kbps;
                // Skips bitrates the settings do not keep at this rate; 8 kbps, for instance, is
                // no MPEG-1 bitrate.
                if (probeMp3(s).kbps != kbps)
                    continue; // not a bitrate of this rate
                const bool tag = encode(s, limit.rate, channels);
                // The tag must appear exactly above the limit.
                EXPECT_EQ(tag, kbps > noTagUpTo)
                    << limit.rate << " Hz " << channels << " ch " << kbps << " kbps";
                // The length is checked only at the first bitrate with a tag: 8000 Hz must decode
                // to 2666 frames.
                if (tag && firstWithTag == 0) {
                    firstWithTag = kbps;
                    EXPECT_EQ(decode(dir.filePath("t.mp3")).frames(), limit.rate / 3)
                        << limit.rate << " Hz " << channels << " ch " << kbps << " kbps";
                }
            }
            // VBR writes its tag at a bitrate of its own, so small frames do not matter.
            Mp3EncoderSettings v;
            v.SamplingFrequency = limit.rate;
            v.ChannelCount = channels;
            v.VbrMethod = 3;
            v.VbrQuality = 9;
            v.Mp3Bitrate = 8;
            EXPECT_TRUE(encode(v, limit.rate, channels)) << limit.rate << " Hz " << channels << " ch VBR";
            EXPECT_EQ(decode(dir.filePath("t.mp3")).frames(), limit.rate / 3) << limit.rate << " Hz VBR";
        }
}

} // namespace
