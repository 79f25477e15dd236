// WAV: the PCM bytes of the selection, unchanged, under a fresh RIFF header whose
// format chunk is the source's own (so an extensible format stays extensible, with
// its channel mask and sub-format).

#include "audio/lossless/LosslessFormats.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace lossless {
namespace {

std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}
std::uint16_t le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
void put32(std::vector<std::uint8_t>& v, std::uint32_t x) {
    for (int i = 0; i < 4; ++i)
        v.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
}
void putId(std::vector<std::uint8_t>& v, const char* id) {
    v.insert(v.end(), id, id + 4);
}

constexpr std::uint16_t kPcm = 1, kFloat = 3, kALaw = 6, kMuLaw = 7, kExtensible = 0xFFFE;

class WavCopy final : public FormatCopy {
public:
    WavCopy(const SourceBytes& source, const QString& name) : m_src(source) {
        const std::uint8_t* d = source.data;
        if (source.size < 12 || std::memcmp(d, "RIFF", 4) != 0 || std::memcmp(d + 8, "WAVE", 4) != 0)
            throw AudioError(QStringLiteral("'%1' is no RIFF WAVE file").arg(name));
        std::int64_t pos = 12;
        bool haveFormat = false;
        while (pos + 8 <= source.size) {
            const std::uint8_t* chunk = d + pos;
            const std::int64_t size = le32(chunk + 4);
            if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16 && pos + 8 + size <= source.size) {
                m_format.assign(chunk + 8, chunk + 8 + size);
                haveFormat = true;
            } else if (std::memcmp(chunk, "data", 4) == 0) {
                m_data = pos + 8;
                // A header written before the length was known says 0 or too much.
                m_dataSize = (size == 0 || pos + 8 + size > source.size) ? source.size - m_data : size;
                break;
            }
            pos += 8 + size + (size & 1);
        }
        if (!haveFormat || m_data == 0)
            throw AudioError(QStringLiteral("'%1' has no format or no data chunk").arg(name));
        m_tag = le16(m_format.data());
        m_channels = le16(m_format.data() + 2);
        m_rate = static_cast<int>(le32(m_format.data() + 4));
        m_align = le16(m_format.data() + 12);
        m_bits = le16(m_format.data() + 14);
        std::uint16_t kind = m_tag;
        if (m_tag == kExtensible && m_format.size() >= 26)
            kind = le16(m_format.data() + 24); // the sub-format's first two bytes
        m_isPcm = kind == kPcm;
        if ((kind != kPcm && kind != kFloat && kind != kALaw && kind != kMuLaw) || m_channels == 0 ||
            m_rate <= 0 || m_align == 0)
            throw AudioError(QStringLiteral("Only PCM WAV files can be copied losslessly"));
    }

    int rate() const override { return m_rate; }
    std::int64_t length() const override { return m_dataSize / m_align; }
    QString description() const override {
        return QStringLiteral("WAV %1 bits, %2, %3")
            .arg(m_bits)
            .arg(rateText(m_rate), channelsText(m_channels));
    }
    void check(std::int64_t begin, std::int64_t end) const override {
        if ((end - begin) * m_align > 0xFFFFFFFFLL - 1024)
            throw AudioError(QStringLiteral("The selection is too large for a WAV file (4 GB at most)"));
    }
    void copy(std::int64_t begin, std::int64_t end, CopySink& out) const override {
        check(begin, end);
        const std::int64_t bytes = (end - begin) * m_align;
        std::vector<std::uint8_t> head;
        putId(head, "RIFF");
        put32(head, 0);
        putId(head, "WAVE");
        putId(head, "fmt ");
        put32(head, static_cast<std::uint32_t>(m_format.size()));
        head.insert(head.end(), m_format.begin(), m_format.end());
        if (m_format.size() & 1)
            head.push_back(0);
        // Formats other than plain integer PCM carry their length in frames too.
        if (!m_isPcm) {
            putId(head, "fact");
            put32(head, 4);
            put32(head, static_cast<std::uint32_t>(end - begin));
        }
        putId(head, "data");
        put32(head, static_cast<std::uint32_t>(bytes));
        const std::int64_t riff = static_cast<std::int64_t>(head.size()) - 8 + bytes + (bytes & 1);
        for (int i = 0; i < 4; ++i)
            head[4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(riff >> (8 * i));
        out.write(head.data(), head.size());

        PieceReader in(m_src.path, m_data + begin * m_align);
        constexpr std::int64_t kPiece = 1 << 20;
        std::vector<char> piece(static_cast<std::size_t>(kPiece));
        for (std::int64_t done = 0; done < bytes;) {
            const std::int64_t n = in.read(piece.data(), std::min(kPiece, bytes - done));
            if (n <= 0)
                throw AudioError(QStringLiteral("The source ended before its data did"));
            out.write(piece.data(), static_cast<std::size_t>(n));
            done += n;
            out.advance(done, bytes);
        }
        if (bytes & 1) {
            const std::uint8_t pad = 0;
            out.write(&pad, 1);
        }
    }

private:
    SourceBytes m_src;
    std::vector<std::uint8_t> m_format;
    std::int64_t m_data = 0, m_dataSize = 0;
    std::uint16_t m_tag = 0, m_channels = 0, m_align = 0, m_bits = 0;
    int m_rate = 0;
    bool m_isPcm = false;
};

} // namespace

std::unique_ptr<FormatCopy> OpenWav(const SourceBytes& source, const QString& name) {
    return std::make_unique<WavCopy>(source, name);
}

} // namespace lossless
