/*
 * Drives the FLAC, Opus and M4A option dialogs through widgets found by object name, and checks
 * what OK hands to the fake writer and what stays in the session format options. Each test builds
 * a dialog over the fixture's writer, sets radio buttons and combo entries with the helpers below,
 * then clicks CmdOK or CmdCancel. The fixture resets the session options before every test, so
 * choices remembered in one test never reach the next. Loops that need a fresh start on each pass
 * reset them again themselves.
 */
#include "Fakes.h"
#include "options/FormFLAC.h"
#include "options/FormM4A.h"
#include "options/FormOpus.h"
#include "options/core/OptionValues.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <memory>

namespace {

class NewFormatDialogTest : public DialogTest {
protected:
    // Runs the base setup first, then replaces the session-wide format choices with a
    // default-constructed value, because the dialogs read their starting state from it and write
    // back to it on OK.
    void SetUp() override {
        DialogTest::SetUp();
        M_SessionFormats() = SessionFormatOptions();
    }
};

bool checked(QWidget& dialog, const char* button) {
    return control<QRadioButton>(dialog, button)->isChecked();
}

// Taking QAbstractButton lets one helper press radio buttons, check boxes and push buttons alike;
// click() emits the same signals as a user's click.
void click(QWidget& dialog, const char* button) {
    control<QAbstractButton>(dialog, button)->click();
}

// Selects the entry whose item data, not its text, equals value. findData gives -1 when no entry
// matches, setCurrentIndex(-1) clears the selection, and the assertion then ends this helper with
// a message naming the combo and the value.
void choose(QWidget& dialog, const char* combo, int value) {
    auto* box = control<QComboBox>(dialog, combo);
    box->setCurrentIndex(box->findData(value));
    ASSERT_GE(box->currentIndex(), 0) << combo << " has no " << value;
}

// Collects every entry's item data in order, as int, so a whole range can be compared in one
// expression.
std::vector<int> items(QWidget& dialog, const char* combo) {
    std::vector<int> values;
    auto* box = control<QComboBox>(dialog, combo);
    for (int i = 0; i < box->count(); ++i)
        values.push_back(box->itemData(i).toInt());
    return values;
}

} // namespace

// With a 0-bit source the dialog starts at level 5 of 0 to 8, with F0, P0 and B1. OK sends these
// as FlacSettings {level, bits, rate, channels}, so F0 and P0 arrive as a rate and a channel count
// of 0.
TEST_F(NewFormatDialogTest, FlacShowsItsDefaultsAndRanges) {
    FormFLAC dialog(writer, 0);
    EXPECT_EQ(dialog.windowTitle(), " FLAC Option");
    EXPECT_EQ(items(dialog, "ComboLevel"), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(control<QComboBox>(dialog, "ComboLevel")->currentData().toInt(), 5);
    EXPECT_TRUE(checked(dialog, "F0")) << "the rate as the source's";
    EXPECT_TRUE(checked(dialog, "P0")) << "the channels as the source's";
    EXPECT_TRUE(checked(dialog, "B1")) << "16 bits";
    click(dialog, "CmdOK");
    EXPECT_EQ(writer.flacFormats, (std::vector<FlacSettings>{{5, 16, 0, 0}}));
}

TEST_F(NewFormatDialogTest, FlacDepthFollowsTheSourceUntilTheUserPicksOne) {
    // Sources of 0 or 16 bits suggest B1 and sources of 24 or 32 bits suggest B2; accepting an
    // unchanged suggestion leaves flacBitsChosen false.
    const struct {
        int sourceBits;
        const char* shown;
    } sources[] = {{0, "B1"}, {16, "B1"}, {24, "B2"}, {32, "B2"}};
    for (const auto& s : sources) {
        // Reset on each pass so one source's outcome cannot shape the next dialog.
        M_SessionFormats() = SessionFormatOptions();
        FormFLAC dialog(writer, s.sourceBits);
        EXPECT_TRUE(checked(dialog, s.shown)) << s.sourceBits;
        click(dialog, "CmdOK");
        EXPECT_FALSE(M_SessionFormats().flacBitsChosen) << s.sourceBits;
    }
    // 16 bits chosen for a 24-bit source stays chosen for the next one.
    {
        // B1 differs from the B2 suggested for a 24-bit source, so this counts as a choice:
        // flacBitsChosen turns true and the next 24-bit dialog shows B1 instead of following the
        // source.
        FormFLAC dialog(writer, 24);
        click(dialog, "B1");
        click(dialog, "CmdOK");
    }
    EXPECT_TRUE(M_SessionFormats().flacBitsChosen);
    FormFLAC again(writer, 24);
    EXPECT_TRUE(checked(again, "B1"));
}

// OK in each dialog stores its choices in the session options, and a new dialog of the same kind
// opens on them. The expectations give the mapping: FLAC F8 is 48000 Hz, P1 one channel, B2 24
// bits; Opus M2 sets the flag true; M4A F3 is 16000 Hz.
TEST_F(NewFormatDialogTest, EachDialogRemembersItsChoiceForTheSession) {
    {
        FormFLAC dialog(writer, 16);
        choose(dialog, "ComboLevel", 8);
        click(dialog, "F8");
        click(dialog, "P1");
        click(dialog, "B2");
        click(dialog, "CmdOK");
    }
    {
        FormOpus dialog(writer);
        choose(dialog, "ComboBitrate", 24);
        click(dialog, "M2");
        click(dialog, "P1");
        click(dialog, "CmdOK");
    }
    {
        FormM4A dialog(writer);
        choose(dialog, "ComboBitrate", 320);
        click(dialog, "F3");
        click(dialog, "P1");
        click(dialog, "CheckRingtone");
        click(dialog, "CmdOK");
    }
    EXPECT_EQ(writer.flacFormats.back(), (FlacSettings{8, 24, 48000, 1}));
    EXPECT_EQ(writer.opusFormats.back(), (OpusSettings{24, true, 1}));
    EXPECT_EQ(writer.m4aFormats.back(), (M4aSettings{320, 16000, 1}));
    // The ringtone box is not part of M4aSettings, so it is checked in the session options only.
    EXPECT_TRUE(M_SessionFormats().m4aRingtone);

    FormFLAC flac(writer, 16);
    EXPECT_EQ(control<QComboBox>(flac, "ComboLevel")->currentData().toInt(), 8);
    EXPECT_TRUE(checked(flac, "F8") && checked(flac, "P1") && checked(flac, "B2"));
    FormOpus opus(writer);
    EXPECT_EQ(control<QComboBox>(opus, "ComboBitrate")->currentText(), "24");
    EXPECT_TRUE(checked(opus, "M2") && checked(opus, "P1"));
    FormM4A m4a(writer);
    EXPECT_EQ(control<QComboBox>(m4a, "ComboBitrate")->currentText(), "320");
    EXPECT_TRUE(checked(m4a, "F3") && checked(m4a, "P1"));
    EXPECT_TRUE(control<QCheckBox>(m4a, "CheckRingtone")->isChecked());
}

// Opus offers 6 to 256 kbps, starts at 96 with Music and Stereo, and only shows its 48,000 Hz in a
// label; M4A offers 32 to 320 kbps and starts at 160 with 44100 Hz, stereo and the ringtone box
// clear.
TEST_F(NewFormatDialogTest, OpusAndM4aShowTheirDefaultsAndRanges) {
    FormOpus opus(writer);
    EXPECT_EQ(opus.windowTitle(), " OPUS Option");
    const std::vector<int> opusRates = items(opus, "ComboBitrate");
    EXPECT_EQ(opusRates.front(), 6);
    EXPECT_EQ(opusRates.back(), 256);
    EXPECT_EQ(control<QComboBox>(opus, "ComboBitrate")->currentText(), "96");
    EXPECT_TRUE(checked(opus, "M1")) << "Music";
    EXPECT_TRUE(checked(opus, "P2")) << "Stereo";
    EXPECT_TRUE(control<QLabel>(opus, "LabelRate")->text().contains("48,000 Hz"));
    click(opus, "CmdOK");
    EXPECT_EQ(writer.opusFormats, (std::vector<OpusSettings>{{96, false, 2}}));

    FormM4A m4a(writer);
    EXPECT_EQ(m4a.windowTitle(), " M4A Option");
    const std::vector<int> aacRates = items(m4a, "ComboBitrate");
    EXPECT_EQ(aacRates.front(), 32);
    EXPECT_EQ(aacRates.back(), 320);
    EXPECT_EQ(control<QComboBox>(m4a, "ComboBitrate")->currentText(), "160");
    EXPECT_TRUE(checked(m4a, "F7")) << "44100";
    EXPECT_TRUE(checked(m4a, "P2"));
    EXPECT_EQ(control<QCheckBox>(m4a, "CheckRingtone")->text(), "iPhone ringtone (.m4r)");
    EXPECT_FALSE(control<QCheckBox>(m4a, "CheckRingtone")->isChecked());
    click(m4a, "CmdOK");
    EXPECT_EQ(writer.m4aFormats, (std::vector<M4aSettings>{{160, 44100, 2}}));
}

TEST_F(NewFormatDialogTest, CancelKeepsEverything) {
    // Factories let each dialog be built inside the loop and destroyed at the end of its pass.
    const std::function<std::unique_ptr<QDialog>()> dialogs[] = {
        [&] { return std::make_unique<FormFLAC>(writer, 24); },
        [&] { return std::make_unique<FormOpus>(writer); },
        [&] { return std::make_unique<FormM4A>(writer); },
    };
    for (const auto& make : dialogs) {
        std::unique_ptr<QDialog> dialog = make();
        // Clicking every radio button that starts unselected leaves each exclusive group on the
        // last of them; then every combo goes to its first entry and every check box is toggled
        // before Cancel.
        for (QRadioButton* b : dialog->findChildren<QRadioButton*>())
            if (!b->isChecked())
                b->click();
        for (QComboBox* c : dialog->findChildren<QComboBox*>())
            c->setCurrentIndex(0);
        for (QCheckBox* c : dialog->findChildren<QCheckBox*>())
            c->click();
        click(*dialog, "CmdCancel");
        // The object name labels a failure with the dialog it came from.
        EXPECT_EQ(dialog->result(), QDialog::Rejected) << dialog->objectName().toStdString();
    }
    // After Cancel no writer list has grown and every session field still equals its default.
    EXPECT_TRUE(writer.flacFormats.empty());
    EXPECT_TRUE(writer.opusFormats.empty());
    EXPECT_TRUE(writer.m4aFormats.empty());
    const SessionFormatOptions& s = M_SessionFormats();
    EXPECT_EQ(s.flac, FlacSettings());
    EXPECT_FALSE(s.flacBitsChosen);
    EXPECT_EQ(s.opus, OpusSettings());
    EXPECT_EQ(s.m4a, M4aSettings());
    EXPECT_FALSE(s.m4aRingtone);
}
