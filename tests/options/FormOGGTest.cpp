/*
 * Tests the OGG option dialog against the fake writer and the public settings from M_PublicDim.
 * The fixture keeps one dialog in m_dialog, and open() replaces it, so the helpers always act on
 * the dialog opened last. In bitrate modes OK first passes the choice to the writer's acceptOgg
 * check, while quality mode skips that check. A refusal or a thrown AudioError shows one critical
 * "Incorrect format" message, keeps the dialog open and leaves writer and settings unchanged. Ogg
 * values read {rate, channels, kbps, minKbps, maxKbps, quality}, with -1 quality outside quality
 * mode.
 */
#include "options/FormOGG.h"

#include "Fakes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

namespace {

using Ogg = FakeWriter::Ogg;

class FormOGGTest : public DialogTest {
protected:
    QString text(const char* list) { return control<QComboBox>(*m_dialog, list)->currentText(); }
    bool enabled(const char* name) { return control<QWidget>(*m_dialog, name)->isEnabled(); }
    // Matches the visible text, converted from Latin-1, and asserts before selecting, so a missing
    // item ends the helper with the combo untouched.
    void choose(const char* list, const char* item) {
        QComboBox* combo = control<QComboBox>(*m_dialog, list);
        const int index = combo->findText(QString::fromLatin1(item));
        ASSERT_GE(index, 0) << list << " has no item " << item;
        combo->setCurrentIndex(index);
    }
    void click(const char* name) { control<QAbstractButton>(*m_dialog, name)->click(); }

    // The new dialog is built from the current public settings before the old one is released; a
    // reference returned by an earlier call dangles afterwards.
    FormOGG& open() {
        m_dialog = std::make_unique<FormOGG>(writer);
        return *m_dialog;
    }

    std::unique_ptr<FormOGG> m_dialog;
};

} // namespace

// Untouched settings give 44,100 Hz, Stereo, 128 kbps in all three bitrate lists, quality level 3
// and both boxes clear. Quality() reports the level times 100, so level 3 reads 300.
TEST_F(FormOGGTest, FirstOpeningShowsTheDefaults) {
    FormOGG& dialog = open();
    EXPECT_EQ(text("cmbFrequency"), "44,100 Hz");
    EXPECT_EQ(text("cmbChMode"), "Stereo");
    EXPECT_TRUE(enabled("cmbChMode"));
    for (const char* list : {"ComboBitrate", "ComboMinBitrate", "ComboMaxBitrate"})
        EXPECT_EQ(text(list), "128") << list;
    EXPECT_EQ(text("ComboQuality"), "3");
    EXPECT_FALSE(control<QCheckBox>(dialog, "chVbr")->isChecked());
    EXPECT_FALSE(control<QCheckBox>(dialog, "chQuality")->isChecked());
    for (const char* name : {"frmVbr", "ComboMinBitrate", "ComboMaxBitrate", "lblMinBitrate", "lblMaxBitrate",
                             "frmQuality", "ComboQuality"})
        EXPECT_FALSE(enabled(name)) << name;
    for (const char* name : {"chVbr", "chQuality", "ComboBitrate", "lblBitrate"})
        EXPECT_TRUE(enabled(name)) << name;
    EXPECT_EQ(dialog.Bitrate(), 128);
    EXPECT_EQ(dialog.Quality(), 300);
    EXPECT_FALSE(dialog.VbrEnabled());
    EXPECT_FALSE(dialog.QualityEnabled());
}

// Mono followed by 22,050 Hz forces Stereo and disables the channel list. Returning to 32,000 Hz
// enables the list again but keeps Stereo rather than restoring Mono.
TEST_F(FormOGGTest, LowRatesAreStereoOnly) {
    open();
    choose("cmbChMode", "Mono");
    choose("cmbFrequency", "22,050 Hz");
    EXPECT_EQ(text("cmbChMode"), "Stereo");
    EXPECT_FALSE(enabled("cmbChMode"));
    choose("cmbFrequency", "32,000 Hz");
    EXPECT_EQ(text("cmbChMode"), "Stereo");
    EXPECT_TRUE(enabled("cmbChMode"));

    // Rates from 16,000 to 24,000 Hz are stereo only; 32,000 Hz and up allow either mode.
    const struct {
        const char* item;
        bool stereoOnly;
    } cases[] = {{"16,000 Hz", true},  {"22,050 Hz", true},  {"24,000 Hz", true},
                 {"32,000 Hz", false}, {"44,100 Hz", false}, {"48,000 Hz", false}};
    for (const auto& c : cases) {
        choose("cmbFrequency", c.item);
        EXPECT_EQ(enabled("cmbChMode"), !c.stereoOnly) << c.item;
    }
}

// Quality mode disables the VBR box, its group and every bitrate control. OK then runs no writer
// test and sends level 7 as 700, with 0 for both VBR bounds and the stored 128 kbps.
TEST_F(FormOGGTest, QualityModeAppliesWithoutATest) {
    FormOGG& dialog = open();
    click("chQuality");
    for (const char* name :
         {"chVbr", "frmVbr", "ComboBitrate", "lblBitrate", "ComboMinBitrate", "lblMaxBitrate"})
        EXPECT_FALSE(enabled(name)) << name;
    EXPECT_TRUE(enabled("ComboQuality"));
    choose("ComboQuality", "7");
    click("CmdOK");

    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(writer.oggTests.empty());
    EXPECT_EQ(writer.oggFormats, (std::vector<Ogg>{{44100, 2, 128, 0, 0, 700}}));
    const PublicDim& s = M_PublicDim();
    EXPECT_EQ(s.OggQuality, 700);
    EXPECT_TRUE(s.OggQualityEnabled);
    EXPECT_FALSE(s.OggVbrEnabled);

    // Unchecking brings the bitrate back and the VBR group stays with its box.
    FormOGG& again = open();
    click("chQuality");
    EXPECT_TRUE(enabled("ComboBitrate"));
    EXPECT_TRUE(enabled("chVbr"));
    EXPECT_FALSE(enabled("frmVbr"));
    EXPECT_FALSE(enabled("ComboQuality"));
    EXPECT_FALSE(again.QualityEnabled());
}

TEST_F(FormOGGTest, RejectedVbrRangeSaysIncorrectFormatAndChangesNothing) {
    // This check refuses any range that does not hold the constant bitrate: min 192 and max 64
    // around 128 fail because 192 > 128, while 96 to 192 passes.
    writer.acceptOgg = [](const Ogg& o) { return o.minKbps <= o.kbps && o.kbps <= o.maxKbps; };
    const PublicDim before = M_PublicDim();
    FormOGG& dialog = open();
    click("chVbr");
    EXPECT_TRUE(enabled("frmVbr"));
    EXPECT_TRUE(enabled("ComboMaxBitrate"));
    choose("ComboMinBitrate", "192");
    choose("ComboMaxBitrate", "64");
    click("CmdOK");

    // A refused OK leaves the dialog open, so the same dialog is edited and accepted again below.
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(writer.oggTests, (std::vector<Ogg>{{44100, 2, 128, 192, 64, -1}}));
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_EQ(shell.messages[0].icon, QMessageBox::Critical);
    EXPECT_EQ(shell.messages[0].title, " Sondavo");
    EXPECT_EQ(shell.messages[0].text, "Incorrect format");
    EXPECT_TRUE(writer.oggFormats.empty());
    EXPECT_EQ(M_PublicDim().OggMinBitrate, before.OggMinBitrate);
    EXPECT_FALSE(M_PublicDim().OggVbrEnabled);

    choose("cmbChMode", "Mono");
    choose("ComboMinBitrate", "96");
    choose("ComboMaxBitrate", "192");
    click("CmdOK");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // A single entry here shows that the refused attempt never reached oggFormats.
    EXPECT_EQ(writer.oggFormats, (std::vector<Ogg>{{44100, 1, 128, 96, 192, -1}}));
    const PublicDim& s = M_PublicDim();
    EXPECT_TRUE(s.OggVbrEnabled);
    EXPECT_FALSE(s.OggQualityEnabled);
    EXPECT_EQ(s.OggChannelsText, "Mono");
    EXPECT_EQ(s.OggMinBitrate, 96);
    EXPECT_EQ(s.OggMaxBitrate, 192);
    EXPECT_EQ(s.OggBitrate, 128);
}

// Constant bitrate is tested with 0 for both VBR bounds and quality -1. 320 kbps at 22,050 Hz
// fails the rule below and 112 kbps passes. The frequency text is stored only on the accepted OK.
TEST_F(FormOGGTest, ConstantBitrateIsTestedAtTheChosenRate) {
    // An encoder that cannot reach 320 kbps below 32 kHz.
    writer.acceptOgg = [](const Ogg& o) { return o.rate >= 32000 || o.kbps <= 128; };
    FormOGG& dialog = open();
    choose("cmbFrequency", "22,050 Hz");
    choose("ComboBitrate", "320");
    click("CmdOK");
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(writer.oggTests, (std::vector<Ogg>{{22050, 2, 320, 0, 0, -1}}));
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_EQ(shell.messages[0].text, "Incorrect format");
    EXPECT_TRUE(writer.oggFormats.empty());
    EXPECT_EQ(M_PublicDim().OggFrequencyText, "44,100 Hz");

    choose("ComboBitrate", "112");
    click("CmdOK");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(writer.oggFormats, (std::vector<Ogg>{{22050, 2, 112, 0, 0, -1}}));
    EXPECT_EQ(M_PublicDim().OggFrequencyText, "22,050 Hz");
    EXPECT_EQ(M_PublicDim().OggChannelsText, "Stereo");
    EXPECT_EQ(M_PublicDim().OggBitrate, 112);
}

// A check that throws counts as a false result: one message and nothing applied.
TEST_F(FormOGGTest, FailingTestCountsAsRefusal) {
    writer.acceptOgg = [](const Ogg&) -> bool { throw AudioError("encoder unavailable"); };
    FormOGG& dialog = open();
    click("CmdOK");
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_EQ(shell.messages[0].text, "Incorrect format");
    EXPECT_TRUE(writer.oggFormats.empty());
}

// Stored values load as far as the lists allow. 80 kbps is not offered, so the first entry, 8,
// shows. 450 becomes level 4, read back as 400. With quality enabled, chVbr stays checked but it
// and its group are disabled. OK sends 0 for both bounds and 128 kbps, not the displayed 8, and
// the stored flags and bitrate stay as loaded.
TEST_F(FormOGGTest, LoadsStoredChoiceWithQualityWinningOverVbr) {
    PublicDim& s = M_PublicDim();
    s.OggFrequencyText = QStringLiteral("48,000 Hz");
    s.OggChannelsText = QStringLiteral("Mono");
    s.OggBitrate = 80; // not offered: shows the first entry
    s.OggMinBitrate = 96;
    s.OggMaxBitrate = 256;
    s.OggVbrEnabled = true;
    s.OggQualityEnabled = true;
    s.OggQuality = 450; // level 4.5 rounds to the even 4

    FormOGG& dialog = open();
    EXPECT_EQ(text("cmbFrequency"), "48,000 Hz");
    EXPECT_EQ(text("cmbChMode"), "Mono");
    EXPECT_EQ(text("ComboBitrate"), "8");
    EXPECT_EQ(dialog.Bitrate(), 8);
    EXPECT_EQ(text("ComboMinBitrate"), "96");
    EXPECT_EQ(text("ComboMaxBitrate"), "256");
    EXPECT_EQ(text("ComboQuality"), "4");
    EXPECT_EQ(dialog.Quality(), 400);
    EXPECT_TRUE(control<QCheckBox>(dialog, "chVbr")->isChecked());
    EXPECT_FALSE(enabled("chVbr"));
    EXPECT_FALSE(enabled("frmVbr"));
    EXPECT_TRUE(enabled("ComboQuality"));

    click("CmdOK");
    EXPECT_TRUE(writer.oggTests.empty());
    EXPECT_EQ(writer.oggFormats, (std::vector<Ogg>{{48000, 1, 128, 0, 0, 400}}));
    EXPECT_TRUE(s.OggVbrEnabled);
    EXPECT_TRUE(s.OggQualityEnabled);
    EXPECT_EQ(s.OggBitrate, 8);
}

// The frequency text must equal an entry exactly, separator included; "44100 Hz" matches none, so
// nothing is selected and the channel list stays enabled.
TEST_F(FormOGGTest, UnknownFrequencyTextSelectsNothing) {
    M_PublicDim().OggFrequencyText = QStringLiteral("44100 Hz");
    open();
    EXPECT_EQ(control<QComboBox>(*m_dialog, "cmbFrequency")->currentIndex(), -1);
    EXPECT_TRUE(enabled("cmbChMode"));
}

// Cancel after choosing 16,000 Hz and quality level 10 runs no test and stores none of it.
TEST_F(FormOGGTest, CancelAppliesNothing) {
    const PublicDim before = M_PublicDim();
    FormOGG& dialog = open();
    choose("cmbFrequency", "16,000 Hz");
    click("chQuality");
    choose("ComboQuality", "10");
    click("CmdCancel");
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(writer.oggTests.empty());
    EXPECT_TRUE(writer.oggFormats.empty());
    EXPECT_EQ(M_PublicDim().OggFrequencyText, before.OggFrequencyText);
    EXPECT_EQ(M_PublicDim().OggQuality, before.OggQuality);
    EXPECT_FALSE(M_PublicDim().OggQualityEnabled);
}
