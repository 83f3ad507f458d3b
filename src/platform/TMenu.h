#pragma once

#include "platform/Events.h"

#include <QAction>
#include <QMenuBar>
#include <memory>

class QMenu;

namespace platform {

// NOLINTBEGIN(readability-identifier-naming): names of the window description's classes.

// A menu item: a command, a separator (caption "-") or, once it has items of its own, a menu.
class TMenuItem : public QAction {
    Q_OBJECT
public:
    explicit TMenuItem(QObject* owner);
    ~TMenuItem() override;

    void SetCaption(const QString& caption);
    // Adds a child item, which makes this item a menu.
    void Add(TMenuItem* item);
    QMenu* SubMenu() const { return m_menu.get(); }

    TNotifyEvent OnClick;

private:
    std::unique_ptr<QMenu> m_menu;
};

// The menu bar of a form.
class TMainMenu : public QMenuBar {
    Q_OBJECT
public:
    explicit TMainMenu(QWidget* parent);
    void Add(TMenuItem* item);
};

// NOLINTEND(readability-identifier-naming)

} // namespace platform
