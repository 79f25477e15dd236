#include "session/SilenceSearch.h"

#include "audio/IAudioFile.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>

SilenceSearch::SilenceSearch(std::function<std::unique_ptr<IAudioFile>()> newReader, QString source,
                             Rule rule)
    : m_newReader(std::move(newReader)), m_source(std::move(source)), m_rule(rule) {}

SilenceSearch::~SilenceSearch() {
    cancel();
    wait();
}

void SilenceSearch::start(std::function<void()> ended) {
    wait();
    m_finished = false;
    m_worker = std::jthread([this, ended = std::move(ended)] {
        run();
        if (ended)
            ended();
    });
}

void SilenceSearch::wait() {
    if (m_worker.joinable())
        m_worker.join();
}

void SilenceSearch::run() {
    try {
        if (m_rule.db >= 0 || m_rule.minSilence <= 0 || m_rule.minPart < 0)
            throw AudioError(
                QStringLiteral("The threshold must lie below 0 dB and the shortest silence be more "
                               "than nothing"));
        std::unique_ptr<IAudioFile> reader = m_newReader ? m_newReader() : nullptr;
        if (!reader)
            throw AudioError(QStringLiteral("The audio component is not available."));
        reader->OpenForRead(m_source, IAudioFile::kOpenDefault, IAudioFile::kOpenFromStart);
        if (reader->OpenResult() < 0)
            throw AudioError(QStringLiteral("Cannot open '%1'").arg(QFileInfo(m_source).fileName()));
        const int rate = reader->SampleRate();
        const int channels = reader->Channels();
        const Frames length = reader->LengthSamples();
        if (rate <= 0 || channels <= 0 || length <= 0)
            throw AudioError(QStringLiteral("'%1' holds no audio").arg(QFileInfo(m_source).fileName()));
        parts::SilenceRule rule;
        rule.db = m_rule.db;
        rule.minSilence = static_cast<Frames>(std::llround(m_rule.minSilence * rate));
        rule.minPart = static_cast<Frames>(std::llround(m_rule.minPart * rate));
        rule.margin = rate / 10;
        parts::SilenceFinder finder(rule.db, rule.minSilence, channels);
        reader->SeekSamples(0, IAudioFile::kSeekAbsolute);
        Frames done = 0;
        while (done < length) {
            if (m_cancel.load()) {
                m_finished = true;
                return;
            }
            const SampleBlock block = reader->ReadSamples(std::min<Frames>(rate, length - done));
            const auto frames = static_cast<Frames>(block.size()) / channels;
            if (frames == 0)
                throw AudioError(
                    QStringLiteral("Cannot read '%1': its audio ends after %2 frames, not %3 as it said")
                        .arg(QFileInfo(m_source).fileName())
                        .arg(done)
                        .arg(length));
            finder.feed(block.data(), frames);
            done += frames;
            m_percent = static_cast<int>(done * 100 / length);
        }
        m_proposals = parts::PartsAtSilences(finder.finish(), rule, length).parts;
    } catch (const std::exception& e) {
        m_error = errorText(e);
        m_proposals.clear();
    }
    m_finished = true;
}
