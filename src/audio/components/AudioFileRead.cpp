#include "audio/components/AudioFile.h"
#include "audio/decode/Decoder.h"
#include "audio/decode/ReadSide.h"

#include <algorithm>
#include <new>

// Reading: one decoder per open source (see decode/Decoder.h). OpenForRead never
// throws; after a failed open the calls that need a file throw its description, so
// that a caller who only saw the negative result can still say what went wrong.

void AudioFile::OpenForRead(const QString& path, int, int) {
    closeRead();
    try {
        m_read->decoder = sondavo::decode::openDecoder(path);
        m_read->openResult = 0;
    } catch (const AudioError& e) {
        m_read->openError = e.description();
    } catch (const std::bad_alloc&) {
        m_read->openError = sondavo::decode::openErrorText(path, QStringLiteral("not enough memory"));
    } catch (const std::exception& e) {
        m_read->openError = sondavo::decode::openErrorText(path, errorText(e));
    }
}

int AudioFile::OpenResult() const {
    return m_read->openResult;
}

Frames AudioFile::LengthSamples() const {
    return m_read->decoder ? m_read->decoder->length() : 0;
}

int AudioFile::SampleRate() const {
    return m_read->decoder ? m_read->decoder->sampleRate() : 0;
}

int AudioFile::Channels() const {
    return m_read->decoder ? m_read->decoder->channels() : 0;
}

int AudioFile::FrameSize() const {
    return Channels();
}

Frames AudioFile::SeekSamples(Frames position, int origin) {
    if (!m_read->decoder)
        throw AudioError(m_read->openError.isEmpty() ? QStringLiteral("No file is open for reading")
                                                     : m_read->openError);
    if (origin != 3)
        throw AudioError(QStringLiteral("Unknown seek origin %1").arg(origin));
    const std::int64_t length = LengthSamples();
    const std::int64_t target = position < 0 ? 0 : std::min<std::int64_t>(position, length);
    m_read->decoder->seek(target);
    return m_read->decoder->position();
}

SampleBlock AudioFile::ReadSamples(Frames count) {
    if (!m_read->decoder)
        throw AudioError(m_read->openError.isEmpty() ? QStringLiteral("No file is open for reading")
                                                     : m_read->openError);
    SampleBlock block;
    if (count <= 0)
        return block;
    const std::int64_t left =
        std::max<std::int64_t>(m_read->decoder->length() - m_read->decoder->position(), 0);
    const std::int64_t frames = std::min<std::int64_t>(count, left);
    // Room for the usual block up front; a caller who asks for much more gets it by growth.
    constexpr std::int64_t kReserveFrames = 1 << 20;
    block.reserve(static_cast<std::size_t>(std::min(frames, kReserveFrames)) *
                  static_cast<std::size_t>(Channels()));
    m_read->decoder->read(frames, block);
    return block;
}

void AudioFile::closeRead() noexcept {
    m_read->decoder.reset();
    m_read->openResult = -1;
    m_read->openError.clear();
}
