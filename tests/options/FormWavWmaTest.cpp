/*
 * Tests the WAV and WMA option dialogs through their radio buttons and profile list, checking what
 * OK passes to the fake writer and stores in the public settings. In the WAV dialog, F1 to F8,
 * P1/P2 and B1/B2 give rate, channels and bits, which reach the writer as one {rate, channels,
 * bits} array. The WMA dialog lists 47 profiles described by the writer, and its three shortcut
 * buttons select profiles 10, 14 and 35 and follow the list's selection.
 */
#include "Fakes.h"
#include "options/FormWAV.h"
#include "options/FormWMA.h"

#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

namespace {

using FormWAVTest = DialogTest;
using FormWMATest = DialogTest;

bool checked(QWidget& dialog, const char* button) {
    return control<QRadioButton>(dialog, button)->isChecked();
}

void click(QWidget& dialog, const char* button) {
    control<QAbstractButton>(dialog, button)->click();
}

// The names of the checked shortcut buttons, in order.
std::vector<std::string> shortcutsOn(QWidget& dialog) {
    std::vector<std::string> on;
    for (const char* name : {"Option1", "Option2", "Option3"})
        if (checked(dialog, name))
            on.emplace_back(name);
    return on;
}

} // namespace

// The defaults are F7 for 44100 Hz, P2 for two channels and B2 for 16 bits.
TEST_F(FormWAVTest, NewRunShowsTheDefaultsAndOkAppliesThem) {
    FormWAV dialog(writer);
    EXPECT_TRUE(checked(dialog, "F7"));
    EXPECT_TRUE(checked(dialog, "P2"));
    EXPECT_TRUE(checked(dialog, "B2"));
    click(dialog, "CmdOK");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(writer.wavFormats, (std::vector<std::array<int, 3>>{{44100, 2, 16}}));
}

// Each pass restores the WAV defaults, then picks one rate with mono and 8 bits. It checks the
// button caption, the writer's last entry and the stored settings. F2's caption has a trailing
// space and is compared as it stands.
TEST_F(FormWAVTest, EveryButtonCarriesItsValue) {
    const struct {
        const char* button;
        const char* caption;
        int rate;
    } rates[] = {{"F1", "8000", 8000},   {"F2", "11025 ", 11025}, {"F3", "16000", 16000},
                 {"F4", "22050", 22050}, {"F5", "24000", 24000},  {"F6", "32000", 32000},
                 {"F7", "44100", 44100}, {"F8", "48000", 48000}};
    for (const auto& r : rates) {
        M_PublicDim().SetWavDefaults();
        FormWAV dialog(writer);
        EXPECT_EQ(control<QRadioButton>(dialog, r.button)->text(), QString::fromLatin1(r.caption));
        click(dialog, r.button);
        click(dialog, "P1");
        click(dialog, "B1");
        click(dialog, "CmdOK");
        EXPECT_EQ(writer.wavFormats.back(), (std::array<int, 3>{r.rate, 1, 8})) << r.button;
        const PublicDim& s = M_PublicDim();
        EXPECT_EQ(s.WavSampleRate, r.rate);
        EXPECT_EQ(s.WavChannels, 1);
        EXPECT_EQ(s.WavBits, 8);
    }
}

// A stored rate with no matching button leaves F7 selected as laid out, while channels and bits
// still load, so OK sends 44100 with mono and 8 bits.
TEST_F(FormWAVTest, LoadsTheSettingsAndKeepsTheDesignForAnUnknownRate) {
    PublicDim& s = M_PublicDim();
    s.WavSampleRate = 8000;
    s.WavChannels = 1;
    s.WavBits = 8;
    {
        FormWAV dialog(writer);
        EXPECT_TRUE(checked(dialog, "F1"));
        EXPECT_FALSE(checked(dialog, "F7"));
        EXPECT_TRUE(checked(dialog, "P1"));
        EXPECT_TRUE(checked(dialog, "B1"));
    }
    s.WavSampleRate = 12345;
    FormWAV dialog(writer);
    EXPECT_TRUE(checked(dialog, "F7"));
    click(dialog, "CmdOK");
    EXPECT_EQ(writer.wavFormats.back(), (std::array<int, 3>{44100, 1, 8}));
}

TEST_F(FormWAVTest, CancelAppliesNothing) {
    FormWAV dialog(writer);
    click(dialog, "F1");
    click(dialog, "P1");
    click(dialog, "CmdCancel");
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(writer.wavFormats.empty());
    EXPECT_EQ(M_PublicDim().WavSampleRate, 44100);
    EXPECT_EQ(M_PublicDim().WavChannels, 2);
}

// Entry n, counting from 0, is the fake's text for profile n+1 at (n+1)*4 kbps. Building the list
// records profiles 1 to 47 in order on the writer. With default settings the list opens on index
// 13, and only Option2 is on.
TEST_F(FormWMATest, ListsTheWritersDescriptionOfEveryProfile) {
    FormWMA dialog(writer);
    auto* list = control<QComboBox>(dialog, "Combo1");
    ASSERT_EQ(list->count(), 47);
    for (int entry = 0; entry < 47; ++entry)
        EXPECT_EQ(list->itemText(entry),
                  QStringLiteral("Profile %1: WMA %2 kbps").arg(entry + 1).arg((entry + 1) * 4));
    ASSERT_GE(writer.wmaProfiles.size(), 47u);
    for (int p = 1; p <= 47; ++p)
        EXPECT_EQ(writer.wmaProfiles[p - 1], p);
    EXPECT_EQ(list->currentIndex(), 13);
    EXPECT_EQ(shortcutsOn(dialog), std::vector<std::string>{"Option2"});
    EXPECT_EQ(control<QRadioButton>(dialog, "Option2")->text(), "Good quality. Small size.");
}

// Index 34 turns on Option3, and an index with no shortcut clears all three. Option1 moves the
// list to index 9, which is profile 10.
TEST_F(FormWMATest, ListAndShortcutsFollowEachOther) {
    FormWMA dialog(writer);
    auto* list = control<QComboBox>(dialog, "Combo1");
    list->setCurrentIndex(34);
    EXPECT_EQ(shortcutsOn(dialog), std::vector<std::string>{"Option3"});
    list->setCurrentIndex(19);
    EXPECT_TRUE(shortcutsOn(dialog).empty());
    click(dialog, "Option1");
    EXPECT_EQ(list->currentIndex(), 9);
    EXPECT_EQ(shortcutsOn(dialog), std::vector<std::string>{"Option1"});
    list->setCurrentIndex(13);
    EXPECT_EQ(shortcutsOn(dialog), std::vector<std::string>{"Option2"});
}

// WmaProfileIndex counts from 1 while the list index counts from 0, so profile 35 is index 34.
TEST_F(FormWMATest, OpensOnProfile35WithItsButton) {
    M_PublicDim().WmaProfileIndex = 35;
    FormWMA dialog(writer);
    EXPECT_EQ(control<QComboBox>(dialog, "Combo1")->currentIndex(), 34);
    EXPECT_EQ(shortcutsOn(dialog), std::vector<std::string>{"Option3"});
}

TEST_F(FormWMATest, OkSetsTheProfileAndCancelLeavesIt) {
    M_PublicDim().WmaProfileIndex = 20;
    {
        FormWMA dialog(writer);
        EXPECT_TRUE(shortcutsOn(dialog).empty());
        click(dialog, "Option1");
        click(dialog, "CmdCancel");
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_EQ(M_PublicDim().WmaProfileIndex, 20);
        EXPECT_EQ(writer.wmaProfiles.back(), 47); // the owner's refresh gives the writer profile 20 again
    }
    // Option3 with OK stores profile 35, and the writer's last recorded profile and its current
    // profile are both 35.
    FormWMA dialog(writer);
    click(dialog, "Option3");
    click(dialog, "CmdOK");
    EXPECT_EQ(M_PublicDim().WmaProfileIndex, 35);
    EXPECT_EQ(writer.wmaProfiles.back(), 35);
    EXPECT_EQ(writer.WmaProfile(), 35);
}
