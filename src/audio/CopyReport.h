#pragma once

#include <QString>
#include <functional>

// What every way of writing a cut reports, and the callbacks it takes: plain values and
// function types, shared by the copy that re-encodes, the copies of the source's own
// data and the cut job over them.

enum class CopyResult {
    Saved,     // the output is complete
    Cancelled, // the caller said stop; nothing was kept
    Failed,    // see ErrorText; nothing was kept
};

struct CopyReport {
    CopyResult result = CopyResult::Failed;
    QString ErrorText; // a description a user can read, when Failed
};

using ProgressCallback = std::function<void(int percent)>;
using KeepGoingCallback = std::function<bool()>;
// Called once the source is open, with its rate, before the selection is used: lets a
// caller that counts in seconds turn its positions into frames without opening the
// source a second time.
using SelectionResolver = std::function<void(int rate, double& SelBegin, double& SelEnd)>;
// Called once the audio is complete and closed, before the output is put in its place,
// with the open handle of the file written and that file's name: the place to write
// the tags. Whatever it throws fails the copy, and nothing is kept.
using FinishCallback = std::function<void(int handle, const QString& writtenPath)>;
