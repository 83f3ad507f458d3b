#pragma once

#include "core/UndoLog.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// The text area of the undo log's tests and fuzzer.
namespace undoarea {

using core::EditKind;
using core::Selection;
using core::UndoLog;

// A text area reduced to what the undo log needs: the text, the selection, and the edits each
// key makes, recorded the way the text area records them.
class Area {
public:
    explicit Area(std::string text)
        : m_text(std::move(text))
        , m_log(m_text.size())
    {
    }

    const std::string& text() const { return m_text; }
    std::size_t size() const { return m_text.size(); }
    Selection selection() const { return m_sel; }
    const UndoLog& log() const { return m_log; }
    UndoLog& log() { return m_log; }
    // Whether every change undo and redo asked for took out the bytes it said were there.
    bool intact() const { return m_intact; }

    void select(std::size_t anchor, std::size_t caret) { m_sel = { caret, anchor }; }
    void moveTo(std::size_t caret) { m_sel = { caret, caret }; }

    // Each character one key.
    void type(std::string_view chars)
    {
        for (const char c : chars)
            replaceSelection(std::string(1, c), EditKind::Typing);
    }
    void paste(const std::string& bytes) { replaceSelection(bytes, EditKind::Paste); }

    // Enter. With the caret on an empty line the standard control first resets the format of
    // the lines the selection touches, two steps that change no text (one without a selection).
    void enter()
    {
        const std::size_t start = std::min(m_sel.caret, m_sel.anchor);
        const std::size_t end = std::max(m_sel.caret, m_sel.anchor);
        if (lineStart(m_sel.caret) == lineEnd(m_sel.caret)) {
            const std::size_t after
                = lineEnd(end) == m_text.size() ? m_text.size() : lineEnd(end) + 2;
            m_log.recordNoChange(after, after);
            if (start != end) {
                const std::size_t piece
                    = isBreakAt(start) ? start + 2 : std::min(end, lineEnd(start));
                m_log.recordNoChange(piece, end);
            }
        }
        replaceSelection("\r\n", EditKind::LineBreak);
    }

    void backspace()
    {
        if (!removeSelection(EditKind::DeleteBack) && m_sel.caret > 0)
            remove(m_sel.caret
                    - (isBreakAt(m_sel.caret - 1) || m_sel.caret < 2 || !isBreakAt(m_sel.caret - 2)
                            ? 1
                            : 2),
                m_sel.caret, EditKind::DeleteBack);
    }
    void del()
    {
        if (!removeSelection(EditKind::DeleteForward) && m_sel.caret < m_text.size())
            remove(m_sel.caret, m_sel.caret + (isBreakAt(m_sel.caret) ? 2 : 1),
                EditKind::DeleteForward);
    }
    // Ctrl+Backspace: back over spaces, then over the word before them.
    void deleteWordBack()
    {
        if (removeSelection(EditKind::DeleteWord))
            return;
        std::size_t from = m_sel.caret;
        while (from > 0 && m_text[from - 1] == ' ')
            --from;
        while (from > 0 && m_text[from - 1] != ' ' && m_text[from - 1] != '\n')
            --from;
        remove(from, m_sel.caret, EditKind::DeleteWord);
    }
    // Ctrl+Delete: over the word after the caret, then over the spaces after it.
    void deleteWordForward()
    {
        if (removeSelection(EditKind::DeleteWord))
            return;
        std::size_t to = m_sel.caret;
        while (to < m_text.size() && m_text[to] != ' ' && m_text[to] != '\r')
            ++to;
        while (to < m_text.size() && m_text[to] == ' ')
            ++to;
        remove(m_sel.caret, to, EditKind::DeleteWord);
    }
    // Ctrl+K: to the end of the line.
    void deleteToLineEnd() { remove(m_sel.caret, lineEnd(m_sel.caret), EditKind::DeleteWord); }
    void cut() { removeSelection(EditKind::Cut); }

    // Drags the selection and drops it before the byte at to, outside the selection.
    void dropMove(std::size_t to)
    {
        const std::size_t start = std::min(m_sel.caret, m_sel.anchor);
        const std::size_t end = std::max(m_sel.caret, m_sel.anchor);
        const std::string moved = m_text.substr(start, end - start);
        m_log.beginStep(to);
        remove(start, end, EditKind::Drop);
        const std::size_t at = to > start ? to - moved.size() : to;
        insert(at, moved, EditKind::Drop);
        m_log.endStep();
    }
    // Drops text from elsewhere before the byte at.
    void dropIn(const std::string& bytes, std::size_t at)
    {
        m_log.beginStep(at);
        moveTo(at);
        insert(at, bytes, EditKind::Drop);
        m_log.endStep();
    }

    void setText(std::string bytes)
    {
        m_text = std::move(bytes);
        m_sel = {};
        m_log.clear(m_text.size());
    }

    bool undo() { return apply(m_log.undo()); }
    bool redo() { return apply(m_log.redo()); }

private:
    bool isBreakAt(std::size_t pos) const
    {
        return pos + 1 < m_text.size() && m_text[pos] == '\r' && m_text[pos + 1] == '\n';
    }
    std::size_t lineStart(std::size_t pos) const
    {
        const std::size_t lf = pos == 0 ? std::string::npos : m_text.rfind('\n', pos - 1);
        return lf == std::string::npos ? 0 : lf + 1;
    }
    std::size_t lineEnd(std::size_t pos) const
    {
        const std::size_t cr = m_text.find("\r\n", pos);
        return cr == std::string::npos ? m_text.size() : cr;
    }

    void replace(std::size_t pos, std::size_t length, const std::string& inserted, EditKind kind)
    {
        core::Edit edit { pos, m_text.substr(pos, length), inserted, m_sel, kind };
        m_text.replace(pos, length, inserted);
        m_sel = { pos + inserted.size(), pos + inserted.size() };
        m_log.record(std::move(edit));
    }
    void replaceSelection(const std::string& inserted, EditKind kind)
    {
        const std::size_t start = std::min(m_sel.caret, m_sel.anchor);
        const std::size_t end = std::max(m_sel.caret, m_sel.anchor);
        replace(start, end - start, inserted, kind);
    }
    bool removeSelection(EditKind kind)
    {
        if (m_sel.caret == m_sel.anchor)
            return false;
        replaceSelection({}, kind);
        return true;
    }
    void remove(std::size_t from, std::size_t to, EditKind kind)
    {
        if (from < to)
            replace(from, to - from, {}, kind);
    }
    void insert(std::size_t at, const std::string& bytes, EditKind kind)
    {
        m_sel = { at, at };
        replace(at, 0, bytes, kind);
    }

    bool apply(const std::optional<core::Step>& step)
    {
        if (!step)
            return false;
        for (const core::Change& change : step->changes) {
            if (m_text.compare(change.pos, change.remove.size(), change.remove) != 0)
                m_intact = false;
            m_text.replace(change.pos, change.remove.size(), change.insert);
        }
        m_sel = step->selection;
        return true;
    }

    std::string m_text;
    Selection m_sel;
    UndoLog m_log;
    bool m_intact = true;
};

} // namespace undoarea
