/*
 * Tests for the MP3 options dialog, FormMp3, run against the recording FakeWriter. Each test
 * builds the dialog over the fixture's settings, finds its controls by object name through
 * control<>, and changes them as a user would. It then clicks CmdOK or CmdCancel and checks three
 * things: what the settings object holds, what the writer was given, and what public format text
 * the dialog left behind. The checks cover how each setting value maps to a list item, index or
 * enabled state.
 */
#include "options/FormMp3.h"

#include "Fakes.h"
#include "options/core/OptionValues.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

namespace {

// Each test starts from a default-constructed Mp3EncoderSettings, on top of DialogTest's fresh
// public settings and fake shell.
class FormMp3Test : public DialogTest {
protected:
    // The dialog edits this object in place, so tests read it back after OK or Cancel to see what
    // was written.
    Mp3EncoderSettings MP3Lame;
};

// The shown text of a combo box; a missing control throws, which fails the test.
QString text(QWidget& dialog, const char* list) {
    return control<QComboBox>(dialog, list)->currentText();
}

// Picks an item by its exact text, leading and trailing blanks included. A missing item fails the
// test, and the ASSERT returns from this helper only.
void choose(QWidget& dialog, const char* list, const QString& item) {
    QComboBox* combo = control<QComboBox>(dialog, list);
    const int index = combo->findText(item);
    ASSERT_GE(index, 0) << list << " has no item " << item.toStdString();
    combo->setCurrentIndex(index);
}

// Sets the edit text as if typed, without selecting a list item; the free-text boxes are read from
// this text.
void typeInto(QWidget& dialog, const char* box, const QString& typed) {
    control<QComboBox>(dialog, box)->setEditText(typed);
}

} // namespace

// Nonzero values are set in every field so that a field left behind or swapped on the way into the
// controls or back out would show up. For example, ChannelMode 3 must show "Forced Joint Stereo"
// and VbrMethod 2 must show "New".
TEST_F(FormMp3Test, ShowsEveryValueAndOkHandsTheSameBackToTheWriter) {
    MP3Lame.SamplingFrequency = 22050;
    MP3Lame.ChannelCount = 2;
    MP3Lame.ChannelMode = 3;
    MP3Lame.Mp3Bitrate = 192;
    MP3Lame.EncoderQuality = 7;
    MP3Lame.VbrMethod = 2;
    MP3Lame.VbrMaxBitrate = 256;
    MP3Lame.VbrQuality = 6;
    MP3Lame.AbrBitrate = 150;
    MP3Lame.WriteVbrHeader = false;
    MP3Lame.StrictMinBitrate = true;
    // A copy taken before the dialog opens, so OK can be shown to hand back exactly these values.
    const Mp3EncoderSettings before = MP3Lame;

    FormMp3 dialog(MP3Lame, writer);
    EXPECT_EQ(text(dialog, "cmbFrequency"), "22 050 Hz");
    EXPECT_EQ(text(dialog, "cmbChMode"), "Forced Joint Stereo");
    EXPECT_EQ(text(dialog, "ComboBitrate"), "192");
    EXPECT_EQ(text(dialog, "ComboQuality"), "7");
    EXPECT_EQ(text(dialog, "cmbVBRCodingMethod"), "New");
    EXPECT_EQ(text(dialog, "ComboVbrBitrate"), "256");
    EXPECT_EQ(text(dialog, "txtVbrQuality"), "6");
    EXPECT_EQ(text(dialog, "txtAbrBitrate"), "150");
    EXPECT_FALSE(control<QCheckBox>(dialog, "chWriteVBRHeader")->isChecked());
    EXPECT_TRUE(control<QCheckBox>(dialog, "chStrictlyEnforceMinBitrate")->isChecked());
    EXPECT_EQ(dialog.Preset(), 1);

    control<QPushButton>(dialog, "CmdOK")->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(MP3Lame, before);
    ASSERT_EQ(writer.mp3Encoders.size(), 1u);
    EXPECT_EQ(writer.mp3Encoders[0], before);
}

// Sets every control to a non-default value. "Dual Channels" must come back as ChannelMode 4, and
// "ABR" as VbrMethod 4, because the list index is VbrMethod plus one.
TEST_F(FormMp3Test, OkWritesWhatTheUserChose) {
    FormMp3 dialog(MP3Lame, writer);
    choose(dialog, "cmbFrequency", "  8 000 Hz");
    choose(dialog, "cmbChMode", "Dual Channels");
    choose(dialog, "ComboBitrate", "32");
    choose(dialog, "ComboQuality", "9");
    choose(dialog, "cmbVBRCodingMethod", "ABR");
    choose(dialog, "ComboVbrBitrate", "112");
    typeInto(dialog, "txtAbrBitrate", "99");
    typeInto(dialog, "txtVbrQuality", "1");
    control<QCheckBox>(dialog, "chWriteVBRHeader")->setCheckState(Qt::PartiallyChecked);
    // Clicking toggles the box from its default, so the expected value is the negation of a
    // default-constructed setting rather than a fixed bool.
    control<QCheckBox>(dialog, "chStrictlyEnforceMinBitrate")->click();
    control<QPushButton>(dialog, "CmdOK")->click();

    EXPECT_EQ(MP3Lame.SamplingFrequency, 8000);
    EXPECT_EQ(MP3Lame.ChannelCount, 2);
    EXPECT_EQ(MP3Lame.ChannelMode, 4);
    EXPECT_EQ(MP3Lame.Mp3Bitrate, 32);
    EXPECT_EQ(MP3Lame.EncoderQuality, 9);
    EXPECT_EQ(MP3Lame.VbrMethod, 4);
    EXPECT_EQ(MP3Lame.VbrMaxBitrate, 112);
    EXPECT_EQ(MP3Lame.AbrBitrate, 99);
    EXPECT_EQ(MP3Lame.VbrQuality, 1);
    EXPECT_TRUE(MP3Lame.WriteVbrHeader); // greyed counts as on
    EXPECT_EQ(MP3Lame.StrictMinBitrate, !Mp3EncoderSettings().StrictMinBitrate);
    ASSERT_EQ(writer.mp3Encoders.size(), 1u);
    EXPECT_EQ(writer.mp3Encoders[0], MP3Lame);
}

// Item texts are compared byte for byte: 8000 shows with two leading blanks and 12000 with a
// trailing blank. The list holds nine entries for every listed rate.
TEST_F(FormMp3Test, FrequencyItemsKeepTheirBlanks) {
    const struct {
        int hz;
        const char* item;
    } cases[] = {{8000, "  8 000 Hz"}, {11025, "11 025 Hz"}, {12000, "12 000 Hz "},
                 {16000, "16 000 Hz"}, {22050, "22 050 Hz"}, {24000, "24 000 Hz"},
                 {32000, "32 000 Hz"}, {44100, "44 100 Hz"}, {48000, "48 000 Hz"}};
    for (const auto& c : cases) {
        MP3Lame.SamplingFrequency = c.hz;
        FormMp3 dialog(MP3Lame, writer);
        EXPECT_EQ(text(dialog, "cmbFrequency"), QString::fromLatin1(c.item)) << c.hz;
        EXPECT_EQ(control<QComboBox>(dialog, "cmbFrequency")->count(), 9);
    }
}

// Neither 80 nor 144 is in the bitrate lists, so both lists fall back to their first entry "8". OK
// then writes 8 into both fields, so an unlisted bitrate does not survive the dialog.
TEST_F(FormMp3Test, UnlistedBitrateShowsTheFirstEntry) {
    MP3Lame.Mp3Bitrate = 80;
    MP3Lame.VbrMaxBitrate = 144;
    FormMp3 dialog(MP3Lame, writer);
    EXPECT_EQ(text(dialog, "ComboBitrate"), "8");
    EXPECT_EQ(text(dialog, "ComboVbrBitrate"), "8");
    control<QPushButton>(dialog, "CmdOK")->click();
    EXPECT_EQ(MP3Lame.Mp3Bitrate, 8);
    EXPECT_EQ(MP3Lame.VbrMaxBitrate, 8);
}

// Unlike the bitrates, an unlisted rate such as 0 or 96000 selects nothing (index -1), and OK
// keeps the old member value.
TEST_F(FormMp3Test, UnlistedFrequencyLeavesTheListEmptyAndTheMemberAlone) {
    for (int hz : {0, 96000}) {
        MP3Lame.SamplingFrequency = hz;
        FormMp3 dialog(MP3Lame, writer);
        EXPECT_EQ(control<QComboBox>(dialog, "cmbFrequency")->currentIndex(), -1) << hz;
        control<QPushButton>(dialog, "CmdOK")->click();
        EXPECT_EQ(MP3Lame.SamplingFrequency, hz);
    }
}

// With one channel the list shows "Mono" whatever ChannelMode holds. Choosing "Mono" sets only
// ChannelCount to 1, so ChannelMode keeps its earlier value, 4 or 1 here.
TEST_F(FormMp3Test, MonoKeepsTheChannelMode) {
    MP3Lame.ChannelCount = 1;
    MP3Lame.ChannelMode = 4;
    {
        FormMp3 dialog(MP3Lame, writer);
        EXPECT_EQ(text(dialog, "cmbChMode"), "Mono");
        control<QPushButton>(dialog, "CmdOK")->click();
        EXPECT_EQ(MP3Lame.ChannelCount, 1);
        EXPECT_EQ(MP3Lame.ChannelMode, 4);
    }
    MP3Lame.ChannelCount = 2;
    MP3Lame.ChannelMode = 1;
    {
        FormMp3 dialog(MP3Lame, writer);
        EXPECT_EQ(text(dialog, "cmbChMode"), "Stereo");
        choose(dialog, "cmbChMode", "Mono");
        control<QPushButton>(dialog, "CmdOK")->click();
        EXPECT_EQ(MP3Lame.ChannelCount, 1);
        EXPECT_EQ(MP3Lame.ChannelMode, 1);
    }
}

// The method is the list index, VbrMethod plus one. Index 0 disables the whole VBR page, index 5
// (ABR) enables the page and the ABR target but not VBR quality, and indexes 1 to 4 enable the
// page and VBR quality. The method list itself stays enabled in every case.
TEST_F(FormMp3Test, VbrMethodEnablesWhatItUses) {
    struct Expect {
        bool vbrPage, vbrQuality, abrTarget;
    };
    auto expectFor = [](int method) {
        if (method == 0)
            return Expect{false, false, false};
        if (method == 5)
            return Expect{true, false, true};
        return Expect{true, true, false};
    };
    auto check = [&](FormMp3& dialog, int method) {
        const Expect e = expectFor(method);
        for (const char* name : {"frmVbrBitrate", "frmVbrAdvanced", "lblVbrBitrate", "ComboVbrBitrate",
                                 "chWriteVBRHeader", "chStrictlyEnforceMinBitrate"})
            EXPECT_EQ(control<QWidget>(dialog, name)->isEnabled(), e.vbrPage)
                << name << ", method " << method;
        EXPECT_EQ(control<QWidget>(dialog, "txtVbrQuality")->isEnabled(), e.vbrQuality)
            << "method " << method;
        EXPECT_EQ(control<QWidget>(dialog, "txtAbrBitrate")->isEnabled(), e.abrTarget) << "method " << method;
        EXPECT_TRUE(control<QWidget>(dialog, "cmbVBRCodingMethod")->isEnabled());
    };

    // Opens a dialog per method to check the enabled state set up at construction.
    for (int method = 0; method <= 5; ++method) {
        MP3Lame.VbrMethod = method - 1;
        FormMp3 dialog(MP3Lame, writer);
        check(dialog, method);
    }
    MP3Lame.VbrMethod = -1;
    FormMp3 dialog(MP3Lame, writer);
    auto* list = control<QComboBox>(dialog, "cmbVBRCodingMethod");
    // Changes the index on one live dialog, with repeats and jumps such as 5 to 0, so the enabled
    // state must follow each change and not only the first.
    for (int method : {5, 0, 2, 5, 1, 0, 3, 4}) {
        list->setCurrentIndex(method);
        check(dialog, method);
    }
}

// Letters or an empty box keep the old values, 9 and 200. Surrounding blanks are ignored, and
// halves go to the even neighbour in these cases: "4.5" gives 4 and "5.5" gives 6.
TEST_F(FormMp3Test, FreeTextBoxesTakeRoundedNumbersAndIgnoreLetters) {
    const struct {
        const char* typed;
        int vbrQuality;
    } cases[] = {{"abc", 9}, {"", 9}, {"4.5", 4}, {"5.5", 6}, {" 7 ", 7}, {"3", 3}};
    for (const auto& c : cases) {
        MP3Lame.VbrQuality = 9;
        MP3Lame.AbrBitrate = 200;
        FormMp3 dialog(MP3Lame, writer);
        typeInto(dialog, "txtVbrQuality", QString::fromLatin1(c.typed));
        typeInto(dialog, "txtAbrBitrate", QString::fromLatin1(c.typed));
        control<QPushButton>(dialog, "CmdOK")->click();
        EXPECT_EQ(MP3Lame.VbrQuality, c.vbrQuality) << '"' << c.typed << '"';
        // The same typed text goes into both boxes, so the ABR bitrate expects the same parsed
        // number, or its old 200 where the quality kept its old 9.
        EXPECT_EQ(MP3Lame.AbrBitrate, c.vbrQuality == 9 ? 200 : c.vbrQuality) << '"' << c.typed << '"';
    }
}

// Only the current tab's page, Frame1_N, is visible, and HidePages hides even the selected page.
TEST_F(FormMp3Test, TabsShowTheirOwnPage) {
    FormMp3 dialog(MP3Lame, writer);
    auto* tabs = control<QTabWidget>(dialog, "TabStrip1");
    auto pageShown = [&](int page) {
        return control<QWidget>(dialog, qPrintable(QStringLiteral("Frame1_%1").arg(page)))
            ->isVisibleTo(&dialog);
    };
    EXPECT_TRUE(pageShown(0));
    EXPECT_FALSE(pageShown(1));
    EXPECT_FALSE(pageShown(2));
    tabs->setCurrentIndex(1);
    EXPECT_FALSE(pageShown(0));
    EXPECT_TRUE(pageShown(1));
    EXPECT_FALSE(pageShown(2));
    dialog.HidePages();
    EXPECT_FALSE(pageShown(1));
}

// For each of the 11 presets, clicking its radio button must report it through Preset(), switch
// back to the first tab, and load the preset's frequency, bitrate and method into the controls.
// Cancel must then leave the settings, the writer and the format text untouched.
TEST_F(FormMp3Test, PresetShowsOnGeneralAndCancelKeepsTheSettings) {
    MP3Lame.SamplingFrequency = 11025;
    MP3Lame.Mp3Bitrate = 24;
    MP3Lame.EncoderQuality = 0;
    MP3Lame.VbrMethod = 1;
    const Mp3EncoderSettings before = MP3Lame;
    // A marker text that Cancel must not replace.
    M_PublicDim().OutFormatText = QStringLiteral("before");

    for (int n = 1; n <= 11; ++n) {
        Mp3EncoderSettings preset;
        preset.LoadPreset(n);

        FormMp3 dialog(MP3Lame, writer);
        auto* tabs = control<QTabWidget>(dialog, "TabStrip1");
        tabs->setCurrentIndex(2);
        control<QRadioButton>(dialog, qPrintable(QStringLiteral("opPreset%1").arg(n)))->click();
        EXPECT_EQ(dialog.Preset(), n);
        EXPECT_EQ(tabs->currentIndex(), 0) << "preset " << n;
        EXPECT_TRUE(control<QWidget>(dialog, "Frame1_0")->isVisibleTo(&dialog));
        EXPECT_FALSE(control<QWidget>(dialog, "Frame1_2")->isVisibleTo(&dialog));
        EXPECT_EQ(control<QComboBox>(dialog, "cmbFrequency")->currentData().toInt(), preset.SamplingFrequency)
            << "preset " << n;
        EXPECT_EQ(text(dialog, "ComboBitrate"), QString::number(preset.Mp3Bitrate)) << "preset " << n;
        EXPECT_EQ(control<QComboBox>(dialog, "cmbVBRCodingMethod")->currentIndex(), preset.VbrMethod + 1);

        control<QPushButton>(dialog, "CmdCancel")->click();
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_EQ(MP3Lame, before);
    }
    EXPECT_TRUE(writer.mp3Encoders.empty());
    EXPECT_EQ(M_PublicDim().OutFormatText, "before");
}

// A fresh copy per preset, so each one starts from ChannelMode 3. For mono presets, OK keeps that
// mode, just as choosing "Mono" by hand does.
TEST_F(FormMp3Test, PresetReachesTheSettingsThroughOk) {
    MP3Lame.ChannelMode = 3;
    for (int n = 1; n <= 11; ++n) {
        Mp3EncoderSettings preset;
        preset.LoadPreset(n);
        Mp3EncoderSettings settings = MP3Lame;
        FormMp3 dialog(settings, writer);
        control<QRadioButton>(dialog, qPrintable(QStringLiteral("opPreset%1").arg(n)))->click();
        control<QPushButton>(dialog, "CmdOK")->click();

        Mp3EncoderSettings expected = preset;
        if (preset.ChannelCount == 1)
            expected.ChannelMode = MP3Lame.ChannelMode; // mono keeps the mode it had
        EXPECT_EQ(settings, expected) << "preset " << n;
    }
}

// The fake puts the last bitrate, 256, into "%1". The dialog turns each "kHz" into "Hz" and drops
// only the last "; ", so "256 kbps; ; " ends as "256 kbps; ".
TEST_F(FormMp3Test, OkTakesTheWritersDescriptionWithoutKhzAndFinalSeparator) {
    writer.mp3Text = QStringLiteral("MPEG-1 Layer 3; 44.1 kHz > 48 kHz; %1 kbps; ; ");
    MP3Lame.Mp3Bitrate = 256;
    FormMp3 dialog(MP3Lame, writer);
    control<QPushButton>(dialog, "CmdOK")->click();
    // The writer describes the settings it has just been given.
    EXPECT_EQ(M_PublicDim().OutFormatText, "MPEG-1 Layer 3; 44.1 Hz > 48 Hz; 256 kbps; ");
}

// SetMp3Encoder throws here, yet the dialog is still accepted and the format text is refreshed
// from the writer. "old format; " loses its final separator.
TEST_F(FormMp3Test, RefusedSettingsStillRefreshTheDescription) {
    writer.refuseMp3Encoder = true;
    writer.mp3Text = QStringLiteral("old format; ");
    FormMp3 dialog(MP3Lame, writer);
    control<QPushButton>(dialog, "CmdOK")->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(M_PublicDim().OutFormatText, "old format");
}
