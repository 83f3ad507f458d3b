#include "platform/PlainText.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMessageBox>
#include <QTextDocument>
#include <QToolTip>

namespace platform {

void PlainTextKeeper::watch(QWidget& window)
{
    auto* keeper = new PlainTextKeeper(&window);
    window.installEventFilter(keeper);
    for (QAbstractItemView* view : window.findChildren<QAbstractItemView*>())
        view->viewport()->installEventFilter(keeper);
}

bool PlainTextKeeper::eventFilter(QObject* watched, QEvent* event)
{
    // A box is polished just before it is first shown, its text already set; the format is
    // kept for any text set later.
    if (event->type() == QEvent::ChildPolished) {
        if (auto* box = qobject_cast<QMessageBox*>(static_cast<QChildEvent*>(event)->child()))
            box->setTextFormat(Qt::PlainText);
        return false;
    }
    if (event->type() != QEvent::ToolTip)
        return false;
    auto* view = qobject_cast<QAbstractItemView*>(watched->parent());
    if (view == nullptr || view->viewport() != watched)
        return false;
    // A tooltip label guesses the format of its text, so the tip goes to it as the rich text
    // that shows exactly the tip's characters.
    const auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = view->indexAt(help->pos());
    const QString tip = index.data(Qt::ToolTipRole).toString();
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), Qt::convertFromPlainText(tip, Qt::WhiteSpaceNoWrap),
            view, view->visualRect(index));
    return true;
}

} // namespace platform
