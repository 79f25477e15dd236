#pragma once

#include "audio/AudioTypes.h"
#include "settings/core/Step.h"

#include <QObject>
#include <functional>
#include <memory>

// Every call on a component goes through use(), so that a component whose creation
// failed makes the step fail instead of the program.
template <typename T> T& use(const std::unique_ptr<T>& component) {
    if (!component)
        throw AudioError(QObject::tr("The audio component is not available."));
    return *component;
}

template <typename T> T& use(T* component) {
    if (!component)
        throw AudioError(QObject::tr("The audio component is not available."));
    return *component;
}

// A component from its factory; empty when the factory is empty or throws (the failure
// is reported as a step's).
template <typename T> std::unique_ptr<T> makeComponent(const std::function<std::unique_ptr<T>()>& factory) {
    if (!factory)
        return nullptr;
    std::unique_ptr<T> made;
    Step([&] { made = factory(); });
    return made;
}
