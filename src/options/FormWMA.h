#pragma once

#include "options/OptionDialog.h"

class IAudioFile;
class QButtonGroup;
class QComboBox;

// The WMA options dialog " WMA Option": one of the writer's 47 numbered WMA profiles,
// chosen from a list of the writer's own descriptions or with three named shortcuts
// (profiles 10, 14 and 35). OK sets WmaProfileIndex of the public settings and the
// writer's profile; Cancel changes neither setting.
//
// Filling the list walks `FileW` through every profile and leaves profile 47 set on
// it; the main window gives the writer WmaProfileIndex again when it refreshes its
// summary after the dialog has closed. User-interface thread only; made for one opening.
class FormWMA final : public OptionDialog {
    Q_OBJECT

public:
    // `FileW` belongs to the main window `owner` and outlives the dialog.
    explicit FormWMA(IAudioFile& FileW, QWidget* owner = nullptr);

private:
    void Combo1_Click();
    void CmdOK_Click() override;

    IAudioFile& FileW;
    QComboBox* Combo1 = nullptr;
    // The shortcut buttons Option1 to Option3; each button's id is its profile.
    QButtonGroup* m_shortcuts = nullptr;
};
