#include "TestMain.h"
#include "TraceFormat.h"
#include "TraceSession.h"
#include "platform/TMemo.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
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

QString fixtureDir()
{
    const QByteArray out = qgetenv("IRKA_TRACE_OUT");
    return out.isEmpty() ? QStringLiteral(IRKA_TRACE_FIXTURES) : QString::fromLocal8Bit(out);
}

QString tracePath(const QString& dir, const std::string& name)
{
    return dir + QLatin1Char('/') + QString::fromStdString(name) + QStringLiteral(".trace");
}

QString shotPath(const QString& dir, const std::string& name, const std::string& shot)
{
    return dir + QLatin1Char('/') + QString::fromStdString(name) + QLatin1Char('/')
        + QString::fromStdString(shot);
}

std::string shotName(int number)
{
    char name[32];
    std::snprintf(name, sizeof name, "%04d.png", number);
    return name;
}

std::string header(const TraceSpec& spec, const std::string& text)
{
    return "# trace " + std::string(spec.name) + " start " + spec.start + " seed "
        + std::to_string(spec.seed) + " steps " + std::to_string(spec.steps) + " len "
        + std::to_string(text.size()) + " hash " + hashBytes(text);
}

// Fills in the fields a line left out as unchanged.
void expand(std::vector<Line>& lines)
{
    for (std::size_t i = 1; i < lines.size(); ++i) {
        for (const std::string& name : kStickyFields) {
            const std::string* before = lines[i - 1].field(name);
            if (before != nullptr && lines[i].field(name) == nullptr)
                lines[i].fields.emplace_back(name, *before);
        }
    }
}

Line compacted(const Line& line, const Line* before)
{
    Line out = line;
    if (before == nullptr)
        return out;
    std::erase_if(out.fields, [&](const auto& field) {
        const std::string* old = before->field(field.first);
        return kStickyFields.count(field.first) != 0 && old != nullptr && *old == field.second;
    });
    return out;
}

// Where two quoted values first differ, with a little of each around it.
std::string firstDifference(const std::string& expected, const std::string& actual)
{
    std::size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at])
        ++at;
    const std::size_t from = at > 30 ? at - 30 : 0;
    return "first difference at character " + std::to_string(at)
        + " of the value:\n    expected ..." + expected.substr(from, 80) + "...\n    actual   ..."
        + actual.substr(from, 80) + "...";
}

// The pixels of two pictures; "" when they are the same.
std::string comparePictures(const QImage& expected, const QImage& actual)
{
    if (expected.isNull())
        return "the expected picture cannot be read";
    if (expected.size() != actual.size()) {
        return "size " + std::to_string(expected.width()) + "x" + std::to_string(expected.height())
            + " expected, " + std::to_string(actual.width()) + "x" + std::to_string(actual.height())
            + " shown";
    }
    const QImage want = expected.convertToFormat(QImage::Format_RGB32);
    int differing = 0;
    QPoint first(-1, -1);
    for (int y = 0; y < want.height(); ++y) {
        for (int x = 0; x < want.width(); ++x) {
            if (want.pixel(x, y) != actual.pixel(x, y)) {
                if (differing++ == 0)
                    first = QPoint(x, y);
            }
        }
    }
    if (differing == 0)
        return {};
    return std::to_string(differing) + " pixels differ, the first at (" + std::to_string(first.x())
        + ", " + std::to_string(first.y()) + ")";
}

// Saves a picture as small as it goes without changing a pixel: with a palette of its own
// colours when it has at most 256 of them (text on a plain ground nearly always has), at the
// strongest compression.
bool savePicture(const QImage& picture, const QString& path)
{
    QList<QRgb> colours;
    QHash<QRgb, int> index;
    for (int y = 0; y < picture.height() && colours.size() <= 256; ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb pixel = picture.pixel(x, y);
            if (!index.contains(pixel)) {
                index.insert(pixel, static_cast<int>(colours.size()));
                colours.append(pixel);
            }
        }
    }
    if (colours.size() > 256)
        return picture.save(path, "PNG", 0);
    QImage indexed(picture.size(), QImage::Format_Indexed8);
    indexed.setColorTable(colours);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            indexed.setPixel(x, y, static_cast<uint>(index.value(picture.pixel(x, y))));
    }
    return indexed.save(path, "PNG", 0);
}

} // namespace

class TraceTest : public QObject {
    Q_OBJECT

private slots:
    void format();
    void replay_data();
    void replay();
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
}

void TraceTest::replay_data()
{
    QTest::addColumn<int>("index");
    for (std::size_t i = 0; i < kTraces.size(); ++i)
        QTest::newRow(kTraces[i].name) << static_cast<int>(i);
}

void TraceTest::replay()
{
    QFETCH(int, index);
    const TraceSpec& spec = kTraces[static_cast<std::size_t>(index)];
    const QString dir = fixtureDir();
    std::ifstream file(tracePath(dir, spec.name).toStdString(), std::ios::binary);
    QVERIFY2(file, qPrintable(tracePath(dir, spec.name) + QStringLiteral(" cannot be read")));

    const std::string text = startText(spec.start);
    std::vector<Line> lines;
    std::string row;
    bool headerSeen = false;
    while (std::getline(file, row)) {
        if (row.rfind("# trace ", 0) == 0) {
            // The start text is made by code: a change to it is a new trace, to be re-recorded.
            QCOMPARE(row, header(spec, text));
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
    expand(lines);

    Masks masks;
    std::string maskError;
    QVERIFY2(computeMasks(lines, masks, maskError), maskError.c_str());
    for (const std::string& note : masks.notes)
        qInfo("deliberate difference %s", note.c_str());

    Session session;
    QVERIFY2(session.start(text), session.error().c_str());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line& expected = lines[i];
        const std::string where = "trace " + std::string(spec.name) + ", step "
            + std::to_string(expected.number) + " (" + expected.stepText() + ")";
        QVERIFY2(session.play(expected.step), (where + ": " + session.error()).c_str());
        const auto actual = session.record();
        const std::set<std::string>& masked = masks.fields[i];
        for (const auto& [name, value] : expected.fields) {
            if (masked.count(name) != 0)
                continue;
            if (name == "shot") {
                const std::string problem
                    = comparePictures(QImage(shotPath(dir, spec.name, value)), session.picture());
                if (!problem.empty()) {
                    const QString saved = QDir::current().filePath(QStringLiteral("%1-%2").arg(
                        QString::fromStdString(spec.name), QString::fromStdString(value)));
                    session.picture().save(saved);
                    QFAIL((where + ": field shot (" + value + "): " + problem + "; shown as "
                        + saved.toStdString())
                              .c_str());
                }
                continue;
            }
            std::string shown = "(not recorded)";
            for (const auto& field : actual) {
                if (field.first == name)
                    shown = field.second;
            }
            if (shown != value) {
                QFAIL((where + ": field " + name + ": expected " + value.substr(0, 200)
                    + ", actual " + shown.substr(0, 200) + "\n  " + firstDifference(value, shown))
                          .c_str());
            }
        }
        for (const auto& field : actual) {
            if (expected.field(field.first) == nullptr && masked.count(field.first) == 0)
                QFAIL((where + ": field " + field.first + " shown (" + field.second.substr(0, 200)
                    + ") but not recorded")
                          .c_str());
        }
    }
}

void TraceTest::record()
{
    if (qgetenv("IRKA_TRACE_RECORD") != "1")
        QSKIP("records only with IRKA_TRACE_RECORD=1");
    QFETCH(int, index);
    const TraceSpec& spec = kTraces[static_cast<std::size_t>(index)];
    const QString dir = fixtureDir();
    QDir shots(dir + QLatin1Char('/') + QString::fromStdString(spec.name));
    QVERIFY(shots.removeRecursively());
    QVERIFY(QDir().mkpath(shots.path()));

    const std::string text = startText(spec.start);
    Session session;
    QVERIFY2(session.start(text), session.error().c_str());
    Generator generator(spec.seed, spec.start);
    std::vector<Line> lines;
    for (int number = 0; number <= spec.steps; ++number) {
        Line line;
        line.number = number;
        line.step = number == 0 ? std::vector<std::string> { "start", spec.start }
                                : generator.next(session, lines.back());
        QVERIFY2(session.play(line.step), (line.stepText() + ": " + session.error()).c_str());
        line.fields = session.record();
        if (number % spec.shotEvery == 0 || number == spec.steps) {
            const std::string shot = shotName(number);
            QVERIFY(savePicture(session.picture(), shotPath(dir, spec.name, shot)));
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
    QVERIFY2(computeMasks(lines, masks, maskError), maskError.c_str());

    std::ofstream file(tracePath(dir, spec.name).toStdString(), std::ios::binary);
    file << "# A behaviour trace of the text area, made by trace_tests record (see README.md).\n"
         << "# Each line: the step's number and words, \" | \", the state after it. text, clip\n"
         << "# and area are left out when they did not change.\n"
         << header(spec, text) << '\n';
    for (std::size_t i = 0; i < lines.size(); ++i)
        file << formatLine(compacted(lines[i], i > 0 ? &lines[i - 1] : nullptr)) << '\n';
    QVERIFY(file.good());
}

IRKA_TEST_MAIN(TraceTest)

#include "TraceTest.moc"
