/*
 * Fake audio components driven by a shared FakeLibrary, so tests control what each path holds.
 * FakeAudioFile opens only sources registered in the library whose file still exists, serves
 * sample values equal to their frame index and logs every seek, read and close. Writing goes to a
 * real file as raw floats; OpenForWrite must come first, then SetPcmFormat, before WriteSamples
 * works. FakeAudioInformation gives a source's info text, and FakeLibrary::add creates the empty
 * file that lets a source open.
 */
#include "support/FakeAudio.h"

#include <QFile>
#include <algorithm>

void FakeAudioFile::OpenForRead(const QString& path, int, int) {
    // The hook runs before any state changes and may block, as SlowOpen does.
    if (m_library.beforeOpen)
        m_library.beforeOpen(path);
    // Cleared first, so a failed open leaves no source and later calls through source() throw.
    m_source = nullptr;
    m_position = 0;
    m_openResult = -1;
    openPath = path;
    const auto found = m_library.sources.constFind(path);
    // Deleting the file from disk after add() makes opens fail even though the entry is still
    // there.
    if (found == m_library.sources.cend() || !found->opens || !QFile::exists(path))
        return;
    // A copy, so changing or removing the library entry later does not change what this reader
    // sees.
    m_copy = *found;
    m_source = &m_copy;
    m_openResult = 0;
}

const FakeSource& FakeAudioFile::source() const {
    if (!m_source)
        throw AudioError("No file is open.");
    return *m_source;
}

Frames FakeAudioFile::SeekSamples(Frames position, int) {
    const FakeSource& s = source();
    // Logged before the range check, so failed seeks appear too; seeking to exactly the length is
    // allowed.
    seeks.push_back(position);
    if (position < 0 || position > s.length)
        throw AudioError("Cannot seek outside the file.");
    m_position = position;
    return m_position;
}

SampleBlock FakeAudioFile::ReadSamples(Frames count) {
    const FakeSource& s = source();
    reads.push_back(m_position);
    if (m_library.beforeRead)
        m_library.beforeRead(m_position);
    // Example: with length 441000, position 440000 and count 4096, 1000 frames come back; a
    // negative count gives none.
    const Frames frames = std::clamp<Frames>(s.length - m_position, 0, std::max<Frames>(count, 0));
    SampleBlock block(static_cast<size_t>(frames) * s.channels);
    for (Frames i = 0; i < frames; ++i)
        for (int c = 0; c < s.channels; ++c)
            block[static_cast<size_t>(i) * s.channels + c] = static_cast<float>(m_position + i);
    m_position += frames;
    return block;
}

void FakeAudioFile::CloseFile() {
    // Counted on every call, even when nothing is open.
    ++closes;
    m_source = nullptr;
    if (m_output) {
        m_output->close();
        m_output.reset();
    }
}

void FakeAudioFile::OpenForWrite(const QString& path, int) {
    writePaths.push_back(path);
    auto output = std::make_unique<QFile>(path);
    if (!output->open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw AudioError(QStringLiteral("Cannot create '%1'.").arg(path));
    m_output = std::move(output);
    // Counters are reset here, so SetPcmFormat must follow before any WriteSamples.
    writtenFrames = 0;
    m_writeChannels = 0;
}

void FakeAudioFile::SetPcmFormat(int, int channels) {
    m_writeChannels = channels;
}

void FakeAudioFile::WriteSamples(const SampleBlock& block) {
    if (!m_output || m_writeChannels <= 0)
        throw AudioError("No output is open.");
    m_output->write(reinterpret_cast<const char*>(block.data()),
                    static_cast<qint64>(block.size() * sizeof(float)));
    // Example: 4096 floats in stereo add 2048 frames.
    writtenFrames += static_cast<qint64>(block.size()) / m_writeChannels;
}

QString FakeAudioFile::FormatText() const {
    if (m_wmaProfile > 0)
        return QStringLiteral("WMA profile %1").arg(m_wmaProfile);
    return QStringLiteral("MPEG 1 Layer 3, 44.1 kHz, 128 kbps, Joint Stereo; ");
}

void FakeAudioInformation::ReadInfo(const QString& path) {
    // Cleared first, so an unknown or deleted path gives empty text.
    m_info.clear();
    const auto found = m_library.sources.constFind(path);
    if (found != m_library.sources.cend() && QFile::exists(path))
        m_info = found->infoText;
}

bool FakeLibrary::add(const QString& path, const FakeSource& source) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Inserting replaces any earlier source for the same path.
    sources.insert(path, source);
    return true;
}
