/*
 * Runs the checks common to all seven option dialogs from one table, kDialogs. Each entry pairs a
 * dialog's name and caption with a factory and a predicate that tells whether OK reached the fake
 * writer. The tests cover fixed size, modality, font, title-bar buttons and child placement, then
 * Enter and Escape, then Enter typed into the MP3 dialog's editable combo. Every factory takes
 * both the writer and the MP3 settings, so one signature fits FormMp3 and the rest.
 */
#include "Fakes.h"
#include "options/FormFLAC.h"
#include "options/FormM4A.h"
#include "options/FormMp3.h"
#include "options/FormOGG.h"
#include "options/FormOpus.h"
#include "options/FormWAV.h"
#include "options/FormWMA.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

namespace {

// What each dialog is, and how to tell that its OK reached the writer.
struct DialogCase {
    const char* name;
    const char* caption;
    std::function<std::unique_ptr<QDialog>(FakeWriter&, Mp3EncoderSettings&)> make;
    // Each predicate inspects the list that the dialog's OK appends to. For WMA, building the
    // dialog already records 47 profiles, so only a longer list shows that OK ran.
    std::function<bool(const FakeWriter&)> applied;
};

const DialogCase kDialogs[] = {
    {"FormMp3", " Mp3 Option",
     [](FakeWriter& w, Mp3EncoderSettings& s) { return std::make_unique<FormMp3>(s, w); },
     [](const FakeWriter& w) { return !w.mp3Encoders.empty(); }},
    {"FormOGG", " OGG Option",
     [](FakeWriter& w, Mp3EncoderSettings&) { return std::make_unique<FormOGG>(w); },
     [](const FakeWriter& w) { return !w.oggFormats.empty(); }},
    {"FormWAV", " WAV Option",
     [](FakeWriter& w, Mp3EncoderSettings&) { return std::make_unique<FormWAV>(w); },
     [](const FakeWriter& w) { return !w.wavFormats.empty(); }},
    {"FormWMA", " WMA Option",
     [](FakeWriter& w, Mp3EncoderSettings&) { return std::make_unique<FormWMA>(w); },
     [](const FakeWriter& w) { return w.wmaProfiles.size() > 47; }},
    {"FormFLAC", " FLAC Option",
     [](FakeWriter& w, Mp3EncoderSettings&) { return std::make_unique<FormFLAC>(w, 16); },
     [](const FakeWriter& w) { return !w.flacFormats.empty(); }},
    {"FormOpus", " OPUS Option",
     [](FakeWriter& w, Mp3EncoderSettings&) { return std::make_unique<FormOpus>(w); },
     [](const FakeWriter& w) { return !w.opusFormats.empty(); }},
    {"FormM4A", " M4A Option",
     [](FakeWriter& w, Mp3EncoderSettings&) { return std::make_unique<FormM4A>(w); },
     [](const FakeWriter& w) { return !w.m4aFormats.empty(); }},
};

class OptionDialogs : public DialogTest {
protected:
    Mp3EncoderSettings MP3Lame;
};

} // namespace

// Equal minimum and maximum sizes mean the dialog cannot be resized. Only visible direct children
// that are not windows of their own are checked against the dialog's rect.
TEST_F(OptionDialogs, FixedSizeWithCaptionAndSkinnedFont) {
    for (const DialogCase& c : kDialogs) {
        auto dialog = c.make(writer, MP3Lame);
        EXPECT_EQ(dialog->windowTitle(), QString::fromLatin1(c.caption)) << c.name;
        EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize()) << c.name;
        EXPECT_TRUE(dialog->isModal()) << c.name;
        EXPECT_EQ(dialog->font().pointSize(), 9) << c.name;
        EXPECT_FALSE(dialog->windowFlags() & Qt::WindowMaximizeButtonHint) << c.name;
        EXPECT_FALSE(dialog->windowFlags() & Qt::WindowMinimizeButtonHint) << c.name;
        // Everything the user can reach lies inside the window.
        for (QWidget* child : dialog->findChildren<QWidget*>()) {
            if (child->isWindow() || !child->isVisibleTo(dialog.get()) ||
                child->parentWidget() != dialog.get())
                continue;
            EXPECT_TRUE(dialog->rect().contains(child->geometry()))
                << c.name << ' ' << qPrintable(child->objectName());
        }
    }
    auto mp3 = kDialogs[0].make(writer, MP3Lame);
    // The MP3 dialog's size is pinned to exact numbers.
    EXPECT_EQ(mp3->size(), QSize(396, 281));
}

TEST_F(OptionDialogs, EnterIsOkAndEscapeIsCancel) {
    for (const DialogCase& c : kDialogs) {
        {
            // A fresh writer for each key press means applied() sees only that pass's entries.
            FakeWriter w;
            auto dialog = c.make(w, MP3Lame);
            dialog->show();
            // Escape must reject and hide the dialog without applying anything; Return below must
            // accept and apply.
            QTest::keyClick(dialog.get(), Qt::Key_Escape);
            EXPECT_EQ(dialog->result(), QDialog::Rejected) << c.name;
            EXPECT_FALSE(dialog->isVisible()) << c.name;
            EXPECT_FALSE(c.applied(w)) << c.name;
        }
        FakeWriter w;
        auto dialog = c.make(w, MP3Lame);
        dialog->show();
        QTest::keyClick(dialog.get(), Qt::Key_Return);
        EXPECT_EQ(dialog->result(), QDialog::Accepted) << c.name;
        EXPECT_TRUE(c.applied(w)) << c.name;
    }
}

// With VbrMethod 0, typing 2 over the selected text of the editable txtVbrQuality combo and
// pressing Return accepts the dialog with VbrQuality 2, and the combo still holds 10 entries.
TEST_F(OptionDialogs, EnterInAFreeTextBoxTakesTheTypedNumber) {
    MP3Lame.VbrMethod = 0;
    FormMp3 dialog(MP3Lame, writer);
    dialog.show();
    auto* box = control<QComboBox>(dialog, "txtVbrQuality");
    // The second tab is selected before focusing the combo, so the combo is on the visible page
    // when it takes focus.
    control<QTabWidget>(dialog, "TabStrip1")->setCurrentIndex(1);
    box->setFocus();
    box->lineEdit()->selectAll();
    QTest::keyClicks(box->lineEdit(), QStringLiteral("2"));
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(MP3Lame.VbrQuality, 2);
    EXPECT_EQ(box->count(), 10); // typed text is no new item
}
