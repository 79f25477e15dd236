#pragma once

// Stand-ins for the audio-file and tag components that record how the cut uses them
// and fail where a test says.

#include "audio/IAudioInformation.h"
#include "support/NullAudioFile.h"

#include <QFileInfo>
#include <functional>
#include <map>
#include <vector>

// A source of `length` frames whose frame i, channel c holds a 16-bit value derived
// from i and c (exactly representable, so a 16-bit WAV copy must match it bit for bit).
class FakeSource final : public NullAudioFile {
public:
    int rate = 44100;
    int channels = 2;
    Frames length = 10 * 44100;
    int failReadAt = -1; // the read (counted from 0) that throws
    Frames endsAt = -1;  // when >= 0, reads give nothing from this frame on (a file cut short)
    bool openFails = false;
    bool open = false;
    std::vector<Frames> reads; // frames asked for, in order
    Frames position = 0;

    static float value(std::int64_t frame, int channel) {
        const auto v = static_cast<std::int16_t>((frame * 7 + channel * 12345) % 65536 - 32768);
        return static_cast<float>(v) / 32768.0f;
    }

    void OpenForRead(const QString& path, int, int) override {
        open = !openFails && QFileInfo::exists(path);
        position = 0;
    }
    int OpenResult() const override { return open ? 0 : -1; }
    Frames LengthSamples() const override { return open ? length : 0; }
    int SampleRate() const override { return open ? rate : 0; }
    int Channels() const override { return open ? channels : 0; }
    int FrameSize() const override { return open ? channels : 0; }
    Frames SeekSamples(Frames p, int) override {
        position = std::clamp<Frames>(p, 0, length);
        return position;
    }
    SampleBlock ReadSamples(Frames count) override {
        if (static_cast<int>(reads.size()) == failReadAt)
            throw AudioError("Cannot read 'source.wav': the disk went away");
        reads.push_back(count);
        const Frames last = endsAt >= 0 ? std::min(endsAt, length) : length;
        const Frames n = std::clamp<Frames>(std::min(count, last - position), 0, count);
        SampleBlock b(static_cast<std::size_t>(n) * static_cast<std::size_t>(channels));
        for (Frames i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c)
                b[static_cast<std::size_t>(i * channels + c)] = value(position + i, c);
        position += n;
        return b;
    }
    void CloseFile() override { open = false; }

    void OpenForWrite(const QString&, int) override { throw AudioError("a reader does not write"); }
};

// A writer that keeps what it gets and can fail on a given block.
class FakeWriter final : public NullAudioFile {
public:
    QString path;
    bool open = false;
    int failWriteAt = -1;
    std::vector<std::size_t> blocks; // element counts
    SampleBlock samples;             // everything written, in order
    int closes = 0;

    void CloseFile() override {
        open = false;
        ++closes;
    }
    void OpenForWrite(const QString& p, int) override {
        path = p;
        open = true;
    }
    void WriteSamples(const SampleBlock& b) override {
        if (static_cast<int>(blocks.size()) == failWriteAt)
            throw AudioError(
                QStringLiteral("Cannot write '%1': No space left on device").arg(QFileInfo(path).fileName()));
        blocks.push_back(b.size());
        samples.insert(samples.end(), b.begin(), b.end());
    }
};

// Tags held in memory; a getter or setter named in `failing` throws, and every call is
// logged by name.
class FakeTags final : public IAudioInformation {
public:
    QString title, artist, album, comment;
    std::int16_t genre = 0, track = 0;
    std::int32_t year = 0;
    QStringList failing;
    QStringList calls;
    QString readPath, writtenPath;

    void ReadInfo(const QString& path) override {
        hit("ReadInfo");
        readPath = path;
    }
    QString InfoText() const override { return {}; }
    QString Title() const override { return get("Title", title); }
    void setTitle(const QString& t) override { set("setTitle", title, t); }
    QString Artist() const override { return get("Artist", artist); }
    void setArtist(const QString& t) override { set("setArtist", artist, t); }
    QString Album() const override { return get("Album", album); }
    void setAlbum(const QString& t) override { set("setAlbum", album, t); }
    QString Comment() const override { return get("Comment", comment); }
    void setComment(const QString& t) override { set("setComment", comment, t); }
    std::int16_t Genre() const override { return get("Genre", genre); }
    void setGenre(std::int16_t g) override { set("setGenre", genre, g); }
    std::int32_t Year() const override { return get("Year", year); }
    void setYear(std::int32_t y) override { set("setYear", year, y); }
    std::int16_t Track() const override { return get("Track", track); }
    void setTrack(std::int16_t t) override { set("setTrack", track, t); }
    void WriteInfo(const QString& path) override {
        hit("WriteInfo");
        writtenPath = path;
    }

private:
    void hit(const char* name) const {
        const_cast<FakeTags*>(this)->calls << name;
        if (failing.contains(name))
            throw AudioError(QStringLiteral("%1 failed").arg(name));
    }
    template <typename T> T get(const char* name, const T& v) const {
        hit(name);
        return v;
    }
    template <typename T> void set(const char* name, T& field, const T& v) {
        hit(name);
        field = v;
    }
};
