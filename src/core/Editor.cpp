#include "core/Editor.h"

#include "core/LineBreaks.h"
#include "core/Words.h"

#include <algorithm>
#include <utility>

namespace core {
namespace {

    constexpr std::string_view kBreak = "\r\n";

    // The edits made while it lives are one undo step of their own.
    class StepScope {
    public:
        StepScope(UndoLog& log, std::size_t caret)
            : m_log(log)
        {
            m_log.beginStep(caret);
        }
        ~StepScope() { m_log.endStep(); }
        StepScope(const StepScope&) = delete;
        StepScope& operator=(const StepScope&) = delete;

    private:
        UndoLog& m_log;
    };

} // namespace

Editor::Editor(TextStore& store, std::size_t capacity)
    : m_store(store)
    , m_undo(store.size())
    , m_capacity(capacity)
{
}

void Editor::setReplacedHandler(ReplacedHandler handler) { m_replaced = std::move(handler); }

void Editor::textReset()
{
    m_undo.clear(m_store.size());
    m_caret = 0;
    m_anchor = 0;
}

std::size_t Editor::selectionStart() const noexcept { return std::min(m_caret, m_anchor); }
std::size_t Editor::selectionEnd() const noexcept { return std::max(m_caret, m_anchor); }

std::string Editor::selectedText() const
{
    return m_store.text(selectionStart(), selectionEnd() - selectionStart());
}

std::size_t Editor::clampPosition(std::size_t pos) const noexcept
{
    pos = std::min(pos, m_store.size());
    // Every CR of the text starts a CR LF pair, so a position after a CR is inside one.
    if (pos > 0 && pos < m_store.size() && m_store.at(pos - 1) == '\r')
        --pos;
    return pos;
}

void Editor::select(std::size_t anchor, std::size_t caret)
{
    m_anchor = clampPosition(anchor);
    m_caret = clampPosition(caret);
}

void Editor::moveTo(std::size_t pos, bool keepAnchor)
{
    m_caret = clampPosition(pos);
    if (!keepAnchor)
        m_anchor = m_caret;
}

void Editor::move(Motion motion, bool keepAnchor)
{
    // Left and Right without Shift end a selection at its own edge instead of moving on.
    if (!keepAnchor && hasSelection()
        && (motion == Motion::PreviousChar || motion == Motion::NextChar)) {
        m_caret = motion == Motion::PreviousChar ? selectionStart() : selectionEnd();
        m_anchor = m_caret;
        return;
    }
    moveTo(motionFrom(m_caret, motion), keepAnchor);
}

std::size_t Editor::motionFrom(std::size_t from, Motion motion) const
{
    from = clampPosition(from);
    const std::size_t size = m_store.size();
    switch (motion) {
    case Motion::Start:
        return 0;
    case Motion::End:
        return size;
    default:
        break;
    }
    const std::size_t line = m_store.lineOf(from);
    const std::size_t lineStart = m_store.lineStart(line);
    const std::size_t lineEnd = m_store.lineEnd(line);
    switch (motion) {
    case Motion::StartOfLine:
        return lineStart;
    case Motion::EndOfLine:
        return lineEnd;
    case Motion::PreviousChar:
    case Motion::PreviousWord:
        // At a line's start each goes to the end of the line before, over the whole CR LF.
        if (from == 0)
            return 0;
        if (from == lineStart)
            return from - kBreak.size();
        if (motion == Motion::PreviousChar)
            return from - 1;
        return WordScan(m_store, lineStart, lineEnd).previousWordStop(from);
    case Motion::NextChar:
    case Motion::NextWord:
        if (from == size)
            return size;
        if (from == lineEnd)
            return from + kBreak.size();
        if (motion == Motion::NextChar)
            return from + 1;
        return WordScan(m_store, lineStart, lineEnd).nextWordStop(from);
    default:
        return from;
    }
}

void Editor::selectAll()
{
    m_anchor = 0;
    m_caret = m_store.size();
}

TextRange Editor::wordAt(std::size_t pos) const
{
    pos = clampPosition(pos);
    const std::size_t line = m_store.lineOf(pos);
    return WordScan(m_store, m_store.lineStart(line), m_store.lineEnd(line)).wordAt(pos);
}

std::optional<TextRange> Editor::dragWordAt(std::size_t pos) const
{
    const TextRange word = wordAt(pos);
    if (word.len == 0)
        return std::nullopt;
    return word;
}

TextRange Editor::lineAt(std::size_t pos) const
{
    const std::size_t line = m_store.lineOf(clampPosition(pos));
    const std::size_t start = m_store.lineStart(line);
    const std::size_t end = m_store.lineEnd(line);
    return { start, (end == m_store.size() ? end : end + kBreak.size()) - start };
}

Replaced Editor::replaceRange(
    std::size_t pos, std::size_t len, std::string_view bytes, EditKind kind)
{
    const TextRange range = m_store.editRange(pos, len);
    std::string inserted(bytes);
    normalizeLineBreaks(inserted);
    if (m_store.size() - range.len + inserted.size() > m_capacity)
        throw CapacityExceeded {};
    Edit edit { range.pos, m_store.text(range.pos, range.len), std::move(inserted),
        Selection { m_caret, m_anchor }, kind };
    const Replaced done = m_store.replace(range.pos, range.len, edit.inserted);
    if (done.removed == 0 && done.inserted == 0)
        return done;
    // The edit is in the store now; should the log fail to take it, the store is put back so
    // that the two never disagree.
    const std::string removed = edit.removed;
    try {
        m_undo.record(std::move(edit));
    } catch (...) {
        m_store.replace(done.pos, done.inserted, removed);
        throw;
    }
    if (m_replaced)
        m_replaced(done, removed);
    m_caret = done.pos + done.inserted;
    m_anchor = m_caret;
    return done;
}

void Editor::insert(std::string_view bytes, EditKind kind)
{
    replaceRange(selectionStart(), selectionEnd() - selectionStart(), bytes, kind);
}

void Editor::insertLineBreak()
{
    if (m_store.size() - (selectionEnd() - selectionStart()) + kBreak.size() > m_capacity)
        throw CapacityExceeded {};
    // On an empty line the standard control first resets the format of the lines the selection
    // touches, in one step that changes no text, and in a second one with a selection.
    const std::size_t caretLine = m_store.lineOf(m_caret);
    if (m_store.lineStart(caretLine) == m_store.lineEnd(caretLine)) {
        const std::size_t start = selectionStart();
        const std::size_t end = selectionEnd();
        const std::size_t endLineEnd = m_store.lineEnd(m_store.lineOf(end));
        const std::size_t after
            = endLineEnd == m_store.size() ? endLineEnd : endLineEnd + kBreak.size();
        m_undo.recordNoChange(after, after);
        if (start != end) {
            const std::size_t startLineEnd = m_store.lineEnd(m_store.lineOf(start));
            const std::size_t piece = start == startLineEnd && start < m_store.size()
                ? start + kBreak.size()
                : std::min(end, startLineEnd);
            m_undo.recordNoChange(piece, end);
        }
    }
    insert(kBreak, EditKind::LineBreak);
}

void Editor::deleteBack()
{
    if (hasSelection()) {
        removeSelection(EditKind::DeleteBack);
        return;
    }
    const std::size_t from = motionFrom(m_caret, Motion::PreviousChar);
    if (from < m_caret)
        replaceRange(from, m_caret - from, {}, EditKind::DeleteBack);
}

void Editor::deleteForward()
{
    if (hasSelection()) {
        removeSelection(EditKind::DeleteForward);
        return;
    }
    const std::size_t to = motionFrom(m_caret, Motion::NextChar);
    if (to > m_caret)
        replaceRange(m_caret, to - m_caret, {}, EditKind::DeleteForward);
}

void Editor::deleteWordBack()
{
    if (hasSelection()) {
        removeSelection(EditKind::DeleteWord);
        return;
    }
    const std::size_t from = motionFrom(m_caret, Motion::PreviousWord);
    if (from < m_caret)
        replaceRange(from, m_caret - from, {}, EditKind::DeleteWord);
}

void Editor::deleteWordForward()
{
    if (hasSelection()) {
        removeSelection(EditKind::DeleteWord);
        return;
    }
    const std::size_t to = motionFrom(m_caret, Motion::NextWord);
    if (to > m_caret)
        replaceRange(m_caret, to - m_caret, {}, EditKind::DeleteWord);
}

void Editor::deleteToEndOfLine()
{
    // The caret goes to its line's end keeping the anchor, and what is then selected goes: at
    // the line's end with nothing selected that is nothing, the line break stays, and with the
    // anchor at the line's end it is nothing either, but the caret has moved there.
    m_caret = motionFrom(m_caret, Motion::EndOfLine);
    removeSelection(EditKind::DeleteWord);
}

void Editor::removeSelection(EditKind kind)
{
    if (hasSelection())
        replaceRange(selectionStart(), selectionEnd() - selectionStart(), {}, kind);
}

void Editor::drop(std::size_t pos, std::string_view bytes, bool move)
{
    pos = clampPosition(pos);
    const std::size_t start = selectionStart();
    const std::size_t moved = move ? selectionEnd() - start : 0;
    std::string inserted(bytes);
    normalizeLineBreaks(inserted);
    if (m_store.size() - moved + inserted.size() > m_capacity)
        throw CapacityExceeded {};
    // The drop place moves with the removal of the dragged text; inside it, it is its start.
    std::size_t at = pos;
    if (moved > 0 && pos > start)
        at = pos <= start + moved ? start : pos - moved;
    const StepScope step(m_undo, pos);
    if (moved > 0)
        replaceRange(start, moved, {}, EditKind::Drop);
    m_caret = at;
    m_anchor = at;
    replaceRange(at, 0, inserted, EditKind::Drop);
}

void Editor::inputMethodEdit(
    std::string_view bytes, std::ptrdiff_t replaceStart, std::size_t replaceLength)
{
    std::string inserted(bytes);
    normalizeLineBreaks(inserted);
    if (m_store.size() - (selectionEnd() - selectionStart()) + inserted.size() > m_capacity)
        throw CapacityExceeded {};
    // The control opened its block at the caret, so an undo that ends elsewhere puts it back.
    const StepScope step(m_undo, m_caret);
    removeSelection(EditKind::InputMethod);
    if (inserted.empty() && replaceLength == 0)
        return;
    // The control's cursor stayed where it was when asked to go outside the text.
    const std::size_t total = m_store.charOffset(m_store.size());
    std::size_t first = m_store.charOffset(m_caret);
    const auto start = static_cast<std::ptrdiff_t>(first) + replaceStart;
    if (start >= 0 && static_cast<std::size_t>(start) <= total)
        first = static_cast<std::size_t>(start);
    const std::size_t last = replaceLength <= total - first ? first + replaceLength : first;
    const std::size_t from = m_store.bytePos(first);
    const std::size_t to = m_store.bytePos(last);
    const std::size_t caret = m_caret;
    replaceRange(from, to - from, inserted, EditKind::InputMethod);
    // The control put the text in through a copy of its caret, which text after it leaves.
    if (from > caret) {
        m_caret = caret;
        m_anchor = caret;
    }
}

bool Editor::applyStep(const std::optional<Step>& step)
{
    if (!step)
        return false;
    for (const Change& change : step->changes) {
        const Replaced done = m_store.replace(change.pos, change.remove.size(), change.insert);
        if (m_replaced)
            m_replaced(done, change.remove);
    }
    m_caret = clampPosition(step->selection.caret);
    m_anchor = clampPosition(step->selection.anchor);
    return true;
}

bool Editor::undo() { return applyStep(m_undo.undo()); }
bool Editor::redo() { return applyStep(m_undo.redo()); }

} // namespace core
