// Sources at the edges, read through AudioFile: float samples that are no audio (NaN,
// infinities, values far past full scale), Ogg Vorbis whose last page claims a length
// its pages cannot hold, and chained Ogg streams whose links differ in rate.

#include "audio/AudioFixtures.h"
#include "audio/components/AudioFile.h"

#include <QTemporaryDir>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

QTemporaryDir& scratch() {
    static QTemporaryDir dir;
    return dir;
}

QString scratchPath(const QString& name) {
    return scratch().filePath(name);
}

void put16(QByteArray& data, std::uint16_t v) {
    data.append(static_cast<char>(v & 0xff));
    data.append(static_cast<char>(v >> 8));
}

void put32(QByteArray& data, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        data.append(static_cast<char>((v >> (8 * i)) & 0xff));
}

// A mono IEEE float WAV (32 or 64 bits) holding `samples` as they are.
QByteArray floatWav(const std::vector<double>& samples, int bits, int rate = 44100) {
    QByteArray body;
    for (const double v : samples) {
        if (bits == 32) {
            const auto f = static_cast<float>(v);
            body.append(reinterpret_cast<const char*>(&f), sizeof f);
        } else {
            body.append(reinterpret_cast<const char*>(&v), sizeof v);
        }
    }
    QByteArray data("RIFF");
    put32(data, static_cast<std::uint32_t>(36 + body.size()));
    data.append("WAVEfmt ");
    put32(data, 16);
    put16(data, 3); // IEEE float
    put16(data, 1);
    put32(data, static_cast<std::uint32_t>(rate));
    put32(data, static_cast<std::uint32_t>(rate * bits / 8));
    put16(data, static_cast<std::uint16_t>(bits / 8));
    put16(data, static_cast<std::uint16_t>(bits));
    data.append("data");
    put32(data, static_cast<std::uint32_t>(body.size()));
    return data + body;
}

// The Ogg page checksum (CRC-32, polynomial 0x04c11db7, no reflection).
std::uint32_t oggCrc(const char* data, qsizetype size) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t r = i << 24;
            for (int b = 0; b < 8; ++b)
                r = (r & 0x80000000u) ? (r << 1) ^ 0x04c11db7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    std::uint32_t crc = 0;
    for (qsizetype i = 0; i < size; ++i)
        crc = (crc << 8) ^ table[((crc >> 24) ^ static_cast<std::uint8_t>(data[i])) & 0xff];
    return crc;
}

// The Ogg file with its last page's granule position set to `granule`, checksum made good.
QByteArray withLastGranule(QByteArray ogg, std::int64_t granule) {
    const qsizetype page = ogg.lastIndexOf("OggS");
    if (page < 0 || page + 27 > ogg.size())
        return {};
    std::memcpy(ogg.data() + page + 6, &granule, 8); // little-endian, as the page holds it
    std::memset(ogg.data() + page + 22, 0, 4);
    const auto segments = static_cast<std::uint8_t>(ogg[page + 26]);
    qsizetype size = 27 + segments;
    for (int i = 0; i < segments; ++i)
        size += static_cast<std::uint8_t>(ogg[page + 27 + i]);
    const std::uint32_t crc = oggCrc(ogg.constData() + page, size);
    std::memcpy(ogg.data() + page + 22, &crc, 4);
    return ogg;
}

// The granule position of the last page.
std::int64_t lastGranule(const QByteArray& ogg) {
    std::int64_t granule = -1;
    const qsizetype page = ogg.lastIndexOf("OggS");
    if (page >= 0 && page + 14 <= ogg.size())
        std::memcpy(&granule, ogg.constData() + page + 6, 8);
    return granule;
}

// An Ogg Vorbis file of the test tone made by oggenc; empty when it cannot be made.
// `serial` names the Ogg stream: oggenc would pick it from the clock, and two links made
// within one second would share it, which makes no proper chain.
QByteArray vorbisTone(const QString& name, int rate, int frames, int serial) {
    const QString wav = scratchPath(name + QStringLiteral(".wav"));
    const QString ogg = scratchPath(name + QStringLiteral(".ogg"));
    if (!fixtures::writeFile(wav, fixtures::toneWav16({rate, 1, frames, frames / 2})))
        return {};
    if (!fixtures::runTool(QStringLiteral("oggenc"),
                           {"-Q", "-q", "3", "-s", QString::number(serial), "-o", ogg, wav})
             .ok)
        return {};
    return fixtures::readFile(ogg);
}

TEST(EdgeSources, FloatSamplesAreClippedToFullScaleAndNanIsSilence) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double in;
        float out;
    } cases[] = {
        {0.25, 0.25f}, {-0.5, -0.5f}, {1.0, 1.0f},   {-1.0, -1.0f}, {1.5, 1.0f},    {-1.5, -1.0f},
        {nan, 0.0f},   {inf, 1.0f},   {-inf, -1.0f}, {1e10, 1.0f},  {-1e10, -1.0f}, {1e300, 1.0f},
    };
    std::vector<double> samples;
    for (const auto& c : cases)
        samples.push_back(c.in);
    for (const int bits : {32, 64}) {
        const QString path = scratchPath(QStringLiteral("odd%1.wav").arg(bits));
        ASSERT_TRUE(fixtures::writeFile(path, floatWav(samples, bits)));
        AudioFile file;
        file.OpenForRead(path, 0, 1);
        ASSERT_EQ(file.OpenResult(), 0) << bits;
        const SampleBlock got = fixtures::readToEnd(file);
        ASSERT_EQ(got.size(), std::size(cases)) << bits;
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i], cases[i].out) << bits << " bits, sample " << i << " (" << cases[i].in << ")";
    }
}

TEST(EdgeSources, AVorbisLengthThatThePagesContradictIsDecodedInstead) {
    const QByteArray honest = vorbisTone(QStringLiteral("honest"), 44100, 100000, 4);
    ASSERT_FALSE(honest.isEmpty()) << "oggenc did not make the source";
    const std::int64_t granule = lastGranule(honest);
    ASSERT_EQ(granule, 100000);
    const struct {
        const char* name;
        std::int64_t claimed;
        bool believed;
    } cases[] = {
        {"as written", granule, true},
        {"a little short", granule - 500, true}, // trims the last packet, as an encoder does
        {"2^62", std::int64_t{1} << 62, false},
        {"a million more", granule + 1000000, false},
    };
    for (const auto& c : cases) {
        const QString path = scratchPath(QStringLiteral("claim.ogg"));
        ASSERT_TRUE(fixtures::writeFile(path, withLastGranule(honest, c.claimed)));
        AudioFile file;
        file.OpenForRead(path, 0, 1);
        ASSERT_EQ(file.OpenResult(), 0) << c.name;
        const Frames length = file.LengthSamples();
        if (c.believed) {
            EXPECT_EQ(length, c.claimed) << c.name;
        } else {
            // Every frame decoded, the last packet untrimmed: at most a long block more.
            EXPECT_GE(length, granule) << c.name;
            EXPECT_LE(length, granule + 2048) << c.name;
        }
        // The length is what reading gives, and seeking near the end still works.
        EXPECT_EQ(static_cast<Frames>(fixtures::readToEnd(file, 4096).size()), length) << c.name;
        EXPECT_EQ(file.SeekSamples(length - 10, 3), length - 10) << c.name;
        EXPECT_EQ(static_cast<Frames>(fixtures::readToEnd(file).size()), 10) << c.name;
    }
}

TEST(EdgeSources, AChainedOggWhoseLinksDifferInRateIsRefused) {
    const QByteArray first = vorbisTone(QStringLiteral("link1"), 44100, 44100, 1);
    const QByteArray same = vorbisTone(QStringLiteral("link2"), 44100, 22050, 2);
    const QByteArray other = vorbisTone(QStringLiteral("link3"), 48000, 48000, 3);
    ASSERT_FALSE(first.isEmpty() || same.isEmpty() || other.isEmpty()) << "oggenc did not make the links";
    const struct {
        const char* name;
        QByteArray file;
        Frames length; // -1: refused
    } cases[] = {
        {"same rate", first + same, 44100 + 22050},
        {"44.1 then 48 kHz", first + other, -1},
        {"48 then 44.1 kHz", other + first, -1},
    };
    for (const auto& c : cases) {
        const QString path = scratchPath(QStringLiteral("chain.ogg"));
        ASSERT_TRUE(fixtures::writeFile(path, c.file));
        AudioFile file;
        file.OpenForRead(path, 0, 1);
        if (c.length >= 0) {
            ASSERT_EQ(file.OpenResult(), 0) << c.name;
            EXPECT_EQ(file.LengthSamples(), c.length) << c.name;
            continue;
        }
        EXPECT_LT(file.OpenResult(), 0) << c.name;
        try {
            file.SeekSamples(0, 3);
            ADD_FAILURE() << c.name << ": opened";
        } catch (const AudioError& e) {
            EXPECT_EQ(e.description(),
                      QStringLiteral("Cannot open 'chain.ogg': its sample rate changes inside "
                                     "the file (chained streams of different rates)"))
                << c.name;
        }
    }
}

} // namespace
