#pragma once

#include "audio/Mp3EncoderSettings.h"
#include "settings/core/PublicSettings.h"
#include "support/NullAudioFile.h"
#include "support/ScriptedShell.h"

#include <QWidget>
#include <array>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

// A writer that records what the option dialogs give it and answers TestOggSettings
// and FormatText as a test tells it to. It reads nothing.
class FakeWriter final : public NullAudioFile {
public:
    struct Ogg {
        int rate, channels, kbps, minKbps, maxKbps, quality; // quality -1 for a test
        bool operator==(const Ogg&) const = default;
    };

    std::vector<Mp3EncoderSettings> mp3Encoders;
    std::vector<Ogg> oggFormats;
    std::vector<Ogg> oggTests;
    std::function<bool(const Ogg&)> acceptOgg = [](const Ogg&) { return true; };
    std::vector<std::array<int, 3>> wavFormats;
    std::vector<int> wmaProfiles;
    std::vector<FlacSettings> flacFormats;
    std::vector<OpusSettings> opusFormats;
    std::vector<M4aSettings> m4aFormats;
    QString mp3Text = QStringLiteral("MPEG-1 Layer 3 44.1 kHz 128 kbps; Joint Stereo; ");
    bool refuseMp3Encoder = false;

    int WmaProfile() const override { return m_wmaProfile; }
    void setWmaProfile(int profile) override {
        wmaProfiles.push_back(profile);
        if (profile < 1 || profile > 47)
            throw AudioError("No such WMA profile");
        m_wmaProfile = profile;
        m_describeWma = true;
    }
    void SetMp3Encoder(const Mp3EncoderSettings& s) override {
        mp3Encoders.push_back(s);
        if (refuseMp3Encoder)
            throw AudioError("Refused");
        m_describeWma = false;
    }
    QString FormatText() const override {
        if (m_describeWma)
            return QStringLiteral("Profile %1: WMA %2 kbps").arg(m_wmaProfile).arg(m_wmaProfile * 4);
        // A "%1" in the text stands for the bitrate of the settings given last.
        if (!mp3Encoders.empty() && mp3Text.contains(QStringLiteral("%1")))
            return mp3Text.arg(mp3Encoders.back().Mp3Bitrate);
        return mp3Text;
    }
    void SetOggFormat(int rate, int channels, int kbps, int minKbps, int maxKbps,
                      std::int16_t quality) override {
        oggFormats.push_back({rate, channels, kbps, minKbps, maxKbps, quality});
    }
    bool TestOggSettings(int rate, int channels, int kbps, int minKbps, int maxKbps) override {
        oggTests.push_back({rate, channels, kbps, minKbps, maxKbps, -1});
        return acceptOgg(oggTests.back());
    }
    void SetWavFormat(int rate, int channels, int bits) override {
        wavFormats.push_back({rate, channels, bits});
    }

    void SetFlacFormat(const FlacSettings& s) override { flacFormats.push_back(s); }
    void SetOpusFormat(const OpusSettings& s) override { opusFormats.push_back(s); }
    void SetM4aFormat(const M4aSettings& s) override { m4aFormats.push_back(s); }

    void OpenForRead(const QString&, int, int) override { throw AudioError("Not a reader"); }
    Frames SeekSamples(Frames, int) override { throw AudioError("Not a reader"); }
    SampleBlock ReadSamples(Frames) override { throw AudioError("Not a reader"); }
    void OpenForWrite(const QString&, int) override { throw AudioError("Not a file writer"); }
    void WriteSamples(const SampleBlock&) override { throw AudioError("Not a file writer"); }

private:
    int m_wmaProfile = 14;
    bool m_describeWma = false;
};

// Every dialog test starts from the public settings of a fresh start and answers
// message boxes through the fake shell.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        M_PublicDim() = PublicDim();
        setShell(&shell);
    }
    void TearDown() override { setShell(nullptr); }

    FakeWriter writer;
    ScriptedShell shell;
};

// The control `name` of `dialog`; a dialog without it fails the test.
template <typename W> W* control(QWidget& dialog, const char* name) {
    W* w = dialog.findChild<W*>(QString::fromLatin1(name));
    if (!w)
        throw std::runtime_error(std::string("no control ") + name);
    return w;
}
