#include "audio/decode/VorbisDecoder.h"

#include <algorithm>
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
    const ogg_int64_t total = ov_pcm_total(vf, -1);
    if (total < 0)
        return nullptr;
    decoder->m_rate = static_cast<int>(first->rate);
    decoder->m_channels = first->channels;
    decoder->m_length = total;
    return decoder;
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
                to[static_cast<std::size_t>(i) * channels + c] = from[i];
        }
        got += frames;
        m_position += frames;
    }
    return got;
}

} // namespace sondavo::decode
