// Opening and reading arbitrary bytes as a source file. The first byte chooses the
// name's extension (FFmpeg weighs it when guessing the format); the rest is the file.
// After an open that succeeds, a few reads and seeks whose positions come from the
// input run through the decoders. Any crash, sanitizer report, hang or leak is a
// finding; a refused file or an AudioError is an ordinary outcome.

#include "audio/components/AudioFile.h"

#include <QDir>
#include <QFile>
#include <cstddef>
#include <cstdint>
#include <unistd.h>

namespace {

constexpr const char* kExtensions[] = {"mp3", "wma", "ogg", "wav"};
// Reading stops here: a tiny file may declare hours of audio, and the point is to
// reach the decoders' odd paths, not to decode all of it.
constexpr Frames kMaxFramesRead = 1 << 20;

// One scratch file per process, removed when it ends.
struct Scratch {
    QString base = QDir::temp().filePath(QStringLiteral("sondavo-read-fuzz-%1").arg(getpid()));
    QString current;
    ~Scratch() {
        if (!current.isEmpty())
            QFile::remove(current);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    static Scratch scratch;
    const QString path = scratch.base + QLatin1Char('.') + QLatin1String(kExtensions[data[0] % 4]);
    if (path != scratch.current && !scratch.current.isEmpty())
        QFile::remove(scratch.current);
    scratch.current = path;
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data + 1), static_cast<qint64>(size - 1));
    }

    AudioFile reader;
    reader.OpenForRead(path, 0, 1);
    if (reader.OpenResult() < 0)
        return 0;
    try {
        const Frames length = reader.LengthSamples();
        Frames read = 0;
        auto readSome = [&](Frames count) {
            const SampleBlock block = reader.ReadSamples(count);
            if (block.size() % static_cast<std::size_t>(reader.FrameSize()) != 0)
                __builtin_trap();
            read += static_cast<Frames>(block.size() / static_cast<std::size_t>(reader.FrameSize()));
            return !block.empty();
        };
        while (read < kMaxFramesRead && readSome(4096)) {
        }
        // Seek targets from the input's bytes, so that the fuzzer steers them too.
        for (std::size_t i = 1; i + 1 < size && i < 16; i += 2) {
            const Frames target =
                length > 0 ? static_cast<Frames>((static_cast<std::int64_t>(data[i]) * 256 + data[i + 1]) %
                                                 (length + 1))
                           : 0;
            if (reader.SeekSamples(target) != target)
                __builtin_trap();
            readSome(1500);
        }
        reader.OpenForRead(path, 0, 1);
    } catch (const AudioError&) {
    }
    return 0;
}
