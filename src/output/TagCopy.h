#pragma once

#include "audio/TagExtras.h"
#include "options/core/OutputSettings.h"

#include <QString>
#include <functional>

class IAudioInformation;

// The tag copy of a cut: the source's title, artist, album, year, genre, track and
// comment go through a TagValues into the finished output. Numbers
// travel as decimal text and come back by the program's number rule (the leading
// number of the text, blanks skipped, 0 when there is none, rounded with halves to
// even). Any thread; each TagValues on one thread at a time.

// Empties the seven values, reads the source and fills them in the order title,
// artist, album, genre, year, track, comment; the first failure ends it, leaving the
// rest empty.
void ReadSourceTags(IAudioInformation& info, const QString& sourcePath, TagValues& tags);

// Sets the seven values and writes them into the output, each
// step on its own: a value that cannot be set is skipped.
void WriteOutputTags(IAudioInformation& info, const QString& outputPath, const TagValues& tags);

// How the output's audio came from the source: decoded and encoded again, or copied
// as it was (its encoder's own fields then stay true).
enum class AudioCarried { Encoded, CopiedAsIs };

// What of the source's pictures and further fields an output of a part of it may
// carry: the pictures, and every field except those the cut makes false. Loudness
// values (ReplayGain, R128, iTunes normalisation, WMA DRC levels) and lengths or
// gapless data stored as fields are left out; an encoded output names this program
// as its encoder in place of the source's encoder and its settings.
TagExtras ExtrasForPart(const TagExtras& source, AudioCarried carried = AudioCarried::Encoded);

// Both halves, for a completed output, with the extras the part may carry.
void CopySourceTags(IAudioInformation& info, const QString& sourcePath, const QString& outputPath,
                    TagValues& tags, AudioCarried carried = AudioCarried::Encoded);

// The tag write of every cut, whatever its format or the way its audio was made: the
// source's tags and the extras the part may carry, written into the cut's file while
// it is still the temporary one, through its open handle (see FinishCallback), so that
// nothing but that file is touched. Reading the source's tags and setting each value
// are steps on their own (a source whose tags cannot be read gives an output without
// them); the write is not: when it fails, it throws, and the cut fails with it rather
// than keep a file that may be broken. `adjust`, when given, changes the values and the
// extras read from the source before they are set (a part of a split names itself).
// Any thread, one cut at a time.
using TagAdjuster = std::function<void(TagValues& tags, TagExtras& extras)>;
void WriteTagsInto(IAudioInformation& info, const QString& sourcePath, int handle, const QString& writtenPath,
                   TagValues& tags, AudioCarried carried = AudioCarried::Encoded,
                   const TagAdjuster& adjust = {});
