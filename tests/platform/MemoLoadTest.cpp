#include "TestMain.h"
#include "core/CodePage.h"
#include "platform/TMemo.h"

#include <QApplication>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <functional>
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

// The text area puts a new text in place through the document rather than through Qt's own
// setPlainText, which is faster for big texts. These tests load the same text both ways into two
// areas side by side, run the same keys and clicks on both, and require the same text, caret,
// selection, view and pixels after every step.
class MemoLoadTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QWidget> m_window;
    TMemo* m_reference = nullptr;
    TMemo* m_fast = nullptr;

    TMemo* memo(int i) const { return i == 0 ? m_reference : m_fast; }

    // The first position shown in the view's top left corner.
    static int topPosition(TMemo& memo) { return memo.cursorForPosition(QPoint(2, 2)).position(); }

    // Compares everything the user can see of the two areas; where names the step.
    void compareAreas(const QString& where, bool pixels)
    {
        const QByteArray step = where.toUtf8();
        QVERIFY2(m_reference->Lines().Text() == m_fast->Lines().Text(), step.constData());
        QVERIFY2(m_reference->TextLength() == m_fast->TextLength(), step.constData());
        QVERIFY2(m_fast->TextLength() == m_fast->Lines().Text().size(), step.constData());
        auto same = [&where](int reference, int fast, const char* what) {
            const QString message = QStringLiteral("%1: %2 %3, through the document %4")
                                        .arg(where, QLatin1String(what))
                                        .arg(reference)
                                        .arg(fast);
            QVERIFY2(reference == fast, qPrintable(message));
        };
        same(m_reference->textCursor().position(), m_fast->textCursor().position(), "position");
        same(m_reference->textCursor().anchor(), m_fast->textCursor().anchor(), "anchor");
        same(topPosition(*m_reference), topPosition(*m_fast), "top");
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

    void both(const std::function<void(TMemo&)>& action)
    {
        action(*m_reference);
        action(*m_fast);
        QCoreApplication::processEvents();
    }

    static void press(TMemo& memo, const Key& key)
    {
        QTest::keyClick(&memo, key.key, key.modifiers);
    }

    // Loads bytes into the reference area with Qt's setPlainText, into the other one as Irka does.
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
        m_reference = new TMemo(m_window.get());
        m_fast = new TMemo(m_window.get());
        m_reference->setGeometry(0, 0, 400, 300);
        m_fast->setGeometry(410, 0, 400, 300);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        load(sampleText());
        QCOMPARE(m_fast->document()->blockCount(), 61);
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
            both([at](TMemo& memo) {
                QTextCursor cursor = memo.textCursor();
                cursor.setPosition(at);
                memo.setTextCursor(cursor);
            });
            both([key](TMemo& memo) { press(memo, kKeys[key]); });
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
            both([&key](TMemo& memo) { press(memo, key); });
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
                both([at](TMemo& memo) {
                    QTest::mouseClick(memo.viewport(), Qt::LeftButton, {}, at);
                });
                compareAreas(QStringLiteral("click at %1,%2").arg(x).arg(y), false);
                both([at](TMemo& memo) {
                    QTest::mouseDClick(memo.viewport(), Qt::LeftButton, {}, at);
                });
                compareAreas(QStringLiteral("double click at %1,%2").arg(x).arg(y), false);
                both([at](TMemo& memo) {
                    QTest::mousePress(memo.viewport(), Qt::LeftButton, {}, at);
                });
                compareAreas(QStringLiteral("triple click at %1,%2").arg(x).arg(y), false);
                both([at](TMemo& memo) {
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
        QCOMPARE(m_fast->document()->blockCount(), lines);
        QCOMPARE(m_fast->document()->toRawText(), m_reference->document()->toRawText());
        compareAreas(QStringLiteral("loaded"), true);
    }

    void loadingWhileScrolledAndSelectedLooksTheSame()
    {
        both([](TMemo& memo) {
            QTest::keyClick(&memo, Qt::Key_End, Qt::ControlModifier);
            QTest::keyClick(&memo, Qt::Key_Up, Qt::ShiftModifier);
        });
        compareAreas(QStringLiteral("before"), true);
        load(sampleText() + "more");
        compareAreas(QStringLiteral("loaded"), true);
        both([](TMemo& memo) { QTest::keyClicks(&memo, QStringLiteral("typed")); });
        compareAreas(QStringLiteral("typed"), true);
        for (int i = 0; i < 8; ++i) {
            both([](TMemo& memo) { QTest::keyClick(&memo, Qt::Key_Z, Qt::ControlModifier); });
            compareAreas(QStringLiteral("undo %1").arg(i), true);
        }
        QVERIFY(!m_fast->document()->isUndoAvailable());
        QVERIFY(!m_fast->document()->isModified());
    }

    void scrollingUpFromTheEndShowsTheSameLines()
    {
        both([](TMemo& memo) { QTest::keyClick(&memo, Qt::Key_End, Qt::ControlModifier); });
        compareAreas(QStringLiteral("end"), true);
        for (int i = 0; i < 80; ++i) {
            both([](TMemo& memo) { QTest::keyClick(&memo, Qt::Key_Up, Qt::ControlModifier); });
            compareAreas(QStringLiteral("Ctrl+Up %1").arg(i), true);
            if (QTest::currentTestFailed())
                return;
        }
        for (int i = 0; i < 20; ++i) {
            both([](TMemo& memo) {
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
