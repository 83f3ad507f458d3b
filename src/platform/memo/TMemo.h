#pragma once

#include "core/Editor.h"
#include "core/RowWrap.h"
#include "core/StoreRows.h"
#include "core/ViewModel.h"
#include "platform/TControl.h"
#include "platform/TFont.h"
#include "platform/TStrings.h"
#include "platform/memo/RowLayouts.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QPoint>
#include <QRect>
#include <QTextLine>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QInputMethodEvent;
class QPainter;
class QMimeData;
class QTextLayout;

namespace platform {

// NOLINTBEGIN(readability-identifier-naming): names of the text area and its operations.

// The multi-line text area. Its text is bytes of the code page held in the line list's store;
// the screen shows them through the code page table, and whatever is typed, pasted or dropped
// passes the table backwards. The editing is core::Editor's, the rows core::StoreRows', the top
// of the view core::ViewModel's; this widget draws the rows on the screen and turns keys and the
// mouse into the editor's moves and edits.
class TMemo : public QAbstractScrollArea, public TControl, private TStrings::Area {
    Q_OBJECT
public:
    // The largest text the area takes, in bytes.
    static constexpr std::size_t kCapacity = std::size_t { 2 } * 1024 * 1024 * 1024;

    explicit TMemo(QWidget* parent);
    ~TMemo() override;

    TStrings& Lines() { return m_lines; }
    const TStrings& Lines() const { return m_lines; }

    void Clear();
    void CutToClipboard();
    void CopyToClipboard();
    void PasteFromClipboard();

    // Copies a font into the area's own font: face, height, style and colour.
    void SetFont(const TFont& font);
    const TFont& Font() const { return m_font; }

    // The length of the whole text in bytes.
    std::size_t TextLength() const;
    std::string ReadText() const override;
    // Replaces the whole text; see TStrings::SetText.
    void ReplaceText(std::string text) override;

    // The caret, the selection, the view and the undo history, in byte positions of the text
    // whose line breaks are CR LF (two bytes); a position is never between a CR and its LF.
    std::size_t caretPosition() const;
    std::size_t anchorPosition() const;
    // Selects from anchor to caret as a program would (clamped), and keeps the caret visible.
    void setSelection(std::size_t anchor, std::size_t caret);
    // The bytes of the selection, and of a range of the text (clamped to the text).
    std::string selectedText() const;
    std::string textRange(std::size_t pos, std::size_t len) const;
    // The number of lines between CR LF breaks (an empty text is one line).
    std::size_t lineCount() const;
    bool isUndoAvailable() const;
    bool isRedoAvailable() const;
    void undo();
    void redo();
    void selectAll();
    // Takes the selection out, as the context menu's Delete does.
    void deleteSelection();
    // The byte position of the first character of the view's top row.
    std::size_t topPosition() const;
    // Scrolls by rows as the wheel does (negative: towards the start); the caret stays.
    void scrollRows(std::ptrdiff_t rows);
    // Where the view is drawn: the first byte of its top row and the y of that row in the
    // viewport, whose fraction of a pixel is what earlier scrolls left (as the standard control's
    // did). An area put at another's place draws, hits and measures its rows as that one does,
    // whatever each went through before: a picture is checked against a fresh area's this way.
    struct ViewPlace {
        std::size_t top = 0;
        qreal topY = 0;
    };
    ViewPlace viewPlace() const;
    // Puts the top at the start of the row that holds place.top (at most the greatest top), its
    // row drawn at place.topY when that is within a pixel of where a top row sits; the caret
    // stays.
    void setViewPlace(const ViewPlace& place);
    // The position a click at this point of the viewport would put the caret at.
    std::size_t positionAt(QPoint viewportPoint) const;
    // The caret's rectangle, and the rectangle of the character at pos, in viewport coordinates.
    QRect caretRect() const;
    QRect characterRect(std::size_t pos) const;
    // The row that holds pos, as the view wraps and paints it: bytes [start, end) of its line,
    // a wrapped row ending after the space it broke at, the line's end in its last row.
    core::Row rowAt(std::size_t pos) const;

    // The capacity in force: kCapacity, unless set lower (tests use small ones to reach it).
    // A load, a new text and every edit that would make the text longer are refused with
    // "Text exceeds memo capacity".
    std::size_t capacity() const override { return m_editor.capacity(); }
    void setCapacity(std::size_t bytes);

    core::Editor& editor() { return m_editor; }
    const core::Editor& editor() const { return m_editor; }

    // The store's whole text was replaced by a load (TStrings): caret at the start, nothing to
    // undo, every row anew.
    void textLoaded() override;
    // Whether bytes, normalised (which adds missingBreakBytes to them), are the text the area
    // holds.
    bool holdsText(std::string_view bytes, std::size_t missingBreakBytes) const override;

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void updateColors();
    // The font, the tables and the rows anew (a font change, and once at the start).
    void fontChanged();
    // The wrap width and the view's pixels from the viewport's size.
    void geometryChanged();
    core::ViewPixels viewPixels() const;
    // The editor changed the store: rows, view and layouts follow.
    void textReplaced(const core::Replaced& edit, std::string_view removed);

    core::TextPoint pointOf(std::size_t pos) const;
    std::size_t positionOf(core::TextPoint point) const;
    std::size_t lineStart(std::size_t line) const;
    // A row's layout, the offset in its line where that layout starts, and the row's line in it.
    struct PlacedRow {
        const QTextLayout* layout = nullptr;
        std::size_t start = 0;
        std::size_t end = 0;
        QTextLine line;
    };
    PlacedRow placeRow(const core::Row& row, const std::vector<core::ShownRow>& shown) const;
    // What a paint draws with: its clip, the selection's format, and whether the caret shows.
    struct PaintStyle {
        QRect clip;
        QTextCharFormat selected;
        bool drawCaret = false;
    };
    // Draws the line of the shown row at index from that row down; returns how far a preedit in
    // it pushed the lines below.
    qreal paintLine(QPainter& painter, const std::vector<core::ShownRow>& shown, std::size_t index,
        qreal pushed, const PaintStyle& style);
    // The selection's range in a layout of textLength characters from start of line.
    QList<QTextLayout::FormatRange> selectionRanges(std::size_t line, std::size_t start,
        std::size_t textLength, bool toLineEnd, const QTextCharFormat& format) const;
    // The layout of placed's range of line with the preedit at the caret, when the caret is in
    // that range and there is a preedit; otherwise none.
    std::unique_ptr<QTextLayout> preeditLayout(std::size_t line, const PlacedRow& placed) const;
    // The caret's rectangle as an input method is told it, inside the preedit.
    QRectF inputCaretRect() const;
    void clearPreedit();
    // The commit or the replacement an input method's event brings, as one edit.
    void inputMethodInput(const QInputMethodEvent& event);
    // Selects length characters (backwards when negative) from start characters into the
    // caret's line, for an input method.
    void selectInLine(int start, int length);
    // The x of a position inside its row, and the position at x in a row.
    qreal xOf(core::TextPoint point) const;
    std::size_t positionInRow(const core::Row& row, qreal x) const;
    // The position a point of the viewport hits, as the standard control's hit test finds it.
    std::size_t hitTest(QPointF point) const;
    // The rectangle of the row text at pos (the caret's place) in viewport coordinates.
    QRectF positionRect(std::size_t pos) const;

    // After every move and edit: the caret's row on the screen, the caret shown, the view
    // repainted and the assistive tools told.
    void caretMoved(bool keepPreferredX = false);
    // After a move that leaves the view where it is (Select All, the mouse): the x kept over Up
    // and Down taken, the caret shown, the view repainted and the assistive tools told.
    void caretMovedInPlace();
    void rememberX();
    void ensureCaretVisible();
    void restartBlink();
    void moveCaret(std::size_t pos, bool keepAnchor);
    bool cursorMoveKey(QKeyEvent* event);
    std::optional<std::size_t> verticalStep(std::size_t pos, bool down, qreal x) const;
    // Where a caret moving into a row lands at x.
    core::PlaceInRow placeAt(qreal x) const;
    // The x the caret keeps over Up, Down and the page keys.
    qreal preferredX();
    void verticalMove(bool down, bool keepAnchor);
    void rowEdgeMove(bool end, bool keepAnchor);
    void pageMove(bool down, bool keepAnchor);
    bool editKey(QKeyEvent* event);
    // PageUp and PageDown, with or without Shift; false for any other key.
    bool pageKey(const QKeyEvent& event);
    static bool typesText(const QKeyEvent& event);
    void typeText(const QString& text);
    // Runs an edit of the editor; an edit past the capacity is refused with the capacity error.
    void runEdit(const std::function<void()>& edit, bool keepX = false);
    // viewport()->update(), or while an edit holds the updates, a note that one is wanted.
    void updateView();
    void updateAfterEdit(
        const std::vector<core::ShownRow>& before, std::size_t caretLine, bool wasSelected);
    bool sameRow(const core::Row& was, const core::Row& now) const;
    // The last edit within one line, in offsets of that line: [from, removedEnd) of the bytes
    // before it became [from, insertedEnd).
    struct LineEdit {
        std::size_t line = 0;
        std::size_t from = 0;
        std::size_t removedEnd = 0;
        std::size_t insertedEnd = 0;
    };
    std::optional<LineEdit> m_lastEdit;

    void insertMime(const QMimeData* source);
    std::unique_ptr<QMimeData> selectionMime() const;
    void setClipboardSelection();
    void extendWordwise(std::size_t pos, qreal x);
    void extendLinewise(std::size_t pos);
    void startDrag();
    void autoScroll(QPoint viewportPoint);

    core::TextStore& textStore() override { return m_store; }
    const core::TextStore& textStore() const override { return m_store; }
    void setRepainting(bool on) override;

    // The text, which the line list, the editor, the rows and the layouts read and the editor
    // and the line list's loads change.
    core::TextStore m_store;
    TStrings m_lines;
    core::Editor m_editor;
    TFont m_font;
    bool m_ownFont = false;
    bool m_hasFocus = false;
    bool m_caretOn = false;

    core::FontTables m_tables;
    std::unique_ptr<core::StoreRows> m_rows;
    std::unique_ptr<core::ViewModel> m_view;
    mutable RowLayouts m_layouts;
    int m_wrapWidth = 0;
    int m_updatesHeld = 0;
    bool m_updateWanted = false;

    std::optional<qreal> m_preferredX;
    QBasicTimer m_blinkTimer;
    QBasicTimer m_tripleClickTimer;
    QBasicTimer m_autoScrollTimer;
    QPointF m_tripleClickPoint;
    QPoint m_pressPoint;
    QPoint m_autoScrollPoint;
    bool m_mousePressed = false;
    bool m_mightStartDrag = false;
    std::optional<core::TextRange> m_wordOnDoubleClick;
    std::optional<core::TextRange> m_lineOnTripleClick;

    // An input method's preedit, shown at the caret: its caret, whether that is hidden, and
    // the formats of its characters from its start.
    QString m_preedit;
    int m_preeditCursor = 0;
    bool m_preeditCaretHidden = false;
    QList<QTextLayout::FormatRange> m_preeditFormats;
};

// NOLINTEND(readability-identifier-naming)

} // namespace platform
