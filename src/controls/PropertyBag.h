#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

// The stored properties of one control, as the window that holds the control keeps
// them: named values whose names are compared without regard to case ("BackColor",
// "backcolor"). Values are kept exactly as written; a control reading them converts
// them itself and takes them as they are. Order of writing is kept, so the saved form
// lists the keys in the order the control declares them. Any thread, one at a time.
class PropertyBag {
public:
    // The value stored under `name`, or `defaultValue` when there is none.
    QVariant ReadProperty(const QString& name, const QVariant& defaultValue = {}) const;

    // Stores `value` under `name`, replacing a value stored under any spelling of it.
    // A value equal to `defaultValue` is left out (an existing entry is removed), so a
    // bag holds only what differs from a new control; an invalid default writes always.
    void WriteProperty(const QString& name, const QVariant& value, const QVariant& defaultValue = {});

    bool Contains(const QString& name) const;
    void Remove(const QString& name);
    // The names in the order they were first written, spelled as written.
    QStringList Keys() const;
    bool IsEmpty() const { return m_entries.empty(); }

private:
    struct Entry {
        QString name;
        QVariant value;
    };
    // Position of the entry named `name` in any spelling; -1 when there is none.
    qsizetype indexOf(const QString& name) const;

    std::vector<Entry> m_entries;
};
