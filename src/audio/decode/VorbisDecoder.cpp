#include "audio/decode/VorbisDecoder.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <vorbis/vorbisfile.h>

namespace sondavo::decode {

struct VorbisDecoder::Handle {
    OggVorbis_File file{};
    bool open = false;

    Handle() = default;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (open)
            ov_clear(&file);
    }
};

namespace {

// A damaged stream reports holes; past this many in a row it is treated as ended.
constexpr int kMaxHoles = 1000;
constexpr long kChunkFrames = 4096;

std::size_t readFile(void* into, std::size_t size, std::size_t count, void* source) {
    auto* file = static_cast<QFile*>(source);
    if (size == 0 || count == 0)
        return 0;
    const qint64 got =
        file->read(static_cast<char*>(into), static_cast<qint64>(size) * static_cast<qint64>(count));
    return got <= 0 ? 0 : static_cast<std::size_t>(got) / size;
}

int seekFile(void* source, ogg_int64_t offset, int whence) {
    auto* file = static_cast<QFile*>(source);
    qint64 target = offset;
    if (whence == SEEK_CUR)
        target += file->pos();
    else if (whence == SEEK_END)
        target += file->size();
    return target >= 0 && file->seek(target) ? 0 : -1;
}

long tellFile(void* source) {
    return static_cast<long>(static_cast<QFile*>(source)->pos());
}

// The largest Ogg page: its header, 255 lacing values and 255 segments of 255 bytes.
constexpr qint64 kMaxPage = 27 + 255 + 255 * 255;

struct SyncState {
    ogg_sync_state state{};
    SyncState() { ogg_sync_init(&state); }
    SyncState(const SyncState&) = delete;
    SyncState& operator=(const SyncState&) = delete;
    ~SyncState() { ogg_sync_clear(&state); }
};

// What a link's last pages say of its end: the granule position of the page before
// the last one that has one, and the most frames the last page can honestly claim. A
// page's granule position counts the frames up to its last completed packet, and a
// Vorbis packet gives at most half a long block, so the last page can add no more
// than that for each packet completed since the page before. Both -1 when the pages
// read (the link's last few) show no earlier granule position to start from.
struct LinkEnd {
    ogg_int64_t before = -1;
    ogg_int64_t bound = -1;
};

LinkEnd readLinkEnd(const QString& path, OggVorbis_File* vf, int link) {
    const qint64 end = vf->offsets[link + 1];
    const qint64 start = std::max<qint64>(vf->dataoffsets[link], end - 4 * kMaxPage);
    QFile file(path);
    if (end <= start || !file.open(QIODevice::ReadOnly) || !file.seek(start))
        return {};
    SyncState sync;
    char* buffer = ogg_sync_buffer(&sync.state, static_cast<long>(end - start));
    const qint64 got = buffer ? file.read(buffer, end - start) : -1;
    if (got <= 0 || ogg_sync_wrote(&sync.state, static_cast<long>(got)) != 0)
        return {};

    const ogg_int64_t perPacket = vorbis_info_blocksize(ov_info(vf, link), 1) / 2;
    // From the link's first page on, its start is the granule position before it.
    ogg_int64_t last =
        start == vf->dataoffsets[link] ? vf->pcmlengths[static_cast<std::ptrdiff_t>(2) * link] : -1;
    ogg_int64_t packets = 0; // completed since `last`
    LinkEnd result;
    ogg_page page;
    for (;;) {
        const long r = ogg_sync_pageseek(&sync.state, &page);
        if (r == 0)
            break;
        if (r < 0 || ogg_page_serialno(&page) != vf->serialnos[link])
            continue;
        packets += ogg_page_packets(&page);
        const ogg_int64_t granule = ogg_page_granulepos(&page);
        if (granule < 0)
            continue;
        result = last < 0 ? LinkEnd{} : LinkEnd{last, last + packets * perPacket};
        last = granule;
        packets = 0;
    }
    return result;
}

} // namespace

VorbisDecoder::VorbisDecoder(Key, const QString& path)
    : m_path(path), m_file(path), m_handle(std::make_unique<Handle>()) {}

VorbisDecoder::~VorbisDecoder() {
    m_handle.reset(); // before the file it reads from
}

std::unique_ptr<VorbisDecoder> VorbisDecoder::open(const QString& path) {
    auto decoder = std::make_unique<VorbisDecoder>(Key(), path);
    OggVorbis_File* vf = &decoder->m_handle->file;
    if (!decoder->m_file.open(QIODevice::ReadOnly))
        return nullptr;
    const ov_callbacks callbacks{readFile, seekFile, nullptr, tellFile};
    if (ov_open_callbacks(&decoder->m_file, vf, nullptr, 0, callbacks) != 0)
        return nullptr;
    decoder->m_handle->open = true;
    if (!ov_seekable(vf))
        return nullptr;
    const vorbis_info* first = ov_info(vf, 0);
    if (!first || first->rate <= 0 || first->channels <= 0)
        return nullptr;
    for (long link = 1; link < ov_streams(vf); ++link) {
        const vorbis_info* info = ov_info(vf, static_cast<int>(link));
        if (!info || info->rate != first->rate || info->channels != first->channels)
            return nullptr;
    }
    if (!decoder->checkLinkEnds())
        return nullptr;
    const ogg_int64_t total = ov_pcm_total(vf, -1);
    if (total < 0)
        return nullptr;
    decoder->m_rate = static_cast<int>(first->rate);
    decoder->m_channels = first->channels;
    decoder->m_length = total;
    return decoder;
}

// A link's length is its last page's granule position, which only the encoder vouches
// for. A link whose last page claims more frames than its pages can hold gets the
// length its audio decodes to, decoding from the page before the last. False when
// that cannot be decoded.
bool VorbisDecoder::checkLinkEnds() {
    OggVorbis_File* vf = &m_handle->file;
    bool changed = false;
    ogg_int64_t linkStart = 0; // the link's first frame in the whole file
    for (int link = 0; link < static_cast<int>(ov_streams(vf)); ++link) {
        const std::ptrdiff_t slot = 2 * static_cast<std::ptrdiff_t>(link);
        const ogg_int64_t first = vf->pcmlengths[slot];
        ogg_int64_t& length = vf->pcmlengths[slot + 1];
        const LinkEnd end = readLinkEnd(m_path, vf, link);
        if (end.bound >= 0 && first + length > end.bound) {
            changed = true;
            // Until decoded, the bound keeps libvorbisfile's search from aiming at the
            // false end.
            const ogg_int64_t from = std::max<ogg_int64_t>(end.before - first, 0);
            length = end.bound - first;
            if (ov_pcm_seek(vf, linkStart + from) != 0)
                return false;
            ogg_int64_t decoded = 0;
            for (int holes = 0;;) {
                float** pcm = nullptr;
                int at = link;
                const long frames = ov_read_float(vf, &pcm, static_cast<int>(kChunkFrames), &at);
                if (frames == OV_HOLE && ++holes <= kMaxHoles)
                    continue;
                if (frames <= 0 || at != link)
                    break;
                decoded += frames;
            }
            length = from + decoded;
        }
        linkStart += length;
    }
    return !changed || ov_pcm_seek(vf, 0) == 0;
}

void VorbisDecoder::seek(std::int64_t frame) {
    frame = std::clamp<std::int64_t>(frame, 0, m_length);
    if (frame < m_length && ov_pcm_seek(&m_handle->file, frame) != 0)
        throw AudioError(readErrorText(m_path, QStringLiteral("the position cannot be reached")));
    m_position = frame;
}

std::int64_t VorbisDecoder::read(std::int64_t count, SampleBlock& out) {
    const auto channels = static_cast<std::size_t>(m_channels);
    std::int64_t got = 0;
    int holes = 0;
    while (got < count && m_position < m_length) {
        const long want =
            static_cast<long>(std::min<std::int64_t>({count - got, m_length - m_position, kChunkFrames}));
        float** pcm = nullptr;
        int link = 0;
        const long frames = ov_read_float(&m_handle->file, &pcm, static_cast<int>(want), &link);
        if (frames == OV_HOLE) {
            if (++holes > kMaxHoles)
                break;
            continue;
        }
        if (frames < 0)
            throw AudioError(readErrorText(m_path, QStringLiteral("the Vorbis stream is damaged")));
        if (frames == 0)
            break;
        holes = 0;
        const std::size_t old = out.size();
        out.resize(old + static_cast<std::size_t>(frames) * channels);
        float* to = out.data() + old;
        for (std::size_t c = 0; c < channels; ++c) {
            const float* from = pcm[c];
            for (long i = 0; i < frames; ++i)
                to[static_cast<std::size_t>(i) * channels + c] = fullScale(from[i]);
        }
        got += frames;
        m_position += frames;
    }
    return got;
}

} // namespace sondavo::decode
