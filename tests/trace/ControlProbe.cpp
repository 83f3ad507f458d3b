#include "ControlProbe.h"

#include "platform/memo/TMemo.h"

#include <QApplication>
#include <QFocusEvent>
#include <QWidget>
#include <memory>

namespace trace {

ControlState probeControl(const platform::TMemo& memo)
{
    ControlState state;
    state.caret = memo.caretPosition();
    state.anchor = memo.anchorPosition();
    state.undoAvailable = memo.isUndoAvailable();
    state.redoAvailable = memo.isRedoAvailable();
    state.firstVisible = memo.topPosition();
    return state;
}

QImage freshAreaPicture(const platform::TMemo& memo)
{
    // A window of its own that counts as shown (the area keeps its fractions of a pixel only
    // then) but never reaches the screen, so that it takes neither the activation nor the focus
    // from the session's window.
    QWidget window;
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.resize(memo.size());
    auto* fresh = new platform::TMemo(&window);
    fresh->setFocusPolicy(Qt::NoFocus);
    fresh->setFont(memo.font());
    fresh->setPalette(memo.palette());
    fresh->setGeometry(0, 0, memo.width(), memo.height());
    window.show();
    fresh->Lines().SetText(memo.Lines().Text());
    fresh->setSelection(memo.anchorPosition(), memo.caretPosition());
    if (memo.hasFocus()) {
        // The focus as the area's own drawing sees it, without taking it from the session.
        QFocusEvent focusIn(QEvent::FocusIn, Qt::OtherFocusReason);
        QApplication::sendEvent(fresh, &focusIn);
    }
    fresh->setViewPlace(memo.viewPlace());
    return fresh->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace trace
