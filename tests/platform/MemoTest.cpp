#include "MemoWindow.h"
#include "TestMain.h"
#include "core/CodePage.h"
#include "platform/Events.h"
#include "platform/Exception.h"
#include "platform/memo/TMemo.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace std::string_literals;
using platform::TMemo;

namespace {

// An edit that may run into the capacity, as the user makes it.
enum class Into { Type, Paste, Enter, DropIn, SetText };

struct CapacityCase {
    const char* name;
    std::string start;
    std::size_t anchor;
    std::size_t caret;
    Into into;
    QString chars;
    // The text after it, and how many times the capacity error was reported.
    std::string text;
    int refusals;
};

// At a capacity of 8 bytes. Each typed character is an edit of its own, so typing stops at the
// capacity; a paste, a drop, Enter and a new text go in whole or not at all, measured after
// their line breaks became CR LF.
const std::vector<CapacityCase>& capacityCases()
{
    static const std::vector<CapacityCase> cases {
        { "typing up to the capacity", "alma", 4, 4, Into::Type, QStringLiteral("k\u00F6rt"),
            "almak\xF6rt", 0 },
        { "typing past the capacity", "alma", 4, 4, Into::Type, QStringLiteral("k\u00F6rte"),
            "almak\xF6rt", 1 },
        { "typing at the capacity", "almak\xF6rt", 8, 8, Into::Type, QStringLiteral("ab"),
            "almak\xF6rt", 2 },
        { "typing over a selection at the capacity", "almak\xF6rt", 0, 4, Into::Type,
            QStringLiteral("x"), "xk\xF6rt", 0 },
        { "paste up to the capacity", "alma", 4, 4, Into::Paste, QStringLiteral("k\u00F6rt"),
            "almak\xF6rt", 0 },
        { "paste past the capacity", "alma", 4, 4, Into::Paste, QStringLiteral("k\u00F6rte"),
            "alma", 1 },
        { "paste whose LF grows past the capacity", "alma", 4, 4, Into::Paste,
            QStringLiteral("a\nbc"), "alma", 1 },
        { "paste over a selection within the capacity", "alma", 0, 4, Into::Paste,
            QStringLiteral("szilvafa"), "szilvafa", 0 },
        { "enter at the capacity", "almak\xF6rt", 8, 8, Into::Enter, {}, "almak\xF6rt", 1 },
        { "enter a byte below the capacity", "almak\xF6r", 7, 7, Into::Enter, {}, "almak\xF6r", 1 },
        { "enter two bytes below the capacity", "alma\xF6r", 6, 6, Into::Enter, {}, "alma\xF6r\r\n",
            0 },
        { "drop from outside past the capacity", "alma", 4, 4, Into::DropIn,
            QStringLiteral("k\u00F6rte"), "alma", 1 },
        { "new text whose LFs grow past the capacity", "alma", 4, 4, Into::SetText,
            QStringLiteral("ab\ncd\nef"), "alma", 1 },
    };
    return cases;
}

} // namespace

// The text area on its own, in a shown window, as the user meets it.
class MemoTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QWidget> m_window;
    TMemo* m_memo = nullptr;

    std::string text() const { return m_memo->Lines().Text(); }

    // Types characters the way a keyboard layout delivers them, outside Latin-1 included: one
    // key a character, so a character beyond the first 65536 comes as its pair of surrogates.
    void type(const QString& chars)
    {
        for (qsizetype i = 0; i < chars.size(); ++i) {
            const qsizetype units = chars[i].isHighSurrogate() && i + 1 < chars.size() ? 2 : 1;
            const QString ch = chars.mid(i, units);
            i += units - 1;
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, ch);
            QApplication::sendEvent(m_memo, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, ch);
            QApplication::sendEvent(m_memo, &release);
        }
    }

    // Pastes characters at a byte position, as the user would put them there.
    void pasteAt(std::size_t at, const QString& chars)
    {
        QGuiApplication::clipboard()->setText(chars);
        m_memo->setSelection(at, at);
        m_memo->PasteFromClipboard();
    }

    // The characters the area shows for its whole text, as a copy hands them on.
    QString copiedText()
    {
        m_memo->setSelection(0, m_memo->TextLength());
        m_memo->CopyToClipboard();
        return QGuiApplication::clipboard()->text();
    }

    // The byte positions where a row other than the first starts, found from where each
    // character is shown.
    std::vector<std::size_t> rowStarts() const
    {
        std::vector<std::size_t> starts;
        for (std::size_t at = 1; at < m_memo->TextLength(); ++at) {
            if (m_memo->characterRect(at).top() > m_memo->characterRect(at - 1).top())
                starts.push_back(at);
        }
        return starts;
    }

private slots:
    void init()
    {
        m_window = showMemoWindow(m_memo);
        m_memo->setFocus();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QTRY_VERIFY(m_memo->hasFocus());
    }

    void cleanup() { m_window.reset(); }

    void startsEmptyWithTheDesignedSettings()
    {
        QCOMPARE(text(), ""s);
        QCOMPARE(m_memo->lineCount(), std::size_t { 1 });
        QCOMPARE(m_memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(m_memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(m_memo->contextMenuPolicy(), Qt::DefaultContextMenu);
        // Editable: a key types into it.
        QTest::keyClicks(m_memo, QStringLiteral("a"));
        QCOMPARE(text(), "a"s);
    }

    void linesWrapAtTheWidthAtWordsOrInsideALongWord()
    {
        // Words wrap at the area's width, each row starting at the left edge, and a line break
        // only after a space; a word longer than a row breaks where the row is full.
        std::string words;
        while (words.size() < 400)
            words += "alma k\xF6rte szilva ";
        m_memo->Lines().SetText(words);
        QCOMPARE(m_memo->lineCount(), std::size_t { 1 });
        const QRect first = m_memo->characterRect(0);
        std::vector<std::size_t> starts = rowStarts();
        QVERIFY(starts.size() >= 2);
        for (const std::size_t at : starts) {
            QCOMPARE(words[at - 1], ' ');
            QCOMPARE(m_memo->characterRect(at).left(), first.left());
        }
        for (std::size_t at = 0; at < words.size(); ++at)
            QVERIFY(m_memo->characterRect(at).right() < m_memo->viewport()->width());

        const std::string word(400, 'x');
        m_memo->Lines().SetText(word);
        starts = rowStarts();
        QVERIFY(starts.size() >= 2);
        // A full row: it ends less than two characters short of the area's right margin.
        const int width = m_memo->characterRect(0).width();
        QVERIFY(m_memo->characterRect(starts[0] - 1).right() + 1 + 2 * width
            > m_memo->viewport()->width() - first.left());

        // The width is the area's own: a narrower area has more rows.
        m_memo->resize(m_memo->width() / 2, m_memo->height());
        QTRY_VERIFY(rowStarts().size() > starts.size());
    }

    void replaceNormalisesLineBreaks_data()
    {
        QTest::addColumn<QByteArray>("in");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<int>("blocks");
        QTest::newRow("LF") << QByteArray("a\nb\n") << QByteArray("a\r\nb\r\n") << 3;
        QTest::newRow("CR") << QByteArray("a\rb") << QByteArray("a\r\nb") << 2;
        QTest::newRow("CR LF") << QByteArray("a\r\nb") << QByteArray("a\r\nb") << 2;
        QTest::newRow("LF CR") << QByteArray("a\n\rb") << QByteArray("a\r\n\r\nb") << 3;
        QTest::newRow("lone final CR") << QByteArray("a\r") << QByteArray("a\r\n") << 2;
        QTest::newRow("no breaks") << QByteArray("abc") << QByteArray("abc") << 1;
        QTest::newRow("empty") << QByteArray() << QByteArray() << 1;
    }

    void replaceNormalisesLineBreaks()
    {
        QFETCH(QByteArray, in);
        QFETCH(QByteArray, out);
        QFETCH(int, blocks);
        m_memo->Lines().SetText(in.toStdString());
        QCOMPARE(QByteArray::fromStdString(text()), out);
        QCOMPARE(m_memo->lineCount(), static_cast<std::size_t>(blocks));
        QCOMPARE(m_memo->TextLength(), static_cast<std::size_t>(out.size()));
    }

    void selectionAndRangesAreInBytes_data()
    {
        // The text is "ab", CR LF, "cd", CR LF, CR LF, "ef": a byte of a pair, asked for as a
        // position, is the position before the pair.
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("caret");
        QTest::addColumn<int>("anchorAt");
        QTest::addColumn<int>("caretAt");
        QTest::addColumn<QByteArray>("selected");
        QTest::newRow("inside a line") << 0 << 1 << 0 << 1 << QByteArray("a");
        QTest::newRow("over a break") << 1 << 5 << 1 << 5 << QByteArray("b\r\nc");
        QTest::newRow("backwards") << 5 << 1 << 5 << 1 << QByteArray("b\r\nc");
        QTest::newRow("on the LF of a pair") << 3 << 9 << 2 << 8 << QByteArray("\r\ncd\r\n");
        QTest::newRow("past the end") << 100 << 7 << 12 << 6 << QByteArray("\r\n\r\nef");
        QTest::newRow("empty at the end") << 12 << 12 << 12 << 12 << QByteArray();
    }

    void selectionAndRangesAreInBytes()
    {
        QFETCH(int, anchor);
        QFETCH(int, caret);
        QFETCH(int, anchorAt);
        QFETCH(int, caretAt);
        QFETCH(QByteArray, selected);
        m_memo->Lines().SetText("ab\r\ncd\r\n\r\nef");
        QCOMPARE(m_memo->lineCount(), std::size_t { 4 });
        m_memo->setSelection(static_cast<std::size_t>(anchor), static_cast<std::size_t>(caret));
        QCOMPARE(m_memo->anchorPosition(), static_cast<std::size_t>(anchorAt));
        QCOMPARE(m_memo->caretPosition(), static_cast<std::size_t>(caretAt));
        QCOMPARE(QByteArray::fromStdString(m_memo->selectedText()), selected);
        const std::size_t from = std::min(m_memo->anchorPosition(), m_memo->caretPosition());
        QCOMPARE(QByteArray::fromStdString(
                     m_memo->textRange(from, static_cast<std::size_t>(selected.size()))),
            selected);
        QCOMPARE(m_memo->caretRect().topLeft(),
            m_memo->characterRect(m_memo->caretPosition()).topLeft());
    }

    void textRangesAreCutToTheByte()
    {
        const std::string all = "ab\r\ncd\r\n\r\nef";
        m_memo->Lines().SetText(all);
        for (std::size_t pos = 0; pos <= all.size() + 1; ++pos) {
            for (std::size_t len = 0; len <= all.size() + 1; ++len) {
                const std::string expected = pos < all.size() ? all.substr(pos, len) : "";
                QCOMPARE(m_memo->textRange(pos, len), expected);
            }
        }
        QCOMPARE(m_memo->textRange(3, std::string::npos), all.substr(3));
    }

    void charactersArePlacedOnTheirRows()
    {
        m_memo->Lines().SetText("ab\r\n\r\nc\xF5");
        const QRect a = m_memo->characterRect(0);
        const QRect b = m_memo->characterRect(1);
        QVERIFY(a.width() > 0 && a.height() > 0);
        QCOMPARE(b.left(), a.right() + 1);
        QCOMPARE(b.top(), a.top());
        // A line break and the end of the text have a place but no width; each line its row.
        QCOMPARE(m_memo->characterRect(2).left(), b.right() + 1);
        QCOMPARE(m_memo->characterRect(2).width(), 0);
        QCOMPARE(m_memo->characterRect(4).top(), a.top() + a.height());
        QCOMPARE(m_memo->characterRect(4).left(), a.left());
        QCOMPARE(m_memo->characterRect(6).top(), a.top() + 2 * a.height());
        QCOMPARE(m_memo->characterRect(8).width(), 0);
        // A click on the left half of a character puts the caret before it, on the right half
        // after it.
        for (const std::size_t at : { 0U, 1U, 6U, 7U }) {
            const QRect rect = m_memo->characterRect(at);
            QCOMPARE(m_memo->positionAt(QPoint(rect.left() + 1, rect.center().y())), at);
            QCOMPARE(m_memo->positionAt(QPoint(rect.right(), rect.center().y())), at + 1);
        }
        // Past the end of a line and below the text.
        QCOMPARE(m_memo->positionAt(QPoint(m_memo->viewport()->width() - 2, a.center().y())),
            std::size_t { 2 });
        QCOMPARE(
            m_memo->positionAt(QPoint(1, m_memo->viewport()->height() - 2)), std::size_t { 8 });
    }

    void aWordDragReachesTheWordUnderThePointer_data()
    {
        QTest::addColumn<int>("to");
        QTest::addColumn<bool>("nearEnd");
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("caret");
        // "alma korte" and "szilva barack", the double click on "barack" (19-25). A deliberate
        // difference: on a line's first letter the standard control's drag kept "barack" alone
        // (its start-of-word move does not move there); here it reaches that word's start, as
        // from the word's second letter.
        QTest::newRow("the line's first letter") << 12 << false << 25 << 12;
        QTest::newRow("the word's second letter") << 13 << false << 25 << 12;
        QTest::newRow("near the word's end") << 17 << true << 25 << 18;
        QTest::newRow("the first letter of the text") << 0 << false << 25 << 0;
        QTest::newRow("a letter of the word on the row above") << 7 << true << 25 << 10;
        QTest::newRow("back inside the first word") << 21 << false << 19 << 25;
    }

    // A drag with the button held after a double click selects word by word from the first word.
    void aWordDragReachesTheWordUnderThePointer()
    {
        QFETCH(int, to);
        QFETCH(bool, nearEnd);
        QFETCH(int, anchor);
        QFETCH(int, caret);
        m_memo->Lines().SetText("alma korte\r\nszilva barack");
        QWidget* viewport = m_memo->viewport();
        const auto send
            = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
                  QMouseEvent event(type, QPointF(at), QPointF(viewport->mapToGlobal(at)), button,
                      held, Qt::NoModifier, QPointingDevice::primaryPointingDevice());
                  QApplication::sendEvent(viewport, &event);
              };
        const QPoint word = m_memo->characterRect(21).center();
        send(QEvent::MouseButtonPress, word, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, word, Qt::LeftButton, Qt::NoButton);
        send(QEvent::MouseButtonDblClick, word, Qt::LeftButton, Qt::LeftButton);
        QCOMPARE(m_memo->anchorPosition(), std::size_t { 19 });
        QCOMPARE(m_memo->caretPosition(), std::size_t { 25 });
        const QRect target = m_memo->characterRect(static_cast<std::size_t>(to));
        const QPoint end(nearEnd ? target.right() : target.left() + 1, target.center().y());
        send(QEvent::MouseMove, end, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, end, Qt::LeftButton, Qt::NoButton);
        QCOMPARE(m_memo->anchorPosition(), static_cast<std::size_t>(anchor));
        QCOMPARE(m_memo->caretPosition(), static_cast<std::size_t>(caret));
    }

    // A line far longer than the screen shows every row the view has room for, in a tall
    // view too, where the rows on the screen hold more of the line than a layout of a long line
    // takes beyond them.
    void aLongLineFillsEveryRowOfATallView()
    {
        m_window->resize(1200, 1600);
        m_memo->setGeometry(0, 0, 1200, 1600);
        std::string line;
        while (line.size() < 200000)
            line += "Hossz\xFA sz\xF3 \xE1rv\xEDzt\xFBr\xF5 t\xFCk\xF6rf\xFAr\xF3g\xE9p, ";
        m_memo->Lines().SetText(line);
        QCoreApplication::processEvents();
        const QImage shot = m_memo->viewport()->grab().toImage();
        const QColor base = m_memo->palette().base().color();
        const int rowHeight = m_memo->characterRect(0).height();
        int rowsWithText = 0;
        for (int top = 4; top + rowHeight <= shot.height(); top += rowHeight) {
            bool inked = false;
            for (int y = top; y < top + rowHeight && !inked; ++y) {
                for (int x = 4; x < shot.width() / 2 && !inked; ++x)
                    inked = shot.pixelColor(x, y) != base;
            }
            QVERIFY2(inked, qPrintable(QStringLiteral("row at y %1 is empty").arg(top)));
            ++rowsWithText;
        }
        QVERIFY(rowsWithText > 100);
    }

    void theWheelScrollsByRowsAndLeavesTheCaret()
    {
        std::string lines;
        for (int i = 0; i < 100; ++i)
            lines += "line " + std::to_string(100 + i) + "\r\n";
        m_memo->Lines().SetText(lines);
        QCOMPARE(m_memo->topPosition(), std::size_t { 0 });
        m_memo->setSelection(10, 12);
        m_memo->scrollRows(5);
        QCOMPARE(m_memo->topPosition(), std::size_t { 50 });
        m_memo->scrollRows(-2);
        QCOMPARE(m_memo->topPosition(), std::size_t { 30 });
        QCOMPARE(m_memo->anchorPosition(), std::size_t { 10 });
        QCOMPARE(m_memo->caretPosition(), std::size_t { 12 });
        m_memo->scrollRows(-1000);
        QCOMPARE(m_memo->topPosition(), std::size_t { 0 });
        // Past the end the view stops with the last rows in it, wherever that is.
        m_memo->scrollRows(1000);
        const std::size_t last = m_memo->topPosition();
        QVERIFY(last > 0 && last % 10 == 0);
        m_memo->scrollRows(1);
        QCOMPARE(m_memo->topPosition(), last);
        // Keeping the caret visible brings the view back to it.
        m_memo->setSelection(20, 20);
        QCOMPARE(m_memo->topPosition(), std::size_t { 20 });
    }

    void undoAndRedoAreOfferedWhenThereIsAStep()
    {
        QVERIFY(!m_memo->isUndoAvailable());
        QVERIFY(!m_memo->isRedoAvailable());
        QTest::keyClicks(m_memo, QStringLiteral("ab"));
        QVERIFY(m_memo->isUndoAvailable());
        m_memo->undo();
        QCOMPARE(text(), ""s);
        QVERIFY(!m_memo->isUndoAvailable());
        QVERIFY(m_memo->isRedoAvailable());
        m_memo->redo();
        QCOMPARE(text(), "ab"s);
        QVERIFY(!m_memo->isRedoAvailable());
        m_memo->Lines().SetText("new");
        QVERIFY(!m_memo->isUndoAvailable());
    }

    void everyByteSurvivesAReplaceAndARead()
    {
        std::string all;
        for (int b = 0; b < 256; ++b) {
            if (b != '\r' && b != '\n')
                all.push_back(static_cast<char>(b));
        }
        all += "\r\n\xA0 \x00"s;
        m_memo->Lines().SetText(all);
        QCOMPARE(text(), all);
        QCOMPARE(m_memo->TextLength(), all.size());
    }

    void noBreakSpaceIsNotRewrittenAsASpace()
    {
        m_memo->Lines().SetText("a\xA0"
                                "b");
        QCOMPARE(text(),
            "a\xA0"
            "b"s);
        QCOMPARE(copiedText(), QStringLiteral("a\u00A0b"));
    }

    void nulIsKeptAndShownWithAMark()
    {
        m_memo->Lines().SetText("a\0b"s);
        QCOMPARE(text(), "a\0b"s);
        // The mark takes the room of a visible character, where a NUL itself would take none.
        // (Widths are whole pixels where the advances are not: one pixel either way.)
        const QFontMetricsF metrics(m_memo->font());
        const qreal mark = metrics.horizontalAdvance(QString(QChar(core::kNulMark)));
        QVERIFY(mark > 1);
        QVERIFY(std::abs(m_memo->characterRect(1).width() - mark) < 1.5);
        QCOMPARE(m_memo->characterRect(2).left(), m_memo->characterRect(1).right() + 1);
    }

    void replacingWithTheSameTextMovesNothing()
    {
        std::string lines;
        for (int i = 0; i < 200; ++i)
            lines += "line " + std::to_string(i) + "\r\n";
        m_memo->Lines().SetText(lines);
        // An edit undone by hand leaves the same text with something to undo, which a
        // replacement of the text would clear.
        m_memo->setSelection(563, 563);
        type(QStringLiteral("x"));
        QTest::keyClick(m_memo, Qt::Key_Backspace);
        QCOMPARE(text(), lines);
        QVERIFY(m_memo->isUndoAvailable());
        // In line 63 to line 67, then scrolled so that the caret is out of the view.
        m_memo->setSelection(563, 597);
        m_memo->scrollRows(-40);
        const std::size_t top = m_memo->topPosition();
        QVERIFY(top < 563);

        // The same text once more, with LF breaks that normalise to the same bytes.
        std::string same = lines;
        for (std::size_t at = same.find("\r\n"); at != std::string::npos;
             at = same.find("\r\n", at))
            same.erase(at, 1);
        m_memo->Lines().SetText(same);

        QVERIFY(m_memo->isUndoAvailable());
        QCOMPARE(m_memo->anchorPosition(), std::size_t { 563 });
        QCOMPARE(m_memo->caretPosition(), std::size_t { 597 });
        QCOMPARE(m_memo->topPosition(), top);
    }

    void anEditedTextReadsBackAndComparesInOrder()
    {
        // Edits all over a loaded text leave its pieces stored out of order; reading it back, and
        // the no-change check, must still follow the text as it stands.
        std::string lines;
        for (int i = 0; i < 300; ++i)
            lines += "sor " + std::to_string(i) + " \xE1rv\xEDzt\xFBr\xF5\r\n";
        m_memo->Lines().SetText(lines);
        // The same edits are made on a copy of the bytes, at the positions the area reports.
        std::string expected = lines;
        for (const std::size_t at : { 4000U, 17U, 2500U, 9000U, 1U }) {
            pasteAt(at, QStringLiteral("\u0151j\nsz\u00F6veg"));
            const std::string piece = "\xF5j\r\nsz\xF6veg";
            expected.insert(m_memo->caretPosition() - piece.size(), piece);
        }
        m_memo->setSelection(6000, 6100);
        expected.erase(
            m_memo->anchorPosition(), m_memo->caretPosition() - m_memo->anchorPosition());
        QTest::keyClick(m_memo, Qt::Key_Delete);
        const std::string beforeDelete = expected;
        m_memo->setSelection(300, 300);
        QTest::keyClick(m_memo, Qt::Key_Delete);
        QVERIFY(text() != beforeDelete);
        m_memo->undo();
        QCOMPARE(text(), beforeDelete);
        pasteAt(m_memo->TextLength(), QStringLiteral("v\u00E9ge"));
        expected += "v\xE9ge";

        QCOMPARE(text(), expected);
        QCOMPARE(m_memo->TextLength(), expected.size());

        // Something to undo stays: the same text is not put in again.
        QVERIFY(m_memo->isUndoAvailable());
        m_memo->Lines().SetText(expected);
        QVERIFY(m_memo->isUndoAvailable());
        // One byte different at the start, in the middle or at the end is a different text.
        for (std::size_t at : { std::size_t { 0 }, expected.size() / 2, expected.size() - 1 }) {
            while (expected[at] == '\r' || expected[at] == '\n')
                --at;
            std::string other = expected;
            other[at] = other[at] == 'x' ? 'y' : 'x';
            m_memo->Lines().SetText(other);
            QCOMPARE(text(), other);
            m_memo->Lines().SetText(expected);
        }
    }

    void aLineSeparatorPutInDirectlyReadsAsCrLf()
    {
        // Nothing typed or pasted gives one, but a tool working on the document (an assistive
        // one, say) can insert U+2028; it is read as the line break it shows as.
        m_memo->Lines().SetText("ab");
        QAccessibleInterface* area = QAccessible::queryAccessibleInterface(m_memo);
        QVERIFY(area != nullptr && area->editableTextInterface() != nullptr);
        area->editableTextInterface()->insertText(
            1, QString(QChar(core::kLineSeparator)).repeated(3));
        QCOMPARE(text(), "a\r\n\r\n\r\nb"s);
        m_memo->Lines().SetText("a\r\n\r\n\r\nb");
        QCOMPARE(m_memo->lineCount(), std::size_t { 4 });
    }

    void aDifferentTextReplacesAndPutsTheCaretAtTheStart()
    {
        m_memo->Lines().SetText("first");
        m_memo->setSelection(2, m_memo->TextLength());
        m_memo->Lines().SetText("second text");
        QCOMPARE(text(), "second text"s);
        QCOMPARE(m_memo->caretPosition(), std::size_t { 0 });
        QCOMPARE(m_memo->anchorPosition(), std::size_t { 0 });
    }

    // No line is too long to draw: a line of 64 MiB and one byte (the longest the standard
    // control took was 64 MiB) is taken whole, and typing at its end goes into it.
    void aLineOfAnyLengthIsTaken()
    {
        std::string longLine(std::size_t { 64 } * 1024 * 1024 + 1, 'x');
        longLine.back() = 'y';
        m_memo->Lines().SetText(longLine);
        QCOMPARE(m_memo->TextLength(), longLine.size());
        QCOMPARE(m_memo->lineCount(), std::size_t { 1 });
        m_memo->setSelection(longLine.size(), longLine.size());
        QTest::keyClicks(m_memo, QStringLiteral("z"));
        QCOMPARE(m_memo->textRange(longLine.size() - 2, 3), "xyz"s);
    }

    void typingEnterAndShiftEnterGiveCrLf()
    {
        QTest::keyClicks(m_memo, QStringLiteral("ab"));
        QTest::keyClick(m_memo, Qt::Key_Return);
        QTest::keyClicks(m_memo, QStringLiteral("c"));
        QTest::keyClick(m_memo, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(m_memo, QStringLiteral("d"));
        QCOMPARE(text(), "ab\r\nc\r\nd"s);
    }

    void typedCharactersPassTheCodePage()
    {
        // "ő" and "ű" are in the code page; "è" and a CJK character are not.
        type(QStringLiteral("\u0151\u0171\u00E8\u4E2D\u2028\u2400"));
        QCOMPARE(text(), "\xF5\xFB????"s);
    }

    void aCharacterTheCodePageLacksIsOneQuestionMark_data()
    {
        QTest::addColumn<bool>("pasted");
        QTest::addColumn<QString>("chars");
        QTest::addColumn<std::string>("result");
        // U+1F642 is one character in two UTF-16 units; a lone surrogate is one character too.
        const QString smile = QStringLiteral("\U0001F642");
        QTest::newRow("typed beyond the first plane") << false << smile << "a?b"s;
        QTest::newRow("pasted beyond the first plane")
            << true << smile + QStringLiteral("\u0151") + smile << "a?\xF5?b"s;
        QTest::newRow("pasted lone surrogates")
            << true << QString(QChar(0xDE42)) + smile.front() << "a??b"s;
    }

    void aCharacterTheCodePageLacksIsOneQuestionMark()
    {
        QFETCH(bool, pasted);
        QFETCH(QString, chars);
        QFETCH(std::string, result);
        m_memo->ReplaceText("ab"s);
        if (pasted) {
            pasteAt(1, chars);
        } else {
            m_memo->setSelection(1, 1);
            type(chars);
        }
        QCOMPARE(text(), result);
        QCOMPARE(m_memo->caretPosition(), result.size() - 1);
    }

    void upAndDownAfterAnEditMoveFromTheCaret_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<bool>("down");
        QTest::newRow("Down after a paste into a loaded text") << QStringLiteral("paste") << true;
        for (const char* edit : { "undo", "redo" }) {
            QTest::addRow("Up after %s", edit) << QString::fromLatin1(edit) << false;
            QTest::addRow("Down after %s", edit) << QString::fromLatin1(edit) << true;
        }
    }

    // Up and Down after an undo, a redo or a paste into a text just loaded go from where the
    // caret is now, not from an x the caret had before (NOTES.md, vertical-move-from-the-caret).
    // The undo and the redo leave the caret near the start of the middle line while it stood far
    // right on the first line just before them; the paste takes the caret far right from the
    // start, where the load put it.
    void upAndDownAfterAnEditMoveFromTheCaret()
    {
        QFETCH(QString, edit);
        QFETCH(bool, down);
        m_memo->ReplaceText("the quick brown fox jumps over\r\n"
                            "it and over the lazy dog again\r\n"
                            "and then back over the fox too"s);
        const std::size_t farRight = 25;
        const std::size_t middle = 32 + 2;
        int before = m_memo->caretRect().left();
        if (edit == QLatin1String("paste")) {
            QGuiApplication::clipboard()->setText(QStringLiteral("pasted words "));
            m_memo->PasteFromClipboard();
        } else {
            m_memo->setSelection(middle, middle);
            QTest::keyClicks(m_memo, QStringLiteral("q"));
            if (edit == QLatin1String("redo"))
                m_memo->undo();
            m_memo->setSelection(farRight, farRight);
            before = m_memo->caretRect().left();
            if (edit == QLatin1String("undo"))
                m_memo->undo();
            else
                m_memo->redo();
        }
        const QRect caret = m_memo->caretRect();
        QVERIFY(std::abs(caret.left() - before) > 4 * caret.height());
        QTest::keyClick(m_memo, down ? Qt::Key_Down : Qt::Key_Up);
        // The caret is on the next row and no place on it is nearer the x it had (a pixel spared
        // for the rounding of the rectangles).
        const std::size_t landed = m_memo->caretPosition();
        const QRect now = m_memo->characterRect(landed);
        QCOMPARE(now.top(), caret.top() + (down ? caret.height() : -caret.height()));
        for (const std::size_t other : { landed - 1, landed + 1 }) {
            const QRect place = m_memo->characterRect(other);
            if (place.top() == now.top())
                QVERIFY(std::abs(now.left() - caret.left())
                    <= std::abs(place.left() - caret.left()) + 1);
        }
    }

    void altWithALetterTypesNothing()
    {
        // Alt with a letter is a menu key, never text; AltGr letters arrive without Alt.
        QTest::keyClicks(m_memo, QStringLiteral("a"));
        for (const Qt::Key key : { Qt::Key_F, Qt::Key_Z, Qt::Key_1 })
            QTest::keyClick(m_memo, key, Qt::AltModifier);
        QTest::keyClick(m_memo, Qt::Key_F, Qt::AltModifier | Qt::ShiftModifier);
        QCOMPARE(text(), "a"s);
    }

    void tabMovesTheFocusAndNeverReachesTheText()
    {
        QTest::keyClicks(m_memo, QStringLiteral("a"));
        QTest::keyClick(m_memo, Qt::Key_Tab);
        QTest::keyClick(m_memo, Qt::Key_Tab, Qt::ShiftModifier);
        QTest::keyClick(m_memo, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(text(), "a"s);
        QVERIFY(m_memo->hasFocus());
    }

    void beginAndEndUpdateAreCounted()
    {
        m_memo->Lines().BeginUpdate();
        m_memo->Lines().BeginUpdate();
        QVERIFY(!m_memo->updatesEnabled());
        m_memo->Lines().EndUpdate();
        QVERIFY(!m_memo->updatesEnabled());
        m_memo->Lines().EndUpdate();
        QVERIFY(m_memo->updatesEnabled());
        QCOMPARE(m_memo->Lines().UpdateCount(), 0);
    }

    void selectionIsHiddenWithoutTheFocus()
    {
        const QPalette pal = m_memo->palette();
        QCOMPARE(pal.color(QPalette::Inactive, QPalette::Highlight),
            pal.color(QPalette::Active, QPalette::Base));
        QCOMPARE(pal.color(QPalette::Inactive, QPalette::HighlightedText),
            pal.color(QPalette::Active, QPalette::Text));
    }

    void editsPastTheCapacityAreRefused_data()
    {
        QTest::addColumn<int>("row");
        for (std::size_t i = 0; i < capacityCases().size(); ++i)
            QTest::newRow(capacityCases()[i].name) << static_cast<int>(i);
    }

    void editsPastTheCapacityAreRefused()
    {
        QFETCH(int, row);
        const CapacityCase& sample = capacityCases()[static_cast<std::size_t>(row)];
        m_memo->Lines().SetText(sample.start);
        m_memo->setSelection(sample.anchor, sample.caret);
        m_memo->setCapacity(8);
        std::vector<std::string> reported;
        platform::setFailureHandler(
            [&reported](const std::exception& failure) { reported.emplace_back(failure.what()); });
        const auto restore = qScopeGuard([] { platform::setFailureHandler({}); });
        switch (sample.into) {
        case Into::Type:
            type(sample.chars);
            break;
        case Into::Paste:
            QGuiApplication::clipboard()->setText(sample.chars);
            m_memo->PasteFromClipboard();
            break;
        case Into::Enter:
            QTest::keyClick(m_memo, Qt::Key_Return);
            break;
        case Into::DropIn: {
            QMimeData data;
            data.setText(sample.chars);
            QWidget* viewport = m_memo->viewport();
            const QRect rect = m_memo->characterRect(sample.caret);
            const QPoint target(rect.left() + 1, rect.center().y());
            QDragEnterEvent enter(target, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &enter);
            QDropEvent drop(target, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &drop);
            break;
        }
        case Into::SetText:
            try {
                m_memo->Lines().SetText(sample.chars.toStdString());
            } catch (const platform::Exception& failure) {
                reported.emplace_back(failure.what());
            }
            break;
        }
        QCOMPARE(text(), sample.text);
        QCOMPARE(reported.size(), static_cast<std::size_t>(sample.refusals));
        for (const std::string& message : reported)
            QCOMPARE(message, "Text exceeds memo capacity"s);
        if (sample.refusals > 0 && sample.text == sample.start) {
            // A refused edit changes nothing: the selection stays and there is nothing to undo.
            QCOMPARE(m_memo->anchorPosition(), sample.anchor);
            QCOMPARE(m_memo->caretPosition(), sample.caret);
            QVERIFY(!m_memo->isUndoAvailable());
        }
    }

    // An edit within one line draws again only the rows it changed; what the window shows after
    // it must be what a full repaint draws. The screen's picture of the window is the backing
    // store, which a partial update leaves as it was outside the area it drew.
    void anEditShowsWhatAFullRepaintDraws_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("caret");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("typed");
        std::string lines;
        for (int i = 0; i < 40; ++i)
            lines += "egy k\xe9t h\xe1rom n\xe9gy \xd6t hat h\xe9t nyolc kilenc t\xedz\r\n";
        std::string prose;
        for (int i = 0; i < 4000; ++i)
            prose += (i % 7 == 0 ? "g\xd5z\xf6s " : "szavak ");
        const QByteArray shortLines = QByteArray::fromStdString(lines);
        const QByteArray longLine = QByteArray::fromStdString(prose);
        QTest::newRow("a letter inside a line")
            << shortLines << 130 << int(Qt::Key_unknown) << QStringLiteral("g");
        QTest::newRow("an accent above a line")
            << shortLines << 200 << int(Qt::Key_unknown) << QString(QChar(0x0150));
        QTest::newRow("backspace inside a line")
            << shortLines << 140 << int(Qt::Key_Backspace) << QString();
        QTest::newRow("delete at a line's end")
            << shortLines << 3 * 49 + 47 << int(Qt::Key_Delete) << QString();
        QTest::newRow("a word wrapped to the next row")
            << longLine << 40 << int(Qt::Key_unknown) << QStringLiteral("mmmmmmmmmmmm");
        QTest::newRow("deep inside a long line")
            << longLine << 20000 << int(Qt::Key_unknown) << QStringLiteral("x ");
        QTest::newRow("backspace deep inside a long line")
            << longLine << 20003 << int(Qt::Key_Backspace) << QString();
    }

    void anEditShowsWhatAFullRepaintDraws()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, caret);
        QFETCH(int, key);
        QFETCH(QString, typed);
        QApplication::setCursorFlashTime(0);
        m_memo->Lines().SetText(text.toStdString());
        m_memo->setSelection(static_cast<std::size_t>(caret), static_cast<std::size_t>(caret));
        QWidget* const viewport = m_memo->viewport();
        auto shown = [&] {
            const QPoint at = viewport->mapTo(m_window.get(), QPoint(0, 0));
            return m_window->screen()
                ->grabWindow(
                    m_window->winId(), at.x(), at.y(), viewport->width(), viewport->height())
                .toImage()
                .convertToFormat(QImage::Format_RGB32);
        };
        auto drawn
            = [&] { return viewport->grab().toImage().convertToFormat(QImage::Format_RGB32); };
        QTRY_COMPARE(shown(), drawn());
        for (int i = 0; i < 3; ++i) {
            if (typed.isEmpty())
                QTest::keyClick(m_memo, static_cast<Qt::Key>(key));
            else
                type(typed);
            QTRY_COMPARE(shown(), drawn());
        }
    }

    void clearEmptiesTheText()
    {
        m_memo->Lines().SetText("x\r\ny");
        m_memo->Clear();
        QCOMPARE(text(), ""s);
        QCOMPARE(m_memo->caretPosition(), std::size_t { 0 });
    }
};

IRKA_TEST_MAIN(MemoTest)
#include "MemoTest.moc"
