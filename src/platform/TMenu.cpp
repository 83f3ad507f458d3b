/*
 * Builds menus from items that become submenus on their first child. The submenu's title is taken
 * at that moment, and the bar looks for a submenu only while an item is being added, so captions
 * are set first, children next, and the bar comes last.
 */
#include "platform/TMenu.h"

#include <QMenu>

namespace platform {

TMenuItem::TMenuItem(QObject* owner)
    : QAction(owner)
{
    connect(this, &QAction::triggered, this, [this] { dispatchClick(OnClick, this); });
}

TMenuItem::~TMenuItem() = default;

void TMenuItem::SetCaption(const QString& caption)
{
    if (caption == QLatin1String("-")) {
        setSeparator(true);
        return;
    }
    // A '&' would mark an accelerator in Qt; the captions carry none, so any '&' is literal.
    QString text = caption;
    // "R&D" is stored as "R&&D", which Qt draws as "R&D".
    text.replace(QLatin1Char('&'), QLatin1String("&&"));
    setText(text);
    setIconVisibleInMenu(false);
}

void TMenuItem::Add(TMenuItem* item)
{
    if (!m_menu) {
        m_menu = std::make_unique<QMenu>();
        m_menu->setTitle(text());
    }
    m_menu->addAction(item);
}

TMainMenu::TMainMenu(QWidget* parent)
    : QMenuBar(parent)
{
    setNativeMenuBar(false);
}

void TMainMenu::Add(TMenuItem* item)
{
    if (QMenu* menu = item->SubMenu())
        addMenu(menu);
    else
        addAction(item);
}

} // namespace platform
