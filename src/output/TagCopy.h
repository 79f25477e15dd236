#pragma once

#include <QString>

class IAudioInformation;
struct PublicDim;

// The tag copy of a cut: the source's title, artist, album, year, genre, track and
// comment go through the public tag variables into the finished output. Numbers
// travel as decimal text and come back by the program's number rule (the leading
// number of the text, blanks skipped, 0 when there is none, rounded with halves to
// even). User-interface thread.

// Empties the seven tag variables, reads the source and fills them in the order title,
// artist, album, genre, year, track, comment; the first failure ends it, leaving the
// rest empty.
void ReadSourceTags(IAudioInformation& info, const QString& sourcePath, PublicDim& dim);

// Sets the seven values from the tag variables and writes them into the output, each
// step on its own: a value that cannot be set is skipped.
void WriteOutputTags(IAudioInformation& info, const QString& outputPath, const PublicDim& dim);

// Both halves, for a completed output.
void CopySourceTags(IAudioInformation& info, const QString& sourcePath, const QString& outputPath,
                    PublicDim& dim);
