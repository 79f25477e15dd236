#pragma once

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QRadioButton>
#include <QString>

// Frames of option buttons as the option dialogs lay them out. Widgets only;
// user-interface thread.

struct Choice {
    const char* name;
    const char* caption;
    int value;
};

// One frame of option buttons, `rows` to a column; `selected` is the design's choice.
// Each button's id in `group` is its value.
template <std::size_t N>
QGroupBox* optionFrame(const QString& caption, const Choice (&choices)[N], int rows, int selected,
                       QButtonGroup*& group, QWidget* parent) {
    auto* box = new QGroupBox(caption, parent);
    group = new QButtonGroup(box);
    auto* grid = new QGridLayout(box);
    for (std::size_t i = 0; i < N; ++i) {
        auto* button = new QRadioButton(QString::fromLatin1(choices[i].caption), box);
        button->setObjectName(QString::fromLatin1(choices[i].name));
        button->setChecked(choices[i].value == selected);
        group->addButton(button, choices[i].value);
        grid->addWidget(button, static_cast<int>(i) % rows, static_cast<int>(i) / rows);
    }
    return box;
}

// Selects the button of `value`; a value without a button keeps the selection.
inline void selectChoice(QButtonGroup* group, int value) {
    if (QAbstractButton* button = group->button(value))
        button->setChecked(true);
}
