#pragma once

#include "platform/TControl.h"
#include "platform/TFont.h"
#include "platform/TStrings.h"

#include <QPlainTextEdit>
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// NOLINTBEGIN(readability-identifier-naming): names of the text area and its operations.

// The multi-line text area. Its text is bytes of the code page; the screen shows them through
// the code page table, and whatever is typed, pasted or dropped passes the table backwards.
class TMemo : public QPlainTextEdit, public TControl {
    Q_OBJECT
public:
    // The largest text the area takes, in bytes, and the longest line Qt still draws.
    static constexpr std::size_t kCapacity = std::size_t { 512 } * 1024 * 1024;
    static constexpr std::size_t kMaxLineLength = std::size_t { 64 } * 1024 * 1024;

    explicit TMemo(QWidget* parent);

    TStrings& Lines() { return m_lines; }
    const TStrings& Lines() const { return m_lines; }

    void Clear();
    void CutToClipboard();
    void CopyToClipboard();
    void PasteFromClipboard();

    // Copies a font into the area's own font: face, height, style and colour.
    void SetFont(const TFont& font);
    const TFont& Font() const { return m_font; }

    // The length of the whole text in bytes, found without fetching the text: characters, and one
    // more byte for each block break. (A line separator inside a block, which only a tool working
    // on the document directly can put in, is not counted; ReadText counts it.)
    std::size_t TextLength() const;
    std::string ReadText() const;
    // Replaces the whole text; see TStrings::SetText.
    void ReplaceText(std::string text);

    // Positions are byte offsets into the text with its CR LF breaks, never between a CR and
    // its LF.
    std::size_t caretPosition() const;
    std::size_t anchorPosition() const;
    // Selects from anchor to caret as a program would (clamped), and keeps the caret visible.
    void setSelection(std::size_t anchor, std::size_t caret);
    bool isUndoAvailable() const;
    bool isRedoAvailable() const;
    // Removes the selected text as one undo step, leaving the view where it is; nothing
    // without a selection.
    void deleteSelection();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    QMimeData* createMimeDataFromSelection() const override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void updateColors();
    // Whether text equals the whole text, compared without fetching the whole text.
    bool holdsText(std::string_view text) const;
    // Puts text, whose breaks are all CR LF, in place of the whole document, the caret at the
    // start; text is used up on the way.
    void replaceDocument(std::string& text);
    // The byte offset of a character position of the document, and back (clamped).
    std::size_t bytePosition(int position) const;
    int characterPosition(std::size_t bytes) const;

    TStrings m_lines;
    TFont m_font;
    bool m_ownFont = false;
};

// NOLINTEND(readability-identifier-naming)

} // namespace platform
