#pragma once

#include <utility>

// Runs one step of a procedure whose steps stand on their own: a failure inside the
// step is dropped and the caller goes on with its next step. Returns whether the step
// completed, for the few callers that care.
template <typename F>
bool Step(F&& step) noexcept {
    try {
        std::forward<F>(step)();
        return true;
    } catch (...) {
        return false;
    }
}
