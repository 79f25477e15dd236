#include "cli/PlainWavCut.h"

#include "audio/AudioTypes.h"
#include "audio/OutputPaths.h"
#include "cli/CliCommon.h"
#include "settings/core/TypedPosition.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

namespace cli {
namespace {

// The cut as given; what is not plain enough for this path leaves it unset.
struct Plan {
    QString source, output, begin, end;
    bool force = false;
    bool tags = true;
    bool formatGiven = false;
    // The WAV output's settings: the program's defaults unless given.
    int rate = 44100;
    int channels = 2;
    int bits = 16;
};

// A whole number in [low, high], as the full command takes it.
std::optional<int> number(const QString& text, int low, int high) {
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < low || v > high)
        return std::nullopt;
    return v;
}

std::optional<Plan> parsePlan(const QStringList& args) {
    Plan plan;
    for (qsizetype i = 0; i < args.size(); ++i) {
        QString arg = args[i];
        QString value;
        bool hasValue = false;
        if (arg.startsWith(QLatin1String("--")) && arg.contains(QLatin1Char('='))) {
            value = arg.section(QLatin1Char('='), 1);
            arg = arg.section(QLatin1Char('='), 0, 0);
            hasValue = true;
        }
        if (arg == QLatin1String("--force")) {
            plan.force = true;
            continue;
        }
        if (arg == QLatin1String("--no-tags")) {
            plan.tags = false;
            continue;
        }
        static const QStringList kValued{"-o",       "--output",   "--begin",        "--end",
                                         "--format", "--wav-rate", "--wav-channels", "--wav-bits"};
        if (kValued.contains(arg)) {
            if (!hasValue) {
                if (i + 1 >= args.size())
                    return std::nullopt;
                value = args[++i];
            }
            if (arg == QLatin1String("-o") || arg == QLatin1String("--output")) {
                plan.output = value;
            } else if (arg == QLatin1String("--begin")) {
                plan.begin = value;
            } else if (arg == QLatin1String("--end")) {
                plan.end = value;
            } else if (arg == QLatin1String("--format")) {
                if (value.toLower() != QLatin1String("wav"))
                    return std::nullopt;
                plan.formatGiven = true;
            } else {
                const bool rate = arg == QLatin1String("--wav-rate");
                const bool channels = arg == QLatin1String("--wav-channels");
                const auto v = rate       ? number(value, 1000, 384000)
                               : channels ? number(value, 1, 2)
                                          : number(value, 8, 16);
                if (!v)
                    return std::nullopt;
                (rate ? plan.rate : channels ? plan.channels : plan.bits) = *v;
            }
            continue;
        }
        // Help, a lossless copy, fades, other formats' options, a second source: the
        // full command.
        if ((arg.startsWith(QLatin1Char('-')) && arg.size() > 1) || !plan.source.isEmpty())
            return std::nullopt;
        plan.source = arg;
    }
    if (plan.source.isEmpty() || plan.output.isEmpty() || (plan.bits != 8 && plan.bits != 16))
        return std::nullopt;
    // Without --format the output's extension names the format.
    if (!plan.formatGiven && QFileInfo(plan.output).suffix().toLower() != QLatin1String("wav"))
        return std::nullopt;
    return plan;
}

std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

bool isId(const std::uint8_t* p, const char* id) {
    return std::memcmp(p, id, 4) == 0;
}

// A source's layout, when it is plain: one format chunk of integer PCM before one data
// chunk that the file holds whole, and none of the chunks the tag reader takes values
// from (unless the tags are not carried).
struct PlainSource {
    int rate = 0;
    int channels = 0;
    int bits = 0;
    std::int64_t dataAt = 0;
    std::int64_t frames = 0;
};

// Whether a LIST chunk could give the cut a tag. The tag reader takes values from INFO
// lists alone (not from label lists, "adtl"), and an INFO list gives none when it only
// names the program that wrote it (ISFT, the encoder's field, which a re-encoded cut
// leaves out).
bool listGivesTags(QFile& file, std::int64_t at, std::uint32_t size) {
    if (size < 4 || size > (1 << 16) || !file.seek(at))
        return true;
    const QByteArray list = file.read(size);
    if (list.size() != static_cast<qsizetype>(size))
        return true;
    if (!list.startsWith("INFO"))
        return list.left(4).toUpper() == "INFO"; // in doubt, as if it did
    const auto* d = reinterpret_cast<const std::uint8_t*>(list.constData());
    for (std::uint32_t pos = 4; pos < size;) {
        if (pos + 8 > size)
            return true;
        const std::uint32_t field = le32(d + pos + 4);
        if (!isId(d + pos, "ISFT") || field > size - pos - 8)
            return true;
        pos += 8 + field + (field & 1);
    }
    return false;
}

std::optional<PlainSource> plainSource(QFile& file, bool tags) {
    const std::int64_t size = file.size();
    std::array<std::uint8_t, 40> head{};
    if (size < 44 || file.read(reinterpret_cast<char*>(head.data()), 12) != 12 ||
        !isId(head.data(), "RIFF") || !isId(head.data() + 8, "WAVE"))
        return std::nullopt;
    PlainSource plain;
    bool haveFormat = false;
    std::int64_t pos = 12;
    for (int chunks = 0; pos + 8 <= size; ++chunks) {
        if (chunks > 64 || !file.seek(pos) || file.read(reinterpret_cast<char*>(head.data()), 8) != 8)
            return std::nullopt;
        const std::uint32_t chunk = le32(head.data() + 4);
        const std::int64_t body = pos + 8;
        if (body + chunk > size)
            return std::nullopt;
        if (isId(head.data(), "fmt ")) {
            if (haveFormat || plain.frames > 0 || (chunk != 16 && chunk != 18 && chunk != 40) ||
                file.read(reinterpret_cast<char*>(head.data()), chunk) != chunk)
                return std::nullopt;
            const std::uint16_t tag = le16(head.data());
            plain.channels = le16(head.data() + 2);
            plain.rate = static_cast<int>(le32(head.data() + 4));
            const std::uint32_t perSecond = le32(head.data() + 8);
            const std::uint16_t align = le16(head.data() + 12);
            plain.bits = le16(head.data() + 14);
            bool pcm = tag == 1;
            if (tag == 0xFFFE && chunk == 40) {
                // The sub-format's GUID is integer PCM's, every bit of each sample valid.
                static constexpr std::array<std::uint8_t, 16> kPcmGuid{0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                                       0x10, 0x00, 0x80, 0x00, 0x00, 0xAA,
                                                                       0x00, 0x38, 0x9B, 0x71};
                pcm = le16(head.data() + 16) == 22 && le16(head.data() + 18) == plain.bits &&
                      std::memcmp(head.data() + 24, kPcmGuid.data(), 16) == 0;
            }
            if (!pcm || (plain.bits != 8 && plain.bits != 16) || plain.channels < 1 || plain.channels > 2 ||
                plain.rate <= 0 || align != plain.channels * plain.bits / 8 ||
                perSecond != static_cast<std::uint32_t>(plain.rate) * align)
                return std::nullopt;
            haveFormat = true;
        } else if (isId(head.data(), "data")) {
            const std::int64_t align = static_cast<std::int64_t>(plain.channels) * plain.bits / 8;
            if (!haveFormat || plain.frames > 0 || chunk == 0 || chunk % align != 0)
                return std::nullopt;
            plain.dataAt = body;
            plain.frames = chunk / align;
        } else if (tags &&
                   (std::memcmp(head.data(), "ID3 ", 4) == 0 || std::memcmp(head.data(), "id3 ", 4) == 0 ||
                    (isId(head.data(), "LIST") && listGivesTags(file, body, chunk)))) {
            return std::nullopt;
        }
        pos = body + chunk + (chunk & 1);
    }
    if (!haveFormat || plain.frames == 0)
        return std::nullopt;
    return plain;
}

// A position as the full cut takes it: seconds to the nearest frame, halves to even;
// the source's end for none.
std::optional<std::int64_t> frameOf(const QString& text, int rate, std::int64_t end) {
    if (text.isEmpty())
        return end;
    const auto position = parsePosition(text);
    if (!position)
        return std::nullopt;
    const double at = position->isFrames ? position->value : std::nearbyint(position->value * rate);
    if (!std::isfinite(at))
        return std::nullopt;
    return static_cast<std::int64_t>(std::nearbyint(std::clamp(at, -1e15, 1e15)));
}

void put(std::uint8_t* p, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The WAV writer's header.
std::array<std::uint8_t, 44> header(const PlainSource& s, std::uint32_t dataBytes) {
    std::array<std::uint8_t, 44> h{};
    const auto align = static_cast<std::uint32_t>(s.channels * s.bits / 8);
    std::memcpy(h.data(), "RIFF", 4);
    put(h.data() + 4, 36 + dataBytes + (dataBytes & 1), 4);
    std::memcpy(h.data() + 8, "WAVEfmt ", 8);
    put(h.data() + 16, 16, 4);
    put(h.data() + 20, 1, 2);
    put(h.data() + 22, static_cast<std::uint32_t>(s.channels), 2);
    put(h.data() + 24, static_cast<std::uint32_t>(s.rate), 4);
    put(h.data() + 28, static_cast<std::uint32_t>(s.rate) * align, 4);
    put(h.data() + 32, align, 2);
    put(h.data() + 34, static_cast<std::uint32_t>(s.bits), 2);
    std::memcpy(h.data() + 36, "data", 4);
    put(h.data() + 40, dataBytes, 4);
    return h;
}

enum class Copied { Done, Interrupted, Failed };

// The range's bytes into the temporary output, after the header.
Copied copyRange(QFile& source, const PlainSource& s, std::int64_t begin, std::int64_t end, int handle) {
    const std::int64_t align = static_cast<std::int64_t>(s.channels) * s.bits / 8;
    const std::int64_t bytes = (end - begin) * align;
    QFile out;
    if (!out.open(handle, QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
        return Copied::Failed;
    const auto head = header(s, static_cast<std::uint32_t>(bytes));
    if (out.write(reinterpret_cast<const char*>(head.data()), head.size()) !=
            static_cast<qint64>(head.size()) ||
        !source.seek(s.dataAt + begin * align))
        return Copied::Failed;
    const bool showProgress = stderrIsTerminal();
    constexpr std::int64_t kPiece = 1 << 20;
    std::vector<char> piece(static_cast<std::size_t>(std::min(kPiece, bytes)));
    int shown = -1;
    for (std::int64_t done = 0; done < bytes;) {
        if (StopSignals::caught() != 0)
            return Copied::Interrupted;
        const std::int64_t n = std::min(kPiece, bytes - done);
        // A source that shrank since it was looked at is the full command's to report.
        if (source.read(piece.data(), n) != n || out.write(piece.data(), n) != n)
            return Copied::Failed;
        done += n;
        const int percent = static_cast<int>(done * 100 / bytes);
        if (showProgress && percent != shown)
            drawProgressBar(shown = percent);
    }
    if ((bytes & 1) != 0 && !out.putChar('\0'))
        return Copied::Failed;
    if (!out.flush())
        return Copied::Failed;
    if (showProgress)
        std::fputs("\n", stderr);
    return Copied::Done;
}

} // namespace

std::optional<int> runPlainWavCut(const QStringList& args) {
    const std::optional<Plan> plan = parsePlan(args);
    if (!plan)
        return std::nullopt;
    const QFileInfo sourceInfo(plan->source);
    if (!sourceInfo.isFile())
        return std::nullopt;
    QFile source(plan->source);
    if (!source.open(QIODevice::ReadOnly))
        return std::nullopt;
    const std::optional<PlainSource> s = plainSource(source, plan->tags);
    if (!s || s->rate != plan->rate || s->channels != plan->channels || s->bits != plan->bits)
        return std::nullopt;
    const auto begin = frameOf(plan->begin, s->rate, 0);
    const auto end = frameOf(plan->end, s->rate, s->frames);
    if (!begin || !end)
        return std::nullopt;
    const std::int64_t from = std::max<std::int64_t>(*begin, 0);
    // An empty range or one past the source's end is refused by the full command, in
    // its words.
    if (*end > s->frames || *end <= from)
        return std::nullopt;
    // So is a range the 4 GB of a RIFF size cannot count with the header and a pad byte.
    if ((*end - from) * s->channels * (s->bits / 8) > std::int64_t{0xFFFFFFFF} - 44 - 1)
        return std::nullopt;

    // Any doubt about the output too: the source itself, something that is no file,
    // a file that is not to be replaced.
    const QFileInfo out(plan->output);
    try {
        if (sondavo::paths::sameFile(plan->source, plan->output))
            return std::nullopt;
        sondavo::paths::refuseSpecialTarget(plan->output);
    } catch (const AudioError&) {
        return std::nullopt;
    }
    if ((out.exists() || out.isSymLink()) && !plan->force)
        return std::nullopt;

    const StopSignals stop;
    std::optional<int> status;
    try {
        sondavo::paths::TemporaryOutput temporary(plan->output);
        switch (copyRange(source, *s, from, *end, temporary.handle())) {
        case Copied::Done:
            if (StopSignals::caught() == 0) {
                temporary.commit();
                status = kExitOk;
            } else {
                status = 128 + StopSignals::caught();
            }
            break;
        case Copied::Interrupted:
            if (stderrIsTerminal())
                std::fputs("\r", stderr);
            status = 128 + StopSignals::caught();
            break;
        case Copied::Failed:
            break;
        }
    } catch (const AudioError&) {
        status.reset();
    }
    return status;
}

} // namespace cli
