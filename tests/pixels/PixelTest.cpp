#include "MainWindow.h"
#include "Pictures.h"
#include "core/CodePage.h"
#include "platform/TApplication.h"
#include "platform/TFont.h"
#include "platform/memo/TMemo.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QStyleHints>
#include <QTest>
#include <QTextCharFormat>
#include <algorithm>
#include <cstddef>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

// Pictures of the text area in a table of scenes (wrapped prose with selections across row ends
// and line breaks, the caret at row edges, NUL marks, every byte, tabs, fonts, no focus, a
// scrolled view), each compared pixel by pixel with the picture recorded for the same scene at
// the same density. Every scene is set up through TMemo's public interface only, so the same
// table judges any control behind it. `pixel_tests record DIR` writes the pictures anew.
namespace {

using platform::TFont;
using platform::TMemo;

// A place in a scene's text, resolved to a byte offset once the text is shown: from the text's
// start, from the start of a line (counted by CR LF breaks), from the start of a row of the view
// as it first shows the text (found by where a click at the row's left edge lands), or back from
// the text's end.
struct Spot {
    enum class From { Start, Line, Row, End };
    From from = From::Start;
    std::size_t index = 0;
    std::ptrdiff_t offset = 0;
};

Spot atStart(std::ptrdiff_t offset) { return { Spot::From::Start, 0, offset }; }
Spot atLine(std::size_t line, std::ptrdiff_t offset = 0)
{
    return { Spot::From::Line, line, offset };
}
Spot atRow(std::size_t row, std::ptrdiff_t offset = 0) { return { Spot::From::Row, row, offset }; }
Spot atEnd(std::ptrdiff_t back = 0) { return { Spot::From::End, 0, -back }; }

// One scene: its text, the font it is drawn in (a change of the window's own font), the
// selection from anchor to caret, whether the area keeps the focus (or loses it, or its window
// loses the activation to another), the rows scrolled after the selection was made, and an input
// method's text being composed.
struct Scene {
    const char* name;
    std::string text;
    std::function<void(TFont&)> font;
    Spot anchor;
    Spot caret;
    enum class Focus { Kept, Lost, WindowInactive };
    Focus focus = Focus::Kept;
    std::ptrdiff_t scroll = 0;
    // Text an input method is composing at the caret, underlined as input methods mark it.
    const char16_t* preedit = nullptr;
};

std::string encode(std::u16string_view chars) { return core::encodeText(chars); }

// Hungarian sentences of our own; the first line is a paragraph that wraps into several rows at
// every density the scenes run at.
std::string prose()
{
    return encode(u"Az ősz hideg reggelén a falu fölött sűrű köd ült, és a templom tornya csak "
                  u"lassan bontakozott ki belőle. Árvíztűrő tükörfúrógép. A kertben még virágzott "
                  u"a késői rózsa, de a levelek már sárgultak, és a szél minden délután egy kicsit "
                  u"hidegebben fújt a hegyek felől.\r\n"
                  u"Ő nem szólt semmit, csak mosolygott.\r\n"
                  u"Úgy döntöttünk, hogy hétvégén kirándulni megyünk a hegyekbe, ha az idő "
                  u"engedi, és ha a vonat nem késik megint egy órát az állomáson.");
}

// Words each followed by eight spaces, so every row of the line ends in a run of spaces that
// hangs past the row's edge, wherever the density puts the break.
std::string hangingSpaces()
{
    std::string text;
    for (int i = 0; i < 16; ++i)
        text += encode(i % 2 == 0 ? u"Éjjel" : u"csillagos") + std::string(8, ' ');
    return text;
}

// Lines with NUL bytes alone, at a line's start and end, and inside words.
std::string withNuls()
{
    using namespace std::string_literals;
    return "Els\xF5\0sor\r\n"s + "\0kezd\xF5 NUL\r\n"s + "z\xE1r\xF3 NUL\0\r\n"s + "\0\0\0\r\n"s
        + "k\0\xF6\0z\0b\0e\0n egy sz\xF3 \0 \0\0 ut\xE1na"s;
}

// Every byte value 0x01-0xFF in rows of 16 (LF and CR, in the first rows, break the line there).
std::string everyByteRows()
{
    std::string text;
    for (int byte = 1; byte < 256; ++byte) {
        text += static_cast<char>(byte);
        if (byte % 16 == 15 && byte != 255)
            text += "\r\n";
    }
    return text;
}

// The printable bytes 0x20-0xFF in one run, which wraps.
std::string everyByteRun()
{
    std::string text;
    for (int byte = 0x20; byte < 256; ++byte)
        text += static_cast<char>(byte);
    return text;
}

std::string withTabs()
{
    return encode(u"a\tb\tc\td\r\n"
                  u"\t\tbehúzva két tabbal\r\n"
                  u"Név:\tKovács Éva\tSzületett:\t1987-05-14\r\n"
                  u"Egy hosszú sor, amelyben a tabok\ta sor végén\tis\tott\tvannak,\taz\tegyik\t"
                  u"talán\téppen\ta\ttörésnél\tvagy\tutána.");
}

// A word longer than a row, with no break opportunity inside, which the view breaks anywhere,
// between two short ones.
std::string longWord()
{
    std::u16string word;
    for (int i = 0; i < 5; ++i)
        word += u"Hosszúhajúszőkeségűfélreérthetetlenségeskedéseitekért";
    return encode(u"Előtte " + word + u" utána.");
}

std::string withEmptyLines()
{
    return encode(u"Első sor\r\n\r\n\r\nNegyedik sor\r\n\r\nHatodik, utolsó sor");
}

// Enough lines to scroll: prose and short lines in turn.
std::string longText()
{
    std::string text;
    for (int i = 0; i < 12; ++i)
        text += std::to_string(i + 1) + ". " + prose() + "\r\n";
    return text;
}

// One line of 64 KiB of prose: the view shows it from a row deep inside.
std::string longLine()
{
    const std::string text = prose();
    const std::string paragraph = text.substr(0, text.find("\r\n"));
    std::string line;
    while (line.size() < std::size_t { 64 } * 1024)
        line += paragraph + ' ';
    return line;
}

void bold(TFont& font) { font.Style.fsBold = true; }
void italic(TFont& font) { font.Style.fsItalic = true; }
void underlineAndStrikeOut(TFont& font)
{
    font.Style.fsUnderline = true;
    font.Style.fsStrikeOut = true;
}
// A dark red (colours are 0x00BBGGRR).
void coloured(TFont& font) { font.Color = 0x000000B0; }
void bigger(TFont& font) { font.Height *= 2; }
void serifBoldItalic(TFont& font)
{
    font.Name = QStringLiteral("DejaVu Serif");
    font.Style.fsBold = true;
    font.Style.fsItalic = true;
}

const std::vector<Scene>& scenes()
{
    static const std::vector<Scene> table = {
        { "empty", "", {}, atStart(0), atStart(0) },
        { "prose-caret-at-start", prose(), {}, atStart(0), atStart(0) },
        { "selection-across-rows", prose(), {}, atRow(0, 20), atRow(2, 12) },
        { "selection-across-rows-backwards", prose(), {}, atRow(2, 12), atRow(0, 20) },
        { "selection-across-line-break", prose(), {}, atLine(1, -9), atLine(1, 7) },
        { "selection-of-a-line-with-its-break", prose(), {}, atLine(1), atLine(2) },
        { "selection-to-the-end", prose(), {}, atLine(2, 10), atEnd() },
        { "selection-across-empty-lines", withEmptyLines(), {}, atLine(0, 3), atLine(4) },
        { "selection-ending-at-a-row-start", prose(), {}, atRow(0, 5), atRow(1) },
        { "selection-of-everything", prose() + "\r\n", {}, atStart(0), atEnd() },
        { "caret-at-row-start", prose(), {}, atRow(1), atRow(1) },
        { "caret-before-wrapped-space", prose(), {}, atRow(1, -1), atRow(1, -1) },
        { "caret-in-hanging-spaces", hangingSpaces(), {}, atRow(1, -3), atRow(1, -3) },
        { "caret-after-hanging-spaces", hangingSpaces(), {}, atRow(2), atRow(2) },
        { "caret-at-end-of-wrapped-text", prose(), {}, atEnd(), atEnd() },
        { "caret-on-empty-last-line", prose() + "\r\n", {}, atEnd(), atEnd() },
        { "nul-marks", withNuls(), {}, atLine(1, 1), atLine(1, 1) },
        { "nul-marks-selected", withNuls(), {}, atLine(0, 2), atLine(4, 7) },
        { "every-byte-in-rows", everyByteRows(), {}, atEnd(), atEnd() },
        { "every-byte-in-rows-selected", everyByteRows(), {}, atLine(3, 5), atLine(12, 9) },
        { "every-byte-in-one-run", everyByteRun(), {}, atRow(1, -10), atRow(2, 10) },
        { "tabs", withTabs(), {}, atLine(2, 5), atLine(2, 5) },
        { "tabs-selected", withTabs(), {}, atLine(0, 1), atRow(4, 3) },
        { "word-wider-than-a-row", longWord(), {}, atRow(2, -6), atRow(2, 6) },
        { "bold", prose(), bold, atRow(0, 20), atRow(2, 12) },
        { "italic", prose(), italic, atRow(1), atRow(1) },
        { "underline-and-strike-out", prose(), underlineAndStrikeOut, atLine(1, 3), atLine(1, 9) },
        { "coloured", prose(), coloured, atRow(0, 20), atRow(2, 12) },
        { "bigger", prose(), bigger, atRow(1, -4), atRow(3, 5) },
        { "serif-bold-italic", prose(), serifBoldItalic, atLine(1, -9), atLine(1, 7) },
        { "selection-without-focus", prose(), {}, atRow(0, 20), atRow(2, 12), Scene::Focus::Lost },
        { "selection-in-an-inactive-window", prose(), {}, atRow(0, 20), atRow(2, 12),
            Scene::Focus::WindowInactive },
        { "input-method-composing", prose(), {}, atRow(1, 5), atRow(1, 5), Scene::Focus::Kept, 0,
            u"ábécé" },
        { "input-method-composing-past-a-row-end", prose(), {}, atRow(1, -8), atRow(1, -8),
            Scene::Focus::Kept, 0, u"hosszú összetett szöveg" },
        { "inside-a-long-line", longLine(), {}, atStart(32000), atStart(32010) },
        { "scrolled", longText(), {}, atStart(0), atStart(0), Scene::Focus::Kept, 5 },
        { "scrolled-with-selection", longText(), {}, atRow(9, 4), atRow(11, 30), Scene::Focus::Kept,
            7 },
        { "scrolled-past-the-end", longText(), {}, atLine(3), atLine(3), Scene::Focus::Kept,
            10000 },
    };
    return table;
}

// The byte offsets where the rows on the screen start, top to bottom.
std::vector<std::size_t> rowStarts(const TMemo& memo)
{
    std::vector<std::size_t> starts;
    const int height = memo.viewport()->height();
    for (int y = 0; y < height; ++y) {
        const std::size_t at = memo.positionAt(QPoint(0, y));
        if (starts.empty() || at > starts.back())
            starts.push_back(at);
    }
    return starts;
}

// Where a spot falls in the text the area shows; false when the scene asks for a row or a line
// it does not have.
bool resolve(const TMemo& memo, const std::string& text, const Spot& spot, std::size_t& at)
{
    std::size_t base = 0;
    switch (spot.from) {
    case Spot::From::Start:
        break;
    case Spot::From::Line:
        for (std::size_t line = 0; line < spot.index; ++line) {
            const std::size_t brk = text.find("\r\n", base);
            if (brk == std::string::npos)
                return false;
            base = brk + 2;
        }
        break;
    case Spot::From::Row: {
        const std::vector<std::size_t> starts = rowStarts(memo);
        if (spot.index >= starts.size())
            return false;
        base = starts[spot.index];
        break;
    }
    case Spot::From::End:
        base = text.size();
        break;
    }
    const auto place = static_cast<std::ptrdiff_t>(base) + spot.offset;
    if (place < 0 || static_cast<std::size_t>(place) > text.size())
        return false;
    at = static_cast<std::size_t>(place);
    return true;
}

// The selection a scene resolved to, as the fixture folder lists it.
struct Placed {
    std::size_t anchor = 0;
    std::size_t caret = 0;
    friend bool operator==(const Placed&, const Placed&) = default;
};

std::string describe(const Placed& placed)
{
    return "anchor " + std::to_string(placed.anchor) + " caret " + std::to_string(placed.caret);
}

// The main window at its designed size, active, its text area focused, the caret not blinking:
// a picture then depends on nothing but the scene.
class Stage {
public:
    Stage()
    {
        QGuiApplication::styleHints()->setCursorFlashTime(0);
        m_form = showMainWindow();
    }
    ~Stage()
    {
        if (Form1 == m_form.get())
            Form1 = nullptr;
    }
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;

    TMemo& memo() const { return *m_form->Memo1; }

    // Shows the scene's text and font; false with the reason when the window does not follow.
    bool show(const Scene& scene, std::string& error)
    {
        if (!QTest::qWaitForWindowExposed(m_form.get())) {
            error = "the main window was never exposed";
            return false;
        }
        const QSize designed(585, 429);
        m_form->resize(designed);
        m_form->activateWindow();
        if (!QTest::qWaitFor(
                [&] {
                    return m_form->size() == designed
                        && QApplication::activeWindow() == m_form.get();
                },
                5000)) {
            error = "the window did not take its designed size and the activation";
            return false;
        }
        memo().setFocus(Qt::OtherFocusReason);
        if (scene.font) {
            TFont font = m_form->Font();
            scene.font(font);
            memo().SetFont(font);
        }
        memo().Lines().SetText(scene.text);
        settle();
        return true;
    }

    // Resolves the scene's selection on the text as shown.
    bool place(const Scene& scene, Placed& placed, std::string& error) const
    {
        const std::string text = memo().Lines().Text();
        if (!resolve(memo(), text, scene.anchor, placed.anchor)
            || !resolve(memo(), text, scene.caret, placed.caret)) {
            error = "the scene's anchor or caret is not in its text as shown";
            return false;
        }
        return true;
    }

    // Selects, scrolls and takes the focus away as the scene says, then takes the picture; false
    // when the area does not report the selection it was given.
    bool picture(const Scene& scene, const Placed& placed, QImage& picture, std::string& error)
    {
        memo().setSelection(placed.anchor, placed.caret);
        settle();
        const Placed taken { memo().anchorPosition(), memo().caretPosition() };
        if (!(taken == placed)) {
            error = "setSelection(" + std::to_string(placed.anchor) + ", "
                + std::to_string(placed.caret) + ") left " + describe(taken);
            return false;
        }
        if (scene.scroll != 0)
            memo().scrollRows(scene.scroll);
        if (scene.preedit != nullptr)
            compose(QString::fromUtf16(scene.preedit));
        if (scene.focus == Scene::Focus::Lost)
            memo().clearFocus();
        if (scene.focus == Scene::Focus::WindowInactive && !activateOther(error))
            return false;
        settle();
        picture = memo().grab().toImage().convertToFormat(QImage::Format_RGB32);
        return true;
    }

private:
    // An input method's composing text, sent where the platform sends it: to the focus object.
    void compose(const QString& text)
    {
        QTextCharFormat underlined;
        underlined.setUnderlineStyle(QTextCharFormat::SingleUnderline);
        const auto length = static_cast<int>(text.size());
        QInputMethodEvent event(text,
            { { QInputMethodEvent::TextFormat, 0, length, underlined },
                { QInputMethodEvent::Cursor, length, 1, {} } });
        QObject* target = QGuiApplication::focusObject();
        QCoreApplication::sendEvent(target != nullptr ? target : &memo(), &event);
    }

    // Another program's window comes to the front and takes the activation.
    bool activateOther(std::string& error)
    {
        m_other = std::make_unique<QWidget>();
        m_other->setGeometry(20, 20, 120, 80);
        m_other->show();
        m_other->activateWindow();
        if (!QTest::qWaitFor([&] { return QApplication::activeWindow() == m_other.get(); }, 5000)) {
            error = "the other window did not become active";
            return false;
        }
        return true;
    }

    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    std::unique_ptr<TForm1> m_form;
    std::unique_ptr<QWidget> m_other;
};

// The folder of this density's pictures and the list of the selections they were taken with.
QString densityDir(const QString& root)
{
    return root + QLatin1Char('/') + QString::number(platform::screenPixelsPerInch());
}

QString listPath(const QString& dir) { return dir + QStringLiteral("/scenes.txt"); }

QString picturePath(const QString& dir, const char* scene)
{
    return dir + QLatin1Char('/') + QLatin1String(scene) + QStringLiteral(".png");
}

// The list: one scene a line, "NAME ANCHOR CARET", after a comment that says what it is.
bool readList(const QString& path, std::map<std::string, Placed>& list)
{
    std::ifstream file(path.toStdString());
    if (!file)
        return false;
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        std::string name;
        Placed placed;
        if (!(words >> name >> placed.anchor >> placed.caret))
            return false;
        list[name] = placed;
    }
    return true;
}

// Records every scene's picture and selection into dir; 0 on success.
int record(const QString& dir)
{
    if (!QDir().mkpath(dir)) {
        qCritical("cannot make %s", qPrintable(dir));
        return 1;
    }
    std::ofstream list(listPath(dir).toStdString(), std::ios::binary);
    list << "# The text area's scenes (tests/pixels/PixelTest.cpp) as recorded by `pixel_tests "
            "record`:\n# each scene's name, then the anchor and the caret it was given, byte "
            "offsets.\n";
    for (const Scene& scene : scenes()) {
        Stage stage;
        std::string error;
        Placed placed;
        QImage picture;
        if (!stage.show(scene, error) || !stage.place(scene, placed, error)
            || !stage.picture(scene, placed, picture, error)) {
            qCritical("scene %s: %s", scene.name, error.c_str());
            return 1;
        }
        if (!pictures::save(picture, picturePath(dir, scene.name))) {
            qCritical("scene %s: the picture cannot be written", scene.name);
            return 1;
        }
        list << scene.name << ' ' << placed.anchor << ' ' << placed.caret << '\n';
    }
    list.close();
    if (!list) {
        qCritical("%s cannot be written", qPrintable(listPath(dir)));
        return 1;
    }
    qInfo("recorded %zu scenes into %s", scenes().size(), qPrintable(dir));
    return 0;
}

} // namespace

class PixelTest : public QObject {
    Q_OBJECT

private slots:
    void comparison();
    void scenes_data(); // NOLINT(readability-identifier-naming): Qt Test's name for the rows.
    void scenes();
    void everyRecordedSceneIsInTheTable();
};

// The comparison itself: a picture read back from its file equals what was saved; one changed
// pixel is found, boxed and marked in the difference image; a size change is reported as such.
void PixelTest::comparison()
{
    QImage plain(9, 7, QImage::Format_RGB32);
    plain.fill(Qt::white);
    plain.setPixel(2, 2, qRgb(10, 20, 30));
    const QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("plain.png"));
    QVERIFY(pictures::save(plain, path));
    QVERIFY(pictures::compare(QImage(path), plain).same());

    QImage changed = plain;
    changed.setPixel(6, 4, qRgb(255, 254, 255));
    changed.setPixel(3, 5, qRgb(0, 0, 0));
    const pictures::Difference difference = pictures::compare(plain, changed);
    QCOMPARE(difference.describe(),
        std::string("2 pixels differ, the first at (6, 4), within x 3-6, y 4-5"));
    QCOMPARE(difference.marked.pixel(6, 4), pictures::kMark);
    QCOMPARE(difference.marked.pixel(3, 5), pictures::kMark);
    QVERIFY(difference.marked.pixel(2, 2) != pictures::kMark);
    QVERIFY(difference.marked.pixel(0, 0) != pictures::kMark);

    const QImage wider(10, 7, QImage::Format_RGB32);
    QCOMPARE(
        pictures::compare(plain, wider).describe(), std::string("size 9x7 expected, 10x7 shown"));
    QCOMPARE(pictures::compare(QImage(), plain).describe(),
        std::string("the expected picture cannot be read"));
}

void PixelTest::scenes_data()
{
    QTest::addColumn<int>("index");
    for (std::size_t i = 0; i < ::scenes().size(); ++i)
        QTest::newRow(::scenes()[i].name) << static_cast<int>(i);
}

// Each scene on the area as it is now against the picture recorded at this density; a scene that
// differs is saved beside the test with its difference image, both named after the scene.
void PixelTest::scenes()
{
    QFETCH(int, index);
    const Scene& scene = ::scenes()[static_cast<std::size_t>(index)];
    const QString dir = densityDir(QStringLiteral(IRKA_PIXEL_FIXTURES));
    std::map<std::string, Placed> list;
    QVERIFY2(readList(listPath(dir), list),
        qPrintable(
            listPath(dir) + QStringLiteral(" cannot be read (no pictures at this density?)")));
    const auto recorded = list.find(scene.name);
    QVERIFY2(recorded != list.end(), "the scene was never recorded: tools/record-pixels");

    Stage stage;
    std::string error;
    Placed placed;
    QVERIFY2(stage.show(scene, error), error.c_str());
    // The rows this view shows put the scene's spots elsewhere: its rows differ. Reported beside
    // the picture, which is taken with the selection recorded, so that it shows the same bytes
    // selected even where this view breaks its rows elsewhere.
    std::string problems;
    if (!stage.place(scene, placed, error))
        problems = error;
    else if (!(placed == recorded->second))
        problems = "the scene resolves to " + describe(placed) + " here, recorded with "
            + describe(recorded->second);
    QImage shown;
    QVERIFY2(stage.picture(scene, recorded->second, shown, error),
        (error + (problems.empty() ? "" : "; ") + problems).c_str());
    const pictures::Difference difference
        = pictures::compare(QImage(picturePath(dir, scene.name)), shown);
    if (!difference.same()) {
        const QString stem = QDir::current().filePath(
            QStringLiteral("pixels-%1-%2")
                .arg(QString::number(platform::screenPixelsPerInch()), QLatin1String(scene.name)));
        const QString shownPath = stem + QStringLiteral(".png");
        const QString markedPath = stem + QStringLiteral("-diff.png");
        pictures::save(shown, shownPath);
        if (!difference.marked.isNull())
            pictures::save(difference.marked, markedPath);
        problems += (problems.empty() ? "" : "; ") + difference.describe() + "; shown as "
            + shownPath.toStdString() + ", the difference (red) as " + markedPath.toStdString();
    }
    QVERIFY2(problems.empty(), problems.c_str());
}

// A picture left in the folder from a scene that was renamed or removed would never be compared.
void PixelTest::everyRecordedSceneIsInTheTable()
{
    const QString dir = densityDir(QStringLiteral(IRKA_PIXEL_FIXTURES));
    std::map<std::string, Placed> list;
    QVERIFY(readList(listPath(dir), list));
    for (const auto& entry : list) {
        const bool known = std::any_of(::scenes().begin(), ::scenes().end(),
            [&](const Scene& scene) { return entry.first == scene.name; });
        QVERIFY2(known, (entry.first + " is recorded but no scene of that name exists").c_str());
    }
    const QStringList files
        = QDir(dir).entryList(QStringList { QStringLiteral("*.png") }, QDir::Files);
    QCOMPARE(static_cast<std::size_t>(files.size()), list.size());
}

// `pixel_tests record DIR` records the scenes into DIR; anything else runs the test.
int main(int argc, char** argv)
{
    platform::TApplication application(argv[0]);
    if (argc == 3 && std::string_view(argv[1]) == "record")
        return record(densityDir(QString::fromLocal8Bit(argv[2])));
    PixelTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "PixelTest.moc"
