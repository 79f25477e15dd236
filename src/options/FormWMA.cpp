/*
 * Builds the WMA options dialog from a list of profiles 1 to 47 and three shortcut buttons whose
 * ids are profile numbers. The list is filled by setting each profile on the writer and reading
 * its format text. List entry n stands for profile n + 1 throughout. The list and shortcuts keep
 * each other in step: a shortcut turned on selects its entry, and a newly selected entry checks
 * its shortcut or clears all three. OK saves the selected profile and sets it on the writer.
 */
#include "options/FormWMA.h"

#include "audio/IAudioFile.h"
#include "settings/core/PublicSettings.h"
#include "settings/core/Step.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

constexpr int kProfileCount = 47;

struct Shortcut {
    const char* name;
    const char* caption;
    int profile;
};

constexpr Shortcut kShortcuts[] = {
    {"Option1", "Normal quality. Normal size.", 10},
    {"Option2", "Good quality. Small size.", 14},
    {"Option3", "Poor quality. Very small size.", 35},
};

} // namespace

FormWMA::FormWMA(IAudioFile& FileW_, QWidget* owner)
    : OptionDialog(QStringLiteral(" WMA Option"), owner), FileW(FileW_) {
    setObjectName(QStringLiteral("FormWMA"));

    Combo1 = new QComboBox(this);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setMinimumContentsLength(40);
    Combo1->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Presets:"), this));
    layout->addWidget(Combo1);
    m_shortcuts = new QButtonGroup(this);
    for (const Shortcut& s : kShortcuts) {
        auto* button = new QRadioButton(QString::fromLatin1(s.caption), this);
        button->setObjectName(QString::fromLatin1(s.name));
        m_shortcuts->addButton(button, s.profile);
        layout->addWidget(button);
    }
    QHBoxLayout* buttons = buttonRow();
    layout->addSpacing(twips(120));
    layout->addLayout(buttons);

    // Load. Entry n of the list describes profile n + 1, so an entry is added even when
    // the writer cannot describe its profile.
    for (int profile = 1; profile <= kProfileCount; ++profile) {
        Step([&] { FileW.setWmaProfile(profile); });
        QString description;
        Step([&] { description = FileW.FormatText(); });
        Combo1->addItem(description);
    }
    {
        const QSignalBlocker quiet(Combo1);
        // The first added entry becomes current on its own; this clears it so the load below
        // starts from no selection.
        Combo1->setCurrentIndex(-1);
    }

    connect(Combo1, &QComboBox::currentIndexChanged, this, [this] { Step([this] { Combo1_Click(); }); });
    // idToggled also reports the button going off; only the one going on moves the list, so
    // profile 14 selects entry 13.
    connect(m_shortcuts, &QButtonGroup::idToggled, this, [this](int profile, bool on) {
        if (on)
            Step([this, profile] { Combo1->setCurrentIndex(profile - 1); });
    });

    const int profile = M_PublicDim().WmaProfileIndex;
    // A stored profile outside 1 to 47 leaves nothing selected.
    Step([&] {
        if (profile >= 1 && profile <= Combo1->count())
            Combo1->setCurrentIndex(profile - 1);
    });
    Step([&] {
        if (QAbstractButton* shortcut = m_shortcuts->button(profile))
            shortcut->setChecked(true);
    });
    finishLoad();
}

void FormWMA::Combo1_Click() {
    // With no entry selected the profile is 0, which has no shortcut, so all three are cleared.
    const int profile = Combo1->currentIndex() + 1;
    if (QAbstractButton* shortcut = m_shortcuts->button(profile)) {
        shortcut->setChecked(true);
        return;
    }
    // An exclusive group never lets its last checked button go.
    m_shortcuts->setExclusive(false);
    for (QAbstractButton* b : m_shortcuts->buttons())
        b->setChecked(false);
    m_shortcuts->setExclusive(true);
}

void FormWMA::CmdOK_Click() {
    PublicDim& settings = M_PublicDim();
    // No selection stores profile 0.
    Step([&] { settings.WmaProfileIndex = Combo1->currentIndex() + 1; });
    Step([&] { FileW.setWmaProfile(settings.WmaProfileIndex); });
    accept();
}
