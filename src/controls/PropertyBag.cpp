/*
 * Keeps entries in a vector in the order they were first written. indexOf finds the first entry
 * whose name matches in any case, and ReadProperty, Contains and WriteProperty all go through it.
 * An overwrite keeps the first spelling and position, so WriteProperty never adds a second
 * spelling of a name.
 */
#include "controls/PropertyBag.h"

#include <algorithm>

namespace {
bool SameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}
} // namespace

qsizetype PropertyBag::indexOf(const QString& name) const {
    const auto it = std::find_if(m_entries.begin(), m_entries.end(),
                                 [&](const Entry& e) { return SameName(e.name, name); });
    return it == m_entries.end() ? -1 : qsizetype(it - m_entries.begin());
}

QVariant PropertyBag::ReadProperty(const QString& name, const QVariant& defaultValue) const {
    const qsizetype i = indexOf(name);
    return i < 0 ? defaultValue : m_entries[size_t(i)].value;
}

void PropertyBag::WriteProperty(const QString& name, const QVariant& value, const QVariant& defaultValue) {
    // An invalid default never matches, so a value is dropped only when a real default is given
    // and equals it.
    if (defaultValue.isValid() && value == defaultValue) {
        Remove(name);
        return;
    }
    if (const qsizetype i = indexOf(name); i >= 0) {
        m_entries[size_t(i)].value = value;
        return;
    }
    m_entries.push_back({name, value});
}

bool PropertyBag::Contains(const QString& name) const {
    return indexOf(name) >= 0;
}

void PropertyBag::Remove(const QString& name) {
    std::erase_if(m_entries, [&](const Entry& e) { return SameName(e.name, name); });
}

QStringList PropertyBag::Keys() const {
    QStringList keys;
    for (const Entry& e : m_entries)
        keys << e.name;
    return keys;
}
