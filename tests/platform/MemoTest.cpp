#include "MemoWindow.h"
#include "TestMain.h"
#include "core/CodePage.h"
#include "platform/Exception.h"
#include "platform/TMemo.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <memory>

using namespace std::string_literals;
using platform::TMemo;

// The text area on its own, in a shown window, as the user meets it.
class MemoTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QWidget> m_window;
    TMemo* m_memo = nullptr;

    std::string text() const { return m_memo->Lines().Text(); }

    // Types characters the way a keyboard layout delivers them, outside Latin-1 included.
    void type(const QString& chars)
    {
        for (const QChar ch : chars) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(m_memo, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(m_memo, &release);
        }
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
        QCOMPARE(m_memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QCOMPARE(m_memo->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
        QCOMPARE(m_memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(m_memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QVERIFY(!m_memo->isReadOnly());
        QCOMPARE(m_memo->contextMenuPolicy(), Qt::DefaultContextMenu);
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
        QCOMPARE(m_memo->document()->blockCount(), blocks);
        QCOMPARE(m_memo->TextLength(), static_cast<std::size_t>(out.size()));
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
        QVERIFY(m_memo->document()->toRawText().contains(QChar(0x00A0)));
    }

    void nulIsKeptAndShownWithAMark()
    {
        m_memo->Lines().SetText("a\0b"s);
        QCOMPARE(text(), "a\0b"s);
        QCOMPARE(m_memo->document()->firstBlock().text(), QStringLiteral("a\u2400b"));
    }

    void replacingWithTheSameTextMovesNothing()
    {
        std::string lines;
        for (int i = 0; i < 200; ++i)
            lines += "line " + std::to_string(i) + "\r\n";
        m_memo->Lines().SetText(lines);
        QTextCursor cursor = m_memo->textCursor();
        cursor.setPosition(500);
        cursor.setPosition(530, QTextCursor::KeepAnchor);
        m_memo->setTextCursor(cursor);
        m_memo->verticalScrollBar()->setValue(40);
        const int scroll = m_memo->verticalScrollBar()->value();
        QSignalSpy changes(m_memo->document(), &QTextDocument::contentsChange);

        // The same text once more, with LF breaks that normalise to the same bytes.
        std::string same = lines;
        for (std::size_t at = same.find("\r\n"); at != std::string::npos;
             at = same.find("\r\n", at))
            same.erase(at, 1);
        m_memo->Lines().SetText(same);

        QCOMPARE(changes.count(), 0);
        QCOMPARE(m_memo->textCursor().anchor(), 500);
        QCOMPARE(m_memo->textCursor().position(), 530);
        QCOMPARE(m_memo->verticalScrollBar()->value(), scroll);
    }

    void anEditedTextReadsBackAndComparesInOrder()
    {
        // Edits all over a loaded text leave its pieces stored out of order; reading it back, and
        // the no-change check, must still follow the text as it stands.
        std::string lines;
        for (int i = 0; i < 300; ++i)
            lines += "sor " + std::to_string(i) + " \xE1rv\xEDzt\xFBr\xF5\r\n";
        m_memo->Lines().SetText(lines);
        QTextCursor cursor(m_memo->document());
        for (const int at : { 4000, 17, 2500, 9000, 1 }) {
            cursor.setPosition(at);
            cursor.insertText(QStringLiteral("\u0151j\nsz\u00F6veg"));
        }
        cursor.setPosition(6000);
        cursor.setPosition(6100, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        cursor.setPosition(300);
        cursor.deleteChar();
        m_memo->document()->undo();
        cursor.setPosition(m_memo->document()->characterCount() - 1);
        cursor.insertText(QStringLiteral("v\u00E9ge"));

        const std::string expected
            = core::encodeText(m_memo->document()->toRawText().toStdU16String());
        QCOMPARE(text(), expected);
        QCOMPARE(m_memo->TextLength(), expected.size());

        QSignalSpy changes(m_memo->document(), &QTextDocument::contentsChange);
        m_memo->Lines().SetText(expected);
        QCOMPARE(changes.count(), 0);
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
        QTextCursor cursor(m_memo->document());
        cursor.setPosition(1);
        cursor.insertText(QString(QChar(core::kLineSeparator)).repeated(3));
        QCOMPARE(text(), "a\r\n\r\n\r\nb"s);
        m_memo->Lines().SetText("a\r\n\r\n\r\nb");
        QCOMPARE(m_memo->document()->blockCount(), 4);
    }

    void aDifferentTextReplacesAndPutsTheCaretAtTheStart()
    {
        m_memo->Lines().SetText("first");
        m_memo->moveCursor(QTextCursor::End);
        m_memo->Lines().SetText("second text");
        QCOMPARE(text(), "second text"s);
        QCOMPARE(m_memo->textCursor().position(), 0);
    }

    void aLineLongerThanQtDrawsIsRefused()
    {
        m_memo->Lines().SetText("kept");
        const std::string longLine(TMemo::kMaxLineLength + 1, 'x');
        try {
            m_memo->Lines().SetText(longLine);
            QFAIL("no failure raised");
        } catch (const platform::Exception& failure) {
            QCOMPARE(
                QString::fromUtf8(failure.what()), QStringLiteral("Text exceeds memo capacity"));
        }
        QCOMPARE(text(), "kept"s);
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

    void clearEmptiesTheText()
    {
        m_memo->Lines().SetText("x\r\ny");
        m_memo->Clear();
        QCOMPARE(text(), ""s);
        QCOMPARE(m_memo->textCursor().position(), 0);
    }
};

IRKA_TEST_MAIN(MemoTest)
#include "MemoTest.moc"
