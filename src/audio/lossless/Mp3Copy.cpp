// MP3 (MPEG-1, 2 and 2.5 Layer III) copied frame by frame.
//
// A decoder's output for one granule (576 frames) depends on that granule and the two
// before it: the overlap of the inverse transform reaches one granule back, and the
// synthesis filter bank's history (512 samples) reaches into the granule before that.
// Each frame's main data may also start up to 511 bytes before the frame (the bit
// reservoir). So the copy starts at or a little before the frame holding the second
// granule before the begin, and puts frames in front of it whose granules are all
// empty (they decode to silence) and whose main-data area ends with exactly the bytes
// the first copied frame borrows, or none at all: when it borrows nothing, or when
// it is rewritten at a higher bit rate to hold those bytes itself. Which is chosen
// for mpg123's sake (see plan()). A new LAME/Xing tag frame goes first; its
// encoder delay skips the silent frames and the extra granules, its padding the
// frames after the end.
//
// Decoders that honour the tag skip delay + 529 frames at the start (529 is the delay
// of the decoder's own filter banks) and keep frames * samplesPerFrame - padding -
// delay frames; the program's reader does the same.
//
// The source is read, never mapped: its frame table holds an offset and a size a
// frame (six bytes), and the bytes themselves are read when they are copied.

#include "audio/lossless/LosslessFormats.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace lossless {
namespace {

constexpr int kDecoderDelay = 529;
constexpr int kGranule = 576;
constexpr int kMaxCodedField = 4095; // delay and padding have 12 bits each
constexpr int kPreroll = 4;          // frames mpg123 decodes before the first one it plays
constexpr int kMaxLeadFrames = 8;    // 4095 + 529 samples hold no more frames than this

struct Header {
    int version = 0; // 0 MPEG-1, 1 MPEG-2, 2 MPEG-2.5
    int bitrateIndex = 0;
    int rateIndex = 0;
    int padding = 0;
    int mode = 0; // 3: mono
    bool crc = false;
    int rate = 0;
    int kbps = 0;
    int size = 0;
    int samples = 0;  // per frame
    int sideInfo = 0; // bytes

    int channels() const { return mode == 3 ? 1 : 2; }
    int mainDataOffset() const { return 4 + (crc ? 2 : 0) + sideInfo; }
};

constexpr std::array<std::array<int, 15>, 2> kKbps{{
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
}};
constexpr std::array<std::array<int, 3>, 3> kRates{{
    {44100, 48000, 32000},
    {22050, 24000, 16000},
    {11025, 12000, 8000},
}};

int frameSize(int version, int kbps, int rate, int padding) {
    return (version == 0 ? 144000 : 72000) * kbps / rate + padding;
}

// A Layer III header with a bit rate from the table; anything else is no frame here.
std::optional<Header> parseHeader(const std::uint8_t* p) {
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0)
        return std::nullopt;
    const int versionBits = (p[1] >> 3) & 3;
    const int layer = (p[1] >> 1) & 3;
    if (versionBits == 1 || layer != 1)
        return std::nullopt;
    Header h;
    h.version = versionBits == 3 ? 0 : versionBits == 2 ? 1 : 2;
    h.crc = (p[1] & 1) == 0;
    h.bitrateIndex = (p[2] >> 4) & 15;
    h.rateIndex = (p[2] >> 2) & 3;
    if (h.bitrateIndex == 0 || h.bitrateIndex == 15 || h.rateIndex == 3)
        return std::nullopt;
    h.padding = (p[2] >> 1) & 1;
    h.mode = (p[3] >> 6) & 3;
    h.rate = kRates[static_cast<std::size_t>(h.version)][static_cast<std::size_t>(h.rateIndex)];
    h.kbps = kKbps[h.version == 0 ? 0 : 1][static_cast<std::size_t>(h.bitrateIndex)];
    h.size = frameSize(h.version, h.kbps, h.rate, h.padding);
    h.samples = h.version == 0 ? 1152 : 576;
    if (h.version == 0)
        h.sideInfo = h.mode == 3 ? 17 : 32;
    else
        h.sideInfo = h.mode == 3 ? 9 : 17;
    return h;
}

// Bit 9 or 8 of the side information, depending on the version.
int mainDataBegin(const std::uint8_t* frame, const Header& h) {
    const std::uint8_t* side = frame + 4 + (h.crc ? 2 : 0);
    return h.version == 0 ? (side[0] << 1) | (side[1] >> 7) : side[0];
}

std::uint32_t readBe32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

void putBe32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

// CRC-16 with the reflected polynomial 0xA001, as the LAME tag uses it; eight bytes a
// step (each table k gives a byte's effect k bytes further on), as it covers every
// byte a copy writes.
std::uint16_t crc16(const std::uint8_t* data, std::size_t size, std::uint16_t crc = 0) {
    static const auto tables = [] {
        std::array<std::array<std::uint16_t, 256>, 8> t{};
        for (unsigned i = 0; i < 256; ++i) {
            unsigned c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? (c >> 1) ^ 0xA001 : c >> 1;
            t[0][i] = static_cast<std::uint16_t>(c);
        }
        for (std::size_t k = 1; k < t.size(); ++k)
            for (std::size_t i = 0; i < 256; ++i)
                t[k][i] = static_cast<std::uint16_t>((t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF]);
        return t;
    }();
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        const std::uint8_t* d = data + i;
        const unsigned c = crc ^ (d[0] | (d[1] << 8));
        crc = static_cast<std::uint16_t>(tables[7][c & 0xFF] ^ tables[6][c >> 8] ^ tables[5][d[2]] ^
                                         tables[4][d[3]] ^ tables[3][d[4]] ^ tables[2][d[5]] ^
                                         tables[1][d[6]] ^ tables[0][d[7]]);
    }
    for (; i < size; ++i)
        crc = static_cast<std::uint16_t>((crc >> 8) ^ tables[0][(crc ^ data[i]) & 0xFF]);
    return crc;
}

struct Frame {
    std::int64_t offset;
    std::int32_t size;
};

// What the source's tag frame said, when it had one.
struct LameTag {
    bool present = false; // a Xing/Info frame (not audio)
    bool gapless = false; // with a LAME extension that decoders honour
    std::optional<std::uint32_t> frames;
    int delay = 0, padding = 0;
    std::array<std::uint8_t, 36> extension{}; // the LAME extension as found
    std::uint32_t quality = 0;
};

// The size of the ID3v2 tag at p, 0 when there is none.
std::int64_t id3v2Size(const std::uint8_t* p, std::int64_t available) {
    if (available < 10 || std::memcmp(p, "ID3", 3) != 0 || p[3] == 0xFF || p[4] == 0xFF ||
        ((p[6] | p[7] | p[8] | p[9]) & 0x80))
        return 0;
    const std::int64_t body = (std::int64_t{p[6]} << 21) | (p[7] << 14) | (p[8] << 7) | p[9];
    return 10 + body + ((p[5] & 0x10) ? 10 : 0);
}

class Mp3Copy final : public FormatCopy {
public:
    explicit Mp3Copy(const SourceFile& source) : m_src(source), m_name(source.name()) { index(); }

    std::unique_ptr<FormatCopy> clone() const override { return std::make_unique<Mp3Copy>(*this); }
    int rate() const override { return m_first.rate; }
    std::int64_t length() const override { return m_length; }
    QString description() const override;
    void check(std::int64_t begin, std::int64_t end) const override { plan(begin, end); }
    void copy(std::int64_t begin, std::int64_t end, CopySink& out) const override;

private:
    struct Plan {
        std::int64_t first = 0, last = 0; // source frames copied, inclusive
        int delay = 0, padding = 0;
        int borrowed = 0; // reservoir bytes the first copied frame needs
        int silentBitrateIndex = 0;
        int silentFrames = 1; // in front of the copied frames
        // Not 0: the first copied frame is written at this bit rate instead, with its
        // main data begin at 0 and the bytes it borrows in its own main-data area.
        int rewrittenBitrateIndex = 0;
    };
    // What the first bytes of a frame say.
    struct FrameHead {
        Header header;
        int mainDataBegin = 0;
    };

    void index();
    bool sameStream(const Header& h) const {
        return h.version == m_first.version && h.rateIndex == m_first.rateIndex &&
               h.channels() == m_first.channels();
    }
    std::optional<Header> frameAt(SourceWindow& window, std::int64_t offset) const {
        const std::uint8_t* p = window.at(offset, 4);
        if (!p)
            return std::nullopt;
        auto h = parseHeader(p);
        if (!h || offset + h->size > m_src.size() || (m_first.rate != 0 && !sameStream(*h)))
            return std::nullopt;
        return h;
    }
    void addFrame(std::int64_t offset, bool afterGap);
    std::int64_t frameCount() const { return m_count; }
    std::int64_t offsetOf(std::int64_t i) const;
    int sizeAt(std::int64_t offset) const;
    int sizeOf(std::int64_t i) const { return sizeAt(offsetOf(i)); }
    FrameHead headOf(std::int64_t i) const;
    std::vector<std::uint8_t> bytesOf(std::int64_t i) const;
    void readTag(const Header& h, const std::uint8_t* frame);
    Plan plan(std::int64_t begin, std::int64_t end) const;
    int smallestBitrate(int bytes) const;
    std::vector<std::uint8_t> headerLike(int bitrateIndex) const;
    void borrowedBytes(std::int64_t frame, int count, std::uint8_t* to) const;
    std::vector<std::uint8_t> rewrittenFirst(const Plan& plan) const;

    // Where a frame starts, kept for every 1,024th frame and for each frame that
    // follows bytes that are no frame: the frames in between are found by walking their
    // headers, so that memory stays the same for any length.
    struct Mark {
        std::int64_t frame, offset;
    };
    static constexpr std::int64_t kMarkEvery = 1024;

    const SourceFile& m_src;
    QString m_name;
    Header m_first;
    std::uint8_t m_firstBytes[4] = {}; // the first audio frame's header
    // Audio frames, the tag frame left out.
    std::vector<Mark> m_marks;
    std::int64_t m_count = 0;
    // The walk's window and where it stands (one thread at a time).
    mutable SourceWindow m_walk{m_src};
    mutable std::int64_t m_cursorFrame = -1, m_cursorOffset = 0;
    mutable std::size_t m_cursorMark = 0;
    LameTag m_tag;
    std::int64_t m_skip = 0; // raw decoded frames before the source's frame 0
    std::int64_t m_length = 0;
    // Frames before this one may borrow reservoir bytes from before the stream's start
    // (a stream cut from another without care): decoders play them short of data.
    std::int64_t m_starvedEnd = 0;
    bool m_variable = false; // more than one bit rate
};

void Mp3Copy::addFrame(std::int64_t offset, bool afterGap) {
    if (m_count % kMarkEvery == 0 || afterGap)
        m_marks.push_back({m_count, offset});
    ++m_count;
}

int Mp3Copy::sizeAt(std::int64_t offset) const {
    const std::uint8_t* p = m_walk.at(offset, 4);
    const auto h = p ? parseHeader(p) : std::nullopt;
    if (!h)
        throw AudioError(QStringLiteral("Cannot read '%1': it changed while it was copied").arg(m_name));
    return h->size;
}

std::int64_t Mp3Copy::offsetOf(std::int64_t i) const {
    if (m_cursorFrame < 0 || i < m_cursorFrame) {
        const auto after =
            std::upper_bound(m_marks.begin(), m_marks.end(), i,
                             [](std::int64_t frame, const Mark& m) { return frame < m.frame; });
        const auto mark = std::prev(after);
        m_cursorMark = static_cast<std::size_t>(mark - m_marks.begin());
        m_cursorFrame = mark->frame;
        m_cursorOffset = mark->offset;
    }
    while (m_cursorFrame < i) {
        if (m_cursorMark + 1 < m_marks.size() && m_marks[m_cursorMark + 1].frame == m_cursorFrame + 1)
            m_cursorOffset = m_marks[++m_cursorMark].offset;
        else
            m_cursorOffset += sizeAt(m_cursorOffset);
        ++m_cursorFrame;
    }
    return m_cursorOffset;
}

Mp3Copy::FrameHead Mp3Copy::headOf(std::int64_t i) const {
    std::uint8_t bytes[8] = {};
    m_src.readExactly(offsetOf(i), bytes, sizeof bytes);
    const auto h = parseHeader(bytes);
    if (!h)
        throw AudioError(QStringLiteral("Cannot read '%1': it changed while it was copied").arg(m_name));
    return {*h, mainDataBegin(bytes, *h)};
}

std::vector<std::uint8_t> Mp3Copy::bytesOf(std::int64_t i) const {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(sizeOf(i)));
    m_src.readExactly(offsetOf(i), bytes.data(), sizeOf(i));
    return bytes;
}

void Mp3Copy::index() {
    SourceWindow window(m_src);
    std::int64_t pos = 0;
    for (;;) {
        const std::uint8_t* p = window.at(pos, 10);
        const std::int64_t tag = p ? id3v2Size(p, 10) : 0;
        if (tag == 0)
            break;
        pos += tag;
    }
    // The first frame is one whose successor is a frame of the same stream too, so
    // that stray sync bytes in front are passed over. The search is bounded after
    // the tags, whatever their size (a large cover).
    const std::int64_t searchEnd = pos + (1 << 20) + 65536;
    for (;; ++pos) {
        if (pos + 4 > m_src.size() || pos > searchEnd)
            throw AudioError(
                QStringLiteral("'%1' holds no MPEG Layer III frames that can be copied").arg(m_name));
        const std::uint8_t* p = window.at(pos, 4);
        const auto h = p ? parseHeader(p) : std::nullopt;
        if (!h || pos + h->size > m_src.size())
            continue;
        m_first = *h;
        const auto next = frameAt(window, pos + h->size);
        if (next || pos + h->size == m_src.size())
            break;
        m_first = Header{};
    }
    if (const std::uint8_t* firstFrame = window.at(pos, m_first.size)) {
        readTag(m_first, firstFrame);
    }
    if (m_tag.present)
        pos += m_first.size;

    int firstKbps = -1;
    std::int64_t reservoir = 0; // main-data bytes of the frames so far, while it matters
    std::int64_t previousEnd = -1;
    while (pos + 4 <= m_src.size()) {
        auto h = frameAt(window, pos);
        if (!h) {
            const std::int64_t left = m_src.size() - pos;
            const std::uint8_t* p = window.at(pos, std::min<std::int64_t>(left, 10));
            if (p && ((left >= 3 && std::memcmp(p, "TAG", 3) == 0) ||
                      (left >= 8 && std::memcmp(p, "APETAGEX", 8) == 0) ||
                      (left >= 6 && std::memcmp(p, "LYRICS", 6) == 0) || id3v2Size(p, left) > 0))
                break;
            // Something else between frames: go on at the next frame of this stream.
            std::int64_t next = pos + 1;
            while (next + 4 <= m_src.size() && !frameAt(window, next))
                ++next;
            pos = next;
            continue;
        }
        if (firstKbps < 0) {
            firstKbps = h->kbps;
            std::memcpy(m_firstBytes, window.at(pos, 4), 4);
        } else if (h->kbps != firstKbps) {
            m_variable = true;
        }
        // A decoder holds at most 511 bytes of reservoir; past that no frame lacks any.
        if (reservoir < 512) {
            const std::uint8_t* p = window.at(pos, h->mainDataOffset());
            if (p && mainDataBegin(p, *h) > reservoir)
                m_starvedEnd = frameCount() + 1;
            reservoir += h->size - h->mainDataOffset();
        }
        // Decoders differ in what they make of bytes between frames (FFmpeg's output
        // changes with them even far from them), so a copy could not be exact.
        if (previousEnd >= 0 && pos != previousEnd)
            throw AudioError(
                QStringLiteral("'%1' has bytes that are no audio between its frames and cannot be "
                               "copied losslessly; choose a format to re-encode")
                    .arg(m_name));
        addFrame(pos, pos != previousEnd);
        pos += h->size;
        previousEnd = pos;
    }
    if (m_count == 0)
        throw AudioError(
            QStringLiteral("'%1' holds no MPEG Layer III frames that can be copied").arg(m_name));

    const std::int64_t spf = m_first.samples;
    const std::int64_t total = frameCount() * spf;
    std::int64_t endRaw = total;
    if (m_tag.gapless) {
        m_skip = m_tag.delay + kDecoderDelay;
        if (m_tag.frames && *m_tag.frames > 0)
            endRaw = std::min<std::int64_t>(total, std::int64_t{*m_tag.frames} * spf - m_tag.padding +
                                                       kDecoderDelay);
    }
    m_length = std::max<std::int64_t>(0, endRaw - m_skip);
}

void Mp3Copy::readTag(const Header& h, const std::uint8_t* frame) {
    // Decoders look for the tag right after the side information, CRC or not.
    const std::uint8_t* p = frame + 4 + h.sideInfo;
    const std::uint8_t* end = frame + h.size;
    if (end - p < 8 || (std::memcmp(p, "Xing", 4) != 0 && std::memcmp(p, "Info", 4) != 0))
        return;
    m_tag.present = true;
    const std::uint32_t flags = readBe32(p + 4);
    p += 8;
    if (flags & 1) {
        if (end - p < 4)
            return;
        m_tag.frames = readBe32(p);
        p += 4;
    }
    if (flags & 2)
        p += 4;
    if (flags & 4)
        p += 100;
    if (flags & 8) {
        if (end - p < 4)
            return;
        m_tag.quality = readBe32(p);
        p += 4;
    }
    if (end - p < 36)
        return;
    std::memcpy(m_tag.extension.data(), p, 36);
    // The encoder names that decoders trust for the delay and padding fields.
    if (std::memcmp(p, "LAME", 4) == 0 || std::memcmp(p, "Lavf", 4) == 0 || std::memcmp(p, "Lavc", 4) == 0) {
        m_tag.gapless = true;
        const std::uint32_t v = (std::uint32_t{p[21]} << 16) | (std::uint32_t{p[22]} << 8) | p[23];
        m_tag.delay = static_cast<int>(v >> 12);
        m_tag.padding = static_cast<int>(v & 0xFFF);
    }
}

QString Mp3Copy::description() const {
    static const char* const kModes[] = {"Stereo", "Joint Stereo", "Dual Channel", "Mono"};
    const QString rateOrVbr =
        m_variable ? QStringLiteral("VBR") : QStringLiteral("%1 kbps").arg(parseHeader(m_firstBytes)->kbps);
    return QStringLiteral("MP3 %1, %2, %3")
        .arg(rateOrVbr, rateText(m_first.rate), QLatin1String(kModes[m_first.mode]));
}

int Mp3Copy::smallestBitrate(int bytes) const {
    const auto& table = kKbps[m_first.version == 0 ? 0 : 1];
    for (int i = 1; i < 15; ++i)
        if (frameSize(m_first.version, table[static_cast<std::size_t>(i)], m_first.rate, 0) >= bytes)
            return i;
    return 0;
}

Mp3Copy::Plan Mp3Copy::plan(std::int64_t begin, std::int64_t end) const {
    const std::int64_t spf = m_first.samples;
    const std::int64_t granulesPerFrame = spf / kGranule;
    const std::int64_t count = frameCount();
    const std::int64_t p = begin + m_skip; // raw decoded positions in the source
    const std::int64_t q = end + m_skip;

    // The latest frame that still holds the second granule before the begin.
    const std::int64_t firstGranule = p / kGranule - 2;
    const std::int64_t latest = firstGranule <= 0 ? 0 : std::min(firstGranule / granulesPerFrame, count - 1);

    // mpg123 rounds a frame's output differently depending on how many frames its
    // synthesis filter bank has run before it: each granule turns a 16-step ring
    // 18 steps on, and its faster filter banks sum in an order that follows that
    // ring's position modulo 4 or 8 (the plain one, modulo 16). It runs every frame
    // of the source from the first, but in front of the first frame it plays it
    // runs at most kPreroll frames. So the lead-in (silent frames, then source
    // frames before the begin) is chosen so that the ring stands where it stands in
    // the source when the frame holding the begin comes, to as many of those moduli
    // as the 12-bit delay allows, preferring a silent frame to a rewritten first
    // frame. With MPEG-2/2.5 frames (one granule) that leaves 2 to 4 frames run in
    // front, so a begin in frame 1 modulo 4 cannot match modulo 8: there mpg123's
    // mono output may differ from its decode of the source in the last bit. Other
    // decoders do not care, as long as the two granules before the begin are there.
    const std::int64_t beginFrame = p / spf;
    const auto ringSteps = [&](std::int64_t framesBefore) { return framesBefore * 18 * granulesPerFrame; };
    const std::int64_t sourceStart = m_tag.gapless ? m_skip / spf : 0;
    const std::int64_t sourceRun = beginFrame - std::max<std::int64_t>(0, sourceStart - kPreroll);
    int best = -1;
    Plan plan;
    for (std::int64_t first = latest; first >= 0 && first >= latest - kMaxLeadFrames; --first) {
        // A frame that lacks reservoir bytes in the source plays short of them there:
        // a copy reproduces that only from the stream's own start.
        if (first > 0 && first < m_starvedEnd)
            continue;
        const FrameHead head = headOf(first);
        // At the start of the stream there is nothing to borrow, as in the source.
        const int borrowed = first == 0 ? 0 : head.mainDataBegin;
        const int silentBitrateIndex = smallestBitrate(4 + m_first.sideInfo + std::max(borrowed, 1));
        // Without a silent frame, a first frame that borrows is rewritten to hold
        // those bytes itself: one frame less in front, when nothing else fits.
        const int rewrittenBitrateIndex = borrowed == 0
                                              ? 0
                                              : smallestBitrate(4 + m_first.sideInfo + borrowed +
                                                                sizeOf(first) - head.header.mainDataOffset());
        for (int silent = 0; silent <= kMaxLeadFrames; ++silent) {
            if (silent == 0 && borrowed > 0 && rewrittenBitrateIndex == 0)
                continue;
            if (silent > 0 && silentBitrateIndex == 0)
                break;
            const std::int64_t delay = p - (first - silent) * spf - kDecoderDelay;
            if (delay < 0)
                continue;
            if (delay > kMaxCodedField)
                break;
            const std::int64_t run = std::min<std::int64_t>((delay + kDecoderDelay) / spf, kPreroll);
            const int offBy = static_cast<int>(((ringSteps(run) - ringSteps(sourceRun)) % 16 + 16) % 16);
            const int match = offBy == 0 ? 16 : offBy & -offBy; // the largest modulus that agrees
            const bool rewrite = silent == 0 && borrowed > 0;
            if (match * 2 + (rewrite ? 0 : 1) > best) {
                best = match * 2 + (rewrite ? 0 : 1);
                plan.first = first;
                plan.silentFrames = silent;
                plan.delay = static_cast<int>(delay);
                plan.borrowed = borrowed;
                plan.silentBitrateIndex = silentBitrateIndex;
                plan.rewrittenBitrateIndex = rewrite ? rewrittenBitrateIndex : 0;
            }
        }
    }
    plan.last = std::clamp<std::int64_t>((q - 1) / spf, plan.first, count - 1);
    plan.padding = static_cast<int>((plan.last + 1) * spf - q + kDecoderDelay);
    if (best < 0 || plan.padding < 0 || plan.padding > kMaxCodedField)
        throw AudioError(
            QStringLiteral("The cut cannot begin exactly at frame %1 of '%2' without re-encoding")
                .arg(begin)
                .arg(m_name));
    // FFmpeg (and so the program's reader) trims the start from the first packet and
    // the end from every packet that reaches past it, and such a packet ends the
    // start's trim: the frame where the start's trim ends must not also hold the
    // selection's end. It never does once the selection crosses a frame boundary.
    const std::int64_t skip = plan.delay + kDecoderDelay;
    if (skip % spf != 0 && skip >= spf && (skip / spf + 1) * spf > skip + (end - begin))
        throw AudioError(QStringLiteral("The selection lies within one MP3 frame of '%1' and is too short to "
                                        "copy losslessly; make it longer or choose a format to re-encode")
                             .arg(m_name));
    return plan;
}

// The header of the frames we make: the stream's own, without CRC, joint-stereo
// extension or padding, at the given bit rate.
std::vector<std::uint8_t> Mp3Copy::headerLike(int bitrateIndex) const {
    const std::uint8_t* h = m_firstBytes;
    return {0xFF, static_cast<std::uint8_t>(h[1] | 1),
            static_cast<std::uint8_t>((bitrateIndex << 4) | (m_first.rateIndex << 2) | (h[2] & 1)),
            static_cast<std::uint8_t>(h[3] & 0xCF)};
}

// The count bytes of main data just before the given frame's own, gathered
// backwards from the main-data areas of the frames before it.
void Mp3Copy::borrowedBytes(std::int64_t frame, int count, std::uint8_t* to) const {
    std::int64_t need = count;
    for (std::int64_t i = frame - 1; i >= 0 && need > 0; --i) {
        const std::int64_t area = sizeOf(i) - headOf(i).header.mainDataOffset();
        const std::int64_t take = std::min(need, std::max<std::int64_t>(area, 0));
        need -= take;
        m_src.readExactly(offsetOf(i) + sizeOf(i) - take, to + need, take);
    }
}

// The first copied frame at a higher bit rate: the same side information but for a
// main data begin of 0, and a main-data area that starts with the bytes it borrowed
// and its own, and ends with the bytes the next frame reaches back for (main data
// comes in order, so no later frame reaches further back).
std::vector<std::uint8_t> Mp3Copy::rewrittenFirst(const Plan& plan) const {
    const std::vector<std::uint8_t> bytes = bytesOf(plan.first);
    const std::uint8_t* src = bytes.data();
    const Header h = *parseHeader(src);
    const int size = sizeOf(plan.first);
    const int kbps =
        kKbps[m_first.version == 0 ? 0 : 1][static_cast<std::size_t>(plan.rewrittenBitrateIndex)];
    std::vector<std::uint8_t> frame(
        static_cast<std::size_t>(frameSize(m_first.version, kbps, m_first.rate, 0)), 0);
    frame[0] = 0xFF;
    frame[1] = static_cast<std::uint8_t>(src[1] | 1);
    frame[2] =
        static_cast<std::uint8_t>((plan.rewrittenBitrateIndex << 4) | (h.rateIndex << 2) | (src[2] & 1));
    frame[3] = src[3];
    std::memcpy(frame.data() + 4, src + 4 + (h.crc ? 2 : 0), static_cast<std::size_t>(h.sideInfo));
    frame[4] = 0;
    if (h.version == 0)
        frame[5] &= 0x7F;

    const int own = size - h.mainDataOffset();
    std::vector<std::uint8_t> held(static_cast<std::size_t>(plan.borrowed + own));
    borrowedBytes(plan.first, plan.borrowed, held.data());
    std::memcpy(held.data() + plan.borrowed, src + h.mainDataOffset(), static_cast<std::size_t>(own));
    int tail = 0;
    if (plan.first + 1 < frameCount())
        tail = std::min(headOf(plan.first + 1).mainDataBegin, static_cast<int>(held.size()));
    const auto head = held.size() - static_cast<std::size_t>(tail);
    std::copy(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(head), frame.begin() + 4 + h.sideInfo);
    std::copy(held.begin() + static_cast<std::ptrdiff_t>(head), held.end(), frame.end() - tail);
    return frame;
}

void Mp3Copy::copy(std::int64_t begin, std::int64_t end, CopySink& out) const {
    const Plan plan = this->plan(begin, end);

    // The silent frame: empty side information, a main-data area that ends with the
    // bytes the first copied frame reaches back for.
    const int silentKbps =
        kKbps[m_first.version == 0 ? 0 : 1][static_cast<std::size_t>(plan.silentBitrateIndex)];
    std::vector<std::uint8_t> silent(
        static_cast<std::size_t>(frameSize(m_first.version, silentKbps, m_first.rate, 0)), 0);
    {
        const auto head = headerLike(plan.silentBitrateIndex);
        std::copy(head.begin(), head.end(), silent.begin());
        borrowedBytes(plan.first, plan.borrowed, silent.data() + silent.size() - plan.borrowed);
    }
    // The frames made here, in front of those copied as they are.
    std::vector<std::uint8_t> lead;
    std::vector<std::int64_t> leadSizes;
    for (int i = 0; i < plan.silentFrames; ++i) {
        lead.insert(lead.end(), silent.begin(), silent.end());
        leadSizes.push_back(static_cast<std::int64_t>(silent.size()));
    }
    if (plan.rewrittenBitrateIndex > 0) {
        const auto frame = rewrittenFirst(plan);
        lead.insert(lead.end(), frame.begin(), frame.end());
        leadSizes.push_back(static_cast<std::int64_t>(frame.size()));
    }
    const std::int64_t copyFrom = plan.first + (plan.rewrittenBitrateIndex > 0 ? 1 : 0);

    const auto made = static_cast<std::int64_t>(leadSizes.size());
    const auto frameCount = static_cast<std::uint32_t>(made + plan.last - copyFrom + 1);

    // The tag frame goes first, but counts the bytes, places the seek table and covers
    // the audio with a CRC: it is written as a placeholder of its size and filled in
    // once the frames have gone by, so that they are read only once.
    const int tagPayload = 4 + m_first.sideInfo + 120 + 36;
    const int tagBitrate = smallestBitrate(tagPayload);
    const int tagKbps = kKbps[m_first.version == 0 ? 0 : 1][static_cast<std::size_t>(tagBitrate)];
    std::vector<std::uint8_t> tag(
        static_cast<std::size_t>(frameSize(m_first.version, tagKbps, m_first.rate, 0)), 0);
    out.write(tag.data(), tag.size());

    std::array<std::int64_t, 100> toc{}; // where each hundredth of the frames starts, after the tag
    std::int64_t audioBytes = 0;
    std::uint16_t musicCrc = 0;
    std::size_t nextToc = 0;
    const auto account = [&](std::int64_t outputFrame, const std::uint8_t* bytes, std::int64_t size) {
        while (nextToc < toc.size() &&
               static_cast<std::int64_t>(frameCount) * static_cast<std::int64_t>(nextToc) / 100 ==
                   outputFrame)
            toc[nextToc++] = audioBytes;
        audioBytes += size;
        musicCrc = crc16(bytes, static_cast<std::size_t>(size), musicCrc);
    };
    {
        std::size_t at = 0;
        for (std::int64_t i = 0; i < made; ++i) {
            const auto size = leadSizes[static_cast<std::size_t>(i)];
            account(i, lead.data() + at, size);
            at += static_cast<std::size_t>(size);
        }
    }
    out.write(lead.data(), lead.size());

    // The frames copied, in order, each checked to be a frame of the stream the file
    // held when it was opened. The progress counts the source's bytes they span.
    const std::int64_t span = offsetOf(plan.last) + sizeOf(plan.last) - offsetOf(copyFrom);
    std::int64_t done = 0, sinceTick = 0;
    for (std::int64_t i = copyFrom; i <= plan.last; ++i) {
        const std::int64_t offset = offsetOf(i);
        const int size = sizeAt(offset);
        const std::uint8_t* bytes = m_walk.at(offset, size);
        if (!bytes)
            throw AudioError(QStringLiteral("Cannot read '%1': it changed while it was copied (it ends "
                                            "sooner than it did)")
                                 .arg(m_name));
        account(i - copyFrom + made, bytes, size);
        out.write(bytes, static_cast<std::size_t>(size));
        done += size;
        sinceTick += size;
        if (sinceTick >= (1 << 18)) {
            sinceTick = 0;
            out.advance(done, span);
        }
    }

    const auto head = headerLike(tagBitrate);
    std::copy(head.begin(), head.end(), tag.begin());
    const std::int64_t totalBytes = static_cast<std::int64_t>(tag.size()) + audioBytes;
    std::uint8_t* x = tag.data() + 4 + m_first.sideInfo;
    std::copy_n(m_variable ? "Xing" : "Info", 4, x);
    putBe32(x + 4, 0x0F);
    putBe32(x + 8, frameCount);
    putBe32(x + 12, static_cast<std::uint32_t>(totalBytes));
    // The seek table in 256ths of the bytes.
    for (std::size_t i = 0; i < toc.size(); ++i)
        x[16 + i] = static_cast<std::uint8_t>(
            std::min<std::int64_t>(255, (static_cast<std::int64_t>(tag.size()) + toc[i]) * 256 / totalBytes));
    putBe32(x + 116, m_tag.quality);
    std::uint8_t* lame = x + 120;
    if (m_tag.gapless) {
        std::memcpy(lame, m_tag.extension.data(), 36);
        std::memset(lame + 11, 0, 8); // peak and replay gain belong to the whole source
    } else {
        std::copy_n("LAME3.100", 9, lame);
        lame[9] = m_variable ? 0 : 1; // tag revision 0; CBR or unknown
    }
    lame[21] = static_cast<std::uint8_t>(plan.delay >> 4);
    lame[22] = static_cast<std::uint8_t>(((plan.delay & 0xF) << 4) | (plan.padding >> 8));
    lame[23] = static_cast<std::uint8_t>(plan.padding & 0xFF);
    putBe32(lame + 28, static_cast<std::uint32_t>(totalBytes));
    lame[32] = static_cast<std::uint8_t>(musicCrc >> 8);
    lame[33] = static_cast<std::uint8_t>(musicCrc);
    const auto crcAt = static_cast<std::size_t>(lame + 34 - tag.data());
    const std::uint16_t tagCrc = crc16(tag.data(), crcAt);
    lame[34] = static_cast<std::uint8_t>(tagCrc >> 8);
    lame[35] = static_cast<std::uint8_t>(tagCrc);
    out.patch(0, tag.data(), tag.size());
    out.advance(audioBytes, audioBytes);
}

} // namespace

std::unique_ptr<FormatCopy> OpenMp3(const SourceFile& source) {
    return std::make_unique<Mp3Copy>(source);
}

} // namespace lossless
