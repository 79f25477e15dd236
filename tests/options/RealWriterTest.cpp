// The dialogs over the real writer: what a dialog applies reaches the file. Each case
// sets the dialog as a user would, presses OK, writes two seconds of the test signal
// through the writer the dialog configured and asks ffprobe what came out.

#include "Fakes.h"
#include "audio/components/AudioFile.h"
#include "options/FormMp3.h"
#include "options/FormOGG.h"
#include "options/FormWAV.h"
#include "options/FormWMA.h"
#include "support/Decoded.h"

#include <QComboBox>
#include <QHash>
#include <QLocale>
#include <QPushButton>
#include <QTemporaryDir>

using namespace testing_support;

namespace {

class DialogsOverTheWriter : public ::testing::Test {
protected:
    void SetUp() override {
        // Each case starts from a default PublicDim, because the dialogs store what they apply
        // there and later checks read it back.
        M_PublicDim() = PublicDim();
        // Message boxes from the dialogs go to the scripted shell, whose messages list the cases
        // inspect; TearDown unhooks it again.
        setShell(&shell);
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override { setShell(nullptr); }

    // Writes two seconds of 44.1 kHz stereo, as a cut from a CD-like source does, and
    // returns what ffprobe says about the file, by key.
    QHash<QString, QString> cut(const QString& name) {
        const QString path = dir.filePath(name);
        constexpr int kRate = 44100;
        FileW.OpenForWrite(path, 0);
        FileW.SetPcmFormat(kRate, 2);
        for (int second = 0; second < 2; ++second)
            FileW.WriteSamples(signalBlock(std::int64_t{second} * kRate, kRate, kRate, 2));
        FileW.CloseFile();

        QHash<QString, QString> facts;
        // ffprobe prints key=value lines. Lines without '=', or starting with it, are skipped, and
        // a repeated key keeps its last value because QHash::insert replaces.
        for (const QString& line : probe(path).split(QLatin1Char('\n'))) {
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq > 0)
                facts.insert(line.left(eq), line.mid(eq + 1));
        }
        return facts;
    }

    static void choose(QWidget& dialog, const char* list, const char* item) {
        QComboBox* combo = control<QComboBox>(dialog, list);
        const int index = combo->findText(QString::fromLatin1(item));
        // A fatal assertion only returns from this helper, so a missing item fails the case while
        // the caller still goes on to click.
        ASSERT_GE(index, 0) << list << " has no item " << item;
        combo->setCurrentIndex(index);
    }
    static void click(QWidget& dialog, const char* name) { control<QAbstractButton>(dialog, name)->click(); }

    // One writer serves every dialog of a case, so what a dialog applies at OK is what cut()
    // writes with.
    AudioFile FileW;
    ScriptedShell shell;
    QTemporaryDir dir;
};

} // namespace

TEST_F(DialogsOverTheWriter, Mp3RateChannelsAndBitrate) {
    Mp3EncoderSettings MP3Lame;
    FormMp3 dialog(MP3Lame, FileW);
    choose(dialog, "cmbFrequency", "22 050 Hz");
    choose(dialog, "cmbChMode", "Mono");
    choose(dialog, "ComboBitrate", "64");
    click(dialog, "CmdOK");
    ASSERT_EQ(dialog.result(), QDialog::Accepted);

    // The description shown for MP3 must already be cleaned: no "kHz" and no final "; ".
    const QString text = M_PublicDim().OutFormatText;
    EXPECT_FALSE(text.isEmpty());
    EXPECT_FALSE(text.contains(QStringLiteral("kHz"))) << text.toStdString();
    EXPECT_FALSE(text.endsWith(QStringLiteral("; "))) << text.toStdString();

    const auto facts = cut(QStringLiteral("cut.mp3"));
    EXPECT_EQ(facts.value(QStringLiteral("codec_name")), "mp3");
    EXPECT_EQ(facts.value(QStringLiteral("sample_rate")), "22050");
    EXPECT_EQ(facts.value(QStringLiteral("channels")), "1");
    // ffprobe reports bits per second, so 64 kbps reads as 64000.
    EXPECT_EQ(facts.value(QStringLiteral("bit_rate")), "64000");
}

TEST_F(DialogsOverTheWriter, OggConstantBitrateAtTheChosenRate) {
    FormOGG dialog(FileW);
    // findText needs the exact item text, and the OGG dialog spells rates "32,000 Hz" where the
    // MP3 dialog uses "22 050 Hz".
    choose(dialog, "cmbFrequency", "32,000 Hz");
    choose(dialog, "cmbChMode", "Mono");
    choose(dialog, "ComboBitrate", "64");
    click(dialog, "CmdOK");
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(shell.messages.empty());

    const auto facts = cut(QStringLiteral("cut.ogg"));
    EXPECT_EQ(facts.value(QStringLiteral("codec_name")), "vorbis");
    EXPECT_EQ(facts.value(QStringLiteral("sample_rate")), "32000");
    EXPECT_EQ(facts.value(QStringLiteral("channels")), "1");
    EXPECT_EQ(facts.value(QStringLiteral("bit_rate")), "64000");
}

TEST_F(DialogsOverTheWriter, OggBitrateTheEncoderCannotReachAtTheRateIsRefusedAtOk) {
    FormOGG dialog(FileW);
    choose(dialog, "cmbFrequency", "16,000 Hz");
    choose(dialog, "ComboBitrate", "320");
    click(dialog, "CmdOK");
    // The check runs at the chosen 16,000 Hz, so OK is refused and exactly one "Incorrect format"
    // message appears.
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_EQ(shell.messages[0].text, "Incorrect format");
    // The same bitrate is fine at 44100 Hz, where a test always at that rate would have let it pass.
    EXPECT_TRUE(FileW.TestOggSettings(44100, 2, 320, 0, 0));
}

TEST_F(DialogsOverTheWriter, OggQualityLevel) {
    FormOGG dialog(FileW);
    choose(dialog, "cmbFrequency", "22,050 Hz");
    // Clicking chQuality switches the dialog from bitrate to quality mode before level 7 is
    // chosen.
    click(dialog, "chQuality");
    choose(dialog, "ComboQuality", "7");
    click(dialog, "CmdOK");
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    const auto seven = cut(QStringLiteral("q7.ogg"));
    EXPECT_EQ(seven.value(QStringLiteral("sample_rate")), "22050");
    EXPECT_EQ(seven.value(QStringLiteral("channels")), "2");

    FormOGG lower(FileW);
    choose(lower, "ComboQuality", "2");
    click(lower, "CmdOK");
    const auto two = cut(QStringLiteral("q2.ogg"));
    // Vorbis writes the nominal bitrate of the quality level into its header.
    EXPECT_GT(seven.value(QStringLiteral("bit_rate")).toInt(), two.value(QStringLiteral("bit_rate")).toInt());
}

TEST_F(DialogsOverTheWriter, WavRateChannelsAndBits) {
    FormWAV dialog(FileW);
    // Going by the checks below, these three choices give 11025 Hz, mono and unsigned 8-bit PCM.
    click(dialog, "F2");
    click(dialog, "P1");
    click(dialog, "B1");
    click(dialog, "CmdOK");
    const auto facts = cut(QStringLiteral("cut.wav"));
    EXPECT_EQ(facts.value(QStringLiteral("codec_name")), "pcm_u8");
    EXPECT_EQ(facts.value(QStringLiteral("sample_rate")), "11025");
    EXPECT_EQ(facts.value(QStringLiteral("channels")), "1");
}

TEST_F(DialogsOverTheWriter, WmaProfileFromItsShortcut) {
    FormWMA dialog(FileW);
    // The shortcut sets Combo1's profile. Its text is read before OK so it can be compared with
    // the profile and description the writer then reports.
    click(dialog, "Option3");
    const QString description = control<QComboBox>(dialog, "Combo1")->currentText();
    click(dialog, "CmdOK");
    EXPECT_EQ(M_PublicDim().WmaProfileIndex, 35);
    EXPECT_EQ(FileW.WmaProfile(), 35);
    EXPECT_EQ(FileW.FormatText(), description);

    const auto facts = cut(QStringLiteral("cut.wma"));
    EXPECT_TRUE(facts.value(QStringLiteral("codec_name")).startsWith(QStringLiteral("wmav")));
    // The description names the rate, the channels and the bitrate the file must have.
    const QString rate =
        QLocale(QLocale::English).toString(facts.value(QStringLiteral("sample_rate")).toInt());
    EXPECT_TRUE(description.contains(rate + QStringLiteral(" Hz"))) << description.toStdString();
    EXPECT_TRUE(description.contains(
        facts.value(QStringLiteral("channels")) == "1" ? QStringLiteral("Mono") : QStringLiteral("Stereo")));
    // Integer division turns ffprobe's rate into Kbps, for example 160000 into "160 Kbps".
    EXPECT_TRUE(description.contains(QString::number(facts.value(QStringLiteral("bit_rate")).toInt() / 1000) +
                                     QStringLiteral(" Kbps")))
        << description.toStdString();
}
