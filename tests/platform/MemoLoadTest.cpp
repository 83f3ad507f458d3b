#include "TestMain.h"
#include "core/CodePage.h"
#include "platform/memo/TMemo.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <memory>

using platform::TMemo;

namespace {

// Lines of many shapes: empty ones, short ones, ones that wrap over several screen lines,
// accented letters (Windows-1250 bytes of "á", "ő" and "ű"), and a trailing break.
std::string sampleText()
{
    std::string text;
    for (int i = 0; i < 60; ++i) {
        switch (i % 6) {
        case 0:
            break;
        case 1:
            text += "r\xF6vid " + std::to_string(i);
            break;
        case 2:
            for (int w = 0; w < 3 + i % 7; ++w)
                text += "hossz\xFA sor sz\xF3 " + std::to_string(w) + " ";
            break;
        case 3:
            text += "  beh\xFAzott \xE1rv\xEDzt\xFBr\xF5 t\xFCk\xF6rf\xFAr\xF3g\xE9p";
            break;
        case 4:
            text += std::string(static_cast<std::size_t>(90 + i), 'w');
            break;
        default:
            text += "a b c d e f g h i j k l m n o p q r s t u v w x y z " + std::to_string(i);
            break;
        }
        text += "\r\n";
    }
    return text;
}

struct Key {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

const Key kKeys[] = {
    { "Up", Qt::Key_Up, Qt::NoModifier },
    { "Down", Qt::Key_Down, Qt::NoModifier },
    { "Left", Qt::Key_Left, Qt::NoModifier },
    { "Right", Qt::Key_Right, Qt::NoModifier },
    { "Home", Qt::Key_Home, Qt::NoModifier },
    { "End", Qt::Key_End, Qt::NoModifier },
    { "PageUp", Qt::Key_PageUp, Qt::NoModifier },
    { "PageDown", Qt::Key_PageDown, Qt::NoModifier },
    { "Ctrl+Home", Qt::Key_Home, Qt::ControlModifier },
    { "Ctrl+End", Qt::Key_End, Qt::ControlModifier },
    { "Ctrl+Left", Qt::Key_Left, Qt::ControlModifier },
    { "Ctrl+Right", Qt::Key_Right, Qt::ControlModifier },
    { "Ctrl+Up", Qt::Key_Up, Qt::ControlModifier },
    { "Ctrl+Down", Qt::Key_Down, Qt::ControlModifier },
    { "Shift+Up", Qt::Key_Up, Qt::ShiftModifier },
    { "Shift+Down", Qt::Key_Down, Qt::ShiftModifier },
    { "Shift+Home", Qt::Key_Home, Qt::ShiftModifier },
    { "Shift+End", Qt::Key_End, Qt::ShiftModifier },
    { "Ctrl+Shift+Left", Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier },
    { "Ctrl+Shift+Right", Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier },
    { "Ctrl+Shift+Up", Qt::Key_Up, Qt::ControlModifier | Qt::ShiftModifier },
    { "Ctrl+Shift+Down", Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier },
    { "Backspace", Qt::Key_Backspace, Qt::NoModifier },
    { "Delete", Qt::Key_Delete, Qt::NoModifier },
    { "Ctrl+Backspace", Qt::Key_Backspace, Qt::ControlModifier },
    { "Ctrl+Delete", Qt::Key_Delete, Qt::ControlModifier },
    { "Return", Qt::Key_Return, Qt::NoModifier },
    { "Ctrl+K", Qt::Key_K, Qt::ControlModifier },
    { "Ctrl+U", Qt::Key_U, Qt::ControlModifier },
    { "Ctrl+Z", Qt::Key_Z, Qt::ControlModifier },
    { "Ctrl+Shift+Z", Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier },
    { "Ctrl+Y", Qt::Key_Y, Qt::ControlModifier },
    { "Ctrl+A", Qt::Key_A, Qt::ControlModifier },
    { "x", Qt::Key_X, Qt::NoModifier },
};

} // namespace

// The text area takes a new text in its own way, faster for big texts than Qt's setPlainText.
// These tests load the same text into the area and into the standard control set up as the area
// is (Qt's QPlainTextEdit, filled by setPlainText: the oracle of how the area behaves), side by
// side, run the same keys and clicks on both, and require the same text, caret, selection, view
// and pixels after every step. The area is reached only through its own interface.
class MemoLoadTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QWidget> m_window;
    QPlainTextEdit* m_reference = nullptr;
    TMemo* m_fast = nullptr;

    // The standard control's text as bytes, and a position of it as a byte offset (a block
    // break is one character there and CR LF here).
    std::string referenceText() const
    {
        return core::encodeText(m_reference->document()->toRawText().toStdU16String());
    }
    std::size_t referenceBytes(int position) const
    {
        return static_cast<std::size_t>(
            position + m_reference->document()->findBlock(position).blockNumber());
    }

    // The first position shown in the view's top left corner.
    static constexpr QPoint kTopLeft { 2, 2 };

    // Compares everything the user can see of the two areas; where names the step.
    void compareAreas(const QString& where, bool pixels)
    {
        const QByteArray step = where.toUtf8();
        const std::string text = referenceText();
        QVERIFY2(text == m_fast->Lines().Text(), step.constData());
        QVERIFY2(text.size() == m_fast->TextLength(), step.constData());
        QVERIFY2(m_fast->TextLength() == m_fast->Lines().Text().size(), step.constData());
        auto same = [&where](std::size_t inReference, std::size_t fast, const char* what) {
            const QString message = QStringLiteral("%1: %2 %3, in the area %4")
                                        .arg(where, QLatin1String(what))
                                        .arg(inReference)
                                        .arg(fast);
            QVERIFY2(inReference == fast, qPrintable(message));
        };
        same(referenceBytes(m_reference->textCursor().position()), m_fast->caretPosition(),
            "position");
        same(
            referenceBytes(m_reference->textCursor().anchor()), m_fast->anchorPosition(), "anchor");
        same(referenceBytes(m_reference->cursorForPosition(kTopLeft).position()),
            m_fast->positionAt(kTopLeft), "top");
        if (QTest::currentTestFailed())
            return;
        if (pixels) {
            QCoreApplication::processEvents();
            // Each area is drawn with the focus, so that caret and selection show.
            m_reference->setFocus();
            const QImage reference = m_reference->viewport()->grab().toImage();
            m_fast->setFocus();
            const QImage fast = m_fast->viewport()->grab().toImage();
            QVERIFY2(reference == fast, step.constData());
        }
    }

    // Does the same on the standard control and on the area: action takes either as a
    // QAbstractScrollArea.
    template <class Action> void both(const Action& action)
    {
        action(static_cast<QAbstractScrollArea&>(*m_reference));
        action(static_cast<QAbstractScrollArea&>(*m_fast));
        QCoreApplication::processEvents();
    }

    static void press(QWidget& memo, const Key& key)
    {
        QTest::keyClick(&memo, key.key, key.modifiers);
    }

    // Loads bytes into the standard control with Qt's setPlainText, into the area as Irka does.
    void load(const std::string& bytes)
    {
        QString chars;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                continue;
            chars += QChar(core::decodeByte(static_cast<unsigned char>(bytes[i])));
        }
        m_reference->setPlainText(chars);
        m_fast->Lines().SetText(bytes);
        QCoreApplication::processEvents();
    }

private slots:
    void initTestCase() { QApplication::setCursorFlashTime(0); }

    void init()
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(820, 300);
        m_fast = new TMemo(m_window.get());
        m_reference = new QPlainTextEdit(m_window.get());
        // The standard control as the text area was made of it.
        m_reference->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        m_reference->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        m_reference->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_reference->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_reference->setTabChangesFocus(true);
        m_reference->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        m_reference->setFocusPolicy(Qt::StrongFocus);
        m_reference->setFont(m_fast->font());
        m_reference->setPalette(m_fast->palette());
        m_reference->setGeometry(0, 0, 400, 300);
        m_fast->setGeometry(410, 0, 400, 300);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        load(sampleText());
        QCOMPARE(m_fast->lineCount(), std::size_t { 61 });
    }

    void cleanup() { m_window.reset(); }

    void everyKeyFromManyPlacesActsTheSame_data()
    {
        QTest::addColumn<int>("key");
        for (int k = 0; k < static_cast<int>(std::size(kKeys)); ++k)
            QTest::newRow(kKeys[k].name) << k;
    }

    void everyKeyFromManyPlacesActsTheSame()
    {
        QFETCH(int, key);
        const int length = m_reference->document()->characterCount() - 1;
        for (int at = 0; at <= length; at += 101) {
            load(sampleText() + std::to_string(at));
            QTextCursor cursor = m_reference->textCursor();
            cursor.setPosition(at);
            m_reference->setTextCursor(cursor);
            m_fast->setSelection(referenceBytes(at), referenceBytes(at));
            QCoreApplication::processEvents();
            both([key](QWidget& memo) { press(memo, kKeys[key]); });
            compareAreas(
                QStringLiteral("%1 from %2").arg(QLatin1String(kKeys[key].name)).arg(at), false);
            if (QTest::currentTestFailed())
                return;
        }
    }

    void longRandomWalksActTheSame()
    {
        QRandomGenerator random(2024);
        QString trail;
        for (int step = 0; step < 400; ++step) {
            const Key& key = kKeys[random.bounded(static_cast<int>(std::size(kKeys)))];
            trail += QLatin1String(key.name) + QLatin1Char(' ');
            both([&key](QWidget& memo) { press(memo, key); });
            compareAreas(trail.right(300), step % 50 == 0);
            if (QTest::currentTestFailed())
                return;
        }
    }

    void clicksDoubleAndTripleClicksActTheSame()
    {
        for (int y = 3; y < 300; y += 23) {
            for (int x = 3; x < 400; x += 97) {
                const QPoint at(x, y);
                both([at](QAbstractScrollArea& memo) {
                    QTest::mouseClick(memo.viewport(), Qt::LeftButton, {}, at);
                });
                compareAreas(QStringLiteral("click at %1,%2").arg(x).arg(y), false);
                both([at](QAbstractScrollArea& memo) {
                    QTest::mouseDClick(memo.viewport(), Qt::LeftButton, {}, at);
                });
                compareAreas(QStringLiteral("double click at %1,%2").arg(x).arg(y), false);
                both([at](QAbstractScrollArea& memo) {
                    QTest::mousePress(memo.viewport(), Qt::LeftButton, {}, at);
                });
                compareAreas(QStringLiteral("triple click at %1,%2").arg(x).arg(y), false);
                both([at](QAbstractScrollArea& memo) {
                    // Sent by hand: QTest keeps one button state for all widgets.
                    QMouseEvent move(QEvent::MouseMove, at + QPoint(0, 40),
                        memo.viewport()->mapToGlobal(at + QPoint(0, 40)), Qt::NoButton,
                        Qt::LeftButton, Qt::NoModifier);
                    QApplication::sendEvent(memo.viewport(), &move);
                    QTest::mouseRelease(memo.viewport(), Qt::LeftButton, {}, at + QPoint(0, 40));
                });
                compareAreas(
                    QStringLiteral("drag after triple click at %1,%2").arg(x).arg(y), false);
                if (QTest::currentTestFailed())
                    return;
            }
        }
    }

    void bigTextsLoadTheSame_data()
    {
        // The area takes a text in pieces of 64 KiB that end after an LF, or inside a long line,
        // but never between a CR and its LF.
        QTest::addColumn<int>("firstLine");
        QTest::addColumn<int>("lines");
        QTest::newRow("one line longer than a piece") << 140000 << 1;
        QTest::newRow("CR LF across a piece's end") << 65535 << 3;
        QTest::newRow("LF at a piece's end") << 65534 << 3;
        QTest::newRow("many short lines") << 10 << 8000;
    }

    void bigTextsLoadTheSame()
    {
        QFETCH(int, firstLine);
        QFETCH(int, lines);
        std::string bytes(static_cast<std::size_t>(firstLine), 'a');
        for (int i = 1; i < lines; ++i)
            bytes += "\r\nline " + std::to_string(i);
        load(bytes);
        QCOMPARE(m_fast->Lines().Text(), bytes);
        QCOMPARE(m_fast->lineCount(), static_cast<std::size_t>(lines));
        QCOMPARE(
            m_fast->lineCount(), static_cast<std::size_t>(m_reference->document()->blockCount()));
        QCOMPARE(m_fast->Lines().Text(), referenceText());
        compareAreas(QStringLiteral("loaded"), true);
    }

    void loadingWhileScrolledAndSelectedLooksTheSame()
    {
        both([](QAbstractScrollArea& memo) {
            QTest::keyClick(&memo, Qt::Key_End, Qt::ControlModifier);
            QTest::keyClick(&memo, Qt::Key_Up, Qt::ShiftModifier);
        });
        compareAreas(QStringLiteral("before"), true);
        load(sampleText() + "more");
        compareAreas(QStringLiteral("loaded"), true);
        both([](QAbstractScrollArea& memo) { QTest::keyClicks(&memo, QStringLiteral("typed")); });
        compareAreas(QStringLiteral("typed"), true);
        for (int i = 0; i < 8; ++i) {
            both([](QAbstractScrollArea& memo) {
                QTest::keyClick(&memo, Qt::Key_Z, Qt::ControlModifier);
            });
            compareAreas(QStringLiteral("undo %1").arg(i), true);
        }
        // Everything undone: the loaded text again, and nothing before it to undo.
        QVERIFY(!m_fast->isUndoAvailable());
        QCOMPARE(m_fast->Lines().Text(), sampleText() + "more");
    }

    void scrollingUpFromTheEndShowsTheSameLines()
    {
        both([](QAbstractScrollArea& memo) {
            QTest::keyClick(&memo, Qt::Key_End, Qt::ControlModifier);
        });
        compareAreas(QStringLiteral("end"), true);
        for (int i = 0; i < 80; ++i) {
            both([](QAbstractScrollArea& memo) {
                QTest::keyClick(&memo, Qt::Key_Up, Qt::ControlModifier);
            });
            compareAreas(QStringLiteral("Ctrl+Up %1").arg(i), true);
            if (QTest::currentTestFailed())
                return;
        }
        // The standard control counted a line it had not laid out yet as one row, so its
        // wheel stepped over lines by a count that depended on where the caret had been. The
        // area counts every line's real rows: the standard control with all its lines laid out
        // is the oracle of the wheel.
        QTextDocument* document = m_reference->document();
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
            document->documentLayout()->blockBoundingRect(block);
        QCoreApplication::processEvents();
        compareAreas(QStringLiteral("every line laid out"), true);
        for (int i = 0; i < 20; ++i) {
            both([](QAbstractScrollArea& memo) {
                QWheelEvent wheel(QPointF(50, 50), memo.viewport()->mapToGlobal(QPointF(50, 50)),
                    QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                    false);
                QApplication::sendEvent(memo.viewport(), &wheel);
            });
            compareAreas(QStringLiteral("wheel %1").arg(i), true);
            if (QTest::currentTestFailed())
                return;
        }
    }
};

IRKA_TEST_MAIN(MemoLoadTest)
#include "MemoLoadTest.moc"
