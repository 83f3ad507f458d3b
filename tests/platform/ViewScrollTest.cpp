#include "TableRows.h"
#include "TestMain.h"
#include "platform/memo/TMemo.h"

#include <QApplication>
#include <QTest>
#include <QWheelEvent>
#include <array>
#include <memory>
#include <string>
#include <utility>

using platform::TMemo;

namespace {

// One scenario: a text, a script of user actions, and where the view's top row and the caret
// stand afterwards, each as (line, offset of the character within the line).
struct Scenario {
    const char* name;
    int height; // of the text area in pixels, 400 wide
    int longEvery; // every so many lines is long and wraps; 0: all 100 lines are one row each
    const char* script;
    int topLine, topColumn, caretLine, caretColumn;
};

// The byte offset of the start of line n of a text with CR LF breaks.
std::size_t lineStart(const std::string& text, int n)
{
    std::size_t at = 0;
    for (int line = 0; line < n; ++line)
        at = text.find("\r\n", at) + 2;
    return at;
}

// The line of a byte offset and the offset within that line.
std::pair<int, int> lineAndColumn(const std::string& text, std::size_t pos)
{
    int line = 0;
    std::size_t start = 0;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos && at < pos;
         at = text.find("\r\n", at + 2)) {
        ++line;
        start = at + 2;
    }
    return { line, static_cast<int>(pos - start) };
}

// The script: tokens separated by spaces. D and U move the caret down and up n times, R right n
// times, K is End, E and H are Ctrl+End and Ctrl+Home, N and P are PageDown and PageUp, J puts
// the caret at the start of line n from outside (as a find would), W turns the wheel n notches in
// one event (negative: towards the end), T types " word" n times, B is Enter, X sets the width to n
// pixels.
//
// At 305 pixels the area shows 21 whole rows, whether the view is at the start (where the
// document's 4-pixel margin is above the first row) or scrolled; the rows of 14 pixels leave
// 9 pixels below the last whole row. A page keeps the caret's distance in pixels from the top of
// the view, so a page that starts or ends at the start of the text, where that margin shows,
// moves the caret one row more or less than the view ("page down from the start", "page up less
// than a page to the start"). At 300 pixels the view may scroll one row past the point where the
// last row is on the bottom row: Qt counts the rows that fit in the height less the margin and
// one pixel.
const std::array kScenarios {
    Scenario { "down to the bottom row", 305, 0, "D20", 0, 0, 20, 0 },
    Scenario { "down past the bottom row", 305, 0, "D21", 1, 0, 21, 0 },
    Scenario { "down far past the bottom row", 305, 0, "D34", 14, 0, 34, 0 },
    Scenario { "up to the top row", 305, 0, "D34 U20", 14, 0, 14, 0 },
    Scenario { "up past the top row", 305, 0, "D34 U25", 9, 0, 9, 0 },
    Scenario { "Ctrl+End", 305, 0, "E", 79, 0, 99, 8 },
    Scenario { "Ctrl+Home after Ctrl+End", 305, 0, "E H", 0, 0, 0, 0 },
    Scenario { "jump below the view", 305, 0, "J60", 40, 0, 60, 0 },
    Scenario { "jump above the view", 305, 0, "E J30", 30, 0, 30, 0 },
    Scenario { "jump inside the view", 305, 0, "J10", 0, 0, 10, 0 },
    Scenario { "page down from the start", 305, 0, "R3 D5 N", 21, 0, 27, 3 },
    Scenario { "page down twice", 305, 0, "R3 D5 N N", 42, 0, 48, 3 },
    Scenario { "page down to the greatest top", 305, 0, "R3 D5 N N N N", 79, 0, 85, 3 },
    Scenario { "page down at the greatest top", 305, 0, "R3 D5 N N N N N", 79, 0, 99, 3 },
    Scenario { "page up", 305, 0, "J50 R3 N P", 30, 0, 50, 3 },
    Scenario { "page up to the start", 305, 0, "D30 R6 P P", 0, 0, 0, 6 },
    Scenario { "page up at the start", 305, 0, "R3 D5 P", 0, 0, 0, 3 },
    Scenario { "page up keeps the caret's row in the view", 305, 0, "J40 W-3 P", 8, 0, 19, 0 },
    Scenario { "page down keeps the caret's row in the view", 305, 0, "J40 W-3 N", 50, 0, 61, 0 },
    Scenario { "page down brings the caret into view first", 305, 0, "W-3 N", 21, 0, 22, 0 },
    Scenario { "page up brings the caret into view first", 305, 0, "E W3 P", 58, 0, 78, 8 },
    Scenario { "page up less than a page to the start", 305, 0, "D30 R6 P", 0, 0, 19, 6 },
    Scenario { "page down over wrapped lines", 305, 5, "R3 D5 N", 15, 0, 19, 3 },
    Scenario { "page up from the greatest top, little below the last row", 300, 0, "E W-3 P", 59, 0,
        78, 8 },
    Scenario { "wheel one notch down", 305, 0, "W-1", 3, 0, 0, 0 },
    Scenario { "wheel down and up", 305, 0, "W-4 W1", 9, 0, 0, 0 },
    Scenario { "many notches in one wheel event", 305, 0, "W-10", 21, 0, 0, 0 },
    Scenario { "wheel past the end", 305, 0, "W-20 W-20 W-20 W-20 W-20", 79, 0, 0, 0 },
    Scenario { "wheel past the start", 305, 0, "J40 W5 W5", 0, 0, 40, 0 },
    Scenario { "caret key after the wheel, caret above", 305, 0, "W-3 R1", 0, 0, 0, 1 },
    Scenario { "caret key after the wheel, caret below", 305, 0, "J40 W3 D1", 21, 0, 41, 0 },
    Scenario { "typing wraps the bottom row", 305, 0, "D20 K T11", 1, 0, 20, 63 },
    Scenario { "Enter on the bottom row", 305, 0, "D20 K B", 1, 0, 21, 0 },
    Scenario {
        "the end at a height with little below the last row", 300, 0, "E W-5", 80, 0, 99, 8 },
    Scenario { "a wrapped line's second row at the top", 305, 5, "W-5", 10, 59, 0, 0 },
    // The standard control kept the number of the row within the line, so at 150 pixels its
    // second row started at byte 19. The text area keeps the text that was at the top in its top
    // row instead (byte 59 starts a row at 150 pixels too), its deliberate difference after a
    // change of width (NOTES.md, top-kept-after-resize).
    Scenario { "narrower keeps the text at the top", 305, 5, "W-5 X150", 10, 59, 0, 0 },
    Scenario { "wider keeps the text at the top", 305, 5, "W-5 X150 X400", 10, 59, 0, 0 },
};

} // namespace

// How the view of the text area moves: caret keys past its edges, jumps, page keys, the wheel,
// the end of the text, typing at the bottom and a change of width, as the user sees it.
class ViewScrollTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QWidget> m_window;
    TMemo* m_memo = nullptr;

    // Lines "L000 abc" to "L099 abc"; every longEvery-th line has 30 words more.
    void setText(int longEvery)
    {
        QString text;
        for (int i = 0; i < 100; ++i) {
            if (i > 0)
                text += "\r\n";
            text += QString("L%1 abc").arg(i, 3, 10, QChar('0'));
            if (longEvery > 0 && i % longEvery == 0)
                text += QString(" word").repeated(30);
        }
        m_memo->Lines().SetText(text.toStdString());
    }

    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(m_memo, key, modifiers);
    }

    void wheel(int notches)
    {
        const QPoint at(50, 50);
        QWheelEvent event(QPointF(at), QPointF(m_memo->viewport()->mapToGlobal(at)), QPoint(),
            QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(m_memo->viewport(), &event);
    }

    void run(const QString& script)
    {
        for (const QString& token : script.split(' ', Qt::SkipEmptyParts)) {
            const int n = token.size() > 1 ? token.mid(1).toInt() : 1;
            for (int i = 0; i < (QString("DURT").contains(token[0]) ? n : 1); ++i) {
                switch (token[0].toLatin1()) {
                case 'D':
                    key(Qt::Key_Down);
                    break;
                case 'U':
                    key(Qt::Key_Up);
                    break;
                case 'R':
                    key(Qt::Key_Right);
                    break;
                case 'T':
                    QTest::keyClicks(m_memo, " word");
                    break;
                case 'K':
                    key(Qt::Key_End);
                    break;
                case 'E':
                    key(Qt::Key_End, Qt::ControlModifier);
                    break;
                case 'H':
                    key(Qt::Key_Home, Qt::ControlModifier);
                    break;
                case 'N':
                    key(Qt::Key_PageDown);
                    break;
                case 'P':
                    key(Qt::Key_PageUp);
                    break;
                case 'B':
                    key(Qt::Key_Return);
                    break;
                case 'W':
                    wheel(n);
                    break;
                case 'J':
                    m_memo->setSelection(
                        lineStart(m_memo->Lines().Text(), n), lineStart(m_memo->Lines().Text(), n));
                    break;
                case 'X':
                    m_memo->resize(n, m_memo->height());
                    QCoreApplication::processEvents();
                    break;
                default:
                    QFAIL(qPrintable("unknown step " + token));
                }
            }
        }
    }

    // The first character the user sees: the one at the top left of the viewport.
    std::size_t top() const { return m_memo->positionAt(QPoint(1, 1)); }

private slots:
    void init()
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(400, 400);
        m_memo = new TMemo(m_window.get());
        m_window->show();
        m_memo->setFocus();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void cleanup() { m_window.reset(); }

    // Qt Test finds a test's data by this name.
    // NOLINTNEXTLINE(readability-identifier-naming)
    void viewFollowsTheRules_data() { addTableRows(kScenarios, &Scenario::name); }

    void viewFollowsTheRules()
    {
        QFETCH(int, row);
        const Scenario& s = kScenarios.at(static_cast<std::size_t>(row));
        m_memo->setGeometry(0, 0, 400, s.height);
        setText(s.longEvery);
        QCoreApplication::processEvents();
        run(QString::fromLatin1(s.script));
        const std::string text = m_memo->Lines().Text();
        const auto [topLine, topColumn] = lineAndColumn(text, top());
        const auto [caretLine, caretColumn] = lineAndColumn(text, m_memo->caretPosition());
        QCOMPARE(topLine, s.topLine);
        QCOMPARE(topColumn, s.topColumn);
        QCOMPARE(caretLine, s.caretLine);
        QCOMPARE(caretColumn, s.caretColumn);
        // The first character of the top row is the one at the top left.
        QCOMPARE(m_memo->topPosition(), top());
    }
};

IRKA_TEST_MAIN(ViewScrollTest)
#include "ViewScrollTest.moc"
