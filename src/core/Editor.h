#pragma once

#include "core/TextStore.h"
#include "core/UndoLog.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The editing of a text area on the text alone: the caret and the selection over a text store,
// the moves that need no rows (characters, words, lines between breaks, the whole text), the
// edits the keys and the clipboard make, and undo and redo through the undo log. Everything
// that depends on rows and pixels (Up, Down, Home, End, pages, clicks) is the view's, which
// hands the result in as a position. Positions are byte offsets into the text, whose line breaks
// are CR LF; a position is never between the CR and the LF of a pair.
namespace core {

// The moves on the text alone, as the standard control makes them.
enum class Motion {
    PreviousChar, // Left: a CR LF pair is one step
    NextChar, // Right
    PreviousWord, // Ctrl+Left
    NextWord, // Ctrl+Right
    StartOfLine, // the start of the line between breaks (not of the row)
    EndOfLine, // where the line's CR LF starts, or the end of the text
    Start, // Ctrl+Home
    End, // Ctrl+End
};

class Editor {
public:
    // The largest text the editor lets an edit make, in bytes.
    static constexpr std::size_t kUnlimited = static_cast<std::size_t>(-1);

    // The editor works on store, which the caller owns and which outlives it. The caller tells
    // it with textReset() whenever it replaces the store's whole text itself.
    explicit Editor(TextStore& store, std::size_t capacity = kUnlimited);

    TextStore& store() noexcept { return m_store; }
    const TextStore& store() const noexcept { return m_store; }
    const UndoLog& undoLog() const noexcept { return m_undo; }
    std::size_t capacity() const noexcept { return m_capacity; }
    void setCapacity(std::size_t capacity) noexcept { m_capacity = capacity; }

    // Called after every change of the store the editor makes (edits, undo, redo), with what
    // the store returned and the bytes it took out, before the caret moves.
    using ReplacedHandler = std::function<void(const Replaced& edit, std::string_view removed)>;
    void setReplacedHandler(ReplacedHandler handler);

    // The store's whole text was replaced (a load): nothing to undo or redo, the caret at the
    // start, nothing selected.
    void textReset();

    std::size_t caret() const noexcept { return m_caret; }
    std::size_t anchor() const noexcept { return m_anchor; }
    bool hasSelection() const noexcept { return m_caret != m_anchor; }
    std::size_t selectionStart() const noexcept;
    std::size_t selectionEnd() const noexcept;
    std::string selectedText() const;

    // Puts the anchor and the caret (each clamped to the text and moved off the middle of a
    // CR LF pair to before its CR).
    void select(std::size_t anchor, std::size_t caret);
    // Moves the caret to pos, the anchor with it unless keepAnchor (Shift held).
    void moveTo(std::size_t pos, bool keepAnchor);
    // The caret moved by motion, with or without Shift. Without Shift and with a selection,
    // PreviousChar and NextChar collapse the selection to its start and its end.
    void move(Motion motion, bool keepAnchor);
    // Where motion takes a caret at from (the selection plays no part).
    std::size_t motionFrom(std::size_t from, Motion motion) const;
    void selectAll();

    // The word a double click at pos selects (anchor at its start, caret at its end). On white
    // space it is the word before the white space, and where there is none the range is empty,
    // at the line's start for white space that starts the line.
    TextRange wordAt(std::size_t pos) const;
    // The word a drag that started with a double click reaches at pos: the word a double click
    // there selects, or nothing where that is empty and the selection stays as it was (in white
    // space that starts a line, at a line's end after white space or punctuation, on an empty
    // line). A deliberate difference: at a line's first letter the standard control's
    // start-of-word move does not move, so its drag kept the selection there (a drag back from
    // a word further on kept only that word); here the drag reaches the line's first word, and
    // so the line's start, as it does from every other letter of that word. The view still
    // checks that the word is on one row and which of its ends the pointer is nearer.
    std::optional<TextRange> dragWordAt(std::size_t pos) const;
    // The line a triple click at pos selects, its CR LF included (the last line has none).
    TextRange lineAt(std::size_t pos) const;

    // The edits. Each replaces the selection when there is one, records itself in the undo log
    // with its kind, calls the replaced handler and leaves the caret after what it put in.
    // An edit that would make the text longer than the capacity throws CapacityExceeded and
    // changes nothing; std::bad_alloc leaves the text and the log as they were.
    struct CapacityExceeded { };
    // Puts bytes (of the code page, their line breaks normalised by the store) in place of the
    // selection, or at the caret.
    void insert(std::string_view bytes, EditKind kind);
    // Enter.
    void insertLineBreak();
    // Backspace and Delete: the selection, or one character (a CR LF pair is one) before or
    // after the caret.
    void deleteBack();
    void deleteForward();
    // Ctrl+Backspace, Ctrl+Delete: the selection, or up to the previous word start or the next
    // word end, as the standard control's keys take them.
    void deleteWordBack();
    void deleteWordForward();
    // Ctrl+K: the caret goes to the end of its line keeping the anchor, then the selection goes
    // (with nothing selected, from the caret to the line's end). At the line's end with nothing
    // selected it does nothing: the CR LF stays.
    void deleteToEndOfLine();
    // Takes the selection out as a cut does (nothing when nothing is selected).
    void removeSelection(EditKind kind);
    // A drop of bytes at pos; with move, the selection (the dragged text) goes. One undo step;
    // the caret ends after the dropped bytes.
    void drop(std::size_t pos, std::string_view bytes, bool move);
    // An input method's text coming in, taken as the standard control takes it, in a block of
    // its own: the selection goes, then bytes take the place of replaceLength characters that
    // start replaceStart characters from the caret the removal left (before it when negative;
    // a CR LF pair is one character; an end outside the text stays at the caret). A preedit
    // that begins over a selection is this with nothing to put in. One undo step, which typing
    // right after it joins. The capacity is checked before anything goes, as if nothing were
    // replaced.
    void inputMethodEdit(
        std::string_view bytes, std::ptrdiff_t replaceStart, std::size_t replaceLength);

    bool canUndo() const noexcept { return m_undo.canUndo(); }
    bool canRedo() const noexcept { return m_undo.canRedo(); }
    // Applies one undo (redo) step to the store; false when there is none.
    bool undo();
    bool redo();

private:
    // Replaces [pos, pos + len) by bytes in the store and the log, then tells the handler.
    Replaced replaceRange(std::size_t pos, std::size_t len, std::string_view bytes, EditKind kind);
    std::size_t clampPosition(std::size_t pos) const noexcept;
    // Applies an undo or redo step to the store and puts the caret where it says.
    bool applyStep(const std::optional<Step>& step);

    TextStore& m_store;
    UndoLog m_undo;
    std::size_t m_capacity;
    std::size_t m_caret = 0;
    std::size_t m_anchor = 0;
    ReplacedHandler m_replaced;
};

} // namespace core
