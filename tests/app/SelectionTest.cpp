#include "WindowFixture.h"

#include <QLabel>
#include <algorithm>

namespace {

class SelectionTest : public WindowTest {
protected:
    // Puts the thumb at `value` and the current position at `position`, as playback
    // or a seek would, then clicks `button`.
    void mark(QPushButton* button, int value, double position) {
        form->slPosition->setValue(value);
        form->session().seek(std::llround(position));
        click(button);
    }
    void setBegin(int value, double position) { mark(form->CmdSelStart, value, position); }
    void setEnd(int value, double position) { mark(form->CmdSelStop, value, position); }
    void expectBand(int start, int length) {
        EXPECT_EQ(form->slPosition->SelStart(), start);
        EXPECT_EQ(form->slPosition->SelLength(), length);
        EXPECT_EQ(form->slPosition->SelLength(), length);
        EXPECT_EQ(form->CmdPreview->isEnabled(), length > 0);
        EXPECT_EQ(form->CmdCut->isEnabled(), length > 0);
    }
};

TEST_F(SelectionTest, EndFirstGivesABandFromTheStart) {
    FormMain& w = makeWindow();
    openSeconds(10);
    setEnd(600, 264600);
    expectBand(0, 600);
    EXPECT_EQ(w.session().selectionEnd(), 264600);
    EXPECT_EQ(w.Label3->text(), "End: 00:00:06.000");
    EXPECT_EQ(w.Label2->text(), "Begin: 00:00:00.000");
}

TEST_F(SelectionTest, BandFollowsTheRulesOfBeginAndEnd) {
    FormMain& w = makeWindow();
    openSeconds(10);
    setEnd(600, 264600);
    setBegin(700, 308700); // begin after the end: no band
    expectBand(700, 0);
    EXPECT_EQ(w.Label2->text(), "Begin: 00:00:07.000");
    setEnd(800, 352800);
    expectBand(700, 100);
    setBegin(0, 0); // a begin at 0 keeps the band from the start
    expectBand(0, 800);
    setEnd(0, 0); // an end at 0: nothing after the begin
    expectBand(0, 0);
}

TEST_F(SelectionTest, BeginWithoutAnEndDisablesPreviewAndCut) {
    FormMain& w = makeWindow();
    openSeconds(10);
    setBegin(300, 132300);
    expectBand(300, 0);
    EXPECT_EQ(w.session().selectionBegin(), 132300);
    EXPECT_EQ(w.slPosition->SelStart(), 300);
}

TEST_F(SelectionTest, TimesShowTwoCutDecimals) {
    FormMain& w = makeWindow();
    openSeconds(20);
    setBegin(100, 544415); // 12.345 s
    EXPECT_EQ(w.Label2->text(), "Begin: 00:00:12.345");
    setEnd(900, 551250); // 12.5 s
    EXPECT_EQ(w.Label3->text(), "End: 00:00:12.500");
}

TEST_F(SelectionTest, BeginAfterEndPlayIsTheStartWhereTheThumbStands) {
    FormMain& w = makeWindow();
    openSeconds(10);
    click(w.CmdPausePlay);
    timer(220500);
    emit w.session().player()->EndPlay();
    ASSERT_EQ(w.slPosition->Value(), 0);
    click(w.CmdSelStart);
    EXPECT_EQ(w.slPosition->SelStart(), 0);
    EXPECT_EQ(w.session().selectionBegin(), 0);
    EXPECT_EQ(w.Label2->text(), "Begin: 00:00:00.000");
}

TEST_F(SelectionTest, PreviewPlaysTheBandAndStopsAtItsEnd) {
    FormMain& w = makeWindow();
    openSeconds(10);
    setBegin(200, 88200);
    setEnd(300, 132300);
    const int opens = device->openCount();
    click(w.CmdPreview);
    EXPECT_EQ(w.CmdPreview->text(), "Stop");
    EXPECT_TRUE(w.session().previewing());
    EXPECT_FALSE(w.session().paused());
    EXPECT_EQ(w.CmdPausePlay->text(), "Pause");
    EXPECT_EQ(w.session().runStart(), 88200);
    EXPECT_EQ(audioFile().seeks.back(), 88200);
    EXPECT_EQ(audioFile().reads.back(), 88200);
    EXPECT_EQ(device->openCount(), opens + 1); // the output is prepared afresh
    EXPECT_EQ(w.LabelTime->text(), "00:00:10");

    device->advance(1300);
    EXPECT_FALSE(w.session().previewing());
    EXPECT_EQ(w.CmdPreview->text(), "Preview");
    EXPECT_FALSE(w.session().player()->IsPlaying());
    // It sounds up to End exactly and pauses there: the last frame heard is End's
    // neighbour (the fake's samples are their frame numbers), and nothing after it.
    EXPECT_EQ(w.session().position(), 132300);
    const std::vector<float>& heard = device->heard();
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(*std::max_element(heard.begin(), heard.end()), 132299.0F);
    // Nothing plays, and the button says so: paused at the position shown.
    EXPECT_EQ(w.CmdPausePlay->text(), "Play");
    EXPECT_TRUE(w.session().paused());
    EXPECT_EQ(w.session().runStart(), w.session().position());
    const QString shown = w.Label1->text();

    // Play goes on from there.
    click(w.CmdPausePlay);
    EXPECT_FALSE(w.session().paused());
    EXPECT_EQ(w.CmdPausePlay->text(), "Pause");
    EXPECT_EQ(audioFile().seeks.back(), w.session().runStart());
    EXPECT_EQ(audioFile().reads.back(), w.session().runStart());
    EXPECT_EQ(w.Label1->text(), shown);
}

TEST_F(SelectionTest, SecondClickStopsThePreviewAtOnce) {
    FormMain& w = makeWindow();
    openSeconds(10);
    setBegin(200, 88200);
    setEnd(800, 352800);
    click(w.CmdPreview);
    device->advance(500);
    click(w.CmdPreview);
    EXPECT_EQ(w.CmdPreview->text(), "Preview");
    EXPECT_FALSE(w.session().previewing());
    EXPECT_FALSE(w.session().player()->IsPlaying());
    EXPECT_EQ(w.CmdPausePlay->text(), "Play");
    EXPECT_TRUE(w.session().paused());
    EXPECT_NEAR(w.session().runStart(), 88200 + 22050, 2205);
    const QString shown = w.Label1->text();
    device->advance(500);
    EXPECT_EQ(w.Label1->text(), shown);

    const auto base = w.session().runStart();
    click(w.CmdPausePlay);
    EXPECT_FALSE(w.session().paused());
    EXPECT_EQ(audioFile().reads.back(), base);
}

TEST_F(SelectionTest, MarksGoByThePositionsNotByTheThumb) {
    FormMain& w = makeWindow();
    openSeconds(10);
    // The thumb and the reported position disagree: the thumb says 200 to 400, but the
    // end position lies before the begin position. The positions decide: nothing.
    setBegin(200, 176400);
    setEnd(400, 88200);
    expectBand(400, 0); // drawn at the begin's own place
    w.CmdPreview_Click();
    EXPECT_FALSE(w.session().previewing());
    // The other way round, the band is drawn where the positions are.
    setEnd(100, 264600);
    expectBand(400, 200);
}

TEST_F(SelectionTest, PauseDuringAPreviewKeepsStopOnTheButton) {
    FormMain& w = makeWindow();
    openSeconds(10);
    setBegin(200, 88200);
    setEnd(800, 352800);
    click(w.CmdPreview);
    device->advance(300);
    click(w.CmdPausePlay);
    EXPECT_TRUE(w.session().paused());
    EXPECT_TRUE(w.session().previewing());
    EXPECT_EQ(w.CmdPreview->text(), "Stop");
    click(w.CmdPreview); // only stops
    EXPECT_FALSE(w.session().previewing());
    EXPECT_EQ(w.CmdPreview->text(), "Preview");
    EXPECT_TRUE(w.session().paused());
}

TEST_F(SelectionTest, APreviewThatFailsSaysError) {
    FormMain& w = makeWindow();
    openSeconds(10);
    setBegin(200, 88200);
    setEnd(800, 352800);
    library.sources.clear();                  // nothing changes for the open source...
    w.session().setSelection(500000, 600000); // ...but a begin past its end cannot be sought
    click(w.CmdPreview);
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_EQ(shell.messages[0].title, "Error");
    EXPECT_EQ(shell.messages[0].icon, QMessageBox::Critical);
    EXPECT_EQ(shell.messages[0].text, "Cannot seek outside the file.");
    // The failed preview leaves "Stop": the next click only stops.
    EXPECT_EQ(w.CmdPreview->text(), "Stop");
    click(w.CmdPreview);
    EXPECT_EQ(w.CmdPreview->text(), "Preview");
    EXPECT_EQ(shell.messages.size(), 1u);
}

} // namespace
