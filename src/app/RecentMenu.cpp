/*
 * Adds a recent-files menu to the "Open" button, opened from a small arrow button inside the
 * button's right edge or by a right-click. An event filter moves the arrow whenever "Open" is
 * resized. The menu is emptied and rebuilt from the stored list each time it is about to show.
 * Each entry passes its full path and its missing flag out through `chosen`.
 */
#include "app/RecentMenu.h"

#include "settings/core/RecentFiles.h"

#include <QDir>
#include <QEvent>
#include <QFontMetrics>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace {

// The widest an entry's path is shown, in pixels; longer paths lose their middle.
constexpr int kEntryWidth = 460;
// Width in pixels of the arrow button that sits inside the right edge of "Open".
constexpr int kArrowWidth = 16;

} // namespace

RecentMenu::RecentMenu(QPushButton* open)
    : QObject(open), m_open(open), m_arrow(new QToolButton(open)), m_menu(new QMenu(open)) {
    m_menu->setObjectName(QStringLiteral("MenuRecent"));
    m_arrow->setObjectName(QStringLiteral("CmdRecent"));
    m_arrow->setArrowType(Qt::DownArrow);
    m_arrow->setAutoRaise(true);
    m_arrow->setFocusPolicy(Qt::NoFocus);
    m_arrow->setToolTip(QStringLiteral("Open a recent file"));
    m_arrow->setMenu(m_menu);
    m_arrow->setPopupMode(QToolButton::InstantPopup);
    connect(m_menu, &QMenu::aboutToShow, this, &RecentMenu::fill);

    m_open->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_open, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_menu->popup(m_open->mapToGlobal(at)); });
    m_open->installEventFilter(this);
    placeArrow();
}

// The arrow sits 2 px inside each edge of "Open", flush with the right. For example, a 100×30
// button gives inside x 2 to 97 and a height of 26, so the arrow covers x 82 to 97 (97 − 16 + 1 =
// 82).
void RecentMenu::placeArrow() {
    const QRect inside = m_open->rect().adjusted(2, 2, -2, -2);
    m_arrow->setGeometry(inside.right() - kArrowWidth + 1, inside.top(), kArrowWidth, inside.height());
}

bool RecentMenu::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_open && event->type() == QEvent::Resize)
        placeArrow();
    // The base filter's result is returned, so the resize still reaches "Open" itself.
    return QObject::eventFilter(watched, event);
}

void RecentMenu::fill() {
    m_menu->clear();
    const std::vector<RecentFiles::Entry> entries = RecentFiles::load().entries();
    // The action captures the saved path as it stands now, so a later setLastSaved does not change
    // a menu already built.
    if (!m_lastSaved.isEmpty()) {
        connect(m_menu->addAction(QStringLiteral("Show Saved File in Folder")), &QAction::triggered, this,
                [this, path = m_lastSaved] { emit showSaved(path); });
        m_menu->addSeparator();
    }
    if (entries.empty()) {
        m_menu->addAction(QStringLiteral("No recent files"))->setEnabled(false);
        return;
    }
    const QFontMetrics metrics(m_menu->font());
    int number = 0;
    for (const RecentFiles::Entry& entry : entries) {
        const QString native = QDir::toNativeSeparators(entry.path);
        QString text = metrics.elidedText(native, Qt::ElideMiddle, kEntryWidth);
        // A literal "&" in a path is doubled so the menu shows it instead of taking it as a
        // shortcut key.
        text.replace(QLatin1Char('&'), QStringLiteral("&&"));
        ++number;
        // Entries one to nine get their digit as the shortcut key. The tenth entry, and any after
        // it, is labelled "10" with 0 as its key.
        if (number < 10)
            text = QStringLiteral("&%1  %2").arg(number).arg(text);
        else
            text = QStringLiteral("1&0  %1").arg(text);
        if (entry.missing)
            text += QStringLiteral(" (missing)");
        QAction* action = m_menu->addAction(text);
        action->setToolTip(native);
        // The action's data keeps the full path in its stored form, not the shortened,
        // native-separator text.
        action->setData(entry.path);
        if (entry.missing) {
            QFont font = action->font();
            font.setItalic(true);
            action->setFont(font);
        }
        connect(action, &QAction::triggered, this,
                [this, path = entry.path, missing = entry.missing] { emit chosen(path, missing); });
    }
    m_menu->addSeparator();
    // "Clear List" saves an empty RecentFiles over the stored list.
    connect(m_menu->addAction(QStringLiteral("Clear List")), &QAction::triggered, this, [] {
        RecentFiles none;
        none.save();
    });
}
