#pragma once

// Descriptors of open files, as the C library numbers them, duplicated and closed
// the same way on every system: a component that closes the file it was handed gets
// a duplicate, and the caller keeps its own.

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

inline int duplicateFileHandle(int handle) {
    if (handle < 0)
        return -1;
#ifdef _WIN32
    return _dup(handle);
#else
    return ::dup(handle);
#endif
}

inline void closeFileHandle(int handle) {
    if (handle < 0)
        return;
#ifdef _WIN32
    _close(handle);
#else
    ::close(handle);
#endif
}
