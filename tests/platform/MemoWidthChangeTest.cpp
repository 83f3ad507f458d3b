#include "TableRows.h"
#include "TestMain.h"
#include "platform/memo/TMemo.h"

#include <QApplication>
#include <QImage>
#include <QTest>
#include <array>
#include <memory>
#include <string>

using platform::TMemo;

namespace {

// A change of width with the top inside a wrapped line: the area is scrolled into a line,
// resized through the widths, and must then show, hit and measure its rows as an area that never
// had another width shows them when scrolled to the same top.
struct Scenario {
    const char* name;
    int startWidth;
    // Rows scrolled down from the start; kLastRowOfFirstLine: to the first line's last row, which
    // is short.
    int rows;
    // The widths the area goes through, in pixels.
    const char* widths;
};

constexpr int kLastRowOfFirstLine = -1;
constexpr int kHeight = 400;

const std::array kScenarios {
    Scenario { "narrower, the top in a line's second row", 1000, 3, "600" },
    Scenario { "wider, the top in a line's second row", 600, 3, "1000" },
    Scenario { "from wide to 700 pixels", 1000, 3, "700" },
    Scenario { "from narrow to 700 pixels", 400, 5, "700" },
    Scenario { "wider, a short last row at the top", 600, kLastRowOfFirstLine, "1000" },
    Scenario { "to 700 pixels, a short last row at the top", 400, kLastRowOfFirstLine, "700" },
    Scenario { "narrower, a short last row at the top", 1000, kLastRowOfFirstLine, "600" },
    Scenario { "a drag of the edge narrower and back", 1000, 3,
        "950 900 850 800 750 700 650 600 650 700 750 800 850 900 950 1000" },
};

// 400 lines of about 300 characters in words of different lengths, no two lines alike.
std::string longLines()
{
    static const std::array<const char*, 9> words { "a", "word", "wrapped", "at", "the", "edge",
        "of", "its", "row" };
    std::string text;
    for (int line = 0; line < 400; ++line) {
        if (line > 0)
            text += "\r\n";
        const std::size_t start = text.size();
        text += "Line " + std::to_string(line);
        for (std::size_t i = static_cast<std::size_t>(line); text.size() - start < 300; ++i)
            text += std::string(" ") + words.at(i % words.size());
    }
    return text;
}

} // namespace

class MemoWidthChangeTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<QWidget> m_freshWindow;

    // An area in a window of its own, shown, with the text and the caret at its start.
    static TMemo* showArea(std::unique_ptr<QWidget>& window, int width, const std::string& text)
    {
        window = std::make_unique<QWidget>();
        window->resize(1200, kHeight);
        auto* memo = new TMemo(window.get());
        // Neither area takes the focus when its window comes up, so neither draws a caret.
        memo->setFocusPolicy(Qt::NoFocus);
        memo->setGeometry(0, 0, width, kHeight);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            return nullptr;
        memo->Lines().SetText(text);
        QCoreApplication::processEvents();
        return memo;
    }

    static void resizeArea(TMemo& memo, int width)
    {
        memo.resize(width, kHeight);
        QCoreApplication::processEvents();
    }

    // The first byte of the row below the top row: where the top goes one row down.
    static std::size_t secondRowStart(TMemo& memo)
    {
        const std::size_t top = memo.topPosition();
        memo.scrollRows(1);
        const std::size_t second = memo.topPosition();
        memo.scrollRows(-1);
        return memo.topPosition() == top ? second : 0;
    }

private slots:
    void cleanup()
    {
        m_window.reset();
        m_freshWindow.reset();
    }

    // Qt Test finds a test's data by this name.
    // NOLINTNEXTLINE(readability-identifier-naming)
    void topRowsAfterAChangeOfWidth_data() { addTableRows(kScenarios, &Scenario::name); }

    void topRowsAfterAChangeOfWidth()
    {
        QFETCH(int, row);
        const Scenario& s = kScenarios.at(static_cast<std::size_t>(row));
        const std::string text = longLines();
        TMemo* memo = showArea(m_window, s.startWidth, text);
        QVERIFY(memo != nullptr);
        if (s.rows == kLastRowOfFirstLine) {
            const std::size_t firstLineEnd = text.find("\r\n");
            while (memo->topPosition() < firstLineEnd)
                memo->scrollRows(1);
            memo->scrollRows(-1);
        } else {
            memo->scrollRows(s.rows);
        }
        QCoreApplication::processEvents();
        const std::size_t keptText = memo->topPosition();
        QVERIFY(keptText > 0);

        int width = s.startWidth;
        for (const QString& each : QString::fromLatin1(s.widths).split(' ')) {
            width = each.toInt();
            resizeArea(*memo, width);
            // The text that was at the top left stays in the top row.
            const std::size_t top = memo->topPosition();
            QVERIFY2(top <= keptText
                    && memo->characterRect(keptText).top() == memo->characterRect(top).top(),
                qPrintable(QStringLiteral("at %1 pixels the top row starts at %2, the kept text "
                                          "at %3 is not in it")
                               .arg(width)
                               .arg(top)
                               .arg(keptText)));
        }
        const std::size_t top = memo->topPosition();
        if (width == s.startWidth)
            QCOMPARE(top, keptText);
        // The top's character is measured on the top row, where it is drawn.
        const QRect topRect = memo->characterRect(top);
        QVERIFY2(topRect.top() >= 0 && topRect.top() < topRect.height(),
            qPrintable(
                QStringLiteral("the top's character is measured at y %1").arg(topRect.top())));

        // The same text at the last width from the start, scrolled down to the same top and
        // drawn at the same fraction of a pixel (which earlier scrolls leave).
        TMemo* fresh = showArea(m_freshWindow, width, text);
        QVERIFY(fresh != nullptr);
        for (int i = 0; i < 100 && fresh->topPosition() < top; ++i)
            fresh->scrollRows(1);
        QCOMPARE(fresh->topPosition(), top);
        const std::size_t second = secondRowStart(*fresh);
        QCOMPARE(fresh->topPosition(), top);
        fresh->setViewPlace({ top, memo->viewPlace().topY });
        QCOMPARE(fresh->viewPlace().topY, memo->viewPlace().topY);
        QCoreApplication::processEvents();

        QCOMPARE(memo->viewport()->grab().toImage(), fresh->viewport()->grab().toImage());
        QCOMPARE(topRect, fresh->characterRect(top));
        // A click across the middle of the top row lands in the text the top row shows.
        for (const int x : { 1, width / 4, width / 2, width - 20 }) {
            const QPoint middle(x, topRect.center().y());
            const std::size_t hit = memo->positionAt(middle);
            QVERIFY2(top <= hit && hit <= second,
                qPrintable(QStringLiteral("at x %1 the click hits %2, the top row holds %3-%4")
                               .arg(x)
                               .arg(hit)
                               .arg(top)
                               .arg(second)));
            QCOMPARE(hit, fresh->positionAt(middle));
        }
    }
};

IRKA_TEST_MAIN(MemoWidthChangeTest)
#include "MemoWidthChangeTest.moc"
