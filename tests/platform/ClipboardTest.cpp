/*
 * Runs a TMemo in a shown window and checks how text passes between its bytes and the clipboard's
 * Unicode text. The memo tests put bytes in with ReplaceText, make a selection, then act through
 * the memo's own calls, its key bindings or drag events sent to its viewport. Results are read
 * back as bytes with ReadText and as characters from the clipboard, so expectations pair
 * Windows-1250 bytes with a QString. The clipboard is shared by the whole process, so init()
 * empties it and makes a new window before each test.
 */
#include "MemoWindow.h"
#include "TestMain.h"
#include "platform/memo/TMemo.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace std::string_literals;
using platform::TMemo;

// Lets addColumn and QFETCH carry std::string values, which the data tables use for text in bytes.
Q_DECLARE_METATYPE(std::string)

// The text area's cut, copy, paste and drop, on the clipboard of the offscreen platform, which
// keeps its data inside the process.
class ClipboardTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QWidget> m_window;
    // Set by init() through showMemoWindow and not deleted here; use it only between init() and
    // cleanup().
    TMemo* m_memo = nullptr;

    static QClipboard* clipboard() { return QGuiApplication::clipboard(); }

    // Selects a run of bytes (a CR LF is two).
    void select(std::size_t start, std::size_t length)
    {
        // setSelection takes two ends, not a length: select(2, 6) covers bytes 2 to 7.
        m_memo->setSelection(start, start + length);
    }

    void selectAll() { m_memo->setSelection(0, m_memo->TextLength()); }

    // Whether the area's context menu offers to paste, read while the menu is up.
    bool menuOffersPaste()
    {
        bool offered = false;
        // Tells a paste entry that was found disabled from one not found yet.
        bool seen = false;
        QTimer answer;
        connect(&answer, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            // No menu is up yet, so the next tick looks again.
            if (menu == nullptr)
                return;
            answer.stop();
            for (const QAction* action : menu->actions()) {
                if (action->objectName() == QLatin1String("edit-paste")) {
                    offered = action->isEnabled();
                    seen = true;
                }
            }
            // Closing the menu also ends its loop if it runs one, which lets sendEvent below
            // return.
            menu->close();
        });
        // Must start before the event is sent: if the menu runs its own loop inside sendEvent,
        // only a timer can still reach it.
        answer.start(10);
        QWidget* viewport = m_memo->viewport();
        const QPoint at(10, 10);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &event);
        // The menu may run a loop of its own or just pop up: it is read either way.
        if (!QTest::qWaitFor([&seen] { return seen; }, 5000))
            qWarning("the context menu with a paste entry did not come up");
        return seen && offered;
    }

    // Every byte the text can hold once, with its line break as CR LF.
    static std::string everyByte()
    {
        // Gives 258 bytes: the 253 values from 1 to 255 other than CR and LF, then CR LF and
        // "end". NUL is left out because a paste stops at it.
        std::string bytes;
        for (int byte = 1; byte < 256; ++byte) {
            if (byte != '\r' && byte != '\n')
                bytes.push_back(static_cast<char>(byte));
        }
        return bytes + "\r\nend";
    }

private slots:
    void init()
    {
        m_window = showMemoWindow(m_memo);
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        clipboard()->clear();
    }

    void cleanup() { m_window.reset(); }

    // Checks the platform's clipboard without the memo, since the other tests rely on it to hold
    // text.
    void theClipboardKeepsWhatIsPutOnIt()
    {
        clipboard()->setText(QStringLiteral("próba ő"));
        QCOMPARE(clipboard()->text(), QStringLiteral("próba ő"));
        clipboard()->clear();
        QVERIFY(clipboard()->text().isEmpty());
    }

    void copyPutsTheCharactersShownAsPlainTextOnly_data()
    {
        QTest::addColumn<std::string>("bytes");
        QTest::addColumn<QString>("copied");
        // Windows-1250 bytes of "tűzőr" and the euro sign, per iconv; octal 240 is the no-break
        // space, byte 0xA0.
        QTest::newRow("accented letters") << "t\xFBz\xF5r"s << QStringLiteral("tűzőr");
        QTest::newRow("euro sign") << "\x80"s << QStringLiteral("€");
        // The escape is octal because a hex one would take in the following b as another digit.
        QTest::newRow("no-break space stays one") << "a\240b"s << QStringLiteral("a\u00A0b");
        // Nine bytes become six characters, as each CR LF turns into a single LF.
        QTest::newRow("each line break is one")
            << "a\r\nb\r\n\r\nc"s << QStringLiteral("a\nb\n\nc");
    }

    void copyPutsTheCharactersShownAsPlainTextOnly()
    {
        QFETCH(std::string, bytes);
        QFETCH(QString, copied);
        m_memo->ReplaceText(bytes);
        selectAll();
        m_memo->CopyToClipboard();
        QCOMPARE(m_memo->ReadText(), bytes);
        const QMimeData* data = clipboard()->mimeData();
        QVERIFY(data != nullptr);
        // Comparing the whole list makes any further format, such as HTML, fail the test.
        QCOMPARE(data->formats(), QStringList { QStringLiteral("text/plain") });
        QCOMPARE(data->text(), copied);
    }

    void copyAndPasteGiveBackEveryByte()
    {
        m_memo->ReplaceText(everyByte());
        selectAll();
        m_memo->CopyToClipboard();
        // Emptied first, so that the text compared below can only have come from the clipboard.
        m_memo->Clear();
        m_memo->PasteFromClipboard();
        QCOMPARE(m_memo->ReadText(), everyByte());
    }

    void cutRemovesTheSelectionAndPasteBringsItBack()
    {
        m_memo->ReplaceText("alma\r\nk\xF6rte"s);
        // Takes "ma", the CR LF and "k\xF6", so the cut joins "al" and "rte". The paste then
        // relies on the caret staying at byte 2.
        select(2, 6);
        m_memo->CutToClipboard();
        QCOMPARE(m_memo->ReadText(), "alrte"s);
        QCOMPARE(clipboard()->text(), QStringLiteral("ma\nkö"));
        m_memo->PasteFromClipboard();
        QCOMPARE(m_memo->ReadText(), "alma\r\nk\xF6rte"s);
    }

    void pasteTakesTextThroughTheCodePage_data()
    {
        QTest::addColumn<QString>("clipboardText");
        QTest::addColumn<std::string>("result");
        // The text area holds "alma körte" with "alma" selected.
        QTest::newRow("replaces the selection") << QStringLiteral("szilva") << "szilva k\xF6rte"s;
        QTest::newRow("accented letters") << QStringLiteral("őŰ") << "\xF5\xDB k\xF6rte"s;
        // Each character without a byte in the code page becomes one question mark, so three give
        // three.
        QTest::newRow("outside the code page") << QStringLiteral("日本ñ") << "??? k\xF6rte"s;
        QTest::newRow("line and paragraph separators")
            << QStringLiteral("a\u2028b\u2029") << "a?b? k\xF6rte"s;
        QTest::newRow("LF") << QStringLiteral("a\nb") << "a\r\nb k\xF6rte"s;
        QTest::newRow("CR LF") << QStringLiteral("a\r\nb") << "a\r\nb k\xF6rte"s;
        QTest::newRow("lone CR") << QStringLiteral("a\rb") << "a\r\nb k\xF6rte"s;
        QTest::newRow("ends at the first NUL")
            << QStringLiteral("ab") + QChar(u'\0') + QStringLiteral("cd") << "ab k\xF6rte"s;
        // Empty text still replaces the selection, unlike an image, which leaves it alone.
        QTest::newRow("empty text removes the selection") << QString() << " k\xF6rte"s;
    }

    void pasteTakesTextThroughTheCodePage()
    {
        QFETCH(QString, clipboardText);
        QFETCH(std::string, result);
        m_memo->ReplaceText("alma k\xF6rte"s);
        select(0, 4);
        // Made with new because setMimeData passes ownership to the clipboard.
        auto* data = new QMimeData;
        data->setText(clipboardText);
        clipboard()->setMimeData(data);
        m_memo->PasteFromClipboard();
        QCOMPARE(m_memo->ReadText(), result);
    }

    void pasteOfAnImageChangesNothing()
    {
        m_memo->ReplaceText("alma k\xF6rte"s);
        select(0, 4);
        clipboard()->setText(QStringLiteral("szilva"));
        // Shows that the entry is found and enabled for text, so the later refusal comes from the
        // image.
        QVERIFY(menuOffersPaste());
        auto* data = new QMimeData;
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        data->setImageData(image);
        clipboard()->setMimeData(data);
        QVERIFY(!menuOffersPaste());
        QCOMPARE(m_memo->ReadText(), "alma k\xF6rte"s);
        m_memo->PasteFromClipboard();
        QCOMPARE(m_memo->ReadText(), "alma k\xF6rte"s);
        // The selection must survive too: a paste without text may not remove it first.
        QCOMPARE(m_memo->selectedText(), "alma"s);
    }

    void theAreasOwnKeysGoTheSameWay()
    {
        m_memo->setFocus();
        QTRY_VERIFY(m_memo->hasFocus());
        m_memo->ReplaceText("a\240b"s);
        selectAll();
        QTest::keySequence(m_memo, QKeySequence::Copy);
        QCOMPARE(clipboard()->text(), QStringLiteral("a\u00A0b"));
        // Equal ends leave only a caret, so the paste adds to the three bytes instead of replacing
        // them.
        m_memo->setSelection(m_memo->TextLength(), m_memo->TextLength());
        QTest::keySequence(m_memo, QKeySequence::Paste);
        QCOMPARE(m_memo->ReadText(), "a\240ba\240b"s);
        clipboard()->setText(QStringLiteral("日"));
        QTest::keySequence(m_memo, QKeySequence::Paste);
        QCOMPARE(m_memo->ReadText(), "a\240ba\240b?"s);
        selectAll();
        QTest::keySequence(m_memo, QKeySequence::Cut);
        QCOMPARE(m_memo->ReadText(), ""s);
        QCOMPARE(clipboard()->text(), QStringLiteral("a\u00A0ba\u00A0b?"));
    }

    void aDropGoesThroughTheCodePage()
    {
        m_memo->ReplaceText("alma"s);
        // Can live on the stack, unlike clipboard data: the drag events only point to it and are
        // handled before sendEvent returns.
        QMimeData data;
        data.setText(QStringLiteral("日ő\n"));
        QWidget* target = m_memo->viewport();
        // Near the lower right corner, beyond the short text, so the drop lands after "alma".
        const QPointF at(target->width() - 5, target->height() - 5);
        // Enter, move and drop are sent in the order of a real drag.
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QVERIFY(enter.isAccepted());
        QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &move);
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        QCOMPARE(m_memo->ReadText(), "alma?\xF5\r\n"s);
    }
};

IRKA_TEST_MAIN(ClipboardTest)

#include "ClipboardTest.moc"
