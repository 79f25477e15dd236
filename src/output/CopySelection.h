#pragma once

#include "audio/CopyReport.h"
#include "output/EdgeFade.h"

#include <QString>

class IAudioFile;

// The cut's copy: the frames [SelBegin, SelEnd) of a source, read by one audio-file
// instance and written by another into the output, one block of one second of source
// at a time. It knows no window: after every block it reports the progress (percent
// of the selection, reaching exactly 100 at the end) and asks whether to go on, so
// that the caller can run its event loop and offer a Cancel button. Both callbacks
// run on the calling thread, which is the only thread used.
//
// The output appears complete or not at all: it is written to a temporary file in the
// output's folder, which is created exclusively and reached only through its open
// handle, and renamed over the chosen name only when complete (its tags included, see
// FinishCallback), so an existing file at that name survives a failed or cancelled
// copy. A name that exists and is no regular file (a folder, a device, a pipe, a
// socket) is refused before anything is read. A copy that fails or is cancelled closes
// the reader and the writer and leaves nothing of its output behind; the source is
// never written.

// SelBegin and SelEnd are source frames, rounded to whole frames (halves to even).
// A SelEnd past the end of the source is refused, naming the source's length; an
// infinite SelEnd means the source's end. A source that gives fewer frames while
// being copied than its open promised fails the copy. `outputFormat` is the flags
// argument of OpenForWrite: 0 takes the format from the output's extension. `fades`
// shape the two ends (see EdgeFade); a fade longer than the selection fails the copy
// before anything is written.
CopyReport CopySelection(IAudioFile& reader, IAudioFile& writer, const QString& sourcePath,
                         const QString& outputPath, double SelBegin, double SelEnd,
                         const ProgressCallback& progress, const KeepGoingCallback& keepGoing,
                         int outputFormat = 0, const SelectionResolver& resolve = {},
                         const FadeRequest& fades = {}, const FinishCallback& finish = {});

// Before a WMA cut: the first second of the source written through the writer into
// `scratchPath` (the output path followed by "$.wav"), which is then deleted. A file
// that already exists at that path is left alone and nothing is done. Returns whether
// the pass ran; no caller depends on it.
bool WriteScratchFile(IAudioFile& reader, IAudioFile& writer, const QString& sourcePath,
                      const QString& scratchPath);
