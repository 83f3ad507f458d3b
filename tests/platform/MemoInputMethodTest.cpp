/*
 * Drives a text area and a stock QPlainTextEdit side by side with the same input method events,
 * then compares their texts, carets, caret rectangles and painted pixels. Before each data row a
 * fresh window is built holding both widgets; a test then loads text and selection into the two,
 * sends events and checks the memo against literal values, the control's answers, or both. The
 * memo counts positions in bytes with CR LF breaks and the control counts characters with LF
 * breaks, so small helpers translate between the two. A few tests about scrolling and very long
 * lines use the memo alone.
 */
#include "TestMain.h"
#include "core/CodePage.h"
#include "platform/memo/TMemo.h"

#include <QApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextCharFormat>
#include <algorithm>
#include <memory>
#include <string>

using namespace std::string_literals;
using platform::TMemo;

// Lets std::string serve as a column type in the data tables, so a row can hold raw code page
// bytes instead of a QString. It has to stand at global scope, before the first addColumn or
// QFETCH that uses the type.
Q_DECLARE_METATYPE(std::string)

namespace {

// The most characters a surrounding text may hold: a window around the caret, never the whole
// line of a big text, which the input method would copy on every caret move.
constexpr qsizetype kMostSurrounding = 4096;

// The text's characters, its line breaks as LF, as the standard control holds them.
QString charactersOf(const std::string& bytes)
{
    // The buffer is first sized by decodedLength and then cut to the count decodeText reports as
    // written, so no trailing null characters reach the QString.
    std::u16string chars(core::decodedLength(bytes), u'\0');
    chars.resize(core::decodeText(bytes, chars.data()));
    // The cast works because QChar and char16_t are both one 16-bit unit. QString copies the
    // characters here, so the local buffer may go away on return.
    QString text(
        reinterpret_cast<const QChar*>(chars.data()), static_cast<qsizetype>(chars.size()));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

// What an input method sends: a preedit with the caret at its end and shown, or a commit that
// may replace characters around the caret, which ends the preedit.
struct Input {
    QString preedit;
    QString commit;
    // Counted in characters relative to the caret: -1 with a length of 1 means the character just
    // before it.
    int replacementStart = 0;
    int replacementLength = 0;

    // Builds a new event on each call and hands over its ownership, so one Input can feed several
    // widgets without them sharing an event object.
    std::unique_ptr<QInputMethodEvent> event() const
    {
        // The Cursor attribute's start is the preedit's length, which puts the caret behind its
        // last character, and its length of 1 makes the caret visible; 0 would hide it. It is
        // there for an empty preedit too, so such an event still carries one attribute.
        auto made = std::make_unique<QInputMethodEvent>(preedit,
            QList<QInputMethodEvent::Attribute> { QInputMethodEvent::Attribute(
                QInputMethodEvent::Cursor, static_cast<int>(preedit.size()), 1, QVariant()) });
        // A replacement with an empty commit text still counts, as it deletes characters. With
        // neither, the commit string is left unset and the event only changes the preedit.
        if (!commit.isEmpty() || replacementLength > 0)
            made->setCommitString(commit, replacementStart, replacementLength);
        return made;
    }
};

Input composing(const QString& preedit) { return { preedit, QString(), 0, 0 }; }

// The preedit stays empty, so the same event that commits the text also ends any composition under
// way. With the default arguments it replaces no characters around the caret.
Input committing(const QString& text, int replacementStart = 0, int replacementLength = 0)
{
    return { QString(), text, replacementStart, replacementLength };
}

} // namespace

// The text area's input method support, driven as an input method drives it, through
// QInputMethodEvent and inputMethodQuery: the preedit is shown at the caret but never enters the
// text or the undo steps, a commit passes the code page and is one undo step, and the queries
// answer about the caret's neighbourhood only. Where a place on the screen is asked, the standard
// control the area was built on answers too, in the same window at the same size: it is the
// oracle of the pixels.
class MemoInputMethodTest : public QObject {
    Q_OBJECT

private:
    // Owns both areas as their Qt parent. The two raw pointers below are valid only from init to
    // cleanup and must not be deleted by hand.
    std::unique_ptr<QWidget> m_window;
    TMemo* m_memo = nullptr;
    QPlainTextEdit* m_control = nullptr;

    std::string text() const { return m_memo->Lines().Text(); }

    // Each area gets its own event, the memo first. sendEvent delivers at once and does not take
    // ownership, so the temporary event lives just long enough.
    void send(const Input& input)
    {
        QApplication::sendEvent(m_memo, input.event().get());
        QApplication::sendEvent(m_control, input.event().get());
    }

    // The control's text as the memo's bytes.
    std::string controlText() const
    {
        // The control keeps its characters as Unicode, so the way back through the code page
        // happens here: after committing 日本 it still holds these two characters, and the encoding
        // turns them into the two question marks the memo is expected to store.
        return core::encodeText(m_control->toPlainText()
                                    .replace(QLatin1Char('\n'), QStringLiteral("\r\n"))
                                    .toStdU16String());
    }

    // The control's caret and anchor as byte offsets of the memo's text, whose line breaks
    // are CR LF.
    std::size_t controlCaret() const { return bytesOf(m_control->textCursor().position()); }
    std::size_t controlAnchor() const { return bytesOf(m_control->textCursor().anchor()); }

    // Walks the memo's text, taking a CR LF pair as one character of two bytes and anything else
    // as one byte. In "alma\r\nb\xF6r" character 5 is byte 6: four letters, then the pair. A count
    // past the end stops at the text's size. The result means something only while both areas hold
    // the same text, so compare the texts before the carets.
    std::size_t bytesOf(int characters) const
    {
        const std::string bytes = text();
        std::size_t at = 0;
        while (characters > 0 && at < bytes.size()) {
            at += bytes.compare(at, 2, "\r\n") == 0 ? std::size_t { 2 } : std::size_t { 1 };
            --characters;
        }
        return at;
    }

    QVariant query(Qt::InputMethodQuery property) const
    {
        return m_memo->inputMethodQuery(property);
    }

    // Both areas hold the text (its line breaks CR LF in the memo, LF in the control) and select
    // from anchor to caret, given as byte offsets of the memo's text.
    void prepare(const std::string& bytes, std::size_t anchor, std::size_t caret)
    {
        // The text goes in before the selection, since the offsets refer to the new text. Tests
        // that check the undo state afterwards rely on this load leaving no undo step behind.
        m_memo->ReplaceText(bytes);
        m_memo->setSelection(anchor, caret);
        // Turns a byte offset into the control's position by taking off one for each LF before it,
        // as CR LF is a single character there: byte 6 of "alma\r\nb\xF6r" becomes 5. The offset
        // must not exceed the text, or substr throws, and must not fall between CR and LF.
        const auto characters = [&bytes](std::size_t offset) {
            const std::string_view before = std::string_view(bytes).substr(0, offset);
            return static_cast<int>(offset)
                - static_cast<int>(std::count(before.begin(), before.end(), '\n'));
        };
        m_control->setPlainText(charactersOf(bytes));
        QTextCursor cursor = m_control->textCursor();
        // The anchor is set first and the caret then moved with KeepAnchor, which preserves the
        // direction: a caret before its anchor stays a backward selection.
        cursor.setPosition(characters(anchor));
        cursor.setPosition(characters(caret), QTextCursor::KeepAnchor);
        m_control->setTextCursor(cursor);
    }

private slots:
    // Qt Test calls this before every test function and again for each data row, so no text, undo
    // step or preedit carries over from one row to the next.
    void init()
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(820, 300);
        m_memo = new TMemo(m_window.get());
        // Both areas are 400 by 300, and the gap between them keeps them from overlapping. Equal
        // sizes matter: lines must wrap at the same place, and caret rectangles are compared in
        // each area's own coordinates.
        m_memo->setGeometry(0, 0, 400, 300);
        // The standard control set up as the text area had it before it drew itself.
        m_control = new QPlainTextEdit(m_window.get());
        m_control->setGeometry(420, 0, 400, 300);
        m_control->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        m_control->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        m_control->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_control->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_control->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        m_window->show();
        // Only the memo can have the focus, so the control is driven by events sent to it
        // directly. The focus may arrive late from the window system, hence the retrying check
        // below.
        m_memo->setFocus();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QTRY_VERIFY(m_memo->hasFocus());
    }

    // Deleting the window deletes both areas with it.
    void cleanup() { m_window.reset(); }

    // Each row is a sequence of preedits sent one after another, each replacing the last. The
    // Japanese row shows that a preedit may hold characters the code page lacks, and the last
    // row's 72 characters are meant to run over the line's width.
    void thePreeditIsShownAtTheCaretButNeverStored_data()
    {
        QTest::addColumn<QStringList>("preedits");
        QTest::newRow("growing") << QStringList { "k", "kö", "kör", "körte" };
        QTest::newRow("shrinking") << QStringList { "körte", "kör", "k" };
        QTest::newRow("cancelled") << QStringList { "szó", "" };
        QTest::newRow("outside the code page") << QStringList { "日", "日本" };
        QTest::newRow("wrapping the line") << QStringList { QString(" körte").repeated(12) };
    }

    void thePreeditIsShownAtTheCaretButNeverStored()
    {
        QFETCH(QStringList, preedits);
        const std::string start = "alma\r\nb\xF6r"s;
        // Byte 6 is the start of the second line, behind the four letters and the CR LF.
        prepare(start, 6, 6);
        for (const QString& composed : preedits) {
            // The stored caret stays at 6 throughout, while the rectangle queried further down
            // moves with the preedit. Position and drawn place are separate things during a
            // composition.
            send(composing(composed));
            QCOMPARE(text(), start);
            QCOMPARE(m_memo->caretPosition(), std::size_t { 6 });
            QCOMPARE(m_memo->anchorPosition(), std::size_t { 6 });
            QVERIFY(!m_memo->isUndoAvailable());
            // The caret is drawn after the preedit, where the control drew it, and the anchor
            // is the caret.
            QCOMPARE(
                query(Qt::ImCursorRectangle), m_control->inputMethodQuery(Qt::ImCursorRectangle));
            QCOMPARE(
                query(Qt::ImAnchorRectangle), m_control->inputMethodQuery(Qt::ImAnchorRectangle));
        }
        // Ends the composition without a commit. The text, the undo state and the caret's place
        // must then be as if nothing had been composed.
        send(composing(QString()));
        QCOMPARE(text(), start);
        QVERIFY(!m_memo->isUndoAvailable());
        QCOMPARE(query(Qt::ImCursorRectangle).toRectF(),
            m_control->inputMethodQuery(Qt::ImCursorRectangle).toRectF());
    }

    // The caret column is a byte offset into "alma\r\nb\xF6r fa": 6 starts the second line, 8 lies
    // between its second and third letters, and 4 is the end of the first line.
    void thePreeditIsDrawnWhereTheStandardControlDrewIt_data()
    {
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("composed");
        QTest::addColumn<bool>("underlined");
        QTest::newRow("at a line's start") << 6 << "kö" << false;
        QTest::newRow("before a letter it would kern with, not kerned") << 0 << "T" << false;
        QTest::newRow("inside a line, the rest moved right") << 8 << "szó" << false;
        QTest::newRow("underlined by the input method") << 2 << "kör" << true;
        QTest::newRow("wrapping its line, the lines below moved down")
            << 4 << QString(" körte").repeated(12) << false;
    }

    void thePreeditIsDrawnWhereTheStandardControlDrewIt()
    {
        // Both without a caret: the control draws none without the focus, and the input method
        // hides the preedit's.
        QFETCH(int, caret);
        QFETCH(QString, composed);
        QFETCH(bool, underlined);
        prepare(
            "alma\r\nb\xF6r fa"s, static_cast<std::size_t>(caret), static_cast<std::size_t>(caret));
        // A Cursor attribute of length 0 hides the caret. A caret shown in the focused memo alone
        // would make the two images differ.
        QList<QInputMethodEvent::Attribute> attributes { QInputMethodEvent::Attribute(
            QInputMethodEvent::Cursor, 0, 0, QVariant()) };
        // The format covers the whole preedit. Without it the event carries no text format, so the
        // other rows check how a plain preedit is drawn.
        if (underlined) {
            QTextCharFormat format;
            format.setFontUnderline(true);
            attributes << QInputMethodEvent::Attribute(
                QInputMethodEvent::TextFormat, 0, static_cast<int>(composed.size()), format);
        }
        QInputMethodEvent forMemo(composed, attributes);
        QInputMethodEvent forControl(composed, attributes);
        QApplication::sendEvent(m_memo, &forMemo);
        QApplication::sendEvent(m_control, &forControl);
        // Only the viewports are compared, pixel by pixel, so the frames around them play no part.
        const QImage shown = m_memo->viewport()->grab().toImage();
        QCOMPARE(shown, m_control->viewport()->grab().toImage());
        // A default event has no preedit and so cancels the composition. The picture must change
        // then; otherwise two areas that both ignored the preedit would have passed the comparison
        // above.
        QInputMethodEvent cancel;
        QApplication::sendEvent(m_memo, &cancel);
        QVERIFY(m_memo->viewport()->grab().toImage() != shown);
    }

    // The anchor, caret and caretAfter columns are byte offsets in the memo's text, while the
    // replacement columns count characters from the caret. An empty composed column means that the
    // commit comes with no preedit before it.
    void aCommitPassesTheCodePageAndIsOneUndoStep_data()
    {
        QTest::addColumn<std::string>("start");
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("composed");
        QTest::addColumn<QString>("committed");
        QTest::addColumn<int>("replacementStart");
        QTest::addColumn<int>("replacementLength");
        QTest::addColumn<std::string>("result");
        QTest::addColumn<int>("caretAfter");
        // Windows-1250 bytes: 0xF6 "ö", 0xF5 "ő", 0xFB "ű", per iconv.
        QTest::newRow("after a preedit") << "alma "s << 5 << 5 << "kö"
                                         << "kör" << 0 << 0 << "alma k\xF6r"s << 8;
        // The expected bytes are split into two literals because a hex escape takes in every hex
        // digit that follows, and the "a" of "alma" is one.
        QTest::newRow("without a preedit") << "alma"s << 0 << 0 << ""
                                           << "ű" << 0 << 0
                                           << "\xFB"
                                              "alma"s
                                           << 1;
        // Each character without a place in the code page gives one question mark, so three
        // committed characters become three bytes and the caret goes from 1 to 4.
        QTest::newRow("outside the code page becomes ?") << "a"s << 1 << 1 << "にほ"
                                                         << "日本ő" << 0 << 0 << "a??\xF5"s << 4;
        // The one LF grows to two bytes: "x\ny" is stored as four, which takes the caret from 1 to
        // 5.
        QTest::newRow("a line break becomes CR LF") << "ab"s << 1 << 1 << ""
                                                    << "x\ny" << 0 << 0 << "ax\r\nyb"s << 5;
        QTest::newRow("replacing the character before the caret")
            << "ao"s << 2 << 2 << ""
            << "ő" << -1 << 1 << "a\xF5"s << 2;
        // Bytes 1 to 8 cover "lma", the line break and two letters of the second line. What is
        // left is "a" and "rte", with the commit between them and the caret at 1 + 4 = 5.
        QTest::newRow("in place of the selection") << "alma\r\nk\xF6rte"s << 1 << 8 << ""
                                                   << "rany" << 0 << 0 << "aranyrte"s << 5;
        QTest::newRow("in place of the selection, the caret at its start")
            << "alma\r\nk\xF6rte"s << 8 << 1 << ""
            << "rany" << 0 << 0 << "aranyrte"s << 5;
        // The caret at 1 minus 3 lies before the text, so the start stays at the caret, and the
        // length of 1 then takes the "b" behind it.
        QTest::newRow("a replacement from before the text starts at the caret")
            << "ab"s << 1 << 1 << ""
            << "x" << -3 << 1 << "ax"s << 2;
        // From the caret at 1, a length of 2 would end at 3 in a text of two characters. The range
        // is dropped whole instead of being shortened, so "b" survives.
        QTest::newRow("a replacement past the text replaces nothing")
            << "ab"s << 1 << 1 << ""
            << "x" << 0 << 2 << "axb"s << 2;
        // The start of 1 skips the "b", so the "c" is replaced. The caret stays at 1, as the
        // change happens behind it.
        QTest::newRow("replacing a character after the caret") << "abc"s << 1 << 1 << ""
                                                               << "x" << 1 << 1 << "abx"s << 1;
    }

    void aCommitPassesTheCodePageAndIsOneUndoStep()
    {
        QFETCH(std::string, start);
        QFETCH(int, anchor);
        QFETCH(int, caret);
        QFETCH(QString, composed);
        QFETCH(QString, committed);
        QFETCH(int, replacementStart);
        QFETCH(int, replacementLength);
        QFETCH(std::string, result);
        QFETCH(int, caretAfter);
        prepare(start, static_cast<std::size_t>(anchor), static_cast<std::size_t>(caret));
        if (!composed.isEmpty())
            send(composing(composed));
        // Sent even when a preedit is showing, as in the first row: "kö" is composed, then "kör"
        // is committed in its place, giving "alma kör" and not both.
        send(committing(committed, replacementStart, replacementLength));
        QCOMPARE(text(), result);
        QCOMPARE(controlText(), result);
        QCOMPARE(m_memo->caretPosition(), static_cast<std::size_t>(caretAfter));
        QCOMPARE(m_memo->anchorPosition(), static_cast<std::size_t>(caretAfter));
        QCOMPARE(m_memo->caretPosition(), controlCaret());
        QVERIFY(m_memo->isUndoAvailable());
        // One undo has to bring back the starting text, a replaced selection included, and leave
        // no further step. That is what proves the removal and the insertion are a single step.
        m_memo->undo();
        m_control->undo();
        QCOMPARE(text(), start);
        // The undo leaves the caret where the control's undo left it.
        QCOMPARE(m_memo->caretPosition(), controlCaret());
        QVERIFY(!m_memo->isUndoAvailable());
        // The redo is checked on the memo alone; the control stays undone from here on.
        m_memo->redo();
        QCOMPARE(text(), result);
    }

    // Rows hold only the steps, no expected text, because the control's own grouping of typed keys
    // and commits into undo steps decides what is right.
    void aCommitAmongTypedKeysIsUndoneAsTheStandardControlUndoesIt_data()
    {
        // Each step: "k:TEXT" types TEXT on the keyboard, "p:TEXT" composes TEXT, "c:TEXT"
        // commits TEXT, "u" undoes, "<" moves the caret one character left.
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("typed, committed, typed, undone")
            << QStringList { "k:al", "p:m", "c:ma", "k:x", "u" };
        QTest::newRow("undone twice") << QStringList { "k:al", "c:ma", "k:x", "u", "u" };
        QTest::newRow("two commits in a row, undone") << QStringList { "c:alma", "c: fa", "u" };
        QTest::newRow("a commit after a caret move, undone")
            << QStringList { "k:alma", "<", "c:ő", "u" };
        QTest::newRow("a preedit among typed keys, undone")
            << QStringList { "k:al", "p:ma", "p:", "k:x", "u" };
    }

    void aCommitAmongTypedKeysIsUndoneAsTheStandardControlUndoesIt()
    {
        QFETCH(QStringList, steps);
        // The caret starts on the empty second line, so the offsets already differ between the
        // areas by the line break above.
        prepare("sz\xF3\r\n"s, 5, 5);
        for (const QString& step : steps) {
            // The text after the two-character prefix. For "u" and "<" it is empty and unused; for
            // "p:" it is empty too, which ends the preedit.
            const QString argument = step.mid(2);
            if (step.startsWith(QLatin1String("k:"))) {
                QTest::keyClicks(m_memo, argument);
                QTest::keyClicks(m_control, argument);
            } else if (step.startsWith(QLatin1String("p:"))) {
                send(composing(argument));
            } else if (step.startsWith(QLatin1String("c:"))) {
                send(committing(argument));
            } else if (step == QLatin1String("<")) {
                QTest::keyClick(m_memo, Qt::Key_Left);
                QTest::keyClick(m_control, Qt::Key_Left);
            } else {
                // The final branch takes whatever no earlier test matched, so a new kind of step
                // needs its own branch before this one.
                m_memo->undo();
                m_control->undo();
            }
            // Compared after every step, so a failure shows up at the step that caused it. Latin-1
            // maps each byte to one character, which keeps the comparison exact and gives QCOMPARE
            // printable values.
            QCOMPARE(QString::fromLatin1(text()), QString::fromLatin1(controlText()));
        }
        QCOMPARE(m_memo->isUndoAvailable(), m_control->document()->isUndoAvailable());
        QCOMPARE(m_memo->isRedoAvailable(), m_control->document()->isRedoAvailable());
    }

    // The caret column is in bytes, the other two in characters. For "in the second line" the
    // caret at 8 is in the line starting at 6, so start 1 and length 3 select bytes 7 to 10. "Into
    // the line below" crosses the break: characters 3 to 7 are bytes 3 to 8.
    void anInputMethodSelectsInTheCaretsLine_data()
    {
        // A Selection attribute: start characters from the start of the caret's line, length
        // characters from there (backwards when negative).
        QTest::addColumn<int>("caret");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("length");
        QTest::newRow("in the first line") << 2 << 1 << 2;
        QTest::newRow("in the second line") << 8 << 1 << 3;
        QTest::newRow("backwards") << 9 << 4 << -3;
        QTest::newRow("into the line below") << 2 << 3 << 4;
        QTest::newRow("a bare caret") << 8 << 2 << 0;
        QTest::newRow("from before the text") << 2 << -5 << 3;
        QTest::newRow("past the text") << 8 << 2 << 40;
    }

    void anInputMethodSelectsInTheCaretsLine()
    {
        QFETCH(int, caret);
        QFETCH(int, start);
        QFETCH(int, length);
        const std::string bytes = "alma\r\nk\xF6rte"s;
        prepare(bytes, static_cast<std::size_t>(caret), static_cast<std::size_t>(caret));
        const QList<QInputMethodEvent::Attribute> attributes { QInputMethodEvent::Attribute(
            QInputMethodEvent::Selection, start, length, QVariant()) };
        // The preedit is empty and nothing is committed, so the event may change only the
        // selection.
        QInputMethodEvent forMemo(QString(), attributes);
        QInputMethodEvent forControl(QString(), attributes);
        QApplication::sendEvent(m_memo, &forMemo);
        QApplication::sendEvent(m_control, &forControl);
        QCOMPARE(text(), bytes);
        QCOMPARE(m_memo->caretPosition(), controlCaret());
        QCOMPARE(m_memo->anchorPosition(), controlAnchor());
    }

    void anEventWithoutACaretPutsItAfterThePreedit()
    {
        // The same preedit again without attributes: nothing comes in, but the caret goes to
        // the preedit's end, as the control put it.
        prepare("alma\r\nb\xF6r"s, 6, 6);
        const QList<QInputMethodEvent::Attribute> inside { QInputMethodEvent::Attribute(
            QInputMethodEvent::Cursor, 1, 1, QVariant()) };
        QList<qreal> xs;
        // The first round puts the caret behind the first letter of the preedit, the second sends
        // the same preedit with no attributes at all.
        for (const auto& attributes : { inside, QList<QInputMethodEvent::Attribute> {} }) {
            QInputMethodEvent forMemo(QStringLiteral("k\u00F6r"), attributes);
            QInputMethodEvent forControl(QStringLiteral("k\u00F6r"), attributes);
            QApplication::sendEvent(m_memo, &forMemo);
            QApplication::sendEvent(m_control, &forControl);
            QCOMPARE(query(Qt::ImCursorRectangle).toRectF(),
                m_control->inputMethodQuery(Qt::ImCursorRectangle).toRectF());
            xs.append(query(Qt::ImCursorRectangle).toRectF().x());
        }
        // Agreement with the control alone would not show that the caret moved, so its x must also
        // have grown between the rounds.
        QVERIFY(xs.back() > xs.front());
    }

    void anEventBringsTheCaretIntoViewUnlessItIsEmpty_data()
    {
        QTest::addColumn<bool>("empty");
        QTest::newRow("an empty event") << true;
        QTest::newRow("only a caret") << false;
    }

    // The memo is scrolled 50 rows away from a caret at the text's start. An event with neither
    // text nor attributes must leave the view there, while a single Cursor attribute is enough to
    // bring the top back to 0.
    void anEventBringsTheCaretIntoViewUnlessItIsEmpty()
    {
        QFETCH(bool, empty);
        std::string lines;
        for (int i = 0; i < 100; ++i)
            lines += "sor\r\n";
        m_memo->ReplaceText(lines);
        m_memo->setSelection(0, 0);
        m_memo->scrollRows(50);
        const std::size_t top = m_memo->topPosition();
        // Guards the test itself: if the scrolling had no effect, the row for the empty event
        // would prove nothing.
        QVERIFY(top > 0);
        QList<QInputMethodEvent::Attribute> attributes;
        if (!empty)
            attributes << QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, 0, 1, QVariant());
        QInputMethodEvent event(QString(), attributes);
        QApplication::sendEvent(m_memo, &event);
        QCOMPARE(m_memo->topPosition(), empty ? top : std::size_t { 0 });
    }

    void aPreeditOverASelectionRemovesTheSelection()
    {
        // As typing would: the removal is an undo step of its own; the preedit is still none.
        prepare("alma k\xF6rte"s, 0, 5);
        // The selection "alma " goes as soon as composing starts, before any commit. Cancelling
        // the preedit does not bring it back; only the undo does.
        send(composing(QStringLiteral("k")));
        QCOMPARE(text(), "k\xF6rte"s);
        send(composing(QStringLiteral("kö")));
        send(composing(QString()));
        QCOMPARE(text(), "k\xF6rte"s);
        m_memo->undo();
        QCOMPARE(text(), "alma k\xF6rte"s);
        QVERIFY(!m_memo->isUndoAvailable());
    }

    // The anchor and caret columns are byte offsets in the whole text, the expected positions are
    // characters in the caret's line. In the second row that line starts at byte 10, so anchor 17
    // and caret 12 become 7 and 2. The expected line has no line break at its end.
    void theQueriesAnswerAboutTheCaretsLine_data()
    {
        QTest::addColumn<std::string>("start");
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("surrounding");
        QTest::addColumn<int>("cursorPosition");
        QTest::addColumn<int>("anchorPosition");
        QTest::newRow("caret in the first line")
            << "els\xF5 sor\r\nm\xE1sodik"s << 2 << 2 << "első sor" << 2 << 2;
        QTest::newRow("selection in the second line")
            << "els\xF5 sor\r\nm\xE1sodik sor\r\n"s << 17 << 12 << "második sor" << 2 << 7;
        QTest::newRow("caret at the end of an empty last line")
            << "els\xF5\r\n"s << 6 << 6 << "" << 0 << 0;
        QTest::newRow("empty text") << ""s << 0 << 0 << "" << 0 << 0;
    }

    void theQueriesAnswerAboutTheCaretsLine()
    {
        QFETCH(std::string, start);
        QFETCH(int, anchor);
        QFETCH(int, caret);
        QFETCH(QString, surrounding);
        QFETCH(int, cursorPosition);
        QFETCH(int, anchorPosition);
        prepare(start, static_cast<std::size_t>(anchor), static_cast<std::size_t>(caret));
        QCOMPARE(query(Qt::ImSurroundingText).toString(), surrounding);
        QCOMPARE(query(Qt::ImCursorPosition).toInt(), cursorPosition);
        QCOMPARE(query(Qt::ImAnchorPosition).toInt(), anchorPosition);
        QCOMPARE(query(Qt::ImCursorRectangle).toRectF(),
            m_control->inputMethodQuery(Qt::ImCursorRectangle).toRectF());
        // Two empty rectangles would also compare equal, so the caret must have a height, even in
        // an empty text.
        QVERIFY(query(Qt::ImCursorRectangle).toRect().height() > 0);
    }

    void theFontAnsweredIsTheAreasFont()
    {
        platform::TFont font;
        font.Name = QStringLiteral("DejaVu Sans Mono");
        // A negative height stands for a size in pixels, so -17 has to come back as a pixelSize of
        // 17.
        font.Height = -17;
        font.Style.fsBold = true;
        m_memo->SetFont(font);
        m_control->setFont(font.ToQFont());
        prepare("alma\r\nk\xF6rte"s, 7, 7);
        const auto answered = qvariant_cast<QFont>(query(Qt::ImFont));
        QCOMPARE(answered.family(), QStringLiteral("DejaVu Sans Mono"));
        QCOMPARE(answered.pixelSize(), 17);
        QVERIFY(answered.bold());
        // The checks above name single properties; this one compares the whole font with the
        // control's, which was given the same TFont converted by ToQFont.
        QCOMPARE(answered, qvariant_cast<QFont>(m_control->inputMethodQuery(Qt::ImFont)));
        QCOMPARE(query(Qt::ImCursorRectangle).toRectF(),
            m_control->inputMethodQuery(Qt::ImCursorRectangle).toRectF());
    }

    void theSurroundingTextIsAWindowAroundTheCaretInABigLine_data()
    {
        QTest::addColumn<int>("caret");
        QTest::newRow("the middle") << 25'003;
        QTest::newRow("the start") << 0;
        QTest::newRow("the end") << 50'000;
    }

    void theSurroundingTextIsAWindowAroundTheCaretInABigLine()
    {
        // One line of 50,000 characters, every one of them telling where it is.
        QFETCH(int, caret);
        std::string line(50'000, 'a');
        // Neighbouring letters are 7 apart, so a block of 26 has no repeats, and each block is
        // shifted by one from the last: index 0 gives "a", index 26 gives "b". A window cut at a
        // slightly wrong place therefore does not match. The pattern comes round again after 676
        // characters.
        for (std::size_t at = 0; at < line.size(); ++at)
            line[at] = static_cast<char>('a' + (at * 7 + at / 26) % 26);
        const std::string start = "els\xF5\r\n"s + line + "\r\nutols\xF3"s;
        // The first line is four bytes and its CR LF two, so the long line starts at byte 6.
        const auto lineStart = std::size_t { 6 };
        const auto at = lineStart + static_cast<std::size_t>(caret);
        m_memo->ReplaceText(start);
        // The anchor is set three characters before the caret to check its position in the window
        // too. At the line's start there is no room for that, so the selection is empty.
        m_memo->setSelection(at > lineStart + 3 ? at - 3 : at, at);
        const QString surrounding = query(Qt::ImSurroundingText).toString();
        const int cursorPosition = query(Qt::ImCursorPosition).toInt();
        // QEXPECT_FAIL applies to the very next check, so it must stay directly before the size
        // check. Abort ends the test there.
        if (qobject_cast<const QPlainTextEdit*>(m_memo) != nullptr)
            QEXPECT_FAIL("", "the standard control answers with the caret's whole line", Abort);
        QVERIFY2(surrounding.size() <= kMostSurrounding,
            qPrintable(QStringLiteral("%1 characters").arg(surrounding.size())));
        QVERIFY(cursorPosition >= 0 && cursorPosition <= surrounding.size());
        // Where the window begins in the line: the caret's place in the line less its place in the
        // window. It must be known to be non-negative before the cast to an unsigned type below.
        const qsizetype windowStart = caret - cursorPosition;
        QVERIFY(windowStart >= 0);
        QCOMPARE(surrounding,
            QString::fromLatin1(line.substr(static_cast<std::size_t>(windowStart),
                static_cast<std::size_t>(surrounding.size()))));
        // The window reaches to both sides of the caret as far as the line does.
        QVERIFY(cursorPosition >= std::min(caret, 100));
        // At least 100 characters are wanted on each side, or as many as the line has. With the
        // caret at 50,000 nothing is left after it, so the limit falls to 0; at the line's start
        // the same holds for the side before it.
        QVERIFY(surrounding.size() - cursorPosition
            >= std::min(static_cast<qsizetype>(line.size()) - caret, qsizetype { 100 }));
        // Both positions are counted from the window's start, so the anchor lies as far before the
        // caret as in the text: three characters, or none in the row for the line's start.
        QCOMPARE(query(Qt::ImAnchorPosition).toInt(),
            cursorPosition - static_cast<int>(at - m_memo->anchorPosition()));
    }
};

// The moc output is included below because a class with Q_OBJECT is defined in this source file,
// and it needs the full class definition before it.
IRKA_TEST_MAIN(MemoInputMethodTest)

#include "MemoInputMethodTest.moc"
