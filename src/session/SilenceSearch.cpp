#include "session/SilenceSearch.h"

#include "audio/IAudioFile.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace {

// What a block's peaks say of it, against a threshold in 16-bit steps. The pairs are
// rounded outward (PeakData), so a block whose every pair keeps a step inside the
// threshold is quiet throughout, and one with a pair two steps past it holds a loud
// sample; between the two only its samples can tell.
enum class Look : unsigned char { Quiet, Loud, Unsure };

Look lookOf(const PeakPair* pairs, int channels, double steps) {
    bool quiet = true;
    for (int c = 0; c < channels; ++c) {
        const int lo = pairs[c].lo;
        const int hi = pairs[c].hi;
        if (hi - 2 >= steps || -(lo + 2) >= steps)
            return Look::Loud;
        quiet = quiet && std::max(hi, -lo) + 1 < steps;
    }
    return quiet ? Look::Quiet : Look::Unsure;
}

// How a stretch of the source is given to the finder.
enum class How : unsigned char { Quiet, Sound, Decode };

struct Stretch {
    Frames begin;
    Frames end;
    How how;
};

// Decoded stretches closer than this are decoded as one: a seek costs more than this
// much decoding.
constexpr Frames kJoinFrames = 16384;

// The stretches of [0, length) and how each is given to the finder, from the peaks.
//
// A silence (at least minSilence quiet frames) holds no loud sample, so every block it
// covers whole lies in a run of blocks without one, and it reaches at most one block
// past each end of that run. A run too short for a silence even with both neighbours
// can hold none: it and loud blocks beside such runs are taken as sound. A run long
// enough is taken as it is where its blocks are quiet, and decoded where they are
// unsure, with the blocks on either side of it where its silence may begin or end.
// So every silence is found from samples or from blocks quiet throughout, and none
// runs into a stretch taken as sound. Past what the peaks cover everything is decoded.
// Needs minSilence > 2 blocks.
std::vector<Stretch> plan(const PeakData& peaks, float threshold, Frames minSilence, Frames length) {
    constexpr Frames kBlock = PeakData::kPeakBlock;
    const Frames known = peaks.complete() ? length : std::min(length, peaks.filledFrames() / kBlock * kBlock);
    const auto blocks = static_cast<std::size_t>((known + kBlock - 1) / kBlock);
    const auto channels = static_cast<std::size_t>(peaks.channels());
    const double steps = static_cast<double>(threshold) * 32767.0;
    std::vector<Look> looks(blocks);
    for (std::size_t b = 0; b < blocks; ++b)
        looks[b] = lookOf(peaks.level(0).data() + b * channels, peaks.channels(), steps);
    const auto frameOf = [&](std::size_t block) {
        return std::min<Frames>(static_cast<Frames>(block) * kBlock, length);
    };
    std::vector<How> how(blocks, How::Sound);
    for (std::size_t i = 0; i < blocks;) {
        if (looks[i] == Look::Loud) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < blocks && looks[j] != Look::Loud)
            ++j;
        // A run that reaches past what the peaks cover may go on in the samples there.
        const bool open = j == blocks && known < length;
        if (open || frameOf(j) - frameOf(i) + 2 * kBlock >= minSilence) {
            for (std::size_t k = i; k < j; ++k)
                how[k] = looks[k] == Look::Quiet ? How::Quiet : How::Decode;
            if (i > 0)
                how[i - 1] = How::Decode;
            if (j < blocks)
                how[j] = How::Decode;
        }
        i = j;
    }
    // The last block is always decoded: it shows the source reaches the length it says.
    if (blocks > 0)
        how.back() = How::Decode;

    std::vector<Stretch> stretches;
    const auto add = [&](Frames begin, Frames end, How h) {
        if (begin >= end)
            return;
        if (!stretches.empty() && stretches.back().how == h) {
            stretches.back().end = end;
            return;
        }
        // A short gap between two decoded stretches is decoded too.
        if (h == How::Decode && stretches.size() >= 2 &&
            stretches.back().end - stretches.back().begin < kJoinFrames &&
            stretches[stretches.size() - 2].how == How::Decode) {
            stretches.pop_back();
            stretches.back().end = end;
            return;
        }
        stretches.push_back(Stretch{begin, end, h});
    };
    for (std::size_t b = 0; b < blocks; ++b)
        add(frameOf(b), frameOf(b + 1), how[b]);
    add(known, length, How::Decode);
    return stretches;
}

} // namespace

struct SilenceSearch::Found {
    Found(const Rule& given, int rate, int channels, Frames length, QString name)
        : rate(rate), channels(channels), length(length), name(std::move(name)),
          finder(given.db, static_cast<Frames>(std::llround(given.minSilence * rate)), channels) {
        rule.db = given.db;
        rule.minSilence = static_cast<Frames>(std::llround(given.minSilence * rate));
        rule.minPart = static_cast<Frames>(std::llround(given.minPart * rate));
        rule.margin = rate / 10;
    }
    int rate;
    int channels;
    Frames length;
    QString name;
    parts::SilenceRule rule;
    parts::SilenceFinder finder;
};

SilenceSearch::SilenceSearch(std::function<std::unique_ptr<IAudioFile>()> newReader, QString source,
                             Rule rule, std::shared_ptr<const PeakData> peaks)
    : m_newReader(std::move(newReader)), m_source(std::move(source)), m_rule(rule),
      m_peaks(std::move(peaks)) {}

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
        const QString name = QFileInfo(m_source).fileName();
        reader->OpenForRead(m_source, IAudioFile::kOpenDefault, IAudioFile::kOpenFromStart);
        if (reader->OpenResult() < 0)
            throw AudioError(QStringLiteral("Cannot open '%1'").arg(name));
        const int rate = reader->SampleRate();
        const int channels = reader->Channels();
        const Frames length = reader->LengthSamples();
        if (rate <= 0 || channels <= 0 || length <= 0)
            throw AudioError(QStringLiteral("'%1' holds no audio").arg(name));
        auto found = std::make_unique<Found>(m_rule, rate, channels, length, name);
        const bool peaksFit = m_peaks && m_peaks->rate() == rate && m_peaks->channels() == channels &&
                              m_peaks->length() == length &&
                              found->rule.minSilence > 2 * PeakData::kPeakBlock;
        if (!peaksFit || !searchWithPeaks(*reader, *found)) {
            if (m_cancel.load()) {
                m_finished = true;
                return;
            }
            found = std::make_unique<Found>(m_rule, rate, channels, length, name);
            searchDecoding(*reader, *found);
        }
        if (m_cancel.load()) {
            m_finished = true;
            return;
        }
        m_proposals = parts::PartsAtSilences(found->finder.finish(), found->rule, length).parts;
    } catch (const std::exception& e) {
        m_error = errorText(e);
        m_proposals.clear();
    }
    m_finished = true;
}

Frames SilenceSearch::decode(IAudioFile& reader, Found& found, Frames begin, Frames end) {
    Frames at = begin;
    while (at < end && !m_cancel.load()) {
        const SampleBlock block = reader.ReadSamples(std::min<Frames>(found.rate, end - at));
        const Frames frames = std::min(static_cast<Frames>(block.size()) / found.channels, end - at);
        if (frames <= 0)
            break;
        found.finder.feed(block.data(), frames);
        at += frames;
        m_decoded += frames;
        m_percent = static_cast<int>(at * 100 / found.length);
    }
    return at;
}

void SilenceSearch::searchDecoding(IAudioFile& reader, Found& found) {
    reader.SeekSamples(0, IAudioFile::kSeekAbsolute);
    const Frames done = decode(reader, found, 0, found.length);
    if (done < found.length && !m_cancel.load())
        throw AudioError(QStringLiteral("Cannot read '%1': its audio ends after %2 frames, not %3 as it said")
                             .arg(found.name)
                             .arg(done)
                             .arg(found.length));
}

bool SilenceSearch::searchWithPeaks(IAudioFile& reader, Found& found) {
    const std::vector<Stretch> stretches =
        plan(*m_peaks, found.finder.threshold(), found.rule.minSilence, found.length);
    for (const Stretch& s : stretches) {
        if (m_cancel.load())
            return false;
        if (s.how == How::Quiet)
            found.finder.feedQuiet(s.end - s.begin);
        else if (s.how == How::Sound)
            found.finder.feedSound(s.end - s.begin);
        else {
            if (reader.SeekSamples(s.begin, IAudioFile::kSeekAbsolute) != s.begin ||
                decode(reader, found, s.begin, s.end) < s.end)
                return false;
        }
        m_percent = static_cast<int>(s.end * 100 / found.length);
    }
    return true;
}
