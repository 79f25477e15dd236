#pragma once

#include "session/EditSession.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

// Lets the buffers `session` is reading on its workers arrive, and nothing else of the
// event loop run: a virtual sound output calls this after each tick, so that playback
// stays as deterministic as when buffers were read on the spot.
inline void settleRefills(EditSession* session) {
    while (session && session->refilling()) {
        QCoreApplication::sendPostedEvents(session, QEvent::MetaCall);
        if (session->refilling())
            QThread::yieldCurrentThread();
    }
}
