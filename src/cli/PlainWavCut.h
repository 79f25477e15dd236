#pragma once

#include <QStringList>
#include <optional>

// The cut the command line runs most often over many files, WAV to WAV with nothing
// changed, without loading the codecs: a source of integer PCM in the sample size, rate
// and channels the WAV output is set to, cut with no fades and with no tags to carry,
// comes out as the range's bytes under the 44-byte header the WAV writer writes. The
// bytes are exactly those of the full cut (the reader's samples, written back at the
// same size, are the source's own).
namespace cli {

// Runs `cut` with `args` (the arguments after the command's name) when it is such a
// cut, and returns its exit status. Returns nothing, having left no file, for any other
// cut and whenever anything is in doubt (a usage error, an output that exists, a header
// the codecs might read otherwise, a read or write that fails): the full command then
// runs and says what it says.
std::optional<int> runPlainWavCut(const QStringList& args);

} // namespace cli
