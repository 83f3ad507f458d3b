#include "TestMain.h"
#include "platform/TMemo.h"

#include <QInputMethodEvent>
#include <QTest>
#include <memory>

using platform::TMemo;

// The input method's text at the caret: a preedit is shown but stays out of the text and the
// undo history, a commit goes in through the code page as typing, and the queries answer from a
// window around the caret.
class MemoInputMethodTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QWidget> m_window;
    TMemo* m_memo = nullptr;

    // A preedit with the cursor at its end (an empty one cancels it), and a commit.
    void preedit(const QString& text)
    {
        const QList<QInputMethodEvent::Attribute> attributes { { QInputMethodEvent::Cursor,
            static_cast<int>(text.size()), 1, QVariant() } };
        QInputMethodEvent event(text, attributes);
        QApplication::sendEvent(m_memo, &event);
    }
    void commit(const QString& text)
    {
        QInputMethodEvent event;
        event.setCommitString(text);
        QApplication::sendEvent(m_memo, &event);
    }

private slots:
    void init()
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(400, 300);
        m_memo = new TMemo(m_window.get());
        m_memo->setGeometry(0, 0, 400, 300);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_memo->setFocus();
    }

    void cleanup() { m_window.reset(); }

    void preeditStaysOutOfTheTextAndTheUndoHistory()
    {
        m_memo->Lines().SetText("ab\r\ncd");
        m_memo->setSelection(1, 1);
        const QImage before = m_memo->grab().toImage();
        for (const QString& text : { QStringLiteral("k"), QStringLiteral("ki"),
                 QStringLiteral("kis"), QStringLiteral("ki") }) {
            preedit(text);
            QCOMPARE(m_memo->Lines().Text(), std::string("ab\r\ncd"));
            QCOMPARE(m_memo->caretPosition(), std::size_t { 1 });
            QVERIFY(!m_memo->isUndoAvailable());
        }
        // The preedit is drawn; cancelling it (an empty event) draws the text as before.
        QVERIFY(m_memo->grab().toImage() != before);
        preedit(QString());
        QCOMPARE(m_memo->grab().toImage(), before);
        QCOMPARE(m_memo->Lines().Text(), std::string("ab\r\ncd"));
    }

    void commitGoesInThroughTheCodePageAndUndoes()
    {
        m_memo->Lines().SetText("ab");
        m_memo->setSelection(2, 2);
        preedit(QStringLiteral("ő"));
        // Ő is in the code page, 中 is not: it becomes "?".
        commit(QStringLiteral("ő中"));
        QCOMPARE(m_memo->Lines().Text(), std::string("ab\xF5?"));
        QCOMPARE(m_memo->caretPosition(), std::size_t { 4 });
        QVERIFY(m_memo->isUndoAvailable());
        m_memo->undo();
        QCOMPARE(m_memo->Lines().Text(), std::string("ab"));
    }

    void queriesAnswerAroundTheCaret()
    {
        // A long line: the surrounding text is a window around the caret, not the whole line.
        std::string text(100000, 'x');
        text[50000] = 'y';
        m_memo->Lines().SetText(text);
        m_memo->setSelection(50000, 50001);
        const QString around = m_memo->inputMethodQuery(Qt::ImSurroundingText).toString();
        QVERIFY(around.size() < 5000);
        const int cursor = m_memo->inputMethodQuery(Qt::ImCursorPosition).toInt();
        const int anchor = m_memo->inputMethodQuery(Qt::ImAnchorPosition).toInt();
        QCOMPARE(cursor - anchor, 1);
        QCOMPARE(around.at(anchor), QLatin1Char('y'));
        QCOMPARE(m_memo->inputMethodQuery(Qt::ImCurrentSelection).toString(), QStringLiteral("y"));
        QCOMPARE(m_memo->inputMethodQuery(Qt::ImCursorRectangle).toRectF().toRect(),
            m_memo->caretRect());
    }
};

IRKA_TEST_MAIN(MemoInputMethodTest)
#include "MemoInputMethodTest.moc"
