#include "platform/TMemo.h"

#include "core/CodePage.h"
#include "core/LineBreaks.h"
#include "platform/Events.h"
#include "platform/Exception.h"
#include "platform/MemoAccessible.h"
#include "platform/MemoContextMenu.h"
#include "platform/RowMetrics.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>
#include <QTextLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <utility>

namespace platform {

namespace {

    // The document's margin around the text, in pixels: left and right of every row, and above
    // the first row of the text.
    constexpr int kMargin = 4;

    // A line longer than this is laid out only a few rows past the bottom of the view.
    constexpr std::size_t kShortLine = 16384;

    // The longest top line for which the fraction of a pixel after a change of width is worked
    // out as the standard control's (which wraps the whole line at the new width).
    constexpr std::size_t kStandardTopLine = std::size_t { 1 } << 20;

    // Rows laid out past the last one shown of a long line.
    constexpr std::size_t kRowsBeyond = 2;

    // The bytes of the code page for text that comes in from outside, filtered first.
    std::string inputBytes(const QString& text)
    {
        const std::u16string filtered
            = core::filterInput(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                static_cast<std::size_t>(text.size())));
        return core::encodeText(filtered);
    }

    QString decoded(std::string_view bytes)
    {
        QString text(static_cast<qsizetype>(core::decodedLength(bytes)), Qt::Uninitialized);
        core::decodeText(bytes, reinterpret_cast<char16_t*>(text.data()));
        return text;
    }

    bool isFocusKey(const QKeyEvent& key)
    {
        return (key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab)
            && (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier)) == 0;
    }

    // Where a position of the text goes through an edit, as a cursor of the document went: one
    // before it stays, one inside what was taken out goes to its start, one at or after its end
    // moves with the text after it.
    std::size_t shifted(std::size_t pos, const core::Replaced& edit)
    {
        if (pos < edit.pos)
            return pos;
        if (pos < edit.pos + edit.removed)
            return edit.pos + edit.inserted;
        return pos - edit.removed + edit.inserted;
    }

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
    , m_editor(m_lines.store(), kCapacity)
    , m_layouts(m_lines.store())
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
    m_wrapWidth = std::max(0, viewport()->width() - 2 * kMargin);
    m_tables = measureRowMetrics(font(), 80);
    m_rows = std::make_unique<core::StoreRows>(
        m_lines.store(), m_tables, static_cast<core::Fixed>(m_wrapWidth * core::kFixedOne));
    m_view = std::make_unique<core::ViewModel>(*m_rows);
    m_layouts.setFormat(font(), viewport(), m_wrapWidth);
    updateColors();
    geometryChanged();
}

TMemo::~TMemo() = default;

// ---- the text ------------------------------------------------------------------------------

void TMemo::Clear()
{
    m_lines.store().assign({});
    textLoaded();
}

std::size_t TMemo::TextLength() const { return m_lines.store().size(); }

std::string TMemo::ReadText() const { return m_lines.store().text(); }

bool TMemo::holdsText(std::string_view bytes) const
{
    // Bytes of another length once normalised are another text; bytes whose breaks are all
    // CR LF compare piece by piece with the store's own spans.
    const std::size_t missing = core::missingBreakBytes(bytes);
    if (bytes.size() + missing != m_lines.store().size())
        return false;
    if (missing == 0) {
        bool same = true;
        std::size_t at = 0;
        m_lines.store().forEachSpan(0, bytes.size(), [&](std::string_view piece) {
            same = same && bytes.substr(at, piece.size()) == piece;
            at += piece.size();
        });
        return same;
    }
    NormalisedMatch match(bytes);
    bool same = true;
    m_lines.store().forEachSpan(0, m_lines.store().size(), [&](std::string_view piece) {
        if (same)
            same = match.next(piece);
    });
    return same && match.atEnd();
}

void TMemo::ReplaceText(std::string text)
{
    core::normalizeLineBreaks(text);
    if (text.size() == TextLength() && holdsText(text))
        return;
    if (text.size() > capacity())
        throw Exception("Text exceeds memo capacity");
    m_lines.store().assign(text);
    textLoaded();
}

void TMemo::setCapacity(std::size_t bytes) { m_editor.setCapacity(std::min(bytes, kCapacity)); }

// A new text puts the top at the start. The standard control kept its fraction of a pixel
// when the top was there already; from inside the first line it kept what the whole pixels
// toward zero left of it; from any other line it drew the start at its exact place.
void TMemo::textLoaded()
{
    const core::TextPoint oldTop = m_view->top();
    const qreal fraction = exactTopY() - topRowY();
    m_editor.textReset();
    m_rows->textReset();
    m_layouts.clear();
    m_view->setTop({});
    m_shownTop = {};
    if (!viewport()->updatesEnabled() || !viewport()->isVisible() || oldTop.line > 0) {
        m_topY = kMargin;
    } else if (oldTop.offset > 0) {
        const qreal scrolled = kMargin + fraction;
        m_topY = kMargin - (scrolled - std::trunc(scrolled));
    }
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
    const core::TextPoint top = m_view->top();
    // The fraction of a pixel the standard control's offset held beyond the top row's place.
    const qreal fraction = exactTopY() - topRowY();
    const core::LinesReplaced lines = m_rows->replaced(edit);
    m_view->linesReplaced(lines.first, lines.removed, lines.inserted);
    m_lastEdit.reset();
    if (lines.removed == 1 && lines.inserted == 1) {
        const std::size_t from = edit.pos - lineStart(lines.first);
        m_lastEdit = LineEdit { lines.first, from, from + edit.removed, from + edit.inserted };
    }
    if (top.line == lines.first && lines.removed > 0 && lines.inserted > 0) {
        // The standard control kept the number of the top row: an edit in the top line keeps
        // the top on the row of the same number from that line's start, as the line now wraps,
        // at the fraction of a pixel its offset held. A number past the line's rows left only
        // that fraction, at the line's start. A top that then had to move (the text grew
        // shorter than the view) scrolled from there in whole pixels toward zero.
        const qreal step = m_layouts.rowHeight();
        core::Row row = rowOf({ lines.first, 0 });
        std::size_t rowsOfLine = 1;
        std::size_t walked = 0;
        if (m_topRowIndex > 0) {
            // The rows of the line itself are known by number; the walk goes on past its last.
            walked = std::min(m_topRowIndex, m_rows->rowCount(lines.first) - 1);
            row = rowOf({ lines.first, m_rows->rowStartAt(lines.first, walked) });
            rowsOfLine = walked + 1;
        }
        for (; walked < m_topRowIndex; ++walked) {
            const std::optional<core::Row> next = rowBelow(row);
            if (!next)
                break;
            if (next->line == lines.first)
                ++rowsOfLine;
            row = *next;
        }
        core::TextPoint reference { row.line, row.start };
        qreal referenceY = m_layouts.rowHeight() - m_layouts.naturalHeight() - fraction;
        // A top row number past the line's rows is no row of it, even where its start is.
        bool past = false;
        if (m_topRowIndex == 0) {
            referenceY = (lines.first == 0 ? kMargin : 0) - fraction;
        } else if (m_topRowIndex > rowsOfLine) {
            reference = { lines.first, 0 };
            referenceY = -fraction;
            past = true;
        }
        m_view->setTop(reference);
        const core::TextPoint now = m_view->top();
        m_shownTop = now;
        m_topY = referenceY;
        if (now != reference || past) {
            const std::optional<qreal> at = rowDistance(reference, now);
            const qreal from = referenceY + at.value_or(0) * step;
            const qreal scrolled = exactTopY() - from;
            m_topY = from + std::trunc(scrolled);
        }
        m_topRowIndex = rowIndexInLine(now);
    } else if (top.line >= m_rows->lineCount()) {
        // The standard control held its top line by number, and that number was gone: its
        // scroll range took the top to the greatest top and drew it there exactly, without a
        // scroll; a move of the top from there scrolls as any other.
        m_shownTop = m_view->greatestTop();
        m_topY = exactY(m_shownTop);
    }
    m_layouts.linesReplaced(lines.first, lines.removed, lines.inserted);
    for (auto* range : { &m_wordOnDoubleClick, &m_lineOnTripleClick }) {
        if (range->has_value()) {
            const std::size_t start = shifted((*range)->pos, edit);
            const std::size_t end = shifted((*range)->pos + (*range)->len, edit);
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
    return m_lines.store().text(pos, len);
}

std::size_t TMemo::lineCount() const { return m_lines.store().lineCount(); }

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
    const std::vector<ShownRow>& before, std::size_t caretLine, bool wasSelected)
{
    const std::vector<ShownRow>& after = shownRows();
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

template <class Edit> void TMemo::runEdit(Edit edit, bool keepX)
{
    m_topRowIndex = rowIndexInLine(m_view->top());
    // The update waits for the edit and the caret's move, to draw only what they changed.
    const std::vector<ShownRow> before = shownRows();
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

// ---- the clipboard -------------------------------------------------------------------------

std::unique_ptr<QMimeData> TMemo::selectionMime() const
{
    // Each line break is one '\n', the NUL its mark, a no-break space stays one.
    auto mime = std::make_unique<QMimeData>();
    mime->setText(decoded(m_editor.selectedText()));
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

// ---- the font and the colours --------------------------------------------------------------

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
    ++m_fontGeneration;
    m_tables = measureRowMetrics(font(), 80);
    m_rows->setTables(m_tables, static_cast<core::Fixed>(m_wrapWidth * core::kFixedOne));
    m_layouts.setFormat(font(), viewport(), m_wrapWidth);
    m_view->widthChanged();
    geometryChanged();
    viewport()->update();
}

void TMemo::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    geometryChanged();
}

void TMemo::geometryChanged()
{
    const int wrap = std::max(0, viewport()->width() - 2 * kMargin);
    const bool widthChanged = wrap != m_wrapWidth;
    std::optional<StandardTop> before;
    if (widthChanged) {
        before = standardTopBeforeWidthChange();
        m_wrapWidth = wrap;
        m_rows->setWidth(static_cast<core::Fixed>(wrap * core::kFixedOne));
        m_layouts.setFormat(font(), viewport(), wrap);
    }
    // A row is on the screen while the bottom of its text is above the viewport's bottom edge.
    const qreal height = viewport()->height();
    std::size_t rows = 0;
    while (static_cast<qreal>(rows) * m_layouts.rowHeight() + m_layouts.naturalHeight() < height)
        ++rows;
    // The greatest top leaves the rows that fit above the last row's margin, less a pixel, as
    // the standard control's scroll range did; its page is that many rows too.
    const auto bottomRows = static_cast<std::size_t>(
        std::max(0.0, std::floor((height - 2 * kMargin - 1) / m_layouts.rowHeight())));
    // The height first, so that the top kept at the new width is held to the greatest top of the
    // new size, not of the old one.
    m_view->setHeight(std::max<std::size_t>(rows, 1), std::max<std::size_t>(bottomRows, 1));
    if (widthChanged) {
        m_view->widthChanged();
        if (before)
            followStandardFraction(*before);
    }
}

// The view keeps the text at its top across a change of width, where the standard control kept
// the number of the top row within its line; the fraction of a pixel its rows were drawn at
// then stayed with it through the scrolls that followed. So the fraction is worked out as the
// standard control's, for the top line it had, when that line's rows are known: it lies within
// a screen of the end (where the standard control's scroll range had laid its rows out) and is
// at most kStandardTopLine long, so that a width change deep inside a longer line still wraps
// only the screen.
std::optional<TMemo::StandardTop> TMemo::standardTopBeforeWidthChange() const
{
    if (m_wrapWidth <= 0 || !viewport()->isVisible())
        return std::nullopt;
    const core::TextPoint top = m_view->top();
    if (m_rows->lineLength(top.line) > kStandardTopLine)
        return std::nullopt;
    return StandardTop { top.line, rowIndexInLine(top), exactTopY() - topRowY() };
}

std::size_t TMemo::rowsOfLine(std::size_t line) const
{
    return rowIndexInLine({ line, m_rows->lineLength(line) }) + 1;
}

// The standard control's scroll bar held the top's row number, and a number past its greatest
// top after the change took the top there: a scroll from the offset of that row number in the
// line as it now wraps (the line's start when the line has fewer rows now) to the greatest top,
// by whole pixels toward zero, the rest kept as its fraction. Otherwise it kept the fraction it
// had. Only the fraction is taken, the view keeps its own top; the rows are drawn at that
// fraction from where the standard control's top row would be.
void TMemo::followStandardFraction(const StandardTop& before)
{
    const std::size_t bottomRows = m_view->bottomRows();
    std::size_t after = 0;
    std::vector<std::size_t> starts;
    for (std::size_t line = before.line + 1; line < m_rows->lineCount() && after < bottomRows;
         ++line) {
        m_rows->rowsFrom(line, 0, bottomRows - after, starts);
        after += std::max<std::size_t>(starts.size(), 1);
    }
    if (after >= bottomRows)
        return;
    const qreal step = m_layouts.rowHeight();
    const qreal natural = m_layouts.naturalHeight();
    // Where a top at a row of a line sits exactly, and the standard control's offset for it
    // counted from the line's start: the bottom of the row above (none when the line has fewer
    // rows), the margin above the text at its start.
    const auto exactAt = [&](std::size_t line, std::size_t row) {
        if (row > 0)
            return step - natural;
        return line == 0 ? qreal { kMargin } : qreal { 0 };
    };
    const auto offsetAt = [&](std::size_t line, std::size_t row, std::size_t rowsOfIt) {
        if (row > 0 && row <= rowsOfIt)
            return static_cast<qreal>(row - 1) * step + natural;
        return line == 0 && row == 0 ? -qreal { kMargin } : qreal { 0 };
    };
    const std::size_t rows = rowsOfLine(before.line);
    qreal standardY = exactAt(before.line, before.row) - before.fraction;
    if ((before.line > 0 || before.row > 0) && before.row + bottomRows > rows + after) {
        const core::TextPoint greatest = m_view->greatestTop();
        const std::size_t row = rowIndexInLine(greatest);
        // From the start of the old top's line to the start of the greatest top's.
        qreal between = 0;
        for (std::size_t line = std::min(greatest.line, before.line);
             line < std::max(greatest.line, before.line); ++line)
            between += static_cast<qreal>(rowsOfLine(line)) * step;
        if (greatest.line < before.line)
            between = -between;
        const qreal distance = -between + offsetAt(before.line, before.row, rows) + before.fraction
            - offsetAt(greatest.line, row, rowsOfLine(greatest.line));
        const qreal whole = std::trunc(distance);
        const qreal fraction
            = viewport()->updatesEnabled() && whole != 0 ? distance - whole : qreal { 0 };
        standardY = exactAt(greatest.line, row) - fraction;
    }
    // The view's own top, drawn at the standard control's fraction.
    const qreal exact = exactTopY();
    m_topY = exact + (standardY - exact - std::trunc(standardY - exact));
    m_shownTop = m_view->top();
}

// ---- rows and places -----------------------------------------------------------------------

std::size_t TMemo::lineStart(std::size_t line) const { return m_lines.store().lineStart(line); }

core::TextPoint TMemo::pointOf(std::size_t pos) const
{
    const core::TextStore& store = m_lines.store();
    const std::size_t line = store.lineOf(pos);
    return { line, std::min(pos, store.lineEnd(line)) - store.lineStart(line) };
}

std::size_t TMemo::positionOf(core::TextPoint point) const
{
    return lineStart(point.line) + point.offset;
}

// The top row sits below the document's margin at the very start; a top row that starts its
// line sits at the top edge; any other sits where the standard control put it, below the
// bottom of the text of the row above it, which leaves the fraction of a pixel between the
// natural height of a row and the whole pixels rows are spaced by.
qreal TMemo::exactTopY() const { return exactY(m_view->top()); }

qreal TMemo::exactY(core::TextPoint top) const
{
    if (top == core::TextPoint {})
        return kMargin;
    if (top.offset == 0)
        return 0;
    return m_layouts.rowHeight() - m_layouts.naturalHeight();
}

// The standard control scrolled the pixels on the screen by whole pixels and kept the rest of
// the distance as the fraction of a pixel its rows then sat at, until a scroll of less than a
// pixel; so after a scroll the rows keep the fraction they had before. Without a visible,
// repainting view the top goes to its exact place.
void TMemo::syncTop() const
{
    const core::TextPoint top = m_view->top();
    if (top == m_shownTop)
        return;
    const qreal exact = exactTopY();
    const qreal distance = exact - m_topY;
    // A top that stays in its row scrolls by less than a pixel, which the standard control did
    // not scroll but drew anew.
    bool sameRow = false;
    if (m_shownTop.line == top.line && m_shownTop.line < m_rows->lineCount()) {
        const core::Row row = rowOf(top);
        sameRow = m_shownTop.offset >= row.start
            && (m_shownTop.offset < row.end || (row.lastOfLine && m_shownTop.offset == row.end));
    }
    if (!viewport()->updatesEnabled() || !viewport()->isVisible()
        || (sameRow && std::abs(distance) < 1)) {
        m_topY = exact;
    } else {
        // Up the text the content moves down, and the fraction cut off goes toward zero.
        m_topY += top > m_shownTop ? std::ceil(distance) : std::floor(distance);
        if (std::abs(m_topY - exact) >= 1)
            m_topY = exact;
    }
    m_shownTop = top;
}

qreal TMemo::topRowY() const
{
    syncTop();
    return m_topY;
}

// The rows on the screen are asked for many times per key; they are wrapped again only when
// the text, the top, the width, the height or the font changed.
const std::vector<TMemo::ShownRow>& TMemo::shownRows() const
{
    const ShownKey key { m_lines.store().revision(), m_view->top(), topRowY(), m_wrapWidth,
        viewport()->height(), m_layouts.rowHeight(), m_fontGeneration };
    if (!m_shownKey || !(*m_shownKey == key)) {
        m_shown = wrapShownRows();
        m_shownKey = key;
    }
    return m_shown;
}

std::vector<TMemo::ShownRow> TMemo::wrapShownRows() const
{
    std::vector<ShownRow> shown;
    const qreal bottom = viewport()->height();
    const qreal step = m_layouts.rowHeight();
    qreal y = topRowY();
    core::TextPoint at = m_view->top();
    std::vector<std::size_t> starts;
    while (y <= bottom) {
        const auto wanted = static_cast<std::size_t>((bottom - y) / step) + 1;
        m_rows->rowsFrom(at.line, at.offset, wanted + 1, starts);
        const std::size_t length = m_rows->lineLength(at.line);
        const bool lineEnds = starts.size() <= wanted;
        const std::size_t count = lineEnds ? starts.size() : wanted;
        for (std::size_t i = 0; i < count && y <= bottom; ++i) {
            const bool last = i + 1 == starts.size();
            shown.push_back({ { at.line, starts[i], last ? length : starts[i + 1], last }, y });
            y += step;
        }
        if (!lineEnds)
            at.offset = starts[wanted];
        else if (at.line + 1 >= m_rows->lineCount())
            break;
        else
            at = { at.line + 1, 0 };
    }
    return shown;
}

core::Row TMemo::rowOf(core::TextPoint point) const
{
    const std::size_t length = m_rows->lineLength(point.line);
    const std::size_t start = m_rows->rowStartOf(point.line, std::min(point.offset, length));
    std::vector<std::size_t> starts;
    m_rows->rowsFrom(point.line, start, 2, starts);
    const bool last = starts.size() < 2;
    return { point.line, start, last ? length : starts[1], last };
}

TMemo::PlacedRow TMemo::placeRow(const core::Row& row, const std::vector<ShownRow>& shown) const
{
    // The rows of a line on the screen share one layout from the first of them; any other row
    // gets one of its own. A long line is laid out only a few rows past the last row asked for.
    std::size_t start = row.start;
    std::size_t lastStart = row.start;
    bool onScreen = false;
    for (const ShownRow& each : shown) {
        if (each.row.line != row.line)
            continue;
        start = onScreen ? std::min(start, each.row.start) : each.row.start;
        lastStart = onScreen ? std::max(lastStart, each.row.start) : each.row.start;
        onScreen = true;
    }
    // A row far from the screen's rows of its line is laid out on its own; one among them or
    // near them shares their layout, however much of the line the screen shows.
    if (!onScreen || row.start + kShortLine < start || row.start > lastStart + kShortLine) {
        start = row.start;
        lastStart = row.start;
    } else {
        start = std::min(start, row.start);
        lastStart = std::max(lastStart, row.start);
    }
    // The screen's top row inside its line is laid out from the row above it, as the paint
    // draws it (see there), so that the caret's and the paint's questions share one layout.
    if (start > 0 && !shown.empty() && shown.front().row.line == row.line
        && shown.front().row.start == start)
        start = m_rows->rowStartOf(row.line, start - 1);
    const std::size_t length = m_rows->lineLength(row.line);
    std::size_t end = length;
    if (length > kShortLine) {
        std::vector<std::size_t> starts;
        m_rows->rowsFrom(row.line, lastStart, kRowsBeyond + 2, starts);
        if (starts.size() == kRowsBeyond + 2)
            end = starts.back();
    }
    PlacedRow placed;
    placed.layout = &m_layouts.layout(row.line, lineStart(row.line), start, end);
    placed.start = start;
    placed.end = end;
    placed.line = placed.layout->lineForTextPosition(static_cast<int>(row.start - start));
    if (!placed.line.isValid())
        placed.line = placed.layout->lineAt(placed.layout->lineCount() - 1);
    return placed;
}

qreal TMemo::xOf(core::TextPoint point) const
{
    const PlacedRow placed = placeRow(rowOf(point), shownRows());
    return placed.line.cursorToX(static_cast<int>(point.offset - placed.start));
}

std::size_t TMemo::positionInRow(const core::Row& row, qreal x) const
{
    const PlacedRow placed = placeRow(row, shownRows());
    const int at = placed.line.xToCursor(x, QTextLine::CursorBetweenCharacters);
    return placed.start + static_cast<std::size_t>(std::max(at, 0));
}

// The standard control's hit test: rows follow each other from the top row at whole-pixel
// steps, the bottom of a row's text a fraction of a pixel above the next row. A point on a
// row's text finds the position at its x; a point below a row's text and above the next row
// finds the start of the next row (the end of the line after a line's last row); a point above
// the first row of the text finds its start, one below the last row its end.
std::size_t TMemo::hitTest(QPointF point) const
{
    const std::vector<ShownRow>& shown = shownRows();
    const qreal step = m_layouts.rowHeight();
    const qreal first = shown.empty() ? topRowY() : shown.front().y;
    const double index = std::floor((point.y() - first) / step);
    const qreal within = point.y() - first - index * step;
    core::Row row;
    if (index < 0) {
        // Above the view: up along the text's rows.
        core::TextPoint at = m_view->top();
        if (at == core::TextPoint {})
            return 0;
        const auto rowsUp = static_cast<std::size_t>(-index);
        for (std::size_t i = 0; i < rowsUp; ++i) {
            if (at.offset > 0)
                at.offset = m_rows->rowStartOf(at.line, at.offset - 1);
            else if (at.line > 0)
                at = { at.line - 1,
                    m_rows->rowStartOf(at.line - 1, m_rows->lineLength(at.line - 1)) };
            else
                return 0;
        }
        row = rowOf(at);
    } else if (static_cast<std::size_t>(index) < shown.size()) {
        row = shown[static_cast<std::size_t>(index)].row;
    } else if (!shown.empty()) {
        // Below the view: down along the rows from the last one shown.
        row = shown.back().row;
        const auto rowsDown = static_cast<std::size_t>(index) + 1 - shown.size();
        for (std::size_t i = 0; i < rowsDown; ++i) {
            if (!row.lastOfLine)
                row = rowOf({ row.line, row.end });
            else if (row.line + 1 < m_rows->lineCount())
                row = rowOf({ row.line + 1, 0 });
            else
                return positionOf({ row.line, row.end });
        }
    }
    if (within >= m_layouts.naturalHeight())
        return positionOf({ row.line, row.end });
    return positionOf({ row.line, positionInRow(row, point.x()) });
}

std::size_t TMemo::positionAt(QPoint viewportPoint) const { return hitTest(viewportPoint); }

QRectF TMemo::positionRect(std::size_t pos) const
{
    const core::TextPoint point = pointOf(pos);
    const core::Row row = rowOf(point);
    const std::vector<ShownRow>& shown = shownRows();
    qreal y = 0;
    const auto found = std::find_if(shown.begin(), shown.end(), [&](const ShownRow& each) {
        return each.row.line == row.line && each.row.start == row.start;
    });
    if (found != shown.end())
        y = found->y;
    else if (shown.empty()
        || point < core::TextPoint { shown.front().row.line, shown.front().row.start })
        y = -m_layouts.rowHeight();
    else
        y = viewport()->height();
    const PlacedRow placed = placeRow(row, shown);
    const qreal x = placed.line.cursorToX(static_cast<int>(point.offset - placed.start));
    return { x, y, 1, m_layouts.rowHeight() };
}

// Whole pixels as the standard control gave them: its caret's rectangle in fractions rounded
// to the nearest pixel (QRectF::toRect), one pixel wide and as high as a row.
QRect TMemo::caretRect() const { return positionRect(m_editor.caret()).toRect(); }

// Where the caret before the character would stand, as high as its row, reaching to where the
// caret after it would stand on that row, each rounded as the caret is: characters next to each
// other on a row touch without a gap or an overlap. The last character of a row reaches by its
// own advance, rounded; a line break and the end of the text have no width.
QRect TMemo::characterRect(std::size_t pos) const
{
    const QRectF at = positionRect(pos);
    const QRect caret = at.toRect();
    const core::TextPoint point = pointOf(pos);
    const core::Row row = rowOf(point);
    int width = 0;
    if (point.offset < row.end) {
        const PlacedRow placed = placeRow(row, shownRows());
        const qreal right
            = placed.line.cursorToX(static_cast<int>(point.offset + 1 - placed.start));
        if (point.offset + 1 < row.end)
            width = QRectF(right, at.y(), 1, at.height()).toRect().left() - caret.left();
        else
            width = static_cast<int>(std::lround(right - at.x()));
    }
    return { caret.left(), caret.top(), width, caret.height() };
}

std::size_t TMemo::topPosition() const { return positionOf(m_view->top()); }

void TMemo::scrollRows(std::ptrdiff_t rows)
{
    m_view->scrollBy(rows);
    syncTop();
    viewport()->update();
}

void TMemo::scrollContentsBy(int /*dx*/, int /*dy*/)
{
    // There are no scroll bars; the view model holds the top.
}

// ---- drawing -------------------------------------------------------------------------------

void TMemo::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    QRect clip = event->rect();
    // The standard control kept the right margin clear of the selection of spaces that hang
    // past the row's edge.
    clip.setRight(std::min(clip.right(), viewport()->width() - kMargin + 1));
    painter.setClipRect(clip);
    painter.setPen(palette().text().color());

    const QPalette::ColorGroup group = m_hasFocus ? QPalette::Active : QPalette::Inactive;
    QTextCharFormat selected;
    selected.setBackground(palette().brush(group, QPalette::Highlight));
    selected.setForeground(palette().brush(group, QPalette::HighlightedText));
    const std::size_t selStart = m_editor.selectionStart();
    const std::size_t selEnd = m_editor.selectionEnd();
    const std::size_t caret = m_editor.caret();
    // An input method that hid the caret hid it until its next event, with or without a preedit.
    const bool drawCaret = m_hasFocus && m_caretOn && isEnabled() && !m_preeditCaretHidden;

    const std::vector<ShownRow>& shown = shownRows();
    // How far rows that a preedit added to its line push the lines below it down.
    qreal pushed = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (i > 0 && shown[i].row.line == shown[i - 1].row.line)
            continue;
        const core::Row& row = shown[i].row;
        PlacedRow placed = placeRow(row, shown);
        qreal y = shown[i].y - placed.line.y() + pushed;
        if (i == 0 && placed.start < row.start) {
            // The standard control drew the top line from its start, so the row above the top
            // row shows what reaches down from it into the view (descenders, tall marks);
            // placeRow laid the top row out from there.
            placed.line = placed.layout->lineAt(0);
            y = shown[i].y - m_layouts.rowHeight();
        }
        const QPointF offset(0, y);
        // An input method's preedit is laid out in the caret's line, as the document laid it
        // out in the block: the rest of the line moves right and wraps with it.
        const std::unique_ptr<QTextLayout> withPreedit = preeditLayout(row.line, placed);
        if (withPreedit) {
            pushed += withPreedit->lineAt(withPreedit->lineCount() - 1).y()
                - placed.layout->lineAt(placed.layout->lineCount() - 1).y();
            placed.layout = withPreedit.get();
        }
        const std::size_t from = lineStart(row.line) + placed.start;
        const std::size_t length = m_rows->lineLength(row.line);
        const auto textLength = static_cast<std::size_t>(placed.layout->text().size());
        const bool toLineEnd = placed.start + textLength == length;
        QList<QTextLayout::FormatRange> selections;
        if (selEnd > selStart) {
            // In characters from the start of the layout, as the standard control counted them
            // from its block's start: a start before the layout stays negative, and past the
            // line's end the selection holds its line break, one character.
            const core::TextStore& store = m_lines.store();
            const auto base = static_cast<std::ptrdiff_t>(store.charOffset(lineStart(row.line)))
                + static_cast<std::ptrdiff_t>(placed.start);
            const std::ptrdiff_t start
                = static_cast<std::ptrdiff_t>(store.charOffset(selStart)) - base;
            std::ptrdiff_t end = static_cast<std::ptrdiff_t>(store.charOffset(selEnd)) - base;
            const auto size = static_cast<std::ptrdiff_t>(textLength);
            if (!toLineEnd)
                end = std::min(end, size);
            const std::ptrdiff_t blockEnd = size + (toLineEnd ? 1 : 0);
            if (start < blockEnd && end > 0 && end > start) {
                QTextLayout::FormatRange range;
                range.start = static_cast<int>(std::max<std::ptrdiff_t>(start, -(1 << 30)));
                range.length = static_cast<int>(end - range.start);
                range.format = selected;
                selections.append(range);
            }
        }
        placed.layout->draw(&painter, offset, selections, clip);
        const std::size_t lineFirst = lineStart(row.line);
        if (withPreedit) {
            if (drawCaret)
                placed.layout->drawCursor(
                    &painter, offset, placed.layout->preeditAreaPosition() + m_preeditCursor, 1);
            continue;
        }
        if (drawCaret && caret >= from && caret <= from + textLength
            && (toLineEnd || caret < from + textLength) && caret <= lineFirst + length) {
            placed.layout->drawCursor(&painter, offset, static_cast<int>(caret - from), 1);
        }
    }
}

// ---- the caret -----------------------------------------------------------------------------

// The standard control's rule, in pixels: a caret row above the top becomes the top row; one
// whose text reaches the bottom edge or lies below it comes up to the lowest place where the
// text of its row still ends above the bottom edge, counting the document's margin above the
// first line whenever the new top row is in the first line (even when that margin is scrolled
// away), and at most to the greatest top.
void TMemo::ensureCaretVisible()
{
    const core::TextPoint caret = pointOf(m_editor.caret());
    const core::Row row = rowOf(caret);
    const core::TextPoint top = m_view->top();
    const qreal bottom = viewport()->height();
    const qreal step = m_layouts.rowHeight();
    const qreal natural = m_layouts.naturalHeight();
    const std::optional<qreal> y = rowY(row, m_view->height() + 2);
    if (y) {
        // First the standard control's check in whole pixels: the caret's rectangle, its top
        // rounded as the offset truncated toward zero left it, inside the viewport.
        const qreal topY = topRowY();
        const bool offsetNegative = top.offset == 0 && topY > 0;
        const qreal rectTop = (*y - topY) + (offsetNegative ? std::floor(topY) : std::ceil(topY));
        if (rectTop >= 0 && rectTop + step - 1 <= bottom - 1)
            return;
    }
    const bool caretAbove = core::TextPoint { row.line, row.end } < top
        || (row.line == top.line && row.start <= top.offset && top.offset > caret.offset);
    if (caretAbove || (y && *y + natural < bottom)) {
        if (caretAbove || *y < 0) {
            m_view->setTop({ row.line, row.start });
            syncTop();
        }
        return;
    }
    core::Row newTop = row;
    qreal reach = natural;
    for (std::size_t i = 0; i <= m_view->height() + 2; ++i) {
        const std::optional<core::Row> above = rowAbove(newTop);
        if (!above)
            break;
        const qreal margin = above->line == 0 ? kMargin : 0;
        if (reach + step + margin > bottom)
            break;
        reach += step;
        newTop = *above;
    }
    m_view->setTop({ newTop.line, newTop.start });
    syncTop();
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

// The x kept over Up and Down is taken where the caret lands after every other move, in the
// rows as they are then: a later change of width does not move it.
void TMemo::rememberX() { m_preferredX = xOf(pointOf(m_editor.caret())); }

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

// ---- keys ----------------------------------------------------------------------------------

bool TMemo::event(QEvent* event)
{
    // Tab moves the focus and never reaches the text, even when this is the only focus widget.
    if (event->type() == QEvent::KeyPress && isFocusKey(*static_cast<QKeyEvent*>(event))) {
        const auto* key = static_cast<QKeyEvent*>(event);
        focusNextPrevChild(
            key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier) == 0);
        return true;
    }
    if (event->type() == QEvent::ShortcutOverride) {
        // The editing keys are the text area's own, before any shortcut of the window.
        auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = key->modifiers();
        if (mods == Qt::NoModifier || mods == Qt::ShiftModifier || mods == Qt::KeypadModifier) {
            if (key->key() < Qt::Key_Escape)
                key->accept();
            switch (key->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Delete:
            case Qt::Key_Home:
            case Qt::Key_End:
            case Qt::Key_Backspace:
            case Qt::Key_Left:
            case Qt::Key_Right:
            case Qt::Key_Up:
            case Qt::Key_Down:
            case Qt::Key_Tab:
                key->accept();
                break;
            default:
                break;
            }
        } else {
            for (const auto standard : { QKeySequence::Copy, QKeySequence::Paste, QKeySequence::Cut,
                     QKeySequence::Redo, QKeySequence::Undo, QKeySequence::MoveToNextWord,
                     QKeySequence::MoveToPreviousWord, QKeySequence::MoveToStartOfDocument,
                     QKeySequence::MoveToEndOfDocument, QKeySequence::SelectNextWord,
                     QKeySequence::SelectPreviousWord, QKeySequence::SelectStartOfLine,
                     QKeySequence::SelectEndOfLine, QKeySequence::SelectStartOfBlock,
                     QKeySequence::SelectEndOfBlock, QKeySequence::SelectStartOfDocument,
                     QKeySequence::SelectEndOfDocument, QKeySequence::SelectAll,
                     QKeySequence::DeleteEndOfWord, QKeySequence::DeleteStartOfWord,
                     QKeySequence::DeleteEndOfLine }) {
                if (key->matches(standard))
                    key->accept();
            }
        }
        if (key->isAccepted())
            return true;
    }
    return QAbstractScrollArea::event(event);
}

bool TMemo::viewportEvent(QEvent* event) { return QAbstractScrollArea::viewportEvent(event); }

// Which row of its line point is on, counted from the line's first row.
std::size_t TMemo::rowIndexInLine(core::TextPoint point) const
{
    return m_rows->rowIndexOf(point.line, point.offset);
}

// How many rows to is below from (negative: above), walking at most a few screens.
std::optional<qreal> TMemo::rowDistance(core::TextPoint from, core::TextPoint to) const
{
    const bool down = to > from;
    core::Row at = rowOf(down ? from : to);
    const core::TextPoint target = down ? to : from;
    const std::size_t limit = 4 * m_view->height() + m_topRowIndex + 8;
    for (std::size_t i = 0; i <= limit; ++i) {
        if (core::TextPoint { at.line, at.start } >= target)
            return down ? static_cast<qreal>(i) : -static_cast<qreal>(i);
        const std::optional<core::Row> next = rowBelow(at);
        if (!next)
            return std::nullopt;
        at = *next;
    }
    return std::nullopt;
}

std::optional<core::Row> TMemo::rowBelow(const core::Row& row) const
{
    if (!row.lastOfLine)
        return rowOf({ row.line, row.end });
    if (row.line + 1 < m_rows->lineCount())
        return rowOf({ row.line + 1, 0 });
    return std::nullopt;
}

std::optional<core::Row> TMemo::rowAbove(const core::Row& row) const
{
    if (row.start > 0)
        return rowOf({ row.line, row.start - 1 });
    if (row.line > 0)
        return rowOf({ row.line - 1, m_rows->lineLength(row.line - 1) });
    return std::nullopt;
}

// The standard control's Down and Up: to the row below or above at the x the caret keeps, or
// nowhere from the last or the first row.
std::optional<std::size_t> TMemo::verticalStep(std::size_t pos, bool down, qreal x) const
{
    const core::TextPoint point = pointOf(pos);
    const std::optional<core::Row> target = down ? rowBelow(rowOf(point)) : rowAbove(rowOf(point));
    if (!target)
        return std::nullopt;
    return positionOf({ target->line, positionInRow(*target, x) });
}

qreal TMemo::preferredX()
{
    if (!m_preferredX)
        m_preferredX = xOf(pointOf(m_editor.caret()));
    return *m_preferredX;
}

void TMemo::verticalMove(bool down, bool keepAnchor)
{
    const qreal x = preferredX();
    const std::optional<std::size_t> to = verticalStep(m_editor.caret(), down, x);
    if (!to) {
        // Shift+Down on the last row selects to the end, Shift+Up on the first to the start;
        // without Shift nothing moves.
        if (keepAnchor)
            m_editor.move(down ? core::Motion::End : core::Motion::Start, true);
        caretMoved(!keepAnchor);
        return;
    }
    moveCaret(*to, keepAnchor);
    caretMoved(true);
}

std::optional<qreal> TMemo::rowY(const core::Row& row, std::size_t limit) const
{
    for (const ShownRow& shown : shownRows()) {
        if (shown.row.line == row.line && shown.row.start == row.start)
            return shown.y;
    }
    const core::TextPoint top = m_view->top();
    const core::Row topRow = rowOf(top);
    const qreal first = topRowY();
    const qreal step = m_layouts.rowHeight();
    const core::TextPoint wanted { row.line, row.start };
    if (wanted >= core::TextPoint { topRow.line, top.offset }) {
        // Down from the top row, which after a change of width may start inside a row.
        core::Row at = topRow;
        at.start = top.offset;
        for (std::size_t i = 0; i <= limit; ++i) {
            if (at.line == row.line && at.start == row.start)
                return first + static_cast<qreal>(i) * step;
            const std::optional<core::Row> next = rowBelow(at);
            if (!next)
                return std::nullopt;
            at = *next;
        }
        return std::nullopt;
    }
    core::Row at = topRow;
    for (std::size_t i = 1; i <= limit; ++i) {
        const std::optional<core::Row> previous = rowAbove(at);
        if (!previous)
            return std::nullopt;
        at = *previous;
        if (at.line == row.line && at.start == row.start)
            return first - static_cast<qreal>(i) * step;
    }
    return std::nullopt;
}

void TMemo::rowEdgeMove(bool end, bool keepAnchor)
{
    const core::TextPoint caret = pointOf(m_editor.caret());
    const core::Row row = rowOf(caret);
    std::size_t offset = row.start;
    if (end) {
        offset = row.end;
        // A wrapped row ends after the space it broke at; End stops before that space.
        if (!row.lastOfLine && row.end > row.start) {
            const char last = m_lines.store().at(lineStart(row.line) + row.end - 1);
            if (QChar(core::decodeByte(static_cast<unsigned char>(last))).isSpace())
                --offset;
        }
    }
    moveCaret(positionOf({ row.line, offset }), keepAnchor);
    caretMoved();
}

// The standard control's page keys, in pixels: PageDown puts at the top the first row that did
// not fit whole on the screen (at most the greatest top), PageUp the row a screen's height above
// the top; the caret then goes row by row, at the x it keeps, to the first row at or past the y
// it had on the screen before the first of a run of page keys. With the end (the start) of the
// text on the screen the view stays and the caret goes to the last (the first) row.
void TMemo::pageMove(bool down, bool keepAnchor)
{
    ensureCaretVisible();
    const std::size_t limit = 4 * m_view->height() + 8;
    if (!m_pageY || m_pageCaret != m_editor.caret())
        m_pageY = rowY(rowOf(pointOf(m_editor.caret())), limit).value_or(0);
    const qreal lastY = *m_pageY;
    const qreal bottom = viewport()->height();
    const qreal step = m_layouts.rowHeight();
    const qreal natural = m_layouts.naturalHeight();
    bool toEdge = false;
    if (down) {
        // The first row whose text reaches past the bottom, or the last row of a line that
        // does not fit with its spacing (and the margin below the last line of the text).
        const std::vector<ShownRow> shown = shownRows();
        std::optional<core::Row> found;
        qreal y = shown.empty() ? topRowY() : shown.front().y;
        std::optional<core::Row> row;
        if (!shown.empty())
            row = shown.front().row;
        for (std::size_t i = 0; row && i <= limit; ++i) {
            const bool lastOfText = row->lastOfLine && row->line + 1 == m_rows->lineCount();
            const qreal reach
                = row->lastOfLine ? y + step + (lastOfText ? kMargin : 0) : y + natural;
            if (reach > bottom) {
                found = row;
                break;
            }
            row = rowBelow(*row);
            y += step;
        }
        if (found)
            m_view->setTop({ found->line, found->start });
        else
            toEdge = true;
        syncTop();
    } else {
        if (m_view->top() == core::TextPoint {}) {
            toEdge = true;
        } else {
            const auto rows = static_cast<std::ptrdiff_t>(std::floor((topRowY() + bottom) / step));
            m_view->scrollBy(-rows);
            syncTop();
        }
    }
    const qreal x = preferredX();
    std::size_t caret = m_editor.caret();
    bool moved = false;
    // The caret's row is found on the screen once; each step then moves it by a row.
    std::optional<qreal> y;
    for (std::size_t i = 0; i <= limit; ++i) {
        const std::optional<std::size_t> next = verticalStep(caret, down, x);
        if (!next)
            break;
        caret = *next;
        moved = true;
        if (toEdge)
            continue;
        if (!y)
            y = rowY(rowOf(pointOf(caret)), limit);
        else
            *y += down ? step : -step;
        if (!y || (down ? *y >= lastY : *y <= lastY))
            break;
    }
    // Where no row was left, nothing moved, the selection included.
    if (moved)
        moveCaret(caret, keepAnchor);
    caretMoved(true);
    m_pageCaret = m_editor.caret();
}

bool TMemo::cursorMoveKey(QKeyEvent* event)
{
    struct Binding {
        QKeySequence::StandardKey key;
        core::Motion motion;
        bool keep;
    };
    static const Binding kTextMoves[] = {
        { QKeySequence::MoveToNextChar, core::Motion::NextChar, false },
        { QKeySequence::MoveToPreviousChar, core::Motion::PreviousChar, false },
        { QKeySequence::SelectNextChar, core::Motion::NextChar, true },
        { QKeySequence::SelectPreviousChar, core::Motion::PreviousChar, true },
        { QKeySequence::SelectNextWord, core::Motion::NextWord, true },
        { QKeySequence::SelectPreviousWord, core::Motion::PreviousWord, true },
        { QKeySequence::SelectStartOfBlock, core::Motion::StartOfLine, true },
        { QKeySequence::SelectEndOfBlock, core::Motion::EndOfLine, true },
        { QKeySequence::SelectStartOfDocument, core::Motion::Start, true },
        { QKeySequence::SelectEndOfDocument, core::Motion::End, true },
        { QKeySequence::MoveToNextWord, core::Motion::NextWord, false },
        { QKeySequence::MoveToPreviousWord, core::Motion::PreviousWord, false },
        { QKeySequence::MoveToEndOfBlock, core::Motion::EndOfLine, false },
        { QKeySequence::MoveToStartOfBlock, core::Motion::StartOfLine, false },
        { QKeySequence::MoveToStartOfDocument, core::Motion::Start, false },
        { QKeySequence::MoveToEndOfDocument, core::Motion::End, false },
    };
    // The text move bound to a key, then the caret shown where it went.
    const auto moveBy = [this](QKeySequence::StandardKey key) {
        for (const Binding& binding : kTextMoves) {
            if (binding.key == key)
                m_editor.move(binding.motion, binding.keep);
        }
        caretMoved();
    };
    // In the standard control's order of tests, so that a key bound twice acts as there.
    if (event->matches(QKeySequence::MoveToNextChar)
        || event->matches(QKeySequence::MoveToPreviousChar)
        || event->matches(QKeySequence::SelectNextChar)
        || event->matches(QKeySequence::SelectPreviousChar)
        || event->matches(QKeySequence::SelectNextWord)
        || event->matches(QKeySequence::SelectPreviousWord)) {
        for (const Binding& binding : kTextMoves) {
            if (event->matches(binding.key)) {
                m_editor.move(binding.motion, binding.keep);
                caretMoved();
                return true;
            }
        }
    }
    if (event->matches(QKeySequence::SelectStartOfLine)) {
        rowEdgeMove(false, true);
        return true;
    }
    if (event->matches(QKeySequence::SelectEndOfLine)) {
        rowEdgeMove(true, true);
        return true;
    }
    for (const QKeySequence::StandardKey key :
        { QKeySequence::SelectStartOfBlock, QKeySequence::SelectEndOfBlock,
            QKeySequence::SelectStartOfDocument, QKeySequence::SelectEndOfDocument }) {
        if (event->matches(key)) {
            moveBy(key);
            return true;
        }
    }
    if (event->matches(QKeySequence::SelectPreviousLine)) {
        verticalMove(false, true);
        return true;
    }
    if (event->matches(QKeySequence::SelectNextLine)) {
        verticalMove(true, true);
        return true;
    }
    for (const QKeySequence::StandardKey key :
        { QKeySequence::MoveToNextWord, QKeySequence::MoveToPreviousWord,
            QKeySequence::MoveToEndOfBlock, QKeySequence::MoveToStartOfBlock }) {
        if (event->matches(key)) {
            moveBy(key);
            return true;
        }
    }
    if (event->matches(QKeySequence::MoveToNextLine)) {
        verticalMove(true, false);
        return true;
    }
    if (event->matches(QKeySequence::MoveToPreviousLine)) {
        verticalMove(false, false);
        return true;
    }
    if (event->matches(QKeySequence::MoveToStartOfLine)) {
        rowEdgeMove(false, false);
        return true;
    }
    if (event->matches(QKeySequence::MoveToEndOfLine)) {
        rowEdgeMove(true, false);
        return true;
    }
    for (const QKeySequence::StandardKey key :
        { QKeySequence::MoveToStartOfDocument, QKeySequence::MoveToEndOfDocument }) {
        if (event->matches(key)) {
            moveBy(key);
            return true;
        }
    }
    return false;
}

void TMemo::typeText(const QString& text)
{
    // Typed text the code page cannot hold as it stands went in through a copy of the caret, as
    // outside text does, leaving the x kept over Up and Down as it was.
    const std::u16string filtered = core::filterInput(std::u16string_view(
        reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())));
    const bool changed = filtered.size() != static_cast<std::size_t>(text.size())
        || !std::equal(
            filtered.begin(), filtered.end(), reinterpret_cast<const char16_t*>(text.utf16()));
    const std::string bytes = core::encodeText(filtered);
    runEdit([&] { m_editor.insert(bytes, core::EditKind::Typing); }, changed);
}

// The editing keys, tested in the standard control's order.
bool TMemo::editKey(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Backspace && (event->modifiers() & ~Qt::ShiftModifier) == 0) {
        runEdit([&] { m_editor.deleteBack(); });
        return true;
    }
    // Shift+Enter breaks the line as Enter does, not with a line separator inside the line.
    if (event->matches(QKeySequence::InsertParagraphSeparator)
        || event->matches(QKeySequence::InsertLineSeparator)) {
        runEdit([&] { m_editor.insertLineBreak(); });
        return true;
    }
    if (event->matches(QKeySequence::Undo)) {
        undo();
    } else if (event->matches(QKeySequence::Redo)) {
        redo();
    } else if (event->matches(QKeySequence::Cut)) {
        CutToClipboard();
    } else if (event->matches(QKeySequence::Paste)) {
        PasteFromClipboard();
    } else if (event->matches(QKeySequence::Delete)) {
        runEdit([&] { m_editor.deleteForward(); });
    } else if (event->matches(QKeySequence::Backspace)) {
        runEdit([&] { m_editor.deleteBack(); });
    } else if (event->matches(QKeySequence::DeleteEndOfWord)) {
        runEdit([&] { m_editor.deleteWordForward(); });
    } else if (event->matches(QKeySequence::DeleteStartOfWord)) {
        runEdit([&] { m_editor.deleteWordBack(); });
    } else if (event->matches(QKeySequence::DeleteEndOfLine)) {
        runEdit([&] { m_editor.deleteToEndOfLine(); });
    } else {
        return false;
    }
    return true;
}

void TMemo::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        CopyToClipboard();
        event->accept();
        return;
    }
    const bool page = event->matches(QKeySequence::MoveToNextPage)
        || event->matches(QKeySequence::MoveToPreviousPage)
        || event->matches(QKeySequence::SelectNextPage)
        || event->matches(QKeySequence::SelectPreviousPage);
    if (page) {
        const bool down = event->matches(QKeySequence::MoveToNextPage)
            || event->matches(QKeySequence::SelectNextPage);
        const bool keep = event->matches(QKeySequence::SelectNextPage)
            || event->matches(QKeySequence::SelectPreviousPage);
        pageMove(down, keep);
        event->accept();
        return;
    }
    if (cursorMoveKey(event) || editKey(event)) {
        event->accept();
        return;
    }
    const QString text = event->text();
    const Qt::KeyboardModifiers mods = event->modifiers();
    // Alt with a character is a menu or window key: it never types the character. (AltGr,
    // which types the third level of a layout, does not come with Alt on this system.)
    if (!text.isEmpty() && text.at(0).isPrint()
        && (mods & (Qt::AltModifier | Qt::ControlModifier)) == Qt::AltModifier) {
        event->ignore();
        return;
    }
    if (!text.isEmpty()) {
        const QChar ch = text.at(0);
        const bool ctrlOnly
            = mods == Qt::ControlModifier || mods == (Qt::ShiftModifier | Qt::ControlModifier);
        const bool acceptable = ch.category() == QChar::Other_Format
            || (!ctrlOnly
                && (ch.isPrint() || ch.category() == QChar::Other_PrivateUse
                    || (ch.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate())));
        if (acceptable) {
            typeText(text);
            event->accept();
            return;
        }
    }
    event->ignore();
}

// ---- the mouse -----------------------------------------------------------------------------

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
        delta = std::max(delta, 7);
        m_autoScrollTimer.start(4900 / (delta * delta), this);
        if (deltaY > 0) {
            m_view->scrollBy(viewportPoint.y() < visible.center().y() ? -1 : 1);
            syncTop();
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
    const core::Row row = rowOf(pointOf(m_editor.caret()));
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
// elsewhere the selection goes from that word to the start or the end of the word under the
// pointer, whichever is nearer the pointer, when the pointer is over that word's row.
void TMemo::extendWordwise(std::size_t pos, qreal x)
{
    const core::TextRange first = *m_wordOnDoubleClick;
    if (pos >= first.pos && pos <= first.pos + first.len) {
        m_editor.select(first.pos, first.pos + first.len);
        return;
    }
    const core::TextRange word = m_editor.wordAt(pos);
    if (word.len == 0)
        return;
    const core::TextPoint startPoint = pointOf(word.pos);
    const core::TextPoint endPoint = pointOf(word.pos + word.len);
    const core::Row row = rowOf(startPoint);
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
    // A notch scrolls three rows (the system's wheel setting), never more than a page in one
    // event; with Ctrl or Shift a page, whatever the turn.
    const auto page = static_cast<std::ptrdiff_t>(m_view->bottomRows());
    const double notches = event->angleDelta().y() / 120.0;
    std::ptrdiff_t rows = 0;
    if ((event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) != 0) {
        rows = std::clamp(
            static_cast<std::ptrdiff_t>(notches * static_cast<double>(page)), -page, page);
    } else {
        rows = std::clamp(
            static_cast<std::ptrdiff_t>(QApplication::wheelScrollLines() * notches), -page, page);
    }
    m_view->scrollBy(-rows);
    syncTop();
    viewport()->update();
    event->accept();
    updateMicroFocus();
}

void TMemo::contextMenuEvent(QContextMenuEvent* event)
{
    std::unique_ptr<QMenu> menu = createMemoContextMenu(*this);
    if (!menu)
        return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu.release()->popup(event->globalPos());
}

// ---- drag and drop -------------------------------------------------------------------------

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
    m_dropCaret = hitTest(event->position());
    viewport()->update();
    event->acceptProposedAction();
}

void TMemo::dragLeaveEvent(QDragLeaveEvent* /*event*/)
{
    m_dropCaret.reset();
    viewport()->update();
}

void TMemo::dropEvent(QDropEvent* event)
{
    m_dropCaret.reset();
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

// ---- input methods -------------------------------------------------------------------------

void TMemo::inputMethodEvent(QInputMethodEvent* event)
{
    // As the standard control took it: an event that brings text, changes the preedit or
    // replaces characters removes the selection first, all in one undo step with the commit.
    const bool input = !event->commitString().isEmpty() || event->preeditString() != m_preedit
        || event->replacementLength() > 0;
    if (input
        && (m_editor.hasSelection() || !event->commitString().isEmpty()
            || event->replacementLength() > 0)) {
        const std::string bytes = inputBytes(event->commitString());
        runEdit([&] {
            m_editor.inputMethodEdit(bytes, event->replacementStart(),
                static_cast<std::size_t>(std::max(event->replacementLength(), 0)));
        });
    }
    // A selection the input method asks for, in characters of the caret's line.
    for (const QInputMethodEvent::Attribute& attribute : event->attributes()) {
        if (attribute.type == QInputMethodEvent::Selection)
            selectInLine(attribute.start, attribute.length);
    }
    if (input)
        m_preedit = event->preeditString();
    // The caret inside the preedit, whether it is shown, and the formats of the preedit's
    // characters: the input method's, the rest of the preedit in the text's own format.
    m_preeditCursor = static_cast<int>(event->preeditString().size());
    m_preeditCaretHidden = false;
    m_preeditFormats.clear();
    for (const QInputMethodEvent::Attribute& attribute : event->attributes()) {
        if (attribute.type == QInputMethodEvent::Cursor) {
            m_preeditCursor = attribute.start;
            m_preeditCaretHidden = attribute.length == 0;
        } else if (attribute.type == QInputMethodEvent::TextFormat) {
            const QTextCharFormat format
                = qvariant_cast<QTextFormat>(attribute.value).toCharFormat();
            if (!format.isValid())
                continue;
            QTextLayout::FormatRange range;
            range.start = attribute.start;
            range.length = attribute.length;
            range.format = format;
            const auto after = std::upper_bound(m_preeditFormats.begin(), m_preeditFormats.end(),
                range.start,
                [](int start, const QTextLayout::FormatRange& each) { return start < each.start; });
            m_preeditFormats.insert(after, range);
        }
    }
    int from = 0;
    for (auto it = m_preeditFormats.begin(); it != m_preeditFormats.end(); ++it) {
        const QTextLayout::FormatRange range = *it;
        if (range.start > from) {
            QTextLayout::FormatRange gap;
            gap.start = from;
            gap.length = range.start - from;
            it = m_preeditFormats.insert(it, gap) + 1;
        }
        from = range.start + range.length;
    }
    if (from < m_preedit.size()) {
        QTextLayout::FormatRange rest;
        rest.start = from;
        rest.length = static_cast<int>(m_preedit.size()) - from;
        m_preeditFormats.append(rest);
    }
    // The control took the caret's x after every event, so Up and Down go from there.
    rememberX();
    viewport()->update();
    event->accept();
    // Only an event that brings nothing at all leaves the view where it is.
    if (!event->preeditString().isEmpty() || !event->commitString().isEmpty()
        || !event->attributes().isEmpty())
        ensureCaretVisible();
    updateMicroFocus();
}

void TMemo::selectInLine(int start, int length)
{
    // As the standard control's cursor went there: a position outside the text leaves that end
    // where it was.
    const core::TextStore& store = m_lines.store();
    const auto lineFirst = static_cast<std::ptrdiff_t>(
        store.charOffset(store.lineStart(store.lineOf(m_editor.caret()))));
    const auto total = static_cast<std::ptrdiff_t>(store.charOffset(store.size()));
    std::size_t anchor = m_editor.anchor();
    std::size_t caret = m_editor.caret();
    const std::ptrdiff_t from = lineFirst + start;
    if (from >= 0 && from <= total) {
        anchor = store.bytePos(static_cast<std::size_t>(from));
        caret = anchor;
    }
    const std::ptrdiff_t to = from + length;
    if (to >= 0 && to <= total)
        caret = store.bytePos(static_cast<std::size_t>(to));
    m_editor.select(anchor, caret);
    caretMoved(false);
}

void TMemo::clearPreedit()
{
    // Whether the caret is hidden stays as the input method's last event left it.
    m_preedit.clear();
    m_preeditCursor = 0;
    m_preeditFormats.clear();
}

std::unique_ptr<QTextLayout> TMemo::preeditLayout(std::size_t line, const PlacedRow& placed) const
{
    const std::size_t caret = m_editor.caret();
    const std::size_t from = lineStart(line) + placed.start;
    if (m_preedit.isEmpty() || caret < from || caret > lineStart(line) + placed.end)
        return nullptr;
    const auto at = static_cast<int>(caret - from);
    QList<QTextLayout::FormatRange> formats = m_preeditFormats;
    for (QTextLayout::FormatRange& range : formats)
        range.start += at;
    return m_layouts.preeditLayout(
        lineStart(line), placed.start, placed.end, at, m_preedit, formats);
}

QRectF TMemo::inputCaretRect() const
{
    // Where the standard control answered: inside a preedit at its caret, on the row of the
    // line laid out with it that holds that caret.
    const QRectF plain = positionRect(m_editor.caret());
    if (m_preeditCursor == 0)
        return plain;
    const core::Row row = rowOf(pointOf(m_editor.caret()));
    const PlacedRow placed = placeRow(row, shownRows());
    const std::unique_ptr<QTextLayout> layout = preeditLayout(row.line, placed);
    if (!layout)
        return plain;
    const int at = layout->preeditAreaPosition() + m_preeditCursor;
    const QTextLine line = layout->lineForTextPosition(at);
    if (!line.isValid())
        return plain;
    return { line.cursorToX(at), plain.y() + line.y() - placed.line.y(), plain.width(),
        line.height() };
}

QVariant TMemo::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // The surrounding text is a window around the caret within its line, never the whole text.
    constexpr std::size_t kWindow = 1024;
    const core::TextStore& store = m_lines.store();
    const std::size_t caret = m_editor.caret();
    const std::size_t line = store.lineOf(caret);
    const std::size_t from = std::max(store.lineStart(line), caret > kWindow ? caret - kWindow : 0);
    const std::size_t to = std::min(store.lineEnd(line), caret + kWindow);
    switch (query) {
    case Qt::ImEnabled:
        return isEnabled();
    case Qt::ImHints:
    case Qt::ImInputItemClipRectangle:
        return QAbstractScrollArea::inputMethodQuery(query);
    case Qt::ImReadOnly:
        return false;
    case Qt::ImCursorRectangle:
        return inputCaretRect();
    case Qt::ImAnchorRectangle:
        return m_editor.hasSelection() ? positionRect(m_editor.anchor()) : inputCaretRect();
    case Qt::ImFont:
        return font();
    case Qt::ImCursorPosition:
        return static_cast<int>(caret - from);
    case Qt::ImAnchorPosition: {
        const std::size_t anchor = std::clamp(m_editor.anchor(), from, to);
        return static_cast<int>(anchor - from);
    }
    case Qt::ImSurroundingText:
        return decoded(store.text(from, to - from));
    case Qt::ImCurrentSelection: {
        const std::size_t start = std::max(m_editor.selectionStart(), from);
        const std::size_t end = std::min(m_editor.selectionEnd(), to);
        return end > start ? decoded(store.text(start, end - start)) : QString();
    }
    case Qt::ImMaximumTextLength:
        return QVariant();
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

} // namespace platform
