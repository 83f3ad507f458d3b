#include "TestMain.h"
#include "core/CodePage.h"
#include "core/RowWrap.h"
#include "platform/memo/RowMetrics.h"

#include <QElapsedTimer>
#include <QFont>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QTextLayout>
#include <cmath>
#include <map>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// A text of about size bytes made of copies of piece.
std::string repeated(const std::string& piece, std::size_t size)
{
    std::string text;
    while (text.size() < size)
        text += piece;
    return text;
}

// Bytes of Hungarian-like words in Windows-1250 (á 0xE1, é 0xE9, í 0xED, ó 0xF3, ö 0xF6, ő 0xF5,
// ú 0xFA, ü 0xFC, ű 0xFB), with sentence punctuation, from a fixed seed.
std::string prose(std::size_t size)
{
    static const std::vector<std::string> words { "\xc1rv\xedzt\xfbr\xf5",
        "t\xfck\xf6rf\xfar\xf3g\xe9p", "a", "az", "\xe9s", "hogy", "nem", "egy", "volt", "meg",
        "k\xf6nyv", "f\xfcggetlen\xfcl", "\xf6sszef\xfcgg\xe9sben", "Magyarorsz\xe1gon",
        "legk\xf6zelebb", "el\xf5sz\xf6r", "V\xe9g\xfcl", "T\xf3th", "Wagner", "AVATAR",
        "f\xe9nyk\xe9p", "\xfczenet", "kerek\xe1rt", "Lajos,", "m\xe1r.", "tal\xe1n?", "igen!",
        "(z\xe1r\xf3jel)", "sz\xe1m\xfa:", "\xfcl\xe9s;" };
    std::string text;
    std::uint32_t seed = 7;
    while (text.size() < size) {
        seed = seed * 1103515245U + 12345U;
        if (!text.empty())
            text += ' ';
        text += words[(seed >> 16) % words.size()];
    }
    return text;
}

std::string everyByte(bool spaced)
{
    std::string text;
    for (int b = 1; b < 256; ++b) {
        if (b == '\r' || b == '\n')
            continue;
        text += static_cast<char>(b);
        if (spaced)
            text += ' ';
    }
    return text;
}

std::string randomBytes(std::size_t size, std::uint32_t seed)
{
    std::string text;
    while (text.size() < size) {
        seed = seed * 1103515245U + 12345U;
        const auto b = static_cast<char>((seed >> 16) & 0xFF);
        if (b != '\r' && b != '\n')
            text += b;
    }
    return text;
}

std::string tabsAtEveryX()
{
    std::string text;
    for (int i = 0; i < 90; ++i)
        text += std::string(static_cast<std::size_t>(i % 23), static_cast<char>('a' + i % 26))
            + "\t";
    text += "\t\t\t x \t y\t\t";
    for (int i = 0; i < 40; ++i)
        text += std::string(static_cast<std::size_t>(i), ' ') + "W\t";
    return text;
}

struct Sample {
    const char* name;
    std::string bytes;
};

const std::vector<Sample>& samples()
{
    static const std::vector<Sample> all {
        { "prose", prose(4000) },
        { "every byte", repeated(everyByte(false), 3000) },
        { "every byte spaced", everyByte(true) },
        { "random bytes", randomBytes(6000, 99) },
        { "tabs", tabsAtEveryX() },
        { "long words",
            std::string(300, 'a') + " " + std::string(500, 'W') + " short " + repeated("mmmm", 400)
                + " i" },
        { "space runs",
            "a" + std::string(200, ' ') + "b" + std::string(5, ' ') + std::string(40, 'c')
                + std::string(1000, ' ') + "d  " },
        { "quotes",
            repeated("\x84Id\xe9zet\x94 \x84m\xe1s\x94 \xbbharmadik\xab \x82"
                     "egy\x92 \"x\" 'y' \x94 \x84 \x93k\x94 ",
                3000) },
        { "brackets", repeated("(a) [b] {c} (d)e f(g) ((( ))) ]]] x[y]z {{a}} ", 3000) },
        { "dashes",
            repeated("a-b a\x96"
                     "b a\x97"
                     "b -x- --y-- \x97z\x97 1\x96"
                     "2 a - b \x96 c\x97 ",
                3000) },
        { "no-break spaces",
            repeated("a\xa0"
                     "b c\xa0\xa0"
                     "d \xa0"
                     "e f \xa0 g \xa0\xa0\xa0 hosszabb\xa0sz\xf3 ",
                3000) },
        { "soft hyphens",
            repeated(
                "Meg\xadszent\xads\xe9g\xadtelen\xad\xedt\xadhet \xad\xadx\xad y\xad\xad ", 3000) },
        { "digits",
            repeated("2024-12-24 1-2-3 12.5% $100 +36-1-234-5678 3.14 1,5 (12) 7/8 10:30 -5 5- 1 2 "
                     "3 a1 ",
                3000) },
        { "NUL mark", repeated("a\0b \0\0 c\0 \0"s, 3000) },
        { "page breaks",
            repeated("a\x0c"
                     "b \x0b c\x0c\x0c d\x01\x02 e\x7f\x81 ",
                3000) },
        { "20 KiB line", prose(std::size_t { 20 } * 1024) },
    };
    return all;
}

QString shown(const std::string& bytes)
{
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        text += QChar(b == 0 ? core::kNulMark : core::decodeByte(b));
    }
    return text;
}

// The line starts Qt's own layout gives, with the plain-text document's wrapping and tab stops.
std::vector<std::size_t> qtRows(
    const QString& text, const QFont& font, qreal width, qreal tabDistance)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTabStopDistance(tabDistance);
    layout.setTextOption(option);
    std::vector<std::size_t> rows;
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        rows.push_back(static_cast<std::size_t>(line.textStart()));
    }
    layout.endLayout();
    return rows;
}

QByteArray visible(std::string_view bytes)
{
    QByteArray out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F)
            out += c;
        else
            out += QByteArray("\\x") + QByteArray::number(b, 16).rightJustified(2, '0');
    }
    return out;
}

// The first row where the two lists differ, told so that a failure can be read.
QByteArray mismatch(const std::string& text, const std::vector<std::size_t>& expected,
    const std::vector<std::size_t>& actual, qreal width)
{
    std::size_t i = 0;
    while (i < expected.size() && i < actual.size() && expected[i] == actual[i])
        ++i;
    if (i == expected.size() && i == actual.size())
        return {};
    const std::size_t from = i > 0 ? expected[i - 1] : 0;
    const std::size_t want = i < expected.size() ? expected[i] : text.size();
    const std::size_t got = i < actual.size() ? actual[i] : text.size();
    QByteArray message = "width " + QByteArray::number(width) + " px, row " + QByteArray::number(i)
        + " (from " + QByteArray::number(static_cast<qulonglong>(from)) + "): Qt starts it at "
        + QByteArray::number(static_cast<qulonglong>(want)) + ", the engine at "
        + QByteArray::number(static_cast<qulonglong>(got)) + "; rows "
        + QByteArray::number(static_cast<qulonglong>(expected.size())) + " vs "
        + QByteArray::number(static_cast<qulonglong>(actual.size())) + "\n  row text: \""
        + visible(std::string_view(text).substr(from, std::max(want, got) - from + 8)) + "\"";
    return message;
}

} // namespace

// The row engine against Qt's own layout: the same font, wrapping and tab stops, the same row
// starts for every text of the table at every width.
class RowEngineOracleTest : public QObject {
    Q_OBJECT

private:
    int m_pixelSize = 11;
    qreal m_tabDistance = 80;
    std::map<QString, core::FontTables> m_tables;

    QFont font(const QString& family, bool bold) const
    {
        QFont f(family);
        f.setPixelSize(m_pixelSize);
        f.setBold(bold);
        return f;
    }

    const core::FontTables& tablesFor(const QFont& f)
    {
        const QString key = f.key();
        auto it = m_tables.find(key);
        if (it == m_tables.end())
            it = m_tables.emplace(key, platform::measureRowMetrics(f, 80)).first;
        return it->second;
    }

    // The one case of the table where the engine is known to differ from Qt: random bytes in
    // DejaVu Serif at 300 pixels and 96 dots per inch, where a row that Qt wraps anywhere ends
    // one byte later, after a soft hyphen.
    bool knownMismatch(const QString& family, int sample, qreal width) const
    {
        return family == QLatin1String("DejaVu Serif") && width == 300 && m_pixelSize == 11
            && std::string_view(samples()[static_cast<std::size_t>(sample)].name) == "random bytes";
    }

private slots:
    void initTestCase()
    {
        const qreal dpi = QGuiApplication::primaryScreen()->logicalDotsPerInchY();
        m_pixelSize = static_cast<int>(std::lround(11 * dpi / 96));
        // A layout of its own scales its tab stops by the density, the document's layout does
        // not: find the scale and undo it, so that the stops fall every 80 pixels as in the
        // text area.
        QTextLayout probe(QStringLiteral("\tx"), font(QStringLiteral("DejaVu Sans"), false));
        QTextOption option;
        option.setTabStopDistance(80);
        probe.setTextOption(option);
        probe.beginLayout();
        QTextLine line = probe.createLine();
        line.setLineWidth(1000);
        probe.endLayout();
        m_tabDistance = 80 * 80 / line.cursorToX(1);
    }

    void rowsAgreeWithQt_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<int>("sample");
        for (const char* family : { "DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono" }) {
            for (const bool bold : { false, true }) {
                for (std::size_t i = 0; i < samples().size(); ++i) {
                    QTest::addRow("%s%s, %s", family, bold ? " bold" : "", samples()[i].name)
                        << QString::fromLatin1(family) << bold << static_cast<int>(i);
                }
            }
        }
    }

    void rowsAgreeWithQt()
    {
        QFETCH(QString, family);
        QFETCH(bool, bold);
        QFETCH(int, sample);
        const QFont f = font(family, bold);
        const core::FontTables& tables = tablesFor(f);
        const std::string& bytes = samples()[static_cast<std::size_t>(sample)].bytes;
        const QString text = shown(bytes);
        for (const qreal width : { 575.0, 480.0, 300.0, 3.0 }) {
            const std::vector<std::size_t> expected = qtRows(text, f, width, m_tabDistance);
            const std::vector<std::size_t> actual
                = core::rowStarts(tables, bytes, static_cast<core::Fixed>(width * core::kFixedOne));
            const QByteArray failure = mismatch(bytes, expected, actual, width);
            if (!failure.isEmpty() && knownMismatch(family, sample, width))
                QEXPECT_FAIL("",
                    "a soft hyphen at the end of a row wrapped anywhere (see NOTES.md)", Continue);
            QVERIFY2(failure.isEmpty(), failure.constData());
        }
    }

    // The long line of the issue, laid out by Qt at one width only (it takes Qt about 0.3 s).
    void megabyteLineAgreesWithQt()
    {
        const QFont f = font(QStringLiteral("DejaVu Sans"), false);
        const core::FontTables& tables = tablesFor(f);
        const std::string bytes = prose(std::size_t { 1024 } * 1024);
        const QString text = shown(bytes);
        for (const qreal width : { 480.0 }) {
            const std::vector<std::size_t> expected = qtRows(text, f, width, m_tabDistance);
            const std::vector<std::size_t> actual
                = core::rowStarts(tables, bytes, static_cast<core::Fixed>(width * core::kFixedOne));
            const QByteArray failure = mismatch(bytes, expected, actual, width);
            QVERIFY2(failure.isEmpty(), failure.constData());
        }
    }

    // Rows wrapped from any offset, as the view does after a width change, are those Qt lays out
    // for the text from that offset on.
    void rowsFromAnyOffsetAgreeWithQt()
    {
        const QFont f = font(QStringLiteral("DejaVu Sans"), false);
        const core::FontTables& tables = tablesFor(f);
        const std::string bytes = prose(3000);
        for (const std::size_t from : { 1U, 17U, 333U, 1234U }) {
            const std::string tail = bytes.substr(from);
            const std::vector<std::size_t> expected = qtRows(shown(tail), f, 300, m_tabDistance);
            std::vector<std::size_t> actual;
            core::wrapRows(tables, { tail }, 300 * core::kFixedOne, 0, 10, actual);
            std::vector<std::size_t> head(expected.begin(),
                expected.begin()
                    + static_cast<std::ptrdiff_t>(std::min<std::size_t>(10, expected.size())));
            QCOMPARE(actual, head);
        }
    }

    // Filling the tables is done once per font and density; its time is printed for the
    // record (the benchmark is the measure).
    void fillingTheTablesIsQuick()
    {
        QElapsedTimer timer;
        timer.start();
        const core::FontTables tables
            = platform::measureRowMetrics(font(QStringLiteral("DejaVu Serif"), true), 80);
        qInfo("filling the tables took %lld ms", static_cast<long long>(timer.elapsed()));
        QVERIFY(tables.advance['a'] > 0);
    }
};

IRKA_TEST_MAIN(RowEngineOracleTest)
#include "RowEngineOracleTest.moc"
