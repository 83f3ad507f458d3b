// The text area's widget: its text and the byte interface over it, the edits and their updates,
// the clipboard, the font and colours, the size, the focus and the timers.

#include "platform/memo/TMemo.h"

#include "core/CodePage.h"
#include "core/LineBreaks.h"
#include "platform/Events.h"
#include "platform/Exception.h"
#include "platform/memo/CodePageText.h"
#include "platform/memo/DocumentFormat.h"
#include "platform/memo/MemoAccessible.h"
#include "platform/memo/MemoContextMenu.h"
#include "platform/memo/RowMetrics.h"
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QStyleHints>
#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

namespace platform {

namespace {

    // Compares the store's text with bytes as their line breaks normalised would make them,
    // without making the normalised copy.
    class NormalisedMatch {
    public:
        explicit NormalisedMatch(std::string_view bytes)
            : m_bytes(bytes)
        {
        }
        // Matches the next piece of the store; false as soon as it differs.
        bool next(std::string_view piece)
        {
            for (const char ch : piece) {
                if (!nextByte(ch))
                    return false;
            }
            return true;
        }
        bool atEnd() const { return m_pendingLf == false && m_at == m_bytes.size(); }

    private:
        bool nextByte(char ch)
        {
            if (m_pendingLf) {
                m_pendingLf = false;
                return ch == '\n';
            }
            if (m_at >= m_bytes.size())
                return false;
            const char own = m_bytes[m_at++];
            if (own == '\r' || own == '\n') {
                if (own == '\r' && m_at < m_bytes.size() && m_bytes[m_at] == '\n')
                    ++m_at;
                m_pendingLf = true;
                return ch == '\r';
            }
            return ch == own;
        }

        std::string_view m_bytes;
        std::size_t m_at = 0;
        bool m_pendingLf = false;
    };

} // namespace

TMemo::TMemo(QWidget* parent)
    : QAbstractScrollArea(parent)
    , TControl(static_cast<QWidget&>(*this))
    , m_lines(*this)
    , m_editor(m_store, kCapacity)
    , m_layouts(m_store)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_KeyCompression);
    setAttribute(Qt::WA_InputMethodEnabled);
    setInputMethodHints(Qt::ImhMultiLine);
    setAcceptDrops(true);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    viewport()->setCursor(Qt::IBeamCursor);
    installMemoAccessibility();
    m_editor.setReplacedHandler([this](const core::Replaced& edit, std::string_view removed) {
        textReplaced(edit, removed);
    });
    m_wrapWidth = std::max(0, viewport()->width() - 2 * kDocumentMargin);
    m_tables = measureRowMetrics(font(), kTabStopDistance);
    m_rows = std::make_unique<core::StoreRows>(
        m_store, m_tables, static_cast<core::Fixed>(m_wrapWidth * core::kFixedOne));
    m_view = std::make_unique<core::ViewModel>(*m_rows, [this] {
        return core::ViewModel::Screen { viewport()->isVisible(), viewport()->updatesEnabled() };
    });
    m_layouts.setFormat(font(), viewport(), m_wrapWidth);
    updateColors();
    geometryChanged();
}

TMemo::~TMemo() = default;

void TMemo::Clear()
{
    m_store.assign({});
    textLoaded();
}

void TMemo::setRepainting(bool on)
{
    setUpdatesEnabled(on);
    if (on)
        viewport()->repaint();
}

std::size_t TMemo::TextLength() const { return m_store.size(); }

std::string TMemo::ReadText() const { return m_store.text(); }

bool TMemo::holdsText(std::string_view bytes, std::size_t missing) const
{
    // Bytes of another length once normalised are another text; bytes whose breaks are all
    // CR LF compare piece by piece with the store's own spans.
    if (bytes.size() + missing != m_store.size())
        return false;
    if (missing == 0) {
        bool same = true;
        std::size_t at = 0;
        m_store.forEachSpan(0, bytes.size(), [&](std::string_view piece) {
            same = same && bytes.substr(at, piece.size()) == piece;
            at += piece.size();
        });
        return same;
    }
    NormalisedMatch match(bytes);
    bool same = true;
    m_store.forEachSpan(0, m_store.size(), [&](std::string_view piece) {
        if (same)
            same = match.next(piece);
    });
    return same && match.atEnd();
}

void TMemo::ReplaceText(std::string text)
{
    core::normalizeLineBreaks(text);
    if (text.size() == TextLength() && holdsText(text, 0))
        return;
    if (text.size() > capacity())
        throw Exception("Text exceeds memo capacity");
    m_store.assign(text);
    textLoaded();
}

void TMemo::setCapacity(std::size_t bytes) { m_editor.setCapacity(std::min(bytes, kCapacity)); }

void TMemo::textLoaded()
{
    m_editor.textReset();
    m_rows->textReset();
    m_layouts.clear();
    m_view->textReset();
    m_preferredX.reset();
    m_wordOnDoubleClick.reset();
    m_lineOnTripleClick.reset();
    clearPreedit();
    ensureCaretVisible();
    viewport()->update();
    memoTextReplaced(*this, core::Replaced { 0, 0, TextLength() }, {});
    memoCaretMoved(*this);
}

void TMemo::textReplaced(const core::Replaced& edit, std::string_view removed)
{
    const core::LinesReplaced lines = m_rows->replaced(edit);
    m_view->linesReplaced(lines.first, lines.removed, lines.inserted);
    m_lastEdit.reset();
    if (lines.removed == 1 && lines.inserted == 1) {
        const std::size_t from = edit.pos - lineStart(lines.first);
        m_lastEdit = LineEdit { lines.first, from, from + edit.removed, from + edit.inserted };
    }
    m_layouts.linesReplaced(lines.first, lines.removed, lines.inserted);
    for (auto* range : { &m_wordOnDoubleClick, &m_lineOnTripleClick }) {
        if (range->has_value()) {
            const std::size_t start = core::shifted((*range)->pos, edit);
            const std::size_t end = core::shifted((*range)->pos + (*range)->len, edit);
            **range = core::TextRange { start, std::max(start, end) - start };
        }
    }
    updateView();
    memoTextReplaced(*this, edit, removed);
}

std::size_t TMemo::caretPosition() const { return m_editor.caret(); }

std::size_t TMemo::anchorPosition() const { return m_editor.anchor(); }

void TMemo::setSelection(std::size_t anchor, std::size_t caret)
{
    m_editor.select(anchor, caret);
    caretMoved();
}

std::string TMemo::selectedText() const { return m_editor.selectedText(); }

std::string TMemo::textRange(std::size_t pos, std::size_t len) const
{
    return m_store.text(pos, len);
}

std::size_t TMemo::lineCount() const { return m_store.lineCount(); }

bool TMemo::isUndoAvailable() const { return m_editor.canUndo(); }

bool TMemo::isRedoAvailable() const { return m_editor.canRedo(); }

void TMemo::undo()
{
    runEdit([&] { m_editor.undo(); });
}

void TMemo::redo()
{
    runEdit([&] { m_editor.redo(); });
}

// As the standard control's Select All: the view stays where it is.
void TMemo::selectAll()
{
    m_editor.selectAll();
    caretMovedInPlace();
}

void TMemo::deleteSelection()
{
    if (m_editor.hasSelection())
        runEdit([&] { m_editor.removeSelection(core::EditKind::Other); });
}

void TMemo::updateView()
{
    if (m_updatesHeld > 0)
        m_updateWanted = true;
    else
        viewport()->update();
}

// Whether a row on the screen before the last edit shows the same bytes as the row at its place
// after it: a row of another line unmoved, or a row of the edited line wholly before the edit or
// wholly after it, moved by what it inserted.
bool TMemo::sameRow(const core::Row& was, const core::Row& now) const
{
    if (was.line != now.line || was.lastOfLine != now.lastOfLine)
        return false;
    if (!m_lastEdit || was.line != m_lastEdit->line)
        return was.start == now.start && was.end == now.end;
    if (was.end < m_lastEdit->from)
        return was.start == now.start && was.end == now.end;
    return was.start > m_lastEdit->removedEnd && now.start > m_lastEdit->insertedEnd
        && now.start - m_lastEdit->insertedEnd == was.start - m_lastEdit->removedEnd
        && now.end - m_lastEdit->insertedEnd == was.end - m_lastEdit->removedEnd;
}

// After an edit within the caret's line that moved no row on the screen and left no selection,
// only the rows that do not show the same bytes as before are drawn again, with a row above and
// below for the glyphs that reach into them; anything else draws the whole view.
void TMemo::updateAfterEdit(
    const std::vector<core::ShownRow>& before, std::size_t caretLine, bool wasSelected)
{
    const std::vector<core::ShownRow>& after = m_view->shownRows();
    const bool local = !wasSelected && !m_editor.hasSelection() && m_preedit.isEmpty()
        && before.size() == after.size() && pointOf(m_editor.caret()).line == caretLine;
    qreal top = std::numeric_limits<qreal>::max();
    qreal bottom = std::numeric_limits<qreal>::lowest();
    for (std::size_t i = 0; local && i < after.size(); ++i) {
        const core::Row& was = before[i].row;
        const core::Row& now = after[i].row;
        if (before[i].y != after[i].y) {
            viewport()->update();
            return;
        }
        if (!sameRow(was, now)) {
            top = std::min(top, after[i].y);
            bottom = std::max(bottom, after[i].y);
        }
    }
    if (!local) {
        viewport()->update();
        return;
    }
    if (top > bottom)
        return;
    const qreal step = m_layouts.rowHeight();
    const int from = static_cast<int>(std::floor(top - step));
    const int to = static_cast<int>(std::ceil(bottom + 2 * step));
    viewport()->update(QRect(0, from, viewport()->width(), to - from));
}

void TMemo::runEdit(const std::function<void()>& edit, bool keepX)
{
    m_view->editing();
    // The update waits for the edit and the caret's move, to draw only what they changed.
    const std::vector<core::ShownRow> before = m_view->shownRows();
    const std::size_t caretLine = pointOf(m_editor.caret()).line;
    const bool wasSelected = m_editor.hasSelection();
    ++m_updatesHeld;
    struct Release {
        TMemo& memo;
        ~Release() { --memo.m_updatesHeld; }
    } release { *this };
    // An exception must not cross the event loop: the click dispatch reports it in the error box.
    bool refused = false;
    try {
        edit();
    } catch (const core::Editor::CapacityExceeded&) {
        refused = true;
    } catch (const std::bad_alloc&) {
        dispatchClick([](TObject*) { throw Exception("Out of memory"); }, this);
    }
    if (refused)
        dispatchClick([](TObject*) { throw Exception("Text exceeds memo capacity"); }, this);
    caretMoved(keepX);
    if (std::exchange(m_updateWanted, false))
        updateAfterEdit(before, caretLine, wasSelected);
}

std::unique_ptr<QMimeData> TMemo::selectionMime() const
{
    // Each line break is one '\n', the NUL its mark, a no-break space stays one.
    auto mime = std::make_unique<QMimeData>();
    mime->setText(decodedText(m_editor.selectedText()));
    return mime;
}

void TMemo::CopyToClipboard()
{
    if (m_editor.hasSelection())
        QApplication::clipboard()->setMimeData(selectionMime().release());
}

void TMemo::CutToClipboard()
{
    if (!m_editor.hasSelection())
        return;
    CopyToClipboard();
    runEdit([&] { m_editor.removeSelection(core::EditKind::Cut); });
}

void TMemo::PasteFromClipboard() { insertMime(QApplication::clipboard()->mimeData()); }

void TMemo::insertMime(const QMimeData* source)
{
    if (source == nullptr || !source->hasText())
        return;
    const std::string bytes = inputBytes(source->text());
    // The standard control inserted outside text through a copy of its caret, so the x the caret
    // keeps over Up and Down stayed where it was.
    runEdit([&] { m_editor.insert(bytes, core::EditKind::Paste); }, true);
}

void TMemo::setClipboardSelection()
{
    QClipboard* clipboard = QApplication::clipboard();
    if (m_editor.hasSelection() && clipboard->supportsSelection())
        clipboard->setMimeData(selectionMime().release(), QClipboard::Selection);
}

void TMemo::SetFont(const TFont& font)
{
    m_font = font;
    m_ownFont = true;
    setFont(font.ToQFont());
    updateColors();
}

void TMemo::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::ApplicationPaletteChange)
        updateColors();
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange)
        fontChanged();
}

void TMemo::updateColors()
{
    // The text colour is the font's; the selection is not shown while the area lacks the focus.
    QPalette pal = palette();
    const QColor text = m_ownFont ? ColorToQColor(m_font.Color) : ColorToQColor(clWindowText);
    for (const auto group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled })
        pal.setColor(group, QPalette::Text, text);
    pal.setBrush(
        QPalette::Inactive, QPalette::Highlight, pal.brush(QPalette::Active, QPalette::Base));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, text);
    setPalette(pal);
}

void TMemo::fontChanged()
{
    // The rows wrapped in the background read the tables: they stop before the tables change.
    core::FontTables tables = measureRowMetrics(font(), kTabStopDistance);
    m_rows->stopBackground();
    m_tables = std::move(tables);
    m_rows->setTables(m_tables, static_cast<core::Fixed>(m_wrapWidth * core::kFixedOne));
    m_layouts.setFormat(font(), viewport(), m_wrapWidth);
    geometryChanged();
    m_view->widthChanged();
    viewport()->update();
}

void TMemo::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    geometryChanged();
}

void TMemo::geometryChanged()
{
    const int wrap = std::max(0, viewport()->width() - 2 * kDocumentMargin);
    const bool widthChanged = wrap != m_wrapWidth;
    if (widthChanged) {
        m_view->widthChanging();
        m_wrapWidth = wrap;
        m_rows->setWidth(static_cast<core::Fixed>(wrap * core::kFixedOne));
        m_layouts.setFormat(font(), viewport(), wrap);
    }
    // The height first, so that the top kept at the new width is held to the greatest top of the
    // new size, not of the old one.
    m_view->setPixels(viewPixels());
    if (widthChanged)
        m_view->widthChanged();
}

core::ViewPixels TMemo::viewPixels() const
{
    return { m_layouts.rowHeight(), m_layouts.naturalHeight(), kDocumentMargin,
        static_cast<double>(viewport()->height()), static_cast<double>(m_wrapWidth) };
}

void TMemo::restartBlink()
{
    m_caretOn = true;
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (m_hasFocus && flash >= 2)
        m_blinkTimer.start(flash / 2, this);
    else
        m_blinkTimer.stop();
}

void TMemo::caretMoved(bool keepPreferredX)
{
    if (!keepPreferredX)
        rememberX();
    ensureCaretVisible();
    restartBlink();
    updateView();
    memoCaretMoved(*this);
    memoSelectionChanged(*this);
    updateMicroFocus();
}

void TMemo::caretMovedInPlace()
{
    rememberX();
    restartBlink();
    viewport()->update();
    memoCaretMoved(*this);
    memoSelectionChanged(*this);
}

void TMemo::moveCaret(std::size_t pos, bool keepAnchor) { m_editor.moveTo(pos, keepAnchor); }

void TMemo::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_blinkTimer.timerId()) {
        m_caretOn = !m_caretOn;
        viewport()->update();
    } else if (event->timerId() == m_tripleClickTimer.timerId()) {
        m_tripleClickTimer.stop();
    } else if (event->timerId() == m_autoScrollTimer.timerId()) {
        autoScroll(m_autoScrollPoint);
    } else {
        QAbstractScrollArea::timerEvent(event);
    }
}

void TMemo::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    m_hasFocus = true;
    restartBlink();
    viewport()->update();
}

void TMemo::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    m_hasFocus = false;
    m_caretOn = false;
    m_blinkTimer.stop();
    m_autoScrollTimer.stop();
    viewport()->update();
}

void TMemo::contextMenuEvent(QContextMenuEvent* event)
{
    std::unique_ptr<QMenu> menu = createMemoContextMenu(*this);
    if (!menu)
        return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu.release()->popup(event->globalPos());
}

} // namespace platform
