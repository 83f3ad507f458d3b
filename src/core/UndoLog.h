#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The undo history of a text area: the edits of the text, grouped into steps exactly as the
// standard text control groups them, and handed back as the changes that undo or redo a step.
// Offsets are byte offsets into the text, where a line break is two bytes, CR LF.
namespace core {

struct Selection {
    std::size_t caret = 0;
    std::size_t anchor = 0;

    friend bool operator==(const Selection&, const Selection&) = default;
};

// What made an edit. Together with whether the edit replaced a selection, it decides whether
// the edit may join the step before it.
enum class EditKind {
    Typing, // characters typed at the caret, also when they replace a selection
    Paste, // the clipboard's text put in at the caret
    LineBreak, // Enter
    DeleteBack, // Backspace: one character (or line break) before the caret, or the selection
    DeleteForward, // Delete: one character (or line break) after the caret, or the selection
    DeleteWord, // Ctrl+Backspace, Ctrl+Delete, Ctrl+K: always a selection the key made
    Cut,
    Drop, // a drop; one that moves text within the area is two edits in one step
    InputMethod, // an input method's commit, and the selection a preedit or a commit removes
    Other,
};

// One edit: at pos, the bytes removed were taken out and the bytes inserted put in their place.
// before is the selection just before it. (The log keeps no selection: undo and redo leave a
// bare caret that follows from the changes, as in the standard control.)
struct Edit {
    std::size_t pos = 0;
    std::string removed;
    std::string inserted;
    Selection before;
    EditKind kind = EditKind::Other;
};

// One change that undo or redo asks for: at pos, take out the bytes remove (they are there), then
// put insert in their place. The views point into the log and stay valid until it next changes.
struct Change {
    std::size_t pos = 0;
    std::string_view remove;
    std::string_view insert;
};

// The changes of one undo or redo, in the order to apply them, and the selection after them.
struct Step {
    std::vector<Change> changes;
    Selection selection;
};

class UndoLog {
public:
    // A log for a text of textSize bytes that nothing has edited yet.
    explicit UndoLog(std::size_t textSize = 0);

    // Records an edit just made to the text. It joins the last step where the standard control
    // would join it (see NOTES.md, "Undo steps"), and any step undone before it is dropped for
    // good. An edit that removes and inserts nothing is ignored; one that puts back the same
    // bytes (a line break typed over a selected line break) is an edit like any other.
    void record(Edit edit);

    // Records a step that changes no text: undoing it leaves the caret at undoCaret, redoing it at
    // redoCaret. The standard control makes such steps before a line break typed with the caret
    // on an empty line (it first resets the format of the lines the selection touches).
    void recordNoChange(std::size_t undoCaret, std::size_t redoCaret);

    // The edits recorded between these form one step of their own, which is what a drop is. An
    // undo of it leaves the caret at caret (where the drop was made) when the first edit is
    // elsewhere. Pairs nest; the outermost pair counts.
    void beginStep(std::size_t caret);
    void endStep();

    bool canUndo() const { return m_done > 0; }
    bool canRedo() const { return m_done < m_steps.size(); }
    // How many steps undo (redo) can take back (bring back).
    std::size_t undoCount() const { return m_done; }
    std::size_t redoCount() const { return m_steps.size() - m_done; }

    // The changes that undo (redo) one step and the selection after them; none when there is
    // nothing to undo (redo). The caller applies them to the text before it records anything.
    std::optional<Step> undo();
    std::optional<Step> redo();

    // Forgets every step, for a text of textSize bytes put in place of the whole text.
    void clear(std::size_t textSize);

private:
    // Where a run of bytes of the text first came from: its place in the sequence of every byte
    // ever put into the text, the first text first. The standard control joins deletions only
    // of bytes that came in one right after another, so the log keeps this for the whole text.
    struct Run {
        std::size_t length = 0;
        std::size_t origin = 0;
    };

    // The origins of the text's bytes, in text order, as runs of consecutive origins.
    class Origins {
    public:
        void reset(std::size_t size);
        // Takes the runs of [pos, pos + length) out and returns them.
        std::vector<Run> take(std::size_t pos, std::size_t length);
        // Puts runs in at pos; a first run of length zero stands for nothing to put in.
        void put(std::size_t pos, const std::vector<Run>& runs);

    private:
        // The index of the run that starts at pos, splitting the run that holds pos if need be.
        std::size_t splitAt(std::size_t pos);
        // Joins the run at index with the next one where the origins of the second follow on.
        void joinAt(std::size_t index);

        std::vector<Run> m_runs;
    };

    struct Record {
        std::size_t pos = 0;
        std::string removed;
        std::string inserted;
        std::vector<Run> removedOrigins;
        std::size_t insertedOrigin = 0;
        // Whether the standard control made the edit one block of its own, which nothing joins.
        bool closed = false;
    };

    struct StepRecord {
        std::vector<Record> records;
        // Where an undo leaves the caret when the step began elsewhere than its first edit.
        std::optional<std::size_t> mark;
        // For a step without records: where undo and redo leave the caret.
        std::size_t undoCaret = 0;
        std::size_t redoCaret = 0;
    };

    static bool isLoose(const Edit& edit);
    bool joinLast(Record& record);
    void dropRedo();

    std::vector<StepRecord> m_steps;
    std::size_t m_done = 0;
    Origins m_origins;
    std::size_t m_nextOrigin = 0;
    int m_stepDepth = 0;
    std::size_t m_stepCaret = 0;
    bool m_stepOpen = false;
};

} // namespace core
