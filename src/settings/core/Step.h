#pragma once

#include <QLoggingCategory>
#include <exception>
#include <utility>

// Where a dropped step is told: debug messages of the category "sondavo.step", shown
// in a debug build or when QT_LOGGING_RULES="sondavo.step.debug=true" asks for them.
inline const QLoggingCategory& StepLog() {
#ifdef QT_DEBUG
    static const QLoggingCategory category("sondavo.step", QtDebugMsg);
#else
    static const QLoggingCategory category("sondavo.step", QtInfoMsg);
#endif
    return category;
}

namespace step_detail {

inline void logDropped(const char* what) noexcept {
    try {
        qCDebug(StepLog(), "A step failed and was skipped: %s", what);
    } catch (...) {
    }
}

} // namespace step_detail

// Runs one step of a procedure whose steps stand on their own: a call on a component
// (or anything else that can fail). A failure inside the step is logged (see StepLog)
// and dropped, and the caller goes on with its next step. Returns whether the step
// completed, for the few callers that care. Assignments and widget setters, which do
// not fail, need no step.
template <typename F> bool Step(F&& step) noexcept {
    try {
        std::forward<F>(step)();
        return true;
    } catch (const std::exception& e) {
        step_detail::logDropped(e.what());
    } catch (...) {
        step_detail::logDropped("unknown error");
    }
    return false;
}
