#include "Pictures.h"
#include "TestMain.h"
#include "TraceFormat.h"
#include "TraceSession.h"
#include "platform/memo/TMemo.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <sstream>

// Replays each committed trace of the text area step by step and compares every recorded field
// after every step; with IRKA_TRACE_RECORD=1 the record test writes the traces anew from their
// seeds instead (see fixtures/README.md).
namespace {

using namespace trace;

// Fields a line leaves out when they are the same as on the line before.
const std::set<std::string> kStickyFields = { "text", "clip", "area" };

// IRKA_TRACE_OUT redirects reading as well as writing, so a trace recorded into another folder can
// be replayed from there with the same setting. An empty variable counts as unset.
QString fixtureDir()
{
    const QByteArray out = qgetenv("IRKA_TRACE_OUT");
    return out.isEmpty() ? QStringLiteral(IRKA_TRACE_FIXTURES) : QString::fromLocal8Bit(out);
}

QString tracePath(const QString& dir, const std::string& name)
{
    return dir + QLatin1Char('/') + QString::fromStdString(name) + QStringLiteral(".trace");
}

// A trace's pictures lie in a folder named after it, beside its .trace file.
QString shotPath(const QString& dir, const std::string& name, const std::string& shot)
{
    return dir + QLatin1Char('/') + QString::fromStdString(name) + QLatin1Char('/')
        + QString::fromStdString(shot);
}

// Padding to four digits keeps the files in step order when sorted by name: step 50 gives
// 0050.png.
std::string shotName(int number)
{
    char name[32];
    std::snprintf(name, sizeof name, "%04d.png", number);
    return name;
}

// Replay compares this line as a whole with the one in the file, so a change to the wording or to
// a value written here makes the traces already recorded fail until they are recorded anew. The
// picture interval is not part of it, since replay finds the pictures through the shot fields of
// the lines.
std::string header(const TracePlan& plan, const std::string& text)
{
    return "# trace " + std::string(plan.name) + " start " + plan.start + " seed "
        + std::to_string(plan.seed) + " steps " + std::to_string(plan.steps) + " dpi "
        + std::to_string(plan.dpi) + " len " + std::to_string(text.size()) + " hash "
        + hashBytes(text);
}

// The density a trace was recorded at is the one it replays at: fonts, rows and pictures differ.
std::string densityMismatch(const TracePlan& plan)
{
    // Returns an empty string on a match. Without a screen the density counts as 0 and is reported
    // as a mismatch.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int dpi = screen != nullptr ? qRound(screen->logicalDotsPerInch()) : 0;
    if (dpi == plan.dpi)
        return {};
    return "trace " + std::string(plan.name) + " runs at " + std::to_string(plan.dpi)
        + " dpi (QT_FONT_DPI=" + std::to_string(plan.dpi) + "), the screen has "
        + std::to_string(dpi);
}

// Where the characters of a quoted value start, its quotes left out: an escape or a UTF-8
// sequence is one character.
std::vector<std::size_t> characterStarts(std::string_view quoted)
{
    // The result has one entry more than there are characters: the last is the position of the
    // closing quote, so character i spans starts[i] to starts[i + 1]. For "ab" with its quotes the
    // result is 1, 2, 3, and for an empty quoted value just 1. The value must carry both quotes.
    std::vector<std::size_t> starts;
    for (std::size_t at = 1; at + 1 < quoted.size();) {
        starts.push_back(at);
        // Unsigned, because a plain char may be negative for bytes from 0x80 up and would then
        // fail the comparisons with UTF-8 lead bytes below. The letter ő starts with 0xC5 and so
        // advances by 2.
        const auto lead = static_cast<unsigned char>(quoted[at]);
        if (lead == '\\' && quoted[at + 1] == 'x')
            at += 4;
        else if (lead == '\\' && quoted[at + 1] == 'u')
            at = quoted.find('}', at) + 1;
        else if (lead == '\\')
            at += 2;
        else
            at += lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    }
    starts.push_back(quoted.size() - 1);
    return starts;
}

// A quoted text as the change from the one before: "KEEP,CUT,INSERTED" keeps KEEP characters of
// the quoted form, drops the CUT after them and puts INSERTED (quoted) there.
std::string textEdit(const std::string& before, const std::string& after)
{
    // Works on whole characters, so an edit cannot split an escape or a UTF-8 sequence. From
    // "abcd" to "abXd" the common prefix is 2 and the common suffix 1, which leaves 1 character to
    // cut and X to insert: 2,1,"X".
    const std::vector<std::size_t> a = characterStarts(before);
    const std::vector<std::size_t> b = characterStarts(after);
    const auto unit
        = [](const std::string& s, const std::vector<std::size_t>& starts, std::size_t i) {
              return std::string_view(s).substr(starts[i], starts[i + 1] - starts[i]);
          };
    std::size_t prefix = 0;
    while (prefix + 1 < a.size() && prefix + 1 < b.size()
        && unit(before, a, prefix) == unit(after, b, prefix))
        ++prefix;
    // The suffix may not run into the prefix, in either text. From "aa" to "aaa" the prefix
    // already takes both old characters, so the suffix stays 0 and the edit is 2,0,"a"; without
    // the bound the same characters would be counted twice and the cut would drop below zero.
    std::size_t suffix = 0;
    while (suffix + prefix + 1 < a.size() && suffix + prefix + 1 < b.size()
        && unit(before, a, a.size() - 2 - suffix) == unit(after, b, b.size() - 2 - suffix))
        ++suffix;
    const std::size_t cut = a.size() - 1 - prefix - suffix;
    const std::size_t insertEnd = b[b.size() - 1 - suffix];
    return std::to_string(prefix) + "," + std::to_string(cut) + ",\""
        + after.substr(b[prefix], insertEnd - b[prefix]) + "\"";
}

// The text an edit made by textEdit gives; false when it does not fit the text before.
bool applyEdit(const std::string& before, const std::string& edit, std::string& after)
{
    // Only the first two commas separate the parts, so the inserted text may hold commas of its
    // own.
    const std::size_t comma = edit.find(',');
    const std::size_t second = edit.find(',', comma + 1);
    if (comma == std::string::npos || second == std::string::npos || edit.back() != '"')
        return false;
    const std::size_t keep = std::stoul(edit.substr(0, comma));
    const std::size_t cut = std::stoul(edit.substr(comma + 1, second - comma - 1));
    const std::vector<std::size_t> starts = characterStarts(before);
    // There is one start more than there are characters, so this rejects an edit that keeps and
    // cuts more characters than the text has, before the starts are indexed below.
    if (keep + cut + 1 > starts.size())
        return false;
    // Skips the comma and the opening quote, and drops the closing one. The quotes of the result
    // come from the text before: the kept part begins with its opening quote and the rest ends
    // with its closing one, even when no characters are kept.
    const std::string inserted = edit.substr(second + 2, edit.size() - second - 3);
    after = before.substr(0, starts[keep]) + inserted + before.substr(starts[keep + cut]);
    return true;
}

// Fills in the fields a line left out as unchanged, and turns a text's edit back into the text.
bool expand(std::vector<Line>& lines)
{
    // Runs forward, because each line is rebuilt from the one before it, which must already be
    // complete. The first line has nothing before it and must carry its text whole.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string* before = lines[i - 1].field("text");
        for (auto& [name, value] : lines[i].fields) {
            if (name != "edit")
                continue;
            std::string text;
            if (before == nullptr || !applyEdit(*before, value, text))
                return false;
            // The field is renamed before the sticky fields are filled in; otherwise the line
            // would seem to lack a text and would get the old one as well.
            name = "text";
            value = text;
        }
        for (const std::string& name : kStickyFields) {
            const std::string* old = lines[i - 1].field(name);
            if (old != nullptr && lines[i].field(name) == nullptr)
                lines[i].fields.emplace_back(name, *old);
        }
    }
    return true;
}

// A line as it is written: fields as before left out, a small text's change written as an edit
// when that is shorter than the whole text.
Line compacted(const Line& line, const Line* before)
{
    // The line before must be the full one, not its compacted form, since a field left out there
    // would look as if it had no earlier value. The first line has none and is written whole.
    Line out = line;
    if (before == nullptr)
        return out;
    std::erase_if(out.fields, [&](const auto& field) {
        const std::string* old = before->field(field.first);
        return kStickyFields.count(field.first) != 0 && old != nullptr && *old == field.second;
    });
    // A text still here has changed or is the first one known. Edits are made only between two
    // values in quoted form, because the character positions count on the quotes.
    const std::string* old = before->field("text");
    for (auto& [name, value] : out.fields) {
        if (name != "text" || old == nullptr || value.front() != '"' || old->front() != '"')
            continue;
        std::string edit = textEdit(*old, value);
        if (edit.size() < value.size()) {
            name = "edit";
            value = std::move(edit);
        }
    }
    return out;
}

// Where two quoted values first differ, with a little of each around it.
std::string firstDifference(const std::string& expected, const std::string& actual)
{
    std::size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at])
        ++at;
    // Shows up to 30 bytes before the difference and 80 in all: a difference at 100 is shown from
    // 70. When one value is the beginning of the other, the difference is at the end of the
    // shorter one.
    const std::size_t from = at > 30 ? at - 30 : 0;
    return "first difference at character " + std::to_string(at)
        + " of the value:\n    expected ..." + expected.substr(from, 80) + "...\n    actual   ..."
        + actual.substr(from, 80) + "...";
}

} // namespace

// Qt Test runs the slots in the order they are declared, so when no single test is chosen, replay
// runs before record and still reads the traces as they were before recording.
class TraceTest : public QObject {
    Q_OBJECT

private slots:
    void format();
    void replay_data(); // NOLINT(readability-identifier-naming): Qt Test's name for the rows.
    void replay();
    // NOLINTNEXTLINE(readability-identifier-naming): Qt Test's name for the rows.
    void record_data() { replay_data(); }
    void record();
};

void TraceTest::format()
{
    // Quoted bytes: ASCII, a byte of an accented letter, the unassigned 0x81, NBSP, NUL, breaks.
    QCOMPARE(quoteBytes(std::string("a\"\\\xF5\x81\xA0\0\r\n\t", 10)),
        std::string("\"a\\\"\\\\ő\\x81\\xA0\\x00\\r\\n\\t\""));
    const QString chars = QStringLiteral("a \"\\ő\u00A0\u2028\u2400") + QString(QChar(u'\0'))
        + QStringLiteral("\r\n😀中");
    QCOMPARE(unquoteChars(quoteChars(chars)), chars);
    QCOMPARE(quoteChars(QStringLiteral("\u00A0\u2028")), std::string("\"\\u{00A0}\\u{2028}\""));

    Line line;
    line.number = 7;
    line.step = { "clip", "text", quoteChars(QStringLiteral("a | b=\"c\"")) };
    line.fields = { { "text", quoteBytes("x | y") }, { "caret", "3" } };
    Line parsed;
    QVERIFY(parseLine(formatLine(line), parsed));
    QCOMPARE(parsed.number, 7);
    QCOMPARE(parsed.step, line.step);
    QCOMPARE(parsed.fields, line.fields);
    QVERIFY(!parseLine("0001 | caret=1", parsed));
    QVERIFY(!parseLine("0001 key A caret=1", parsed));

    // A text's edit gives back the text, also at escapes and multi-byte characters.
    // Values in their quoted form, without the quotes.
    const std::vector<std::pair<std::string, std::string>> edits = { { "", "ab" }, { "ab", "" },
        { "aőb", "aűb" }, { R"(a\x00b)", R"(a\x01b)" }, { R"(x\r\ny)", R"(x\r\n\r\ny)" },
        { R"(\"q\")", R"(\"qq\")" }, { "same", "same" }, { R"(a\u{2028})", R"(a\u{2029})" } };
    for (const auto& [from, to] : edits) {
        const std::string before = '"' + from + '"';
        const std::string after = '"' + to + '"';
        std::string applied;
        QVERIFY2(applyEdit(before, textEdit(before, after), applied), after.c_str());
        QCOMPARE(applied, after);
    }
    QCOMPARE(textEdit("\"abcd\"", "\"abXd\""), std::string("2,1,\"X\""));

    // Pictures: saved and read back without a changed pixel, with a palette of their own colours
    // or, past 256 colours, without; one pixel changed is found.
    QImage few(7, 5, QImage::Format_RGB32);
    few.fill(Qt::white);
    few.setPixel(1, 1, qRgb(10, 20, 30));
    QImage many(40, 40, QImage::Format_RGB32);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x)
            many.setPixel(x, y, qRgb(x * 6, y * 6, (x + y) % 256));
    }
    const QTemporaryDir folder;
    for (const QImage& picture : { few, many }) {
        const QString path = folder.filePath(QStringLiteral("picture.png"));
        QVERIFY(pictures::save(picture, path));
        QVERIFY(pictures::compare(QImage(path), picture).same());
    }
    QImage changed = few;
    changed.setPixel(3, 2, qRgb(255, 254, 255));
    QCOMPARE(pictures::compare(few, changed).describe(),
        std::string("1 pixels differ, the first at (3, 2), within x 3-3, y 2-2"));
    QCOMPARE(
        pictures::compare(few, many).describe(), std::string("size 7x5 expected, 40x40 shown"));

    // A resize masks the top up to the Ctrl+Home that reaches the area, and nothing after it.
    const auto traceOf = [](const std::vector<std::string>& steps) {
        std::vector<Line> lines;
        for (const std::string& step : steps) {
            Line l;
            l.number = static_cast<int>(lines.size());
            l.step = splitWords(step);
            l.fields = { { "focus", step == "focus off" ? "0" : "1" } };
            lines.push_back(l);
        }
        return lines;
    };
    Masks masks;
    std::string error;
    QVERIFY(computeMasks(traceOf({ "start empty", "resize 300 200", "type \"a\"", "focus off",
                             "key Ctrl+Home", "focus on", "key Ctrl+Home", "click 5 5" }),
        masks, error));
    const std::vector<bool> masked = { false, true, true, true, true, true, false, false };
    for (std::size_t i = 0; i < masked.size(); ++i)
        QCOMPARE(masks.fields[i].count("top") == 1, masked[i]);
    QCOMPARE(masks.notes.size(), std::size_t { 1 });
    QVERIFY(!computeMasks(traceOf({ "start empty", "resize 300 200", "click 5 5" }), masks, error));
    QVERIFY(error.find("click") != std::string::npos);

    // A step that is not one fails the replay instead of being skipped.
    Session session;
    QVERIFY2(session.start("abc"), session.error().c_str());
    const std::vector<std::vector<std::string>> broken
        = { { "bogus" }, { "key", "Ctrl+Nope" }, { "click", "x", "1" }, { "resize", "10" },
              { "menu", "exit" }, { "clip", "sound" }, { "type", "\"\"" }, { "drag", "1", "2" } };
    for (const auto& step : broken) {
        QVERIFY2(!session.play(step), step[0].c_str());
        QVERIFY(!session.error().empty());
    }
    QCOMPARE(session.memo().Lines().Text(), std::string("abc"));

    // What a resize leaves open is checked against a fresh area at the same place: with the top
    // inside a wrapped line, narrower, at another width and wider again, the area draws as one.
    std::string wrapped;
    for (int number = 0; number < 40; ++number) {
        if (number > 0)
            wrapped += "\r\n";
        const std::size_t start = wrapped.size();
        wrapped += "Line " + std::to_string(number);
        for (int word = number; wrapped.size() - start < 500; ++word)
            wrapped += word % 3 == 0 ? " wrapped" : " at the edge";
    }
    Session resized;
    QVERIFY2(resized.start(wrapped), resized.error().c_str());
    const std::vector<std::vector<std::string>> steps = { { "wheel", "50", "50", "-120" },
        { "resize", "400", "300" }, { "resize", "700", "300" }, { "resize", "585", "429" } };
    for (const auto& step : steps) {
        QVERIFY2(resized.play(step), resized.error().c_str());
        const pictures::Difference difference
            = pictures::compare(resized.freshPicture(), resized.picture());
        QVERIFY2(
            difference.same(), (step[0] + " " + step[1] + ": " + difference.describe()).c_str());
    }
}

// A row carries only the index into the plans. Its name is the trace's, so a single trace can be
// chosen on the command line, as one must when plans need different densities: a row at the wrong
// density fails and is not skipped.
void TraceTest::replay_data()
{
    QTest::addColumn<int>("index");
    for (std::size_t i = 0; i < kTraces.size(); ++i)
        QTest::newRow(kTraces[i].name) << static_cast<int>(i);
}

void TraceTest::replay()
{
    QFETCH(int, index);
    const TracePlan& plan = kTraces[static_cast<std::size_t>(index)];
    const std::string density = densityMismatch(plan);
    QVERIFY2(density.empty(), density.c_str());
    const QString dir = fixtureDir();
    std::ifstream file(tracePath(dir, plan.name).toStdString(), std::ios::binary);
    QVERIFY2(file, qPrintable(tracePath(dir, plan.name) + QStringLiteral(" cannot be read")));

    const std::string text = startText(plan.start);
    std::vector<Line> lines;
    std::string row;
    bool headerSeen = false;
    while (std::getline(file, row)) {
        if (row.rfind("# trace ", 0) == 0) {
            // The start text is made by code: a change to it is a new trace, to be re-recorded.
            QCOMPARE(row, header(plan, text));
            headerSeen = true;
            continue;
        }
        if (row.empty() || row[0] == '#')
            continue;
        Line line;
        QVERIFY2(parseLine(row, line), row.c_str());
        lines.push_back(std::move(line));
    }
    QVERIFY(headerSeen);
    QVERIFY(!lines.empty());
    QVERIFY2(expand(lines), "an edit of the text does not fit the text before it");

    Masks masks;
    std::string maskError;
    QVERIFY2(computeMasks(lines, masks, maskError), maskError.c_str());
    for (const std::string& note : masks.notes)
        qInfo("deliberate difference %s", note.c_str());

    Session session;
    QVERIFY2(session.start(text), session.error().c_str());
    int pictures = 0;
    int freshPictures = 0;
    int masked = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line& expected = lines[i];
        const std::string where = "trace " + std::string(plan.name) + ", step "
            + std::to_string(expected.number) + " (" + expected.stepText() + ")";
        QVERIFY2(session.play(expected.step), (where + ": " + session.error()).c_str());
        const auto actual = session.record();
        const std::set<std::string>& maskedHere = masks.fields[i];
        masked += maskedHere.empty() ? 0 : 1;
        for (const auto& [name, value] : expected.fields) {
            if (maskedHere.count(name) != 0)
                continue;
            if (name == "shot") {
                ++pictures;
                const QImage shown = session.picture();
                // Where the recording cannot be the bar, a fresh area at the same place is.
                const bool fresh = masks.fresh[i].count(name) != 0;
                freshPictures += fresh ? 1 : 0;
                const pictures::Difference difference = pictures::compare(
                    fresh ? session.freshPicture() : QImage(shotPath(dir, plan.name, value)),
                    shown);
                if (!difference.same()) {
                    const QString saved = QDir::current().filePath(QStringLiteral("%1-%2").arg(
                        QString::fromStdString(plan.name), QString::fromStdString(value)));
                    shown.save(saved);
                    std::string report = where;
                    report.append(": field shot (")
                        .append(value)
                        .append(fresh ? ", against a fresh area" : "")
                        .append("): ");
                    report.append(difference.describe());
                    report.append("; shown as ").append(saved.toStdString());
                    if (!difference.marked.isNull()) {
                        QString marked = saved;
                        marked.replace(QStringLiteral(".png"), QStringLiteral("-diff.png"));
                        pictures::save(difference.marked, marked);
                        report.append(", the difference (red) as ").append(marked.toStdString());
                    }
                    QFAIL(report.c_str());
                }
                continue;
            }
            std::string shown = "(not recorded)";
            for (const auto& field : actual) {
                if (field.first == name)
                    shown = field.second;
            }
            if (shown != value) {
                std::string report = where;
                report.append(": field ").append(name).append(": expected ");
                report.append(value.substr(0, 200))
                    .append(", actual ")
                    .append(shown.substr(0, 200));
                report.append("\n  ").append(firstDifference(value, shown));
                QFAIL(report.c_str());
            }
        }
        for (const auto& field : actual) {
            if (expected.field(field.first) == nullptr && maskedHere.count(field.first) == 0)
                QFAIL((where + ": field " + field.first + " shown (" + field.second.substr(0, 200)
                    + ") but not recorded")
                          .c_str());
        }
    }
    qInfo("trace %s: %zu steps replayed, %d pictures compared (%d of them with a fresh area), %d "
          "steps with masked fields",
        plan.name, lines.size(), pictures, freshPictures, masked);
}

void TraceTest::record()
{
    if (qgetenv("IRKA_TRACE_RECORD") != "1")
        QSKIP("records only with IRKA_TRACE_RECORD=1");
    QFETCH(int, index);
    const TracePlan& plan = kTraces[static_cast<std::size_t>(index)];
    const std::string density = densityMismatch(plan);
    QVERIFY2(density.empty(), density.c_str());
    const QString dir = fixtureDir();
    // The old pictures are removed first, or those of steps that no longer take one would stay
    // behind. The .trace file itself is written only after all steps have been played and the
    // masks computed.
    QDir shots(dir + QLatin1Char('/') + QString::fromStdString(plan.name));
    QVERIFY(shots.removeRecursively());
    QVERIFY(QDir().mkpath(shots.path()));

    const std::string text = startText(plan.start);
    Session session;
    QVERIFY2(session.start(text), session.error().c_str());
    Generator generator(plan.seed, plan.start);
    std::vector<Line> lines;
    // Number 0 is the start, so a plan of 100 steps gives 101 lines. The generator needs the line
    // before and is first asked for step 1.
    for (int number = 0; number <= plan.steps; ++number) {
        Line line;
        line.number = number;
        line.step = number == 0 ? std::vector<std::string> { "start", plan.start }
                                : generator.next(session, lines.back());
        QVERIFY2(session.play(line.step), (line.stepText() + ": " + session.error()).c_str());
        line.fields = session.record();
        // With 120 steps and a picture every 50, pictures are taken at 0, 50, 100 and 120; the
        // last step has one whatever the interval. The interval must not be 0.
        if (number % plan.shotEvery == 0 || number == plan.steps) {
            const std::string shot = shotName(number);
            QVERIFY(pictures::save(session.picture(), shotPath(dir, plan.name, shot)));
            line.fields.emplace_back("shot", shot);
        }
        // Each step must read back as the same words, or the replay would play another one.
        Line again;
        QVERIFY2(
            parseLine(formatLine(line), again) && again.step == line.step, line.stepText().c_str());
        lines.push_back(std::move(line));
    }
    Masks masks;
    std::string maskError;
    // The masks are not written. They are computed so that a trace on which a rule fails is
    // refused now, as replay would refuse it.
    QVERIFY2(computeMasks(lines, masks, maskError), maskError.c_str());

    std::ofstream file(tracePath(dir, plan.name).toStdString(), std::ios::binary);
    file << "# A behaviour trace of the text area, made by trace_tests record (see README.md).\n"
         << "# Each line: the step's number and words, \" | \", the state after it. text, clip\n"
         << "# and area are left out when they did not change.\n"
         << header(plan, text) << '\n';
    // Each line is compacted against the full line before it, the same one that expand has rebuilt
    // when it reaches this line on reading.
    for (std::size_t i = 0; i < lines.size(); ++i)
        file << formatLine(compacted(lines[i], i > 0 ? &lines[i - 1] : nullptr)) << '\n';
    QVERIFY(file.good());
}

// The class with Q_OBJECT is declared in a source file, so its moc output has to be included after
// it.
IRKA_TEST_MAIN(TraceTest)

#include "TraceTest.moc"
