/*
 * Drives a TMemo in a shown window through Qt's accessibility interfaces and checks the answers a
 * screen reader would get: text, boundaries, caret, selection, attributes, rectangles, edits and
 * events. Each test function or data row starts with init, which makes a new window and waits for
 * focus, and ends with cleanup, which destroys it and takes the event handler away. Tests load
 * text as code page bytes with "\r\n" through setText, then ask in character offsets where a line
 * break counts as one. Events go through the plain function record into the global g_received,
 * which a test clears just before the action it wants to watch. The same checks can run on a memo
 * that inherits QPlainTextEdit, whose known differences are marked as expected failures.
 */
#include "FontDialogDriver.h"
#include "MemoWindow.h"
#include "TestMain.h"
#include "core/CodePage.h"
#include "platform/TFont.h"
#include "platform/TFontDialog.h"
#include "platform/memo/TMemo.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QTest>
#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

using namespace std::string_literals;
using platform::TMemo;

namespace {

// A range of character offsets as the text interface answers it.
struct Span {
    // The range is half-open: { 0, 3 } is the "one" at the start of kProse, and equal ends such as
    // { 45, 45 } are an empty range that still has a place.
    int start = 0;
    int end = 0;
    friend bool operator==(const Span&, const Span&) = default;
};

// QCOMPARE finds this by argument-dependent lookup, so it has to stay in the namespace of Span;
// without it a failed comparison would not print the two ranges.
char* toString(const Span& span)
{
    // QTest releases the text with delete[], which is why it is a qstrdup copy and not a pointer
    // into the temporary QByteArray.
    return qstrdup(QByteArray::number(span.start) + ',' + QByteArray::number(span.end));
}

// The prose of the boundary cases: punctuation of every kind the word moves treat apart, a tab,
// an empty line and a last line. Its characters: "one," 0-3, "Three!" 10-15, "a.b-c" 17-21,
// "x_y" 31-33, "3.5" 35-37, the tab 39, "tab" 41-43, the line breaks 44 and 45, "end" 46-48.
constexpr std::string_view kProse = "one, two. Three! a.b-c (d) 'e' x_y 3.5 \t tab\r\n\r\nend";
// Hungarian letters are letters; the no-break space and the NUL mark.
constexpr std::string_view kHungarian = "\xC1rv\xEDzt\xFBr\xF5 t\xFCk\xF6rf\xFAr\xF3g\xE9p";
// The length is given because a view made from the pointer alone would stop at the NUL and lose
// "\0d". The literal is split after \xA0 because a hex escape takes every hex digit that follows,
// and the "b" would become part of it.
constexpr std::string_view kMarks { "a\xA0"
                                    "b c\0d",
    7 };
// Vertical tab and form feed, which the word moves may or may not take for white space.
constexpr std::string_view kControls = "ab\x0B"
                                       "cd\x0C"
                                       "ef gh ";
// A backslash, which ends a word for the word keys as any other ASCII punctuation does.
constexpr std::string_view kBackslash = "ab\\cd x";
// One line that wraps in the 400-pixel window.
constexpr std::string_view kWrapped
    = "The quick brown fox jumps over the lazy dog and keeps running "
      "far away over the hills. Second sentence here; another "
      "one? Yes! wrapped wrapped";

// What the text interface answers before, at and after an offset for one kind of boundary, as
// the standard control (Qt's own accessible text edit) answers it, but for rows: there the
// difference is deliberate (see rowsAreTheScreensEachReadOnce), the space a row wrapped after
// is in that row, and the row after a line's last one is the next line's first.
struct BoundaryCase {
    // Goes into the failure message, since the cases run in one loop and have no QTest data row to
    // name them.
    const char* name;
    // Code page bytes in which a line break is "\r\n"; the offset and the three spans below count
    // characters of the decoded text, where it is one.
    std::string_view text;
    QAccessible::TextBoundaryType type;
    // May lie outside the text: the rows with -1 and 50 expect the answers of offset 0, which is
    // where the caret stands after the text is loaded.
    int offset;
    Span before;
    Span at;
    Span after;
};

// Offsets can be checked against the list above kProse. For the sentence at 10, "Three! " is { 10,
// 17 } with its trailing space, the one before is "one, two. " at { 0, 10 }, and the one after
// runs to the line break at 44, because the dots in "a.b" and "3.5" have no space after them.
// Where nothing follows, the after span often repeats the at span, as in "paragraph last"; a
// reader that walks forward must take a repeated span as the end.
const std::array kBoundaryCases {
    BoundaryCase {
        "char at start", kProse, QAccessible::CharBoundary, 0, { 0, 1 }, { 0, 1 }, { 1, 2 } },
    BoundaryCase { "char at line break", kProse, QAccessible::CharBoundary, 44, { 43, 44 },
        { 44, 45 }, { 45, 46 } },
    BoundaryCase { "char before end", kProse, QAccessible::CharBoundary, 48, { 47, 48 }, { 48, 49 },
        { 49, 49 } },
    BoundaryCase {
        "char at end", kProse, QAccessible::CharBoundary, 49, { 48, 49 }, { 49, 49 }, { 49, 49 } },
    BoundaryCase {
        "word at start", kProse, QAccessible::WordBoundary, 0, { 0, 3 }, { 0, 3 }, { 3, 4 } },
    BoundaryCase {
        "word at comma", kProse, QAccessible::WordBoundary, 3, { 0, 3 }, { 3, 4 }, { 3, 4 } },
    BoundaryCase { "word at space after comma", kProse, QAccessible::WordBoundary, 4, { 0, 3 },
        { 3, 4 }, { 3, 4 } },
    BoundaryCase { "word at space after bang", kProse, QAccessible::WordBoundary, 16, { 10, 15 },
        { 15, 16 }, { 15, 16 } },
    BoundaryCase { "word at dot inside", kProse, QAccessible::WordBoundary, 18, { 17, 18 },
        { 18, 19 }, { 19, 20 } },
    BoundaryCase { "word at hyphen", kProse, QAccessible::WordBoundary, 20, { 19, 20 }, { 20, 21 },
        { 21, 22 } },
    BoundaryCase { "word at parenthesis", kProse, QAccessible::WordBoundary, 23, { 21, 22 },
        { 23, 24 }, { 24, 25 } },
    BoundaryCase { "word with underscore", kProse, QAccessible::WordBoundary, 32, { 29, 30 },
        { 31, 34 }, { 31, 34 } },
    BoundaryCase {
        "word at tab", kProse, QAccessible::WordBoundary, 39, { 36, 37 }, { 37, 38 }, { 37, 38 } },
    BoundaryCase { "word at line break", kProse, QAccessible::WordBoundary, 44, { 37, 38 },
        { 41, 44 }, { 41, 44 } },
    BoundaryCase { "word on empty line", kProse, QAccessible::WordBoundary, 45, { 41, 44 },
        { 45, 45 }, { 45, 45 } },
    BoundaryCase {
        "word at end", kProse, QAccessible::WordBoundary, 49, { 45, 45 }, { 46, 49 }, { 46, 49 } },
    BoundaryCase { "word past the end is at the caret", kProse, QAccessible::WordBoundary, 50,
        { 0, 3 }, { 0, 3 }, { 3, 4 } },
    BoundaryCase { "word before the start is at the caret", kProse, QAccessible::WordBoundary, -1,
        { 0, 3 }, { 0, 3 }, { 3, 4 } },
    BoundaryCase { "word of Hungarian letters", kHungarian, QAccessible::WordBoundary, 5, { 0, 9 },
        { 0, 9 }, { 0, 9 } },
    BoundaryCase { "second Hungarian word", kHungarian, QAccessible::WordBoundary, 10, { 0, 9 },
        { 10, 22 }, { 10, 22 } },
    BoundaryCase { "word at no-break space", kMarks, QAccessible::WordBoundary, 1, { 0, 1 },
        { 0, 1 }, { 0, 1 } },
    BoundaryCase {
        "word with NUL mark", kMarks, QAccessible::WordBoundary, 4, { 2, 3 }, { 4, 7 }, { 4, 7 } },
    BoundaryCase { "word at vertical tab", kControls, QAccessible::WordBoundary, 2, { 0, 2 },
        { 0, 2 }, { 0, 2 } },
    BoundaryCase { "word at form feed", kControls, QAccessible::WordBoundary, 5, { 0, 2 }, { 3, 5 },
        { 3, 5 } },
    BoundaryCase { "word after trailing space", kControls, QAccessible::WordBoundary, 12, { 9, 11 },
        { 12, 12 }, { 12, 12 } },
    BoundaryCase { "word before a backslash", kBackslash, QAccessible::WordBoundary, 0, { 0, 2 },
        { 0, 2 }, { 2, 3 } },
    BoundaryCase { "word after a backslash", kBackslash, QAccessible::WordBoundary, 3, { 2, 3 },
        { 3, 5 }, { 3, 5 } },
    BoundaryCase { "sentence at start", kProse, QAccessible::SentenceBoundary, 0, { 0, 10 },
        { 0, 10 }, { 10, 17 } },
    BoundaryCase { "sentence at its start", kProse, QAccessible::SentenceBoundary, 10, { 0, 10 },
        { 10, 17 }, { 17, 44 } },
    BoundaryCase { "sentence to line end", kProse, QAccessible::SentenceBoundary, 17, { 10, 17 },
        { 17, 44 }, { 17, 44 } },
    BoundaryCase { "sentence at line break", kProse, QAccessible::SentenceBoundary, 44, { 10, 17 },
        { 17, 44 }, { 17, 44 } },
    BoundaryCase { "sentence on empty line", kProse, QAccessible::SentenceBoundary, 45, { 17, 44 },
        { 45, 45 }, { 45, 45 } },
    BoundaryCase { "sentence on last line", kProse, QAccessible::SentenceBoundary, 46, { 45, 45 },
        { 46, 49 }, { 46, 49 } },
    BoundaryCase { "paragraph at start", kProse, QAccessible::ParagraphBoundary, 0, { 0, 44 },
        { 0, 44 }, { 0, 44 } },
    BoundaryCase { "paragraph at line break", kProse, QAccessible::ParagraphBoundary, 44, { 0, 44 },
        { 0, 44 }, { 0, 44 } },
    BoundaryCase { "paragraph empty", kProse, QAccessible::ParagraphBoundary, 45, { 0, 44 },
        { 45, 45 }, { 45, 45 } },
    BoundaryCase { "paragraph last", kProse, QAccessible::ParagraphBoundary, 47, { 45, 45 },
        { 46, 49 }, { 46, 49 } },
    BoundaryCase {
        "line of lines", kProse, QAccessible::LineBoundary, 45, { 0, 44 }, { 45, 45 }, { 46, 49 } },
    BoundaryCase {
        "no boundary", kProse, QAccessible::NoBoundary, 10, { 0, 49 }, { 0, 49 }, { 0, 49 } },
    BoundaryCase {
        "row at start", kWrapped, QAccessible::LineBoundary, 0, { 0, 66 }, { 0, 66 }, { 66, 127 } },
    BoundaryCase { "row at the space it wraps after", kWrapped, QAccessible::LineBoundary, 65,
        { 0, 66 }, { 0, 66 }, { 66, 127 } },
    BoundaryCase { "second row", kWrapped, QAccessible::LineBoundary, 66, { 0, 66 }, { 66, 127 },
        { 127, 142 } },
    BoundaryCase { "last row", kWrapped, QAccessible::LineBoundary, 127, { 66, 127 }, { 127, 142 },
        { 127, 142 } },
    BoundaryCase { "last row at end", kWrapped, QAccessible::LineBoundary, 142, { 66, 127 },
        { 127, 142 }, { 127, 142 } },
};

// The text of a range, as the text interface gives it: a line break is "\n".
QString charsOf(std::string_view text, Span span)
{
    // The buffer is sized by decodedLength first and then cut to the count decodeText returns, so
    // that character offsets index it directly.
    std::u16string chars(core::decodedLength(text), u'\0');
    chars.resize(core::decodeText(text, chars.data()));
    return QString::fromStdU16String(chars).mid(span.start, span.end - span.start);
}

// The events an assistive tool would receive.
struct Received {
    // Which of the fields below mean anything depends on this type; record leaves the others at -1
    // or empty.
    QAccessible::Event type;
    // Where the change happened for text events, the caret for a caret event, and the start the
    // event gives for a selection event.
    int position;
    QString removed;
    // For a selection event this holds the selection's end as decimal text, so "5" there is an
    // offset and not typed text.
    QString inserted;
};
// Global because the update handler is a plain function pointer with no context argument.
// Iterators that the tests take into it are void after the next clear.
std::vector<Received> g_received;

// Copies what the checks need out of the event, which belongs to its sender and may be gone once
// the handler returns. The event's type decides its class, so each cast holds just within its own
// case.
void record(QAccessibleEvent* event)
{
    Received received { event->type(), -1, {}, {} };
    switch (event->type()) {
    case QAccessible::TextInserted: {
        auto* inserted = static_cast<QAccessibleTextInsertEvent*>(event);
        received.position = inserted->changePosition();
        received.inserted = inserted->textInserted();
        break;
    }
    case QAccessible::TextRemoved: {
        auto* removed = static_cast<QAccessibleTextRemoveEvent*>(event);
        received.position = removed->changePosition();
        received.removed = removed->textRemoved();
        break;
    }
    case QAccessible::TextUpdated: {
        auto* updated = static_cast<QAccessibleTextUpdateEvent*>(event);
        received.position = updated->changePosition();
        received.removed = updated->textRemoved();
        received.inserted = updated->textInserted();
        break;
    }
    case QAccessible::TextCaretMoved:
        received.position = static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition();
        break;
    case QAccessible::TextSelectionChanged: {
        auto* selection = static_cast<QAccessibleTextSelectionEvent*>(event);
        received.position = selection->selectionStart();
        // The event's two numbers are kept in the order it gives them, without sorting, so that a
        // test can tell the anchor from the caret.
        received.inserted = QString::number(selection->selectionEnd());
        break;
    }
    // Other events, such as focus changes, are dropped so that they don't end up among the text
    // events.
    default:
        return;
    }
    g_received.push_back(received);
}

} // namespace

// The text area as a screen reader reads it through Qt's accessibility interfaces.
class MemoAccessibleTest : public QObject {
    Q_OBJECT

private:
    // The face whose sizes the font dialog lists for the size table.
    static inline const QString kSizeFamily = QStringLiteral("DejaVu Sans");
    // The family and style are used as a pair both to list the sizes and to choose one in the
    // dialog; if the two places differed, a listed size might not be on offer.
    static inline const QString kSizeStyle = QStringLiteral("Book");

    // Owns the window for one test; resetting it in cleanup destroys it before the next init makes
    // another.
    std::unique_ptr<QWidget> m_window;
    // Borrowed and never deleted here. showMemoWindow sets it in init, and QTest calls the _data
    // functions before init, so those must not use it.
    TMemo* m_memo = nullptr;

    // Asked for anew on each call instead of being kept in a member, because the memo behind it
    // changes with every init. QAccessible owns the interface, so callers must not delete it.
    QAccessibleInterface* accessible() const
    {
        return QAccessible::queryAccessibleInterface(m_memo);
    }
    QAccessibleTextInterface* textInterface() const { return accessible()->textInterface(); }

    // The standard control answers a few questions wrongly; the view of our own answers them.
    bool isStandardControl() const { return m_memo->inherits("QPlainTextEdit"); }

    // Loads code page bytes; going through std::string with the view's length keeps embedded NULs.
    // The events are processed before returning so that work the change has posted is done before
    // a test asks for rectangles or rows.
    void setText(std::string_view text)
    {
        m_memo->ReplaceText(std::string(text));
        QCoreApplication::processEvents();
    }

    // Sends the key press straight to the memo, so it arrives whatever has the focus. The key code
    // is Key_unknown, which leaves the event's text as the only thing that says what was typed.
    void typeCharacter(const QString& ch)
    {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, ch);
        QApplication::sendEvent(m_memo, &press);
    }

    // Rows in one line of a failure message.
    static QString spansText(const std::vector<Span>& list)
    {
        QString out;
        for (const Span span : list)
            out += QStringLiteral("[%1,%2)").arg(span.start).arg(span.end);
        return out;
    }

    // Before, at and after, in one line of a failure message.
    static QString spans(Span before, Span at, Span after)
    {
        QString out;
        for (const Span span : { before, at, after })
            out += QStringLiteral("[%1,%2]").arg(span.start).arg(span.end);
        return out;
    }

    // Splits "name:value;name:value" at semicolons and each pair at its first colon, so
    // "font-size:10pt" gives the key "font-size" and the value "10pt", and a later colon would
    // stay in the value. The checks look values up by name and so don't depend on the order of the
    // attributes.
    static QMap<QString, QString> parseAttributes(const QString& attributes)
    {
        QMap<QString, QString> parsed;
        for (const QString& pair : attributes.split(u';', Qt::SkipEmptyParts)) {
            const qsizetype colon = pair.indexOf(u':');
            parsed.insert(pair.left(colon), pair.mid(colon + 1));
        }
        return parsed;
    }

private slots:
    // The exposure wait comes before the focus wait because a window that isn't shown yet can't
    // give its memo the focus. The focused state and the key clicks of the tests need both, and
    // the row and rectangle checks need a window that has its size.
    void init()
    {
        m_window = showMemoWindow(m_memo);
        // Starts from the default font, on which the row breaks of kWrapped at 66 and 127 depend.
        m_memo->SetFont(platform::TFont());
        m_memo->setFocus();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QTRY_VERIFY(m_memo->hasFocus());
    }

    // QTest runs this after a failed test too, so a handler can't stay installed for the next one.
    // The list is cleared last, because destroying the window may still send events to record.
    void cleanup()
    {
        m_window.reset();
        QAccessible::installUpdateHandler(nullptr);
        g_received.clear();
    }

    void isAnEditableMultiLineTextWithTheTextInterfaces()
    {
        QAccessibleInterface* area = accessible();
        QVERIFY(area != nullptr);
        QCOMPARE(area->role(), QAccessible::EditableText);
        const QAccessible::State state = area->state();
        QVERIFY(state.multiLine);
        QVERIFY(state.editable);
        QVERIFY(state.focusable);
        QVERIFY(state.focused);
        QVERIFY(state.selectableText);
        QVERIFY(!state.readOnly);
        QVERIFY(area->textInterface() != nullptr);
        QVERIFY(area->editableTextInterface() != nullptr);
        // The state read above is a copy taken at that moment, so the loop below has to ask for a
        // new one each time until the loss of focus shows.
        m_memo->clearFocus();
        QTRY_VERIFY(!accessible()->state().focused);
    }

    // The characters of "abc def\r\nghi" are "abc def" 0-6, the break 7 and "ghi" 8-10, eleven in
    // all. The rows also pin down odd ranges: reversed ends are swapped, an end beyond the text
    // gives an empty text and not a shortened one, and a start of -1 stands for the caret, which
    // is at 0.
    void textCountsALineBreakAsOneCharacter_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("expected");
        const QByteArray lines("abc def\r\nghi");
        QTest::newRow("whole") << lines << 0 << 11 << QStringLiteral("abc def\nghi");
        QTest::newRow("across the break") << lines << 5 << 9 << QStringLiteral("ef\ng");
        QTest::newRow("the break alone") << lines << 7 << 8 << QStringLiteral("\n");
        QTest::newRow("reversed") << lines << 2 << 1 << QStringLiteral("b");
        QTest::newRow("end past the text") << lines << 1 << 1000 << QString();
        QTest::newRow("start before the text is the caret")
            << lines << -1 << 2 << QStringLiteral("ab");
        QTest::newRow("code page letters") << QByteArray("\xC1rv\xEDzt\xFBr\xF5 \x8A\x9E") << 0
                                           << 12 << QStringLiteral(u"Árvíztűrő Šž");
        // The explicit length of 6 carries the NUL into the array. It is expected back as the
        // visible symbol U+2400, while the no-break space and the unassigned byte keep their own
        // values.
        QTest::newRow("no-break space, NUL and an unassigned byte") << QByteArray("a\xA0"
                                                                                  "b\0c\x81",
            6) << 0 << 6 << QStringLiteral(u"a\u00A0b\u2400c\u0081");
        QTest::newRow("empty") << QByteArray() << 0 << 0 << QString();
    }

    void textCountsALineBreakAsOneCharacter()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(QString, expected);
        setText(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
        QCOMPARE(textInterface()->text(start, end), expected);
        // Each byte is one character except that "\r\n" makes one of two: the first row has 12
        // bytes and one break, so 11 characters.
        QCOMPARE(
            textInterface()->characterCount(), static_cast<int>(text.size() - text.count("\r\n")));
    }

    // One window for the whole table: a fresh text area per case would cost more than the cases.
    void boundariesAreTheStandardControls()
    {
        for (const BoundaryCase& c : kBoundaryCases) {
            setText(c.text);
            QAccessibleTextInterface* text = textInterface();
            // No boundary answer is -9, so a call that leaves its out-parameters alone shows up as
            // a wrong range and doesn't pass by luck.
            Span before { -9, -9 };
            Span at { -9, -9 };
            Span after { -9, -9 };
            const QString beforeText
                = text->textBeforeOffset(c.offset, c.type, &before.start, &before.end);
            const QString atText = text->textAtOffset(c.offset, c.type, &at.start, &at.end);
            const QString afterText
                = text->textAfterOffset(c.offset, c.type, &after.start, &after.end);
            const QByteArray name(c.name);
            // The name stands on both sides, so it can't affect the result but tells in a failure
            // which case it was. The ranges are compared before the texts because a wrong range
            // explains a wrong text.
            QCOMPARE(name + spans(before, at, after).toUtf8(),
                name + spans(c.before, c.at, c.after).toUtf8());
            QCOMPARE(beforeText, charsOf(c.text, c.before));
            QCOMPARE(atText, charsOf(c.text, c.at));
            QCOMPARE(afterText, charsOf(c.text, c.after));
        }
    }

    // A deliberate difference from the standard control, which ended a wrapped row before the
    // space it wrapped after and so put that space in no row: a screen reader reading row after
    // row (the row after the last character of each) read every wrapped row twice. Here every
    // character but a line break is in the row answered for it, the rows are the screen's, and
    // the rows after and before one are the screen's next and previous, across line breaks too.
    void rowsAreTheScreensEachReadOnce()
    {
        // In characters this is 142 for the wrapped line, two breaks, 10 for the short line, a
        // break and 142 again, 297 in all. The empty line and the second wrapped line make the
        // walk cross breaks in each direction.
        const std::string text
            = std::string(kWrapped) + "\r\n\r\nshort line\r\n" + std::string(kWrapped);
        setText(text);
        QAccessibleTextInterface* access = textInterface();
        const int count = access->characterCount();
        const QString chars = charsOf(text, { 0, count });
        // The screen's rows: the characters of a line drawn on one height, an empty line one
        // empty row.
        std::vector<Span> rows;
        // The condition includes count so that a text ending in a line break would still get its
        // last, empty row.
        for (int start = 0; start <= count;) {
            int end = start;
            while (end < count && chars[end] != u'\n'
                && access->characterRect(end).top() == access->characterRect(start).top())
                ++end;
            rows.push_back({ start, end });
            // A hard break is skipped, a soft wrap is not: the first row ends at 66 and the next
            // starts at 66, while the third ends at the break 142 and the empty row starts at 143.
            start = end < count && chars[end] == u'\n' ? end + 1 : end;
            // Without this the loop would not end, since start stays at count once the last row
            // has reached it.
            if (end == count)
                break;
        }
        // Three rows of the wrapped line, the empty line, the short line, three rows again.
        QCOMPARE(rows.size(), std::size_t { 8 });
        for (int offset = 0; offset < count; ++offset) {
            if (chars[offset] == u'\n')
                continue;
            Span row;
            access->textAtOffset(offset, QAccessible::LineBoundary, &row.start, &row.end);
            // Being strictly below the end is the point here: the space at 65 must be inside its
            // row [0,66), and an answer of [0,65) would fail.
            QVERIFY2(row.start <= offset && offset < row.end,
                qPrintable(
                    QStringLiteral("%1 in [%2,%3)").arg(offset).arg(row.start).arg(row.end)));
        }
        // Now the same rows are read as a screen reader would, starting with the row of offset 0
        // and then asking for the row after the last character of the row just read.
        std::vector<Span> read { {} };
        access->textAtOffset(0, QAccessible::LineBoundary, &read.back().start, &read.back().end);
        for (;;) {
            Span next;
            // An empty row has no last character. For [143,143) the end less one would be 142, the
            // break of the line before, and the walk would come back to the same row, so its start
            // is used.
            access->textAfterOffset(std::max(read.back().end - 1, read.back().start),
                QAccessible::LineBoundary, &next.start, &next.end);
            // The last row answers with itself, which ends the walk. The size limit ends it when
            // the answers go round in a circle, and the surplus row then makes the comparison
            // below fail.
            if (next == read.back() || read.size() > rows.size())
                break;
            read.push_back(next);
        }
        QCOMPARE(spansText(read), spansText(rows));
        // Starts at the second row, because the first has none before it and answers with itself,
        // as "row at start" in the table shows.
        for (std::size_t i = 1; i < rows.size(); ++i) {
            Span before;
            access->textBeforeOffset(
                rows[i].start, QAccessible::LineBoundary, &before.start, &before.end);
            QCOMPARE(before, rows[i - 1]);
        }
    }

    void caretAndSelectionAreInCharacters()
    {
        setText("abc def\r\nghi");
        QAccessibleTextInterface* text = textInterface();
        text->setCursorPosition(8);
        QCOMPARE(text->cursorPosition(), 8);
        QCOMPARE(text->selectionCount(), 0);
        typeCharacter(QStringLiteral("X"));
        QCOMPARE(m_memo->Lines().Text(), "abc def\r\nXghi"s);
        QCOMPARE(text->cursorPosition(), 9);
        // Neither position is within the text, so both calls must leave the caret at 9 and not
        // move it to the nearest end.
        text->setCursorPosition(-5);
        text->setCursorPosition(1000);
        QCOMPARE(text->cursorPosition(), 9);

        int start = -1;
        int end = -1;
        // The selection is made backwards, with its anchor at 10 and the caret at 5. selection()
        // still gives the lower offset first, and cursorPosition() tells the direction.
        text->setSelection(0, 10, 5);
        QCOMPARE(text->selectionCount(), 1);
        text->selection(0, &start, &end);
        QCOMPARE(Span({ start, end }), Span({ 5, 10 }));
        QCOMPARE(text->cursorPosition(), 5);
        // There is at most one selection; asking for a second one must overwrite both numbers with
        // 0 and not leave the 5 and 10 from before.
        text->selection(1, &start, &end);
        QCOMPARE(Span({ start, end }), Span({ 0, 0 }));
        // Typing replaces characters 5 to 9 of "abc def\nXghi", that is "ef", the break, "X" and
        // "g", which joins the two lines into "abc dYhi".
        typeCharacter(QStringLiteral("Y"));
        QCOMPARE(m_memo->Lines().Text(), "abc dYhi"s);

        text->addSelection(1, 3);
        text->selection(0, &start, &end);
        QCOMPARE(Span({ start, end }), Span({ 1, 3 }));
        // Removing a selection takes away only the highlight: the text stays and the caret remains
        // at the selection's end, 3.
        text->removeSelection(0);
        QCOMPARE(text->selectionCount(), 0);
        QCOMPARE(text->cursorPosition(), 3);
        // An end outside the text leaves the cursor at the start asked, with nothing selected.
        text->setSelection(0, 2, 1000);
        QCOMPARE(text->selectionCount(), 0);
        QCOMPARE(text->cursorPosition(), 2);

        // Extending by one character shows that the anchor is at 2 as well: a leftover anchor
        // elsewhere would give another range than { 2, 3 }.
        QTest::keyClick(m_memo, Qt::Key_Right, Qt::ShiftModifier);
        text->selection(0, &start, &end);
        QCOMPARE(Span({ start, end }), Span({ 2, 3 }));
    }

    void attributesNameTheFontAndColourOfTheLine_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        // "ab cd", an empty line and "ef": each line's characters, and each line break, a range.
        QTest::newRow("first line") << 2 << 0 << 5;
        QTest::newRow("its line break") << 5 << 5 << 6;
        QTest::newRow("the empty line's break") << 6 << 6 << 7;
        QTest::newRow("last line") << 7 << 7 << 9;
        // The characters are "ab cd" 0-4, the breaks 5 and 6, and "ef" 7-8, so 9 is the end
        // position. It still answers for "ef", while 10 is outside and gives -1 for both ends.
        QTest::newRow("the end is the last character") << 9 << 7 << 9;
        QTest::newRow("-1 is the last character") << -1 << 7 << 9;
        QTest::newRow("-2 is the caret") << -2 << 0 << 5;
        QTest::newRow("past the end") << 10 << -1 << -1;
    }

    void attributesNameTheFontAndColourOfTheLine()
    {
        QFETCH(int, offset);
        QFETCH(int, start);
        QFETCH(int, end);
        platform::TFont font;
        font.Name = QStringLiteral("DejaVu Serif");
        // The negative sign marks a height that is the font's size in pixels. At 96 pixels per
        // inch 10 points are 10 * 96 / 72 = 13.3 pixels, and the attributes have to turn that back
        // into exactly "10pt".
        font.Height = -platform::pixelsFromPoints(10, platform::screenPixelsPerInch());
        font.Style.fsBold = true;
        font.Style.fsItalic = true;
        // Red is in the low byte of this colour, so 0x0000FF must come out as rgb(255,0,0) and not
        // as blue.
        font.Color = 0x0000FF;
        m_memo->SetFont(font);
        setText("ab cd\r\n\r\nef");
        Span range { -9, -9 };
        const QString attributes = textInterface()->attributes(offset, &range.start, &range.end);
        QCOMPARE(range, Span({ start, end }));
        // An offset outside the text has no attributes at all, so there is nothing to parse and
        // the checks below don't apply.
        if (start < 0) {
            QCOMPARE(attributes, QString());
            return;
        }
        const QMap<QString, QString> parsed = parseAttributes(attributes);
        QCOMPARE(parsed.value("font-family"), QStringLiteral("\"DejaVu Serif\""));
        QCOMPARE(parsed.value("font-weight"), QStringLiteral("bold"));
        QCOMPARE(parsed.value("font-style"), QStringLiteral("italic"));
        QCOMPARE(parsed.value("text-align"), QStringLiteral("left"));
        // The standard control gives no colour and, for a font in pixels, "-1pt".
        if (isStandardControl())
            QEXPECT_FAIL("", "the standard control names no colour", Continue);
        QCOMPARE(parsed.value("color"), QStringLiteral("rgb(255,0,0)"));
        // QEXPECT_FAIL applies to the very next check, so nothing may come between the two. Should
        // that check pass after all, QTest reports it as a failure.
        if (isStandardControl())
            QEXPECT_FAIL("", "the standard control's size of a font in pixels is -1pt", Continue);
        QCOMPARE(parsed.value("font-size"), QStringLiteral("10pt"));
    }

    // Every size the font dialog lists for a face is the size the attributes give once chosen
    // (the dialog keeps it as pixels at the screen's density; the test runs at 96 and at 120).
    void attributesGiveTheSizeChosenInTheFontDialog_data()
    {
        // The sizes are read from the font database when the rows are made, so their number
        // depends on the installed face and not on a list kept here.
        QTest::addColumn<int>("points");
        for (const int points : QFontDatabase::pointSizes(kSizeFamily, kSizeStyle))
            QTest::newRow(qPrintable(QStringLiteral("%1pt").arg(points))) << points;
    }

    void attributesGiveTheSizeChosenInTheFontDialog()
    {
        QFETCH(int, points);
        // The dialog gets the density of the screen, the one the size has to be turned back with.
        // A size of 9 points is 12 pixels at 96 and 15 at 120, so a density that differed between
        // the two steps would give another size.
        platform::FontDialogWindow dialog(
            platform::TFont(), platform::screenPixelsPerInch(), m_window.get());
        fontdialogdriver::choose(dialog, kSizeFamily, kSizeStyle, points);
        m_memo->SetFont(dialog.chosenFont());
        setText("ab cd");
        Span range;
        const QString attributes = textInterface()->attributes(1, &range.start, &range.end);
        // Pixels don't always divide evenly: 8 points are 10.67 pixels at 96, and 11 whole pixels
        // would be 8.25 points. The attribute must still name the size that was picked.
        QCOMPARE(
            parseAttributes(attributes).value("font-size"), QStringLiteral("%1pt").arg(points));
    }

    void characterRectanglesFollowTheRows()
    {
        setText(std::string(kWrapped) + "\r\nnext");
        QAccessibleTextInterface* text = textInterface();
        const QFontMetrics metrics(m_memo->font());
        const QPoint viewport = m_memo->viewport()->mapToGlobal(QPoint(0, 0));
        // The first row starts at the document margin; each character is as wide as its advance
        // and follows the one before.
        QRect previous = text->characterRect(0);
        // Rectangles are in screen coordinates, hence the viewport's origin; the 4 is the document
        // margin to the left of the text.
        QCOMPARE(previous.left(), viewport.x() + 4);
        QCOMPARE(previous.width(), metrics.horizontalAdvance(QStringLiteral("T")));
        // Covers 0 to 64 and leaves out the space at 65, the one the row wraps after.
        for (int offset = 1; offset < 65; ++offset) {
            const QRect rect = text->characterRect(offset);
            QCOMPARE(rect.top(), previous.top());
            // QRect::right() is left + width - 1, so a neighbour that touches starts at right() +
            // 1. One pixel either way is allowed because advances may be fractions while
            // rectangles are whole pixels.
            QVERIFY2(
                qAbs(rect.left() - previous.right() - 1) <= 1, qPrintable(QString::number(offset)));
            previous = rect;
        }
        // Character 66 is the first of the second row, so the difference of the tops is one row's
        // height. It is then checked against the font's height and line spacing with a pixel to
        // spare.
        const int rowHeight = text->characterRect(66).top() - text->characterRect(0).top();
        QVERIFY2(rowHeight >= metrics.height() - 1 && rowHeight <= metrics.lineSpacing() + 1,
            qPrintable(QString::number(rowHeight)));
        QCOMPARE(text->characterRect(66).left(), viewport.x() + 4);
        // The position after the last character is a valid caret place but no character, so its
        // rectangle is the null one.
        QCOMPARE(text->characterRect(textInterface()->characterCount()), QRect());
        // The line after the wrapped one is three rows down.
        const QRect next = text->characterRect(143);
        if (isStandardControl())
            QEXPECT_FAIL(
                "", "the standard control places every line as if it were the first", Continue);
        // The "n" of "next" is character 143: the wrapped line has 142 characters and its break is
        // one more. Three rows down shows that the wrapped line counts with all its rows.
        QCOMPARE(next.top(), text->characterRect(0).top() + 3 * rowHeight);
    }

    void offsetAtPointIsTheCharacterThere()
    {
        setText("abc def\r\nghi");
        QAccessibleTextInterface* text = textInterface();
        std::vector<int> found;
        std::vector<int> expected;
        for (int offset = 0; offset < 11; ++offset) {
            // Character 7 is the line break, which has no glyph to point at.
            if (offset == 7)
                continue;
            expected.push_back(offset);
            // The centre of a character's rectangle must lead back to that character. The results
            // are gathered and compared once, so one expected failure covers them all.
            found.push_back(text->offsetAtPoint(text->characterRect(offset).center()));
        }
        // A point ten pixels to the left of the viewport is over no character. This check stands
        // before the expected failure because -1 is the right answer for either kind of control.
        QCOMPARE(text->offsetAtPoint(m_memo->viewport()->mapToGlobal(QPoint(-10, 5))), -1);
        if (isStandardControl())
            QEXPECT_FAIL("", "the standard control finds no offset at any point", Continue);
        QCOMPARE(found, expected);
    }

    void scrollToSubstringBringsItIntoView()
    {
        std::string text;
        for (int line = 0; line < 300; ++line)
            text += "sor " + std::to_string(line) + "\r\n";
        setText(text);
        QAccessibleTextInterface* accessibleText = textInterface();
        const QRect viewport(
            m_memo->viewport()->mapToGlobal(QPoint(0, 0)), m_memo->viewport()->size());
        // The start of line 250 (each line "sor N" and its break), then back to line 3.
        int offset = 0;
        // Ten lines of 6 characters, ninety of 7 and a hundred and fifty of 8, each with its
        // break, put the start of "sor 250" at 60 + 630 + 1200 = 1890.
        for (int line = 0; line < 250; ++line)
            offset += static_cast<int>(("sor " + std::to_string(line)).size()) + 1;
        // The far place comes first so that the second must scroll upwards; from the top, 12 would
        // be in view without scrolling. It is two lines of 6 characters, the start of "sor 2".
        for (const int at : { offset, 12 }) {
            accessibleText->scrollToSubstring(at, at + 3);
            QCoreApplication::processEvents();
            if (isStandardControl())
                QEXPECT_FAIL("", "the standard control does not scroll", Abort);
            QVERIFY(viewport.contains(accessibleText->characterRect(at)));
        }
        // Scrolling is only a matter of view, so the caret must still be where it was after the
        // text was loaded.
        QCOMPARE(accessibleText->cursorPosition(), 0);
    }

    void editsAreUndoableAndTheCaretFollows()
    {
        setText("abc def\r\nghi");
        QAccessibleTextInterface* text = textInterface();
        QAccessibleEditableTextInterface* editable = accessible()->editableTextInterface();
        // Puts the caret behind the place of the insertion, so that an edit before it has to move
        // it.
        text->setCursorPosition(9);
        // Four characters go in at 8, so the caret moves from 9 to 13. On the way into the code
        // page "\n" becomes "\r\n", the Hungarian letter becomes \xF5, and the snowman, which has
        // no byte there, becomes "?".
        editable->insertText(8, QStringLiteral(u"Xő\n☃"));
        QCOMPARE(m_memo->Lines().Text(), "abc def\r\nX\xF5\r\n?ghi"s);
        QCOMPARE(text->cursorPosition(), 13);
        // Takes out characters 2 to 8, seven in all, among them the first line break. The caret
        // moves back by as many, from 13 to 6.
        editable->deleteText(2, 9);
        QCOMPARE(m_memo->Lines().Text(), "ab\xF5\r\n?ghi"s);
        QCOMPARE(text->cursorPosition(), 6);
        editable->replaceText(0, 2, QStringLiteral("AB"));
        QCOMPARE(m_memo->Lines().Text(), "AB\xF5\r\n?ghi"s);
        // A replacement is a removal and an insertion, each undone by itself.
        QTest::keyClick(m_memo, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(m_memo->Lines().Text(), "\xF5\r\n?ghi"s);
        QTest::keyClick(m_memo, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(m_memo->Lines().Text(), "ab\xF5\r\n?ghi"s);
        QTest::keyClick(m_memo, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(m_memo->Lines().Text(), "abc def\r\nX\xF5\r\n?ghi"s);
        QTest::keyClick(m_memo, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(m_memo->Lines().Text(), "abc def\r\nghi"s);
        // Sets the whole text with "\n" as the break; the memo holds it as "\r\n" and gives "\n"
        // again when asked through the interface.
        accessible()->setText(QAccessible::Value, QStringLiteral("new\ntext"));
        QCOMPARE(m_memo->Lines().Text(), "new\r\ntext"s);
        QCOMPARE(accessible()->text(QAccessible::Value), QStringLiteral("new\ntext"));
    }

    void eventsCarryWhatChangedOnlyWhileActive()
    {
        setText("abc\r\ndef");
        // Installed after the text is loaded so that loading leaves nothing in the list. The
        // handler receives the events in place of Qt's own delivery.
        QAccessible::installUpdateHandler(&record);
        // Offscreen no assistive tool listens: nothing is sent. On a desktop with the
        // accessibility bus the bridge becomes active once it has connected.
        if (QGuiApplication::platformName() != QLatin1String("xcb")
            || !QTest::qWaitFor([] { return QAccessible::isActive(); }, 5000)) {
            // Also reached when an xcb desktop has not become active within five seconds. Typing
            // must still work then, and nothing may be recorded.
            QVERIFY(!QAccessible::isActive());
            typeCharacter(QStringLiteral("x"));
            QCOMPARE(m_memo->Lines().Text(), "xabc\r\ndef"s);
            QVERIFY(g_received.empty());
            QSKIP("the events themselves are checked where an accessibility bus runs");
        }
        // A first edit whose events are thrown away. It makes the text "xabc\ndef", in which 5 is
        // the "d" at the start of the second line.
        typeCharacter(QStringLiteral("x"));
        g_received.clear();
        textInterface()->setCursorPosition(5);
        typeCharacter(QStringLiteral("y"));
        const auto inserted = std::find_if(g_received.begin(), g_received.end(),
            [](const Received& r) { return r.type == QAccessible::TextInserted; });
        QVERIFY(inserted != g_received.end());
        QCOMPARE(inserted->position, 5);
        QCOMPARE(inserted->inserted, QStringLiteral("y"));
        // Searched from the back because setting the caret to 5 has its own caret event; the last
        // one tells where typing left it, at 6.
        const auto moved = std::find_if(g_received.rbegin(), g_received.rend(),
            [](const Received& r) { return r.type == QAccessible::TextCaretMoved; });
        QVERIFY(moved != g_received.rend());
        QCOMPARE(moved->position, 6);

        g_received.clear();
        // Selects the "y" backwards from 6 to 5. The event gives the anchor first and the caret
        // second, so the numbers fall, unlike those of selection(), which are sorted.
        QTest::keyClick(m_memo, Qt::Key_Left, Qt::ShiftModifier);
        const auto selected = std::find_if(g_received.begin(), g_received.end(),
            [](const Received& r) { return r.type == QAccessible::TextSelectionChanged; });
        QVERIFY(selected != g_received.end());
        // From the anchor to the caret.
        QCOMPARE(selected->position, 6);
        QCOMPARE(selected->inserted, QStringLiteral("5"));

        g_received.clear();
        // The "y" is still selected, so Backspace removes that selection, and the position is its
        // lower end, 5.
        QTest::keyClick(m_memo, Qt::Key_Backspace);
        const auto removed = std::find_if(g_received.begin(), g_received.end(),
            [](const Received& r) { return r.type == QAccessible::TextRemoved; });
        QVERIFY(removed != g_received.end());
        QCOMPARE(removed->position, 5);
        if (isStandardControl())
            QEXPECT_FAIL("", "the standard control sends spaces for the text removed", Continue);
        QCOMPARE(removed->removed, QStringLiteral("y"));

        // A line break reads as the text interface gives it.
        g_received.clear();
        QTest::keyClick(m_memo, Qt::Key_Return);
        const auto broken = std::find_if(g_received.begin(), g_received.end(),
            [](const Received& r) { return r.type == QAccessible::TextInserted; });
        QVERIFY(broken != g_received.end());
        if (isStandardControl())
            QEXPECT_FAIL("", "the standard control sends a paragraph separator", Continue);
        QCOMPARE(broken->inserted, QStringLiteral("\n"));
    }

    void eventsOfABigChangeCarryAllOfIt()
    {
        QAccessible::installUpdateHandler(&record);
        if (QGuiApplication::platformName() != QLatin1String("xcb")
            || !QTest::qWaitFor([] { return QAccessible::isActive(); }, 5000))
            QSKIP("the events are checked where an accessibility bus runs");
        QString big;
        for (int i = 0; i < 5000; ++i)
            big += QStringLiteral(u"sor %1 a hosszú beszúrásban\n").arg(i);
        // Loaded with the handler already installed, so the list is cleared afterwards to leave
        // only the events of the insertion.
        setText("ab");
        g_received.clear();
        accessible()->editableTextInterface()->insertText(1, big);
        // The insertions, in order, put in the whole text one after another.
        QString inserted;
        for (const Received& r : g_received) {
            if (r.type != QAccessible::TextInserted)
                continue;
            // The change may arrive as one event or in pieces. A piece has to begin where the
            // pieces before it end, that is at 1 plus the length collected so far, so a gap, an
            // overlap or a wrong order fails here.
            QCOMPARE(r.position, 1 + static_cast<int>(inserted.size()));
            inserted += r.inserted;
        }
        // A paragraph separator is accepted as a line break here, since the standard control sends
        // one; this test is about the amount and order of the text.
        QCOMPARE(inserted.replace(QChar(u'\u2029'), u'\n'), big);

        g_received.clear();
        QTest::keyClick(m_memo, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(m_memo->Lines().Text(), "ab"s);
        qsizetype removed = 0;
        for (const Received& r : g_received) {
            if (r.type != QAccessible::TextRemoved)
                continue;
            // When the removal comes in pieces, the rest of the text moves up after each of them,
            // so the next piece starts at 1 again.
            QCOMPARE(r.position, 1);
            removed += r.removed.size();
        }
        // Only the length is compared and not the characters, because the standard control sends
        // spaces in place of the text removed.
        QCOMPARE(removed, big.size());
    }
};

// The class has Q_OBJECT in a .cpp file, so the code moc generates for it has to be included after
// the class, as the next line does.
IRKA_TEST_MAIN(MemoAccessibleTest)
#include "MemoAccessibleTest.moc"
