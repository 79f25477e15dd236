/*
 * Checks the skin by rendering a sample window and reading pixels. It checks that the sheet
 * applies without Qt warnings and that every picture the sheet names exists and loads. Named
 * buttons get their own look, and disabling the cut button makes it paler. Unknown names, a null
 * button, a null widget or a missing sheet change nothing and open nothing, and the program icon
 * comes in seven exact sizes. SampleWindow owns its controls through Qt parents, and
 * WarningCatcher collects warnings while alive.
 */
#include "settings/Skin.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The colours expected at the sampled pixels: the plain window background and the Begin/End
// bracket.
constexpr QRgb kWindowColour = qRgb(213, 222, 242);
constexpr QRgb kBracketColour = qRgb(74, 104, 170);

// A window with the kinds of controls the program's windows hold.
struct SampleWindow {
    // Members are built in declaration order, so window exists before the controls below are
    // parented to it, and frame exists before combo and check. Deleting window deletes them all.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QPushButton* cut = new QPushButton(QStringLiteral("Cut  "), window.get());
    QPushButton* begin = new QPushButton(QStringLiteral("Set Begin"), window.get());
    QPushButton* end = new QPushButton(QStringLiteral("Set End "), window.get());
    QPushButton* plain = new QPushButton(QStringLiteral("Open"), window.get());
    QGroupBox* frame = new QGroupBox(QStringLiteral("Output format"), window.get());
    QComboBox* combo = new QComboBox(frame);
    QCheckBox* check = new QCheckBox(QStringLiteral("Tags"), frame);
    QLabel* label = new QLabel(QStringLiteral("Begin: 00:00:00"), window.get());

    SampleWindow() {
        window->resize(400, 200);
        cut->setGeometry(10, 10, 80, 27);
        begin->setGeometry(100, 10, 80, 27);
        end->setGeometry(190, 10, 80, 27);
        plain->setGeometry(280, 10, 80, 27);
        frame->setGeometry(10, 60, 300, 80);
        combo->addItems({QStringLiteral("MP3"), QStringLiteral("WAV")});
        combo->setGeometry(10, 20, 80, 22);
        check->setGeometry(100, 20, 100, 22);
        label->setGeometry(10, 160, 200, 18);
    }

    // grab renders the widget as drawn, so styled colours can be read as pixels.
    QImage shot(QWidget* w) const { return w->grab().toImage(); }
};

// Collects Qt's warnings while alive: a style sheet Qt cannot parse only warns.
class WarningCatcher {
public:
    // The comma first empties the shared list, then installs the handler. The list is static
    // because a message handler is a plain function pointer.
    WarningCatcher() { s_warnings.clear(), m_previous = qInstallMessageHandler(&WarningCatcher::handler); }
    ~WarningCatcher() { qInstallMessageHandler(m_previous); }
    QStringList warnings() const { return s_warnings; }

private:
    static void handler(QtMsgType type, const QMessageLogContext&, const QString& text) {
        // Debug and info messages are ignored; warnings and anything worse are kept.
        if (type != QtDebugMsg && type != QtInfoMsg)
            s_warnings << text;
    }
    static inline QStringList s_warnings;
    QtMessageHandler m_previous = nullptr;
};

// A pixel counts as green when its green channel beats both red and blue by more than 20. For
// example (60, 140, 60) counts, but (100, 110, 100) does not.
bool isGreen(QRgb c) {
    return qGreen(c) > qRed(c) + 20 && qGreen(c) > qBlue(c) + 20;
}

} // namespace

TEST(Skin, GivesTheWindowTheSkinColourWithoutParseWarnings) {
    SampleWindow s;
    // Still alive through show, so warnings from parsing the sheet at show time are caught as
    // well.
    WarningCatcher catcher;
    ApplySkin(s.window.get());
    s.window->show();
    const QImage image = s.shot(s.window.get());

    EXPECT_FALSE(s.window->styleSheet().isEmpty());
    // Pixel (395, 50) sits right of the buttons and above the group box, so it shows bare window
    // background.
    EXPECT_EQ(image.pixel(395, 50), kWindowColour);
    EXPECT_TRUE(catcher.warnings().isEmpty()) << catcher.warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(Skin, EveryPictureTheSheetNamesIsShipped) {
    QFile sheetFile(SkinSheetPath());
    ASSERT_TRUE(sheetFile.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString sheet = QString::fromUtf8(sheetFile.readAll());
    // Captures the text between "url(" and the first ")", which is then used as a path.
    const QRegularExpression url(QStringLiteral(R"(url\(([^)]+)\))"));
    int pictures = 0;
    for (auto match = url.globalMatch(sheet); match.hasNext(); ++pictures) {
        const QString path = match.next().captured(1).trimmed();
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
        EXPECT_FALSE(QImage(path).isNull()) << path.toStdString();
    }
    // Guards against a pattern that matches nothing and so would check nothing.
    EXPECT_GT(pictures, 0);
}

TEST(Skin, NamedElementsHaveTheirOwnLook) {
    SampleWindow s;
    ApplySkin(s.window.get());
    s.window->show();
    // The window binds its buttons after it has been skinned.
    ApplySkinElement(QStringLiteral("ButtonCut"), s.cut);
    ApplySkinElement(QStringLiteral("ButtonBegin"), s.begin);
    ApplySkinElement(QStringLiteral("ButtonEnd"), s.end);

    // The element name is stored as a widget property, and Open, never named, has none.
    EXPECT_EQ(s.cut->property(kSkinElementProperty).toString(), QStringLiteral("ButtonCut"));
    EXPECT_EQ(s.begin->property(kSkinElementProperty).toString(), QStringLiteral("ButtonBegin"));
    EXPECT_EQ(s.end->property(kSkinElementProperty).toString(), QStringLiteral("ButtonEnd"));
    EXPECT_FALSE(s.plain->property(kSkinElementProperty).isValid());

    const QImage cut = s.shot(s.cut), begin = s.shot(s.begin), end = s.shot(s.end), plain = s.shot(s.plain);
    // Every sample is taken at mid height, a few pixels inside a button's edge.
    const int mid = cut.height() / 2;
    EXPECT_TRUE(isGreen(cut.pixel(4, mid)));
    EXPECT_FALSE(isGreen(plain.pixel(4, mid)));
    // Begin and End carry a bracket on the side of the selection they mark.
    EXPECT_EQ(begin.pixel(1, mid), kBracketColour);
    EXPECT_NE(begin.pixel(begin.width() - 2, mid), kBracketColour);
    EXPECT_EQ(end.pixel(end.width() - 2, mid), kBracketColour);
    EXPECT_NE(end.pixel(1, mid), kBracketColour);
    EXPECT_NE(plain.pixel(1, mid), kBracketColour);
}

TEST(Skin, DisabledCutButtonIsAPalerGreen) {
    SampleWindow s;
    ApplySkin(s.window.get());
    ApplySkinElement(QStringLiteral("ButtonCut"), s.cut);
    s.window->show();
    // The same pixel is sampled before and after disabling. The disabled colour must stay
    // green-led with a higher channel sum, which means paler.
    const QRgb enabled = s.shot(s.cut).pixel(4, s.cut->height() / 2);
    s.cut->setEnabled(false);
    const QRgb disabled = s.shot(s.cut).pixel(4, s.cut->height() / 2);

    EXPECT_GT(qGreen(disabled), qRed(disabled));
    EXPECT_GT(qGreen(disabled), qBlue(disabled));
    EXPECT_GT(qRed(disabled) + qGreen(disabled) + qBlue(disabled),
              qRed(enabled) + qGreen(enabled) + qBlue(enabled));
}

TEST(Skin, UnknownElementOrMissingButtonChangesNothing) {
    SampleWindow s;
    ApplySkin(s.window.get());
    // The element names match case-sensitively, so an unknown name, wrong case or a null button
    // leaves no property.
    ApplySkinElement(QStringLiteral("ButtonNone"), s.plain);
    ApplySkinElement(QStringLiteral("buttoncut"), s.plain);
    ApplySkinElement(QStringLiteral("ButtonCut"), nullptr);
    EXPECT_FALSE(s.plain->property(kSkinElementProperty).isValid());
}

TEST(Skin, MissingSheetChangesNothingAndShowsNothing) {
    SampleWindow s;
    const QString ownSheet = QStringLiteral("QLabel { color: red; }");
    s.window->setStyleSheet(ownSheet);
    const auto windowsBefore = QApplication::topLevelWidgets().size();

    // Neither a missing resource nor a null widget applies anything. The window keeps its own
    // sheet, and no window or modal dialog appears.
    EXPECT_FALSE(ApplySkinSheet(s.window.get(), QStringLiteral(":/sondavo/skin/missing.qss")));
    EXPECT_FALSE(ApplySkinSheet(nullptr, SkinSheetPath()));

    EXPECT_EQ(s.window->styleSheet(), ownSheet);
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windowsBefore);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(Skin, ProgramIconHasEverySize) {
    const QIcon icon = ProgramIcon();
    ASSERT_FALSE(icon.isNull());
    // Each size renders at exactly that size, and exactly seven sizes exist.
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        EXPECT_EQ(icon.pixmap(QSize(size, size)).size(), QSize(size, size)) << size;
    EXPECT_EQ(icon.availableSizes().size(), 7);
}
