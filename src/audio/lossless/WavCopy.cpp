// WAV: the PCM bytes of the selection, unchanged, under a fresh header whose format
// chunk is the source's own (so an extensible format stays extensible, with its
// channel mask and sub-format). RIFF, RF64 and Wave64 sources are read; the copy is
// a RIFF WAVE file, or RF64 when it passes the 4 GB a RIFF size can count.

#include "audio/lossless/LosslessFormats.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <vector>

namespace lossless {
namespace {

// Reads an unsigned little-endian value of `bytes` bytes (1 to 8). The loop starts at the highest
// address, so the last byte ends up most significant. For example, {0x10, 0x27} with bytes 2 gives
// 0x2710, which is 10000.
std::uint64_t le(const std::uint8_t* p, int bytes) {
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}
std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(le(p, 4));
}
std::uint16_t le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(le(p, 2));
}
// Appends x low byte first in `bytes` bytes and drops the bits above them, so a 4-byte put of
// 0x1FFFFFFFF writes 0xFFFFFFFF.
void putLe(std::vector<std::uint8_t>& v, std::uint64_t x, int bytes) {
    for (int i = 0; i < bytes; ++i)
        v.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
}
void putId(std::vector<std::uint8_t>& v, const char* id) {
    v.insert(v.end(), id, id + 4);
}

// These are the format tags a copy accepts; kExtensible defers to the sub-format that starts at
// offset 24 of the format chunk.
constexpr std::uint16_t kPcm = 1, kFloat = 3, kALaw = 6, kMuLaw = 7, kExtensible = 0xFFFE;
// Wave64 names its chunks by GUIDs whose first four bytes spell the RIFF name.
constexpr std::array<std::uint8_t, 12> kW64Tail{0xF3, 0xAC, 0xD3, 0x11, 0x8C, 0xD1,
                                                0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};

class WavCopy final : public FormatCopy {
public:
    explicit WavCopy(const SourceFile& source) : m_src(source) {
        SourceWindow window(source, 1 << 16);
        const std::uint8_t* d = window.at(0, 12);
        if (!d)
            throw AudioError(QStringLiteral("'%1' is no WAV file").arg(source.name()));
        // A lowercase "riff" selects the Wave64 walk; any other first four bytes go to the RIFF
        // walk, which reads the data size from ds64 only when they are "RF64".
        if (std::memcmp(d, "riff", 4) == 0)
            readWave64(window);
        else
            readRiff(window, std::memcmp(d, "RF64", 4) == 0);
        // m_format is only assigned from a chunk of at least 16 bytes, and m_data stays 0 unless a
        // data chunk was taken, so either test failing means that chunk was not found before the
        // data.
        if (m_format.size() < 16 || m_data == 0)
            throw AudioError(QStringLiteral("'%1' has no format or no data chunk").arg(source.name()));

        // Fixed offsets of the format chunk: tag at 0, channels at 2, sample rate at 4, bits per
        // sample at 14.
        m_tag = le16(m_format.data());
        m_channels = le16(m_format.data() + 2);
        m_rate = static_cast<int>(le32(m_format.data() + 4));
        m_bits = le16(m_format.data() + 14);
        std::uint16_t kind = m_tag;
        if (m_tag == kExtensible && m_format.size() >= 26)
            kind = le16(m_format.data() + 24); // the sub-format's first two bytes
        m_isPcm = kind == kPcm;
        if ((kind != kPcm && kind != kFloat && kind != kALaw && kind != kMuLaw) || m_channels == 0 ||
            m_rate <= 0 || m_bits == 0 || m_bits > 64)
            throw AudioError(QStringLiteral("Only PCM WAV files can be copied losslessly"));
        // A frame is what the reader takes it to be, whatever the header's block align
        // says; the copy's header says the same.
        m_align = static_cast<std::int64_t>(m_channels) * ((m_bits + 7) / 8);
        // Block align (bytes 12 to 13) and byte rate (bytes 8 to 11) are overwritten. For example,
        // 2 channels of 24 bits give an align of 2 * 3 = 6, which at 44100 Hz makes a byte rate of
        // 264600; 20-bit samples round up to 3 bytes in the same way.
        m_format[12] = static_cast<std::uint8_t>(m_align);
        m_format[13] = static_cast<std::uint8_t>(m_align >> 8);
        const auto perSecond = static_cast<std::uint32_t>(m_rate) * static_cast<std::uint32_t>(m_align);
        for (int i = 0; i < 4; ++i)
            m_format[8 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(perSecond >> (8 * i));
    }

    std::unique_ptr<FormatCopy> clone() const override { return std::make_unique<WavCopy>(*this); }
    int rate() const override { return m_rate; }
    // A trailing partial frame is dropped: 1001 data bytes with an align of 4 give 250 frames.
    std::int64_t length() const override { return m_dataSize / m_align; }
    QString description() const override {
        return QStringLiteral("WAV %1 bits, %2, %3")
            .arg(m_bits)
            .arg(rateText(m_rate), channelsText(m_channels));
    }
    void check(std::int64_t, std::int64_t) const override {}

    void copy(std::int64_t begin, std::int64_t end, CopySink& out) const override {
        const std::int64_t bytes = (end - begin) * m_align;
        const std::vector<std::uint8_t> head = header(end - begin, bytes);
        out.write(head.data(), head.size());

        constexpr std::int64_t kPiece = 1 << 20;
        std::vector<char> piece(static_cast<std::size_t>(kPiece));
        // Frames map straight to byte offsets in the data chunk; the selection is read in pieces
        // of 1 MiB, and progress is reported after each one.
        const std::int64_t from = m_data + begin * m_align;
        for (std::int64_t done = 0; done < bytes;) {
            const std::int64_t n = std::min(kPiece, bytes - done);
            m_src.readExactly(from + done, piece.data(), n);
            out.write(piece.data(), static_cast<std::size_t>(n));
            done += n;
            out.advance(done, bytes);
        }
        // A RIFF chunk body is padded to even length, and header() already counts this byte in the
        // RIFF size, so the file length matches what the header says.
        if (bytes & 1) {
            const std::uint8_t pad = 0;
            out.write(&pad, 1);
        }
    }

private:
    // Chunks start after the 12-byte RIFF, size and WAVE words; each one has an 8-byte id and
    // size, and its body is padded to even length, so a 17-byte body advances pos by 26. The walk
    // stops at the first data chunk, so only ds64 and fmt chunks that come before it are used.
    void readRiff(SourceWindow& window, bool rf64) {
        std::int64_t pos = 12;
        std::uint64_t ds64Data = 0;
        while (const std::uint8_t* chunk = window.at(pos, 8)) {
            std::int64_t size = le32(chunk + 4);
            if (std::memcmp(chunk, "ds64", 4) == 0 && size >= 24) {
                if (const std::uint8_t* ds = window.at(pos + 8, 24))
                    ds64Data = le(ds + 8, 8);
            } else if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16 && size < 65536) {
                if (const std::uint8_t* f = window.at(pos + 8, size))
                    m_format.assign(f, f + size);
            } else if (std::memcmp(chunk, "data", 4) == 0) {
                // In RF64 a data size of 0xFFFFFFFF means the size is the ds64 value; it is capped
                // at INT64_MAX / 2, and a ds64 value of 0 falls back in takeData to the rest of
                // the file.
                if (rf64 && size == 0xFFFFFFFF)
                    size = static_cast<std::int64_t>(std::min<std::uint64_t>(ds64Data, INT64_MAX / 2));
                takeData(pos + 8, size);
                return;
            }
            pos += 8 + size + (size & 1);
        }
    }

    // A Wave64 file opens with a 40-byte header whose form GUID starts at 24. Each chunk has a
    // 16-byte GUID and an 8-byte size that includes those 24 bytes, and bodies are aligned to 8,
    // so a chunk of 50 moves on 56 bytes. A size under 24 ends the walk because it could not cover
    // its own header.
    void readWave64(SourceWindow& window) {
        const std::uint8_t* d = window.at(0, 40);
        if (!d || std::memcmp(d + 24, "wave", 4) != 0 || std::memcmp(d + 28, kW64Tail.data(), 12) != 0)
            throw AudioError(QStringLiteral("'%1' is no WAV file").arg(m_src.name()));
        std::int64_t pos = 40;
        while (const std::uint8_t* chunk = window.at(pos, 24)) {
            const auto whole =
                static_cast<std::int64_t>(std::min<std::uint64_t>(le(chunk + 16, 8), INT64_MAX / 2));
            if (whole < 24)
                break;
            const std::int64_t size = whole - 24;
            const bool known = std::memcmp(chunk + 4, kW64Tail.data(), 12) == 0;
            if (known && std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16 && size < 65536) {
                if (const std::uint8_t* f = window.at(pos + 24, size))
                    m_format.assign(f, f + size);
            } else if (known && std::memcmp(chunk, "data", 4) == 0) {
                takeData(pos + 24, size);
                return;
            }
            pos += (whole + 7) / 8 * 8;
        }
    }

    // A header written before the length was known says 0 or too much.
    void takeData(std::int64_t at, std::int64_t size) {
        // For example, data at 44 in a 1,000,044-byte file with a size of 0 is taken as 1,000,000
        // bytes.
        m_data = at;
        m_dataSize = (size <= 0 || at + size > m_src.size()) ? m_src.size() - at : size;
    }

    std::vector<std::uint8_t> header(std::int64_t frames, std::int64_t bytes) const {
        const bool withFact = !m_isPcm; // formats other than integer PCM count their frames too
        const std::int64_t formatBytes = static_cast<std::int64_t>(m_format.size() + (m_format.size() & 1));
        // The RIFF size counts "WAVE", the fmt chunk with its pad, a 12-byte fact chunk when
        // present, the 8-byte data header, and the data with its pad. A 16-byte PCM fmt with 1000
        // data bytes gives 4 + 8 + 16 + 8 + 1000 = 1036 and a 44-byte header. The extra 36 is the
        // ds64 chunk (an 8-byte header and a 28-byte body) that the RF64 form adds.
        const std::int64_t riff = 4 + 8 + formatBytes + (withFact ? 12 : 0) + 8 + bytes + (bytes & 1);
        const bool large = riff + 36 > std::numeric_limits<std::uint32_t>::max();
        std::vector<std::uint8_t> head;
        putId(head, large ? "RF64" : "RIFF");
        putLe(head, large ? 0xFFFFFFFF : static_cast<std::uint64_t>(riff), 4);
        putId(head, "WAVE");
        if (large) {
            putId(head, "ds64");
            putLe(head, 28, 4);
            // The ds64 body holds the RIFF size, the data size, the frame count, and a table
            // length of 0; the 32-bit fields that follow say 0xFFFFFFFF and defer to it.
            putLe(head, static_cast<std::uint64_t>(riff + 36), 8);
            putLe(head, static_cast<std::uint64_t>(bytes), 8);
            putLe(head, static_cast<std::uint64_t>(frames), 8);
            putLe(head, 0, 4);
        }
        putId(head, "fmt ");
        putLe(head, m_format.size(), 4);
        head.insert(head.end(), m_format.begin(), m_format.end());
        if (m_format.size() & 1)
            head.push_back(0);
        if (withFact) {
            putId(head, "fact");
            putLe(head, 4, 4);
            putLe(head, large ? 0xFFFFFFFF : static_cast<std::uint64_t>(frames), 4);
        }
        putId(head, "data");
        putLe(head, large ? 0xFFFFFFFF : static_cast<std::uint64_t>(bytes), 4);
        return head;
    }

    const SourceFile& m_src;
    std::vector<std::uint8_t> m_format;
    std::int64_t m_data = 0, m_dataSize = 0;
    std::uint16_t m_tag = 0, m_channels = 0, m_bits = 0;
    std::int64_t m_align = 1;
    int m_rate = 0;
    bool m_isPcm = false;
};

} // namespace

std::unique_ptr<FormatCopy> OpenWav(const SourceFile& source) {
    return std::make_unique<WavCopy>(source);
}

} // namespace lossless
