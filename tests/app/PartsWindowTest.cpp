// The part list in the main window: its commands and keys, the table, the bands on the
// waveform, and the window's size with and without parts.

#include "WindowFixture.h"
#include "app/PartsPane.h"
#include "app/WindowPieces.h"
#include "controls/WaveView.h"
#include "controls/XP_ProgressBar.h"
#include "session/EditSession.h"
#include "session/SessionParts.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>

namespace {

class PartsWindowTest : public WindowTest {
public:
    FormMain& openWindow() {
        makeWindow();
        openSeconds(10);
        QApplication::setActiveWindow(form.get());
        form->CmdOpen->setFocus();
        return *form;
    }
    void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : form.get();
        QTest::keyClick(target, static_cast<Qt::Key>(k), mods);
    }
    QTableWidget& table() { return *form->partsPane().table(); }
    QString cell(int row, int column) { return table().item(row, column)->text(); }
    std::vector<std::pair<Frames, Frames>> ranges() {
        std::vector<std::pair<Frames, Frames>> out;
        for (const SessionPart& p : form->parts().parts())
            out.emplace_back(p.begin, p.end);
        return out;
    }
};

using Ranges = std::vector<std::pair<Frames, Frames>>;

TEST_F(PartsWindowTest, WithoutPartsTheListIsOneLineAndTheWindowKeepsItsSize) {
    FormMain& w = openWindow();
    const QSize before = w.size();
    EXPECT_FALSE(table().isVisible());
    EXPECT_EQ(w.partsPane().panel()->height(), PartsPane::kLineHeight);
    EXPECT_EQ(w.partsPane().word()->text(), "No parts");
    EXPECT_FALSE(w.CmdAddPart->isEnabled());

    w.SetSelectionFrames(44100, 88200);
    EXPECT_TRUE(w.CmdAddPart->isEnabled());
    click(w.CmdAddPart);
    ASSERT_EQ(w.parts().count(), 1U);
    EXPECT_TRUE(table().isVisible());
    // The window grows by the table and the waveform keeps its height.
    const int grown = PartsPane::kOpenHeight - PartsPane::kLineHeight;
    EXPECT_EQ(w.size(), before + QSize(0, grown));
    EXPECT_EQ(w.wvPosition->height(), 120);
    EXPECT_LE(w.ProgressConvert->geometry().bottom(), w.height());
    EXPECT_LE(w.partsPane().panel()->geometry().bottom(), w.slPosition->y());
    EXPECT_LE(w.wvPosition->geometry().bottom(), w.partsPane().panel()->y());
    EXPECT_EQ(w.partsPane().word()->text(), "1 part");
    EXPECT_EQ(cell(0, 0), "1");
    EXPECT_EQ(cell(0, 1), "Part 1");
    EXPECT_EQ(cell(0, 2), "00:00:01.000");
    EXPECT_EQ(cell(0, 3), "00:00:02.000");
    EXPECT_EQ(cell(0, 4), "00:00:01.000");
    ASSERT_EQ(w.wvPosition->bands().size(), 1U);
    EXPECT_EQ(w.wvPosition->bands()[0].label, "1 Part 1");

    // Gone again, the list folds and the window is as it was.
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(w.parts().count(), 0U);
    EXPECT_EQ(w.size(), before);
    EXPECT_TRUE(w.wvPosition->bands().empty());
}

TEST_F(PartsWindowTest, KeysAddSplitMarkAndUndo) {
    FormMain& w = openWindow();
    w.SetSelectionFrames(0, 4 * 44100);
    key(Qt::Key_A);
    w.session().seek(44100);
    key(Qt::Key_S);
    EXPECT_EQ(ranges(), (Ranges{{0, 44100}, {44100, 176400}}));
    w.SetSelectionFrames(5 * 44100, 6 * 44100);
    key(Qt::Key_Return);
    EXPECT_EQ(w.parts().count(), 3U);
    // The same again overlaps: refused, and said.
    key(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(w.parts().count(), 3U);
    EXPECT_TRUE(w.partsPane().word()->toolTip().startsWith("Parts cannot overlap"));

    w.session().seek(7 * 44100);
    key(Qt::Key_M);
    w.session().seek(8 * 44100);
    key(Qt::Key_M);
    EXPECT_EQ(w.wvPosition->marks(), (std::vector<Frames>{7 * 44100, 8 * 44100}));
    click(w.partsPane().fromMarksButton());
    EXPECT_EQ(ranges(),
              (Ranges{{0, 44100}, {44100, 176400}, {220500, 264600}, {308700, 352800}, {352800, 441000}}));

    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(w.parts().count(), 3U);
    key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(w.parts().count(), 5U);
    key(Qt::Key_Z, Qt::ControlModifier);
    key(Qt::Key_Z, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(w.parts().count(), 5U);
    // Undo takes back selections too.
    w.SetSelectionFrames(100, 200);
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(w.session().selectionBegin(), 5 * 44100);
}

TEST_F(PartsWindowTest, KeysTypedIntoAFieldOrMovingInTheListStayThere) {
    FormMain& w = openWindow();
    w.parts().add(44100, 88200);
    w.parts().add(2 * 44100, 3 * 44100);
    w.parts().add(4 * 44100, 5 * 44100);
    table().setFocus();
    table().setCurrentCell(0, 1);
    ASSERT_EQ(w.session().position(), 44100);
    // The arrows move through the list (each row chosen moves to its part), not the play
    // position by a step.
    key(Qt::Key_Down);
    EXPECT_EQ(table().currentRow(), 1);
    EXPECT_EQ(w.session().position(), 2 * 44100);
    key(Qt::Key_Right);
    EXPECT_EQ(table().currentColumn(), 2);
    key(Qt::Key_End);
    EXPECT_EQ(table().currentColumn(), 4);
    EXPECT_EQ(w.session().position(), 2 * 44100);
    key(Qt::Key_Down);
    key(Qt::Key_Home);
    key(Qt::Key_Right);
    EXPECT_EQ(table().currentRow(), 2);
    EXPECT_EQ(table().currentColumn(), 1);
    EXPECT_EQ(w.session().position(), 4 * 44100);
    // F2 opens the cell; a name with spaces and the letters of the part keys goes in
    // whole, and nothing plays, adds or splits meanwhile.
    key(Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, "A Small Mass");
    key(Qt::Key_Home);
    key(Qt::Key_Delete);
    key(Qt::Key_Return);
    QCoreApplication::processEvents(); // the list takes the cell's text a moment later
    EXPECT_EQ(w.parts().at(2).name, "Small Mass");
    EXPECT_EQ(w.parts().count(), 3U);
    EXPECT_EQ(w.session().playState(), EditSession::PlayState::Paused);
    // The same in the window's own fields.
    w.FadeRow->TextFadeIn->setFocus();
    key(Qt::Key_Space);
    key(Qt::Key_Home);
    key(Qt::Key_Right);
    EXPECT_EQ(w.session().playState(), EditSession::PlayState::Paused);
    EXPECT_EQ(w.session().position(), 4 * 44100);
}

TEST_F(PartsWindowTest, ARowSelectsItsPartAndIsRenamedAndDeletedInPlace) {
    FormMain& w = openWindow();
    w.parts().add(44100, 88200);
    w.parts().add(2 * 44100, 3 * 44100);
    table().selectRow(1);
    EXPECT_EQ(w.session().selectionBegin(), 2 * 44100);
    EXPECT_EQ(w.session().selectionEnd(), 3 * 44100);
    EXPECT_EQ(w.session().position(), 2 * 44100);
    EXPECT_EQ(w.Label2->text(), "Begin: 00:00:02.000");

    table().item(1, 1)->setText("Interview");
    EXPECT_EQ(w.parts().at(1).name, "Interview");
    EXPECT_EQ(w.wvPosition->bands()[1].label, "2 Interview");
    // Typed times go through the parser of the typed marks and the part's rules.
    table().item(1, 2)->setText("00:00:02.500");
    EXPECT_EQ(w.parts().at(1).begin, 110250);
    // The selection shows the chosen part's new times, and one undo takes both back.
    EXPECT_EQ(w.session().selectionBegin(), 110250);
    w.parts().undo();
    EXPECT_EQ(w.parts().at(1).begin, 2 * 44100);
    EXPECT_EQ(w.session().selectionBegin(), 2 * 44100);
    w.parts().redo();
    EXPECT_EQ(w.parts().at(1).begin, 110250);
    table().item(1, 2)->setText("00:00:01.500");
    EXPECT_EQ(w.parts().at(1).begin, 110250);
    EXPECT_EQ(cell(1, 2), "00:00:02.500");
    EXPECT_TRUE(w.partsPane().word()->toolTip().startsWith("Parts cannot overlap"));
    table().item(1, 3)->setText("later");
    EXPECT_TRUE(w.partsPane().word()->toolTip().startsWith("Not a time"));

    table().setFocus();
    table().setCurrentCell(0, 1);
    QTest::keyClick(&table(), Qt::Key_Delete);
    ASSERT_EQ(w.parts().count(), 1U);
    EXPECT_EQ(w.parts().at(0).name, "Interview");
    EXPECT_EQ(cell(0, 0), "1");
}

TEST_F(PartsWindowTest, PartsComeBackWhenTheSameFileOpensAgain) {
    FormMain& w = openWindow();
    const QString path = w.session().sourcePath();
    w.parts().add(1000, 2000, "Kept");
    form.reset();
    makeWindow();
    openWithDialog(path);
    ASSERT_EQ(form->parts().count(), 1U);
    EXPECT_EQ(cell(0, 1), "Kept");
    EXPECT_TRUE(table().isVisible());
}

TEST_F(PartsWindowTest, ListsGoOutAndComeBackThroughTheDialogs) {
    FormMain& w = openWindow();
    w.parts().add(44100, 88200, "One");
    w.parts().add(88200, 132300, "Two");
    const QString labels = dir.filePath("parts.txt");
    shell.saveAnswers.push_back(labels);
    w.partsPane().exportList(false);
    ASSERT_TRUE(QFileInfo::exists(labels));
    w.parts().replaceAll({});
    shell.openAnswers.push_back(labels);
    w.partsPane().importList();
    ASSERT_EQ(w.parts().count(), 2U);
    EXPECT_EQ(w.parts().at(1).name, "Two");
    EXPECT_EQ(w.parts().at(1).end, 132300);
}

TEST_F(PartsWindowTest, SilencesFoundAreProposedUntilAcceptedOrDropped) {
    FormMain& w = openWindow();
    PartsPane& pane = w.partsPane();
    // The fake source is never silent: one part, the whole of it.
    for (const bool accept : {false, true}) {
        pane.findSilences({});
        EXPECT_TRUE(pane.searching());
        EXPECT_TRUE(pane.dropButton()->isVisible());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !pane.searching(); }, 20000));
        ASSERT_EQ(pane.proposals().size(), 1U);
        EXPECT_EQ(pane.proposals()[0].end, 441000);
        ASSERT_EQ(w.wvPosition->bands().size(), 1U);
        EXPECT_TRUE(w.wvPosition->bands()[0].proposed);
        EXPECT_EQ(w.parts().count(), 0U) << "a proposal is no part yet";
        click(accept ? pane.acceptButton() : pane.dropButton());
        EXPECT_TRUE(pane.proposals().empty());
        EXPECT_EQ(w.parts().count(), accept ? 1U : 0U);
        EXPECT_TRUE(pane.findButton()->isVisible());
    }
    EXPECT_FALSE(w.wvPosition->bands()[0].proposed);
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(w.parts().count(), 0U);
}

TEST_F(PartsWindowTest, DraggingTheSelectedPartsEdgesMovesThemUpToTheNeighbours) {
    FormMain& w = openWindow();
    w.parts().add(44100, 88200);
    w.parts().add(2 * 44100, 3 * 44100);
    w.parts().add(5 * 44100, 6 * 44100);
    table().selectRow(1);
    const auto mouse = [&](QEvent::Type type) {
        const QPointF pos(10, w.wvPosition->height() / 2.0);
        QMouseEvent e(type, pos, w.wvPosition->mapToGlobal(pos), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.wvPosition, &e);
    };
    // One drag of the end, through several places and past the next part's begin.
    mouse(QEvent::MouseButtonPress);
    for (const Frames end : {Frames{140000}, Frames{200000}, Frames{250000}})
        w.SetSelectionFrames(2 * 44100, end);
    mouse(QEvent::MouseButtonRelease);
    EXPECT_EQ(ranges(), (Ranges{{44100, 88200}, {88200, 220500}, {220500, 264600}}));
    EXPECT_EQ(w.session().selectionEnd(), 220500);
    EXPECT_EQ(cell(1, 3), "00:00:05.000");
    // The begin typed back past the part before: held there, and no step to undo.
    w.SetSelectionFrames(1000, 220500);
    EXPECT_EQ(w.parts().at(1).begin, 88200);
    EXPECT_EQ(w.session().selectionBegin(), 88200);
    EXPECT_EQ(w.parts().undoText(), "Move edge");
    // The end typed: the part follows, and one undo takes back both.
    w.SetSelectionFrames(88200, 200000);
    EXPECT_EQ(w.parts().at(1).end, 200000);
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(w.parts().at(1).end, 220500);
    EXPECT_EQ(w.session().selectionEnd(), 220500);
    // Then the drag in one step: the part and the selection.
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(w.parts().at(1).end, 3 * 44100);
    EXPECT_EQ(w.session().selectionEnd(), 3 * 44100);
    // Another selection leaves the parts alone.
    w.SetSelectionFrames(10, 20);
    w.SetSelectionFrames(10, 30);
    EXPECT_EQ(ranges(), (Ranges{{44100, 88200}, {88200, 132300}, {220500, 264600}}));
}

} // namespace
