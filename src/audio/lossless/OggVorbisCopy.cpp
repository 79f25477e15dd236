// OGG Vorbis copied packet by packet.
//
// A Vorbis packet's output is the overlap of its window with the previous packet's,
// and nothing else carries over, so the copy keeps the packet before the first one
// whose output reaches the begin (it primes the decoder and gives no output). The
// first audio page holds just those two packets, and its granule position is smaller
// than their output by the frames before the begin: decoders drop those frames from
// the start. The last page's granule position drops the frames after the end.
// Granule positions count from the begin, so the copy starts at position 0.

#include "audio/lossless/LosslessFormats.h"

#include <algorithm>
#include <cstring>
#include <ogg/ogg.h>
#include <optional>
#include <vector>
#include <vorbis/codec.h>

namespace lossless {
namespace {

std::int64_t le64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return static_cast<std::int64_t>(v);
}

struct Packet {
    std::vector<std::uint8_t> bytes;
    std::int64_t end = -1;     // granule position after its output
    std::int64_t duration = 0; // frames of output
};

// Reads the pages of one logical Vorbis stream from the source, with the stream's
// setup known after the three header packets. Owns the libogg and libvorbis state.
class VorbisWalk {
public:
    explicit VorbisWalk(const SourceFile& source) : m_src(source), m_name(source.name()) {
        ogg_sync_init(&m_sync);
        vorbis_info_init(&m_info);
        vorbis_comment_init(&m_comment);
    }
    ~VorbisWalk() {
        if (m_streamReady)
            ogg_stream_clear(&m_stream);
        vorbis_comment_clear(&m_comment);
        vorbis_info_clear(&m_info);
        ogg_sync_clear(&m_sync);
    }
    VorbisWalk(const VorbisWalk&) = delete;
    VorbisWalk& operator=(const VorbisWalk&) = delete;

    // Reads the header packets; afterwards nextPacket gives the audio packets.
    void readHeaders() {
        ogg_page page;
        while (m_headers.size() < 3) {
            if (!nextPage(page))
                throw AudioError(QStringLiteral("'%1' ends inside its Vorbis headers").arg(m_name));
            ogg_packet op;
            while (m_headers.size() < 3 && ogg_stream_packetout(&m_stream, &op) == 1) {
                if (vorbis_synthesis_headerin(&m_info, &m_comment, &op) != 0)
                    throw AudioError(QStringLiteral("'%1' is no OGG Vorbis stream").arg(m_name));
                m_headers.emplace_back(op.packet, op.packet + op.bytes);
            }
            if (m_headers.size() == 3)
                takePackets(page);
        }
    }

    // The next audio packet with its end position, or nothing at the end of the stream.
    std::optional<Packet> nextPacket() {
        while (m_ready.empty()) {
            if (m_ended)
                return std::nullopt;
            ogg_page page;
            if (!nextPage(page))
                return std::nullopt;
            takePackets(page);
        }
        Packet p = std::move(m_ready.front());
        m_ready.erase(m_ready.begin());
        return p;
    }

    // Where the decoded output begins: the first audio packet's end position, or 0 for a
    // stream that starts by dropping frames.
    std::int64_t start() const { return m_start; }
    std::int64_t consumed() const { return m_pos; }
    const vorbis_info& info() const { return m_info; }
    const std::vector<std::vector<std::uint8_t>>& headers() const { return m_headers; }
    int serial() const { return m_serial; }

private:
    bool nextPage(ogg_page& page) {
        for (;;) {
            const int r = ogg_sync_pageout(&m_sync, &page);
            if (r == 1) {
                if (!m_streamReady) {
                    if (!ogg_page_bos(&page))
                        throw AudioError(QStringLiteral("'%1' is no OGG Vorbis stream").arg(m_name));
                    m_serial = ogg_page_serialno(&page);
                    ogg_stream_init(&m_stream, m_serial);
                    m_streamReady = true;
                } else if (ogg_page_serialno(&page) != m_serial) {
                    throw AudioError(
                        QStringLiteral("'%1' holds more than one stream and cannot be copied losslessly")
                            .arg(m_name));
                }
                ogg_stream_pagein(&m_stream, &page);
                return true;
            }
            // Lost sync inside the stream: a damaged page, which decoders skip and a copy
            // could not reproduce exactly.
            if (r < 0 && m_streamReady)
                throw damaged();
            if (r < 0)
                continue;
            if (m_pos >= m_src.size())
                return false;
            const long piece = static_cast<long>(std::min<std::int64_t>(1 << 16, m_src.size() - m_pos));
            char* buffer = ogg_sync_buffer(&m_sync, piece);
            const auto got = static_cast<long>(m_src.readAt(m_pos, buffer, piece));
            if (got <= 0)
                return false;
            ogg_sync_wrote(&m_sync, got);
            m_pos += got;
        }
    }

    // The packets completed on a page, with their end positions: counted on from the
    // packet before, and set from the page's granule position where it has one (the
    // first page and the last one say where the output starts and ends).
    void takePackets(const ogg_page& page) {
        const std::size_t firstNew = m_ready.size();
        ogg_packet op;
        for (;;) {
            const int r = ogg_stream_packetout(&m_stream, &op);
            if (r == 0)
                break;
            if (r < 0)
                throw damaged(); // a hole: pages are missing
            const long block = vorbis_packet_blocksize(&m_info, &op);
            if (block <= 0)
                continue; // not an audio packet
            Packet p;
            p.bytes.assign(op.packet, op.packet + op.bytes);
            p.duration = m_lastBlock < 0 ? 0 : (m_lastBlock + block) / 4;
            m_lastBlock = block;
            m_ready.push_back(std::move(p));
            if (op.e_o_s)
                m_ended = true;
        }
        const std::int64_t granule = ogg_page_granulepos(&page);
        if (m_ready.size() == firstNew)
            return;
        if (granule >= 0 && (m_firstAudioPage || m_next < 0)) {
            // Backwards from the page's position: a first page may drop frames at the start.
            std::int64_t end = granule;
            for (std::size_t i = m_ready.size(); i-- > firstNew;) {
                m_ready[i].end = end;
                end -= m_ready[i].duration;
            }
            if (m_firstAudioPage)
                m_start = std::max<std::int64_t>(0, end);
        } else {
            for (std::size_t i = firstNew; i < m_ready.size(); ++i) {
                m_next += m_ready[i].duration;
                m_ready[i].end = m_next;
            }
            // The last page may end the last packet's output early.
            if (ogg_page_eos(&page) && granule >= 0)
                m_ready.back().end = std::min(m_ready.back().end, granule);
        }
        m_next = m_ready.back().end;
        m_firstAudioPage = false;
    }

    AudioError damaged() const {
        return AudioError(
            QStringLiteral("'%1' has a damaged or missing page and cannot be copied losslessly; "
                           "choose a format to re-encode")
                .arg(m_name));
    }

    const SourceFile& m_src;
    QString m_name;
    std::int64_t m_pos = 0;
    ogg_sync_state m_sync{};
    ogg_stream_state m_stream{};
    bool m_streamReady = false;
    int m_serial = 0;
    vorbis_info m_info{};
    vorbis_comment m_comment{};
    std::vector<std::vector<std::uint8_t>> m_headers;
    std::vector<Packet> m_ready;
    long m_lastBlock = -1;
    std::int64_t m_next = -1; // end position of the last packet taken
    std::int64_t m_start = 0;
    bool m_firstAudioPage = true;
    bool m_ended = false;
};

// The pages of the copy, written through libogg.
class PageWriter {
public:
    PageWriter(int serial, CopySink& out) : m_out(out) { ogg_stream_init(&m_stream, serial); }
    ~PageWriter() { ogg_stream_clear(&m_stream); }
    PageWriter(const PageWriter&) = delete;
    PageWriter& operator=(const PageWriter&) = delete;

    void add(const std::vector<std::uint8_t>& bytes, std::int64_t granule, bool bos, bool eos) {
        ogg_packet op{};
        op.packet = const_cast<unsigned char*>(bytes.data());
        op.bytes = static_cast<long>(bytes.size());
        op.b_o_s = bos ? 1 : 0;
        op.e_o_s = eos ? 1 : 0;
        op.granulepos = granule;
        op.packetno = m_packetNo++;
        ogg_stream_packetin(&m_stream, &op);
    }
    void pageOut() {
        ogg_page page;
        while (ogg_stream_pageout(&m_stream, &page) != 0)
            writePage(page);
    }
    void flush() {
        ogg_page page;
        while (ogg_stream_flush(&m_stream, &page) != 0)
            writePage(page);
    }

private:
    void writePage(const ogg_page& page) {
        m_out.write(page.header, static_cast<std::size_t>(page.header_len));
        m_out.write(page.body, static_cast<std::size_t>(page.body_len));
    }

    CopySink& m_out;
    ogg_stream_state m_stream{};
    ogg_int64_t m_packetNo = 0;
};

class OggVorbisCopy final : public FormatCopy {
public:
    explicit OggVorbisCopy(const SourceFile& source) : m_src(source), m_name(source.name()) {
        VorbisWalk walk(source);
        walk.readHeaders();
        if (!walk.nextPacket())
            throw AudioError(QStringLiteral("'%1' holds no Vorbis audio").arg(m_name));
        m_start = walk.start();
        m_rate = static_cast<int>(walk.info().rate);
        m_channels = walk.info().channels;
        m_nominal = walk.info().bitrate_nominal;
        m_serial = walk.serial();
        m_length = std::max<std::int64_t>(0, lastGranule() - m_start);
    }

    std::unique_ptr<FormatCopy> clone() const override { return std::make_unique<OggVorbisCopy>(*this); }
    int rate() const override { return m_rate; }
    std::int64_t length() const override { return m_length; }
    QString description() const override {
        const QString kbps =
            m_nominal > 0 ? QStringLiteral("%1 kbps, ").arg((m_nominal + 500) / 1000) : QString();
        return QStringLiteral("OGG Vorbis %1%2, %3").arg(kbps, rateText(m_rate), channelsText(m_channels));
    }
    void check(std::int64_t, std::int64_t) const override {}

    void copy(std::int64_t begin, std::int64_t end, CopySink& out) const override {
        const std::int64_t from = m_start + begin; // granule positions in the source
        const std::int64_t to = m_start + end;
        VorbisWalk walk(m_src);
        walk.readHeaders();

        std::optional<Packet> primer;
        std::optional<Packet> packet;
        for (;;) {
            packet = walk.nextPacket();
            if (!packet)
                throw AudioError(QStringLiteral("'%1' ends before frame %2").arg(m_name).arg(begin));
            if (primer && packet->duration > 0 && packet->end > from)
                break;
            primer = std::move(packet);
        }
        if (packet->end >= to)
            throw AudioError(
                QStringLiteral("The selection is too short to copy losslessly from '%1'; make it "
                               "longer or choose a format to re-encode")
                    .arg(m_name));

        PageWriter pages(walk.serial(), out);
        // A fresh comment header: the tags are written into the finished copy.
        vorbis_comment comment;
        vorbis_comment_init(&comment);
        ogg_packet commentPacket;
        vorbis_commentheader_out(&comment, &commentPacket);
        const std::vector<std::uint8_t> commentBytes(commentPacket.packet,
                                                     commentPacket.packet + commentPacket.bytes);
        ogg_packet_clear(&commentPacket);
        vorbis_comment_clear(&comment);

        pages.add(walk.headers()[0], 0, true, false);
        pages.flush();
        pages.add(commentBytes, 0, false, false);
        pages.add(walk.headers()[2], 0, false, false);
        pages.flush();
        pages.add(primer->bytes, 0, false, false);
        pages.add(packet->bytes, packet->end - from, false, false);
        pages.flush();

        const std::int64_t startByte = walk.consumed();
        const std::int64_t span = std::max<std::int64_t>(1, m_src.size() - startByte);
        for (;;) {
            packet = walk.nextPacket();
            if (!packet)
                throw AudioError(QStringLiteral("'%1' ends before frame %2").arg(m_name).arg(end));
            const bool last = packet->end >= to;
            pages.add(packet->bytes, last ? to - from : packet->end - from, false, last);
            if (last)
                break;
            pages.pageOut();
            out.advance(walk.consumed() - startByte, span);
        }
        pages.flush();
        out.advance(span, span);
    }

private:
    // The end position: the last page's of this stream, looked for backwards from the
    // file's end a piece at a time.
    std::int64_t lastGranule() const {
        constexpr std::int64_t kPiece = 1 << 16;
        std::vector<std::uint8_t> piece(static_cast<std::size_t>(kPiece + 27));
        for (std::int64_t end = m_src.size(); end > 0;) {
            const std::int64_t from = std::max<std::int64_t>(0, end - kPiece);
            const std::int64_t got =
                m_src.readAt(from, piece.data(), std::min<std::int64_t>(kPiece + 27, m_src.size() - from));
            for (std::int64_t i = std::min(end - from, got - 27); i-- > 0;) {
                const std::uint8_t* p = piece.data() + i;
                if (p[0] == 'O' && p[1] == 'g' && p[2] == 'g' && p[3] == 'S' && p[4] == 0 &&
                    static_cast<int>(p[14] | (p[15] << 8) | (p[16] << 16) |
                                     (static_cast<unsigned>(p[17]) << 24)) == m_serial)
                    return le64(p + 6);
            }
            end = from;
        }
        return -1;
    }

    const SourceFile& m_src;
    QString m_name;
    std::int64_t m_start = 0, m_length = 0;
    int m_rate = 0, m_channels = 0, m_serial = 0;
    long m_nominal = 0;
};

} // namespace

std::unique_ptr<FormatCopy> OpenOggVorbis(const SourceFile& source) {
    return std::make_unique<OggVorbisCopy>(source);
}

} // namespace lossless
