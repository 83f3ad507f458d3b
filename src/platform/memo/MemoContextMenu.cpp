#include "platform/memo/MemoContextMenu.h"

#include "platform/memo/TMemo.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QIcon>
#include <QKeySequence>
#include <QMimeData>
#include <QShortcut>

namespace platform {

namespace {

    // Whether an enabled shortcut of the program, active where the memo is, already takes the
    // keys; the menu then leaves them out, so that it does not promise what the keys do not do.
    bool keysTakenElsewhere(const QKeySequence& keys, const QWidget& memo)
    {
        const QWidget* window = memo.window();
        const auto activeHere = [window](Qt::ShortcutContext context, const QObject* owner) {
            if (context == Qt::ApplicationShortcut)
                return true;
            const auto* widget = qobject_cast<const QWidget*>(owner);
            return widget != nullptr && widget->window() == window;
        };
        for (const QWidget* top : QApplication::topLevelWidgets()) {
            for (const QShortcut* shortcut : top->findChildren<QShortcut*>()) {
                if (shortcut->isEnabled() && shortcut->keys().contains(keys)
                    && activeHere(shortcut->context(), shortcut->parent()))
                    return true;
            }
            for (const QAction* action : top->findChildren<QAction*>()) {
                if (action->isEnabled() && action->shortcuts().contains(keys)
                    && activeHere(action->shortcutContext(), action->parent()))
                    return true;
            }
        }
        return false;
    }

    // The entry's text: the catalogue's translation of the standard control's own source text,
    // then a tab and the key that does the same, as the platform writes it.
    QString entryText(const QWidget& memo, const char* source, QKeySequence::StandardKey key)
    {
        QString text = QCoreApplication::translate("QWidgetTextControl", source);
        const QKeySequence keys(key);
        if (!QCoreApplication::testAttribute(Qt::AA_DontShowShortcutsInContextMenus)
            && !keysTakenElsewhere(keys, memo))
            text += QLatin1Char('\t') + keys.toString(QKeySequence::NativeText);
        return text;
    }

    template <class Slot>
    QAction* addEntry(QMenu& menu, TMemo& memo, const QString& text, const char* name,
        const char* iconName, bool enabled, Slot slot)
    {
        QAction* action = menu.addAction(text);
        QObject::connect(action, &QAction::triggered, &memo, slot);
        action->setEnabled(enabled);
        action->setObjectName(QString::fromLatin1(name));
        const QIcon icon = QIcon::fromTheme(QString::fromLatin1(iconName));
        if (!icon.isNull())
            action->setIcon(icon);
        return action;
    }

    // Paste is offered for any clipboard that holds text, even an empty one, as the text area
    // takes it; an image alone is not.
    bool clipboardHasText()
    {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        return data != nullptr && data->hasText();
    }

} // namespace

std::unique_ptr<QMenu> createMemoContextMenu(TMemo& memo)
{
    auto menu = std::make_unique<QMenu>(&memo);
    const bool selected = memo.caretPosition() != memo.anchorPosition();
    addEntry(*menu, memo, entryText(memo, "&Undo", QKeySequence::Undo), "edit-undo", "edit-undo",
        memo.isUndoAvailable(), [&memo] { memo.undo(); });
    addEntry(*menu, memo, entryText(memo, "&Redo", QKeySequence::Redo), "edit-redo", "edit-redo",
        memo.isRedoAvailable(), [&memo] { memo.redo(); });
    menu->addSeparator();
    addEntry(*menu, memo, entryText(memo, "Cu&t", QKeySequence::Cut), "edit-cut", "edit-cut",
        selected, [&memo] { memo.CutToClipboard(); });
    addEntry(*menu, memo, entryText(memo, "&Copy", QKeySequence::Copy), "edit-copy", "edit-copy",
        selected, [&memo] { memo.CopyToClipboard(); });
    addEntry(*menu, memo, entryText(memo, "&Paste", QKeySequence::Paste), "edit-paste",
        "edit-paste", clipboardHasText(), [&memo] { memo.PasteFromClipboard(); });
    addEntry(*menu, memo, QCoreApplication::translate("QWidgetTextControl", "Delete"),
        "edit-delete", "edit-delete", selected, [&memo] { memo.deleteSelection(); });
    menu->addSeparator();
    addEntry(*menu, memo, entryText(memo, "Select All", QKeySequence::SelectAll), "select-all",
        "edit-select-all", memo.TextLength() > 0, [&memo] { memo.selectAll(); });
    return menu;
}

} // namespace platform
