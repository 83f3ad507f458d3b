// The text area's mouse: clicks, selection by dragging, the wheel, and drag and drop.

#include "platform/memo/TMemo.h"

#include "platform/memo/CodePageText.h"
#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QWheelEvent>
#include <algorithm>

namespace platform {

void TMemo::mousePressEvent(QMouseEvent* event)
{
    const QPointF pos = event->position();
    m_pressPoint = pos.toPoint();
    m_mightStartDrag = false;
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_mousePressed = true;
    clearPreedit();
    if (m_tripleClickTimer.isActive()
        && (pos - m_tripleClickPoint).toPoint().manhattanLength()
            < QApplication::startDragDistance()) {
        const core::TextRange line = m_editor.lineAt(m_editor.caret());
        m_editor.select(line.pos, line.pos + line.len);
        m_lineOnTripleClick = line;
        m_tripleClickTimer.stop();
    } else {
        const std::size_t hit = hitTest(pos);
        if (event->modifiers() == Qt::ShiftModifier) {
            if (m_lineOnTripleClick && m_lineOnTripleClick->len > 0)
                extendLinewise(hit);
            else if (m_wordOnDoubleClick && m_wordOnDoubleClick->len > 0)
                extendWordwise(hit, pos.x());
            else
                moveCaret(hit, true);
        } else {
            if (m_editor.hasSelection() && hit >= m_editor.selectionStart()
                && hit <= m_editor.selectionEnd()) {
                m_mightStartDrag = true;
                return;
            }
            moveCaret(hit, false);
            m_wordOnDoubleClick.reset();
            m_lineOnTripleClick.reset();
        }
    }
    caretMoved();
}

void TMemo::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if ((event->buttons() & Qt::LeftButton) == 0)
        return;
    if (m_mightStartDrag) {
        if ((pos - m_pressPoint).manhattanLength() > QApplication::startDragDistance())
            startDrag();
        return;
    }
    const std::size_t hit = hitTest(event->position());
    if (m_lineOnTripleClick && m_lineOnTripleClick->len > 0)
        extendLinewise(hit);
    else if (m_wordOnDoubleClick && m_wordOnDoubleClick->len > 0)
        extendWordwise(hit, event->position().x());
    else if (m_mousePressed)
        moveCaret(hit, true);
    // No scrolling to the caret while the button is held: the autoscroll does that.
    caretMovedInPlace();
    if (event->source() == Qt::MouseEventNotSynthesized) {
        m_autoScrollPoint = pos;
        // The first step a tenth of a second after the pointer leaves the view, as the standard
        // control's mouse move started its autoscroll timer.
        if (viewport()->rect().contains(pos))
            m_autoScrollTimer.stop();
        else if (!m_autoScrollTimer.isActive())
            m_autoScrollTimer.start(100, this);
    }
}

// Past the edges of the view while the button is held, the view scrolls a row at a time, the
// faster the further out the pointer is, and the selection follows it.
void TMemo::autoScroll(QPoint viewportPoint)
{
    const QRect visible = viewport()->rect();
    QMouseEvent move(QEvent::MouseMove, QPointF(viewportPoint),
        QPointF(viewport()->mapToGlobal(viewportPoint)), Qt::NoButton, Qt::LeftButton,
        QGuiApplication::keyboardModifiers());
    mouseMoveEvent(&move);
    const int deltaY
        = std::max(viewportPoint.y() - visible.top(), visible.bottom() - viewportPoint.y())
        - visible.height();
    const int deltaX
        = std::max(viewportPoint.x() - visible.left(), visible.right() - viewportPoint.x())
        - visible.width();
    int delta = std::max(deltaX, deltaY);
    if (delta >= 0) {
        // The standard control's autoscroll timer: the next step after 4900 / delta² ms, delta
        // being how many pixels the pointer is past the edge, at least 7, so 100 ms at most
        // (7² · 100 = 4900), quicker with the square of the distance.
        delta = std::max(delta, 7);
        m_autoScrollTimer.start(4900 / (delta * delta), this);
        if (deltaY > 0) {
            m_view->scrollBy(viewportPoint.y() < visible.center().y() ? -1 : 1);
            viewport()->update();
        }
    }
}

void TMemo::mouseReleaseEvent(QMouseEvent* event)
{
    const QPointF pos = event->position();
    if (m_mightStartDrag && event->button() == Qt::LeftButton) {
        m_mousePressed = false;
        moveCaret(hitTest(pos), false);
        m_mightStartDrag = false;
    }
    if (m_mousePressed) {
        m_mousePressed = false;
        setClipboardSelection();
    } else if (event->button() == Qt::MiddleButton
        && QApplication::clipboard()->supportsSelection()) {
        moveCaret(hitTest(pos), false);
        insertMime(QApplication::clipboard()->mimeData(QClipboard::Selection));
    }
    if (event->source() == Qt::MouseEventNotSynthesized && m_autoScrollTimer.isActive()) {
        m_autoScrollTimer.stop();
        ensureCaretVisible();
    }
    caretMovedInPlace();
}

void TMemo::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_mightStartDrag = false;
    clearPreedit();
    const QPointF pos = event->position();
    moveCaret(hitTest(pos), false);
    const core::Row row = m_view->rowOf(pointOf(m_editor.caret()));
    if (row.end > row.start) {
        const core::TextRange word = m_editor.wordAt(m_editor.caret());
        m_editor.select(word.pos, word.pos + word.len);
    }
    m_wordOnDoubleClick = core::TextRange { m_editor.selectionStart(),
        m_editor.selectionEnd() - m_editor.selectionStart() };
    m_tripleClickPoint = pos;
    m_tripleClickTimer.start(QApplication::doubleClickInterval(), this);
    if (m_editor.hasSelection())
        setClipboardSelection();
    caretMovedInPlace();
}

// A drag that began with a double click: inside the first word that word stays selected;
// elsewhere the selection goes from that word to the start or the end of the word the drag
// reaches (the editor's rule), whichever is nearer the pointer, when the pointer is over that
// word's row.
void TMemo::extendWordwise(std::size_t pos, qreal x)
{
    const core::TextRange first = *m_wordOnDoubleClick;
    if (pos >= first.pos && pos <= first.pos + first.len) {
        m_editor.select(first.pos, first.pos + first.len);
        return;
    }
    const std::optional<core::TextRange> reached = m_editor.dragWordAt(pos);
    if (!reached)
        return;
    const core::TextRange word = *reached;
    const core::TextPoint startPoint = pointOf(word.pos);
    const core::TextPoint endPoint = pointOf(word.pos + word.len);
    const core::Row row = m_view->rowOf(startPoint);
    if (!row.holds(endPoint) && !(endPoint.offset == row.end && endPoint.line == row.line))
        return;
    const qreal startX = xOf(startPoint);
    const qreal endX = xOf(endPoint);
    if (x < startX || x > endX)
        return;
    const std::size_t anchor = pos < first.pos ? first.pos + first.len : first.pos;
    const std::size_t caret = x - startX < endX - x ? word.pos : word.pos + word.len;
    m_editor.select(anchor, caret);
    setClipboardSelection();
}

// A drag or Shift+click after a triple click selects whole lines from the first one.
void TMemo::extendLinewise(std::size_t pos)
{
    const core::TextRange first = *m_lineOnTripleClick;
    if (pos >= first.pos && pos <= first.pos + first.len) {
        m_editor.select(first.pos, first.pos + first.len);
        return;
    }
    const core::TextRange line = m_editor.lineAt(pos);
    if (pos < first.pos)
        m_editor.select(first.pos + first.len, line.pos);
    else
        m_editor.select(first.pos, line.pos + line.len);
    setClipboardSelection();
}

void TMemo::wheelEvent(QWheelEvent* event)
{
    // The system's wheel setting gives the rows a notch scrolls; Ctrl or Shift scroll by pages.
    const bool byPage = (event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) != 0;
    m_view->wheel(event->angleDelta().y() / 120.0, QApplication::wheelScrollLines(), byPage);
    viewport()->update();
    event->accept();
    updateMicroFocus();
}

// The press that started the drag still counts as one that might have: the platform's drag
// holds the button's release back until the drag is over and then delivers it here, and that
// release puts the caret at its point in the text as it is after the drop, as the standard
// control's did (a move to an earlier place leaves the caret before the moved text).
void TMemo::startDrag()
{
    m_mousePressed = false;
    auto* drag = new QDrag(viewport());
    drag->setMimeData(selectionMime().release());
    const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    if (action == Qt::MoveAction && drag->target() != viewport())
        runEdit([&] { m_editor.removeSelection(core::EditKind::Cut); });
}

void TMemo::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData() == nullptr || !event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void TMemo::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData() == nullptr || !event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void TMemo::dropEvent(QDropEvent* event)
{
    if (event->mimeData() == nullptr || !event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    const std::size_t at = hitTest(event->position());
    const bool move = event->dropAction() == Qt::MoveAction && event->source() == viewport();
    const std::string bytes = inputBytes(event->mimeData()->text());
    runEdit([&] { m_editor.drop(at, bytes, move); });
    event->acceptProposedAction();
}

} // namespace platform
