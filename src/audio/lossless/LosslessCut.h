#pragma once

#include "audio/CopyReport.h"

#include <QString>
#include <cstdint>
#include <memory>

// Cuts that copy the source's own coded data instead of decoding and encoding it:
// MP3 (whole frames behind a new LAME/Xing tag frame whose encoder delay and padding
// make decoders that honour them play exactly the selection), OGG Vorbis (whole
// packets, with granule positions that trim the first and the last one) and WAV (the
// PCM bytes of the selection under a fresh header). Other sources are refused.
//
// The frames meant are those the program's own reader numbers: for an MP3 with a LAME
// tag, its encoder delay and padding are already removed. A cut plays, in a decoder
// that honours the gapless information (and in the program's reader), exactly the
// frames [begin, end) of the source, bit for bit as that decoder plays them from the
// source.
//
// The same guarantees as CopySelection's: the output is written to a temporary file
// beside it and renamed over the chosen name only when complete (`finish`, the tags,
// included); a refusal, a failure or a cancel leaves nothing behind; the source is
// only read, with reads that can fail (a source that shrinks while it is copied fails
// the copy). Before it is kept, the copy is opened by the program's reader, and one
// that does not play as exactly the selection's length fails. The callbacks run on
// the calling thread, which may be any thread.
namespace lossless {

enum class SourceKind { None, Mp3, OggVorbis, Wav };

struct SourceCheck {
    SourceKind kind = SourceKind::None;
    QString extension; // of a copy: "mp3", "ogg" or "wav"; empty when it cannot be copied
    // What a copy writes ("MP3 128 kbps, 44,100 Hz, Joint Stereo: copied, no re-encoding"),
    // or why there is none ("WMA sources cannot be copied losslessly; choose a format to
    // re-encode").
    QString summary;

    bool canCopy() const { return kind != SourceKind::None; }
};

// Looks at the file's content (never at its name). With `describe` the source is
// examined as a copy would (an MP3's frames are all read) and the summary filled; without,
// only its kind is told from its first bytes, and a copy may still refuse it.
SourceCheck CheckSource(const QString& path, bool describe = true);

// SelBegin and SelEnd as in CopySelection: source frames, rounded to whole frames;
// an infinite SelEnd means the source's end, and one past it is refused with the
// source's length. A source whose stream the copy reads otherwise than the program's
// reader (damaged, truncated, joined from several), and a selection that no copy can
// reproduce exactly, are refused (Failed, with a text saying why).
CopyReport CopyLossless(const QString& sourcePath, const QString& outputPath, double SelBegin, double SelEnd,
                        const ProgressCallback& progress, const KeepGoingCallback& keepGoing,
                        const SelectionResolver& resolve = {}, const FinishCallback& finish = {});

// One source opened for lossless copies, for a job of many parts: opened and examined
// once (its stream read and checked against the program's reader; throws AudioError
// with the reason CopyLossless would give), then copied from as often as wanted, each
// copy as CopyLossless makes it, its read-back included. One thread at a time: each
// further worker of a job takes a handle of its own from share().
class LosslessSource {
public:
    explicit LosslessSource(const QString& path);
    ~LosslessSource();
    LosslessSource(const LosslessSource&) = delete;
    LosslessSource& operator=(const LosslessSource&) = delete;
    LosslessSource(LosslessSource&&) noexcept;
    LosslessSource& operator=(LosslessSource&&) noexcept;

    // Another handle on the same open file and its examination, neither repeated, for
    // another thread: the two may copy at the same time.
    LosslessSource share() const;

    int rate() const;
    std::int64_t length() const;
    CopyReport copy(const QString& outputPath, double SelBegin, double SelEnd,
                    const ProgressCallback& progress, const KeepGoingCallback& keepGoing,
                    const SelectionResolver& resolve = {}, const FinishCallback& finish = {}) const;

private:
    struct State;
    explicit LosslessSource(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

} // namespace lossless
