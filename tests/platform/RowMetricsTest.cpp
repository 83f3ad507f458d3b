/*
 * Measures the same font twice, once through privateshaping::measureRowMetrics and once through
 * platform::measureRowMetrics, and fails on the first table entry where the results differ. The
 * data function lists the faces, styles and sizes, and the test builds the font for one row and
 * skips it when Qt resolves the family to another face. firstDifference then walks both tables in
 * a fixed order, and a TableDiff keeps the first mismatch as text. An empty string from it means
 * that the tables agree.
 */
#include "platform/memo/RowMetrics.h"
#include "PrivateRowMetrics.h"
#include "TestMain.h"
#include "core/RowWrap.h"

#include <QFont>
#include <QGuiApplication>
#include <QRawFont>
#include <QScreen>
#include <QTest>
#include <cmath>
#include <string>
#include <string_view>

namespace {

// Printable ASCII stays as it is and other bytes become a backslash, x and two hex digits. The
// range starts at 0x21, so that a space shows as \x20 and can be seen in a message: "a b" gives
// a\x20b.
std::string shownBytes(std::string_view bytes)
{
    std::string out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x21 && b < 0x7F) {
            out += c;
        } else {
            static const char* const digits = "0123456789abcdef";
            out += "\\x";
            out += digits[b >> 4];
            out += digits[b & 0xF];
        }
    }
    return out;
}

std::string byteName(unsigned char b)
{
    return "byte " + shownBytes(std::string(1, static_cast<char>(b)));
}

// The first entry in which two tables differ, told with its bytes and both values; empty when
// they are the same.
class TableDiff {
public:
    const std::string& first() const { return m_first; }

    // Later mismatches are dropped once one is stored, so the order of the calls in
    // firstDifference decides which one is reported. One wrong advance can spoil many entries that
    // follow, and the first is the one to read.
    void check(const std::string& what, long long expected, long long actual)
    {
        if (m_first.empty() && expected != actual)
            m_first = what + ": expected " + std::to_string(expected) + ", measured "
                + std::to_string(actual);
    }

    template <typename T, std::size_t N>
    void checkBytes(const char* table, const std::array<T, N>& expected,
        const std::array<T, N>& actual, const std::string& prefix = {})
    {
        // The index is the byte value itself, so an entry is named after the byte it belongs to.
        // The prefix is empty for the font's own tables and carries the ligature's name for the
        // tables inside a ligature.
        for (std::size_t b = 0; b < N; ++b)
            check(prefix + table + " of " + byteName(static_cast<unsigned char>(b)),
                static_cast<long long>(expected[b]), static_cast<long long>(actual[b]));
    }

private:
    std::string m_first;
};

std::string firstDifference(const core::FontTables& expected, const core::FontTables& actual)
{
    TableDiff diff;
    diff.check("tabStop", expected.tabStop, actual.tabStop);
    diff.check("minRightBearing", expected.minRightBearing, actual.minRightBearing);
    diff.checkBytes("advance", expected.advance, actual.advance);
    diff.checkBytes("rightBearing", expected.rightBearing, actual.rightBearing);
    diff.checkBytes("hasGlyph", expected.hasGlyph, actual.hasGlyph);
    diff.checkBytes(
        "softHyphenAdvance before", expected.softHyphenAdvance, actual.softHyphenAdvance);
    diff.checkBytes("inLigature", expected.inLigature, actual.inLigature);
    // All 65536 pairs are compared here first, and check is called just for the unequal ones,
    // because its label is a string that would otherwise be built for each pair.
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            const auto byte = static_cast<unsigned char>(a);
            const auto next = static_cast<unsigned char>(b);
            if (expected.pair(byte, next) != actual.pair(byte, next))
                diff.check("pairAdvance of " + byteName(byte) + " before " + byteName(next),
                    expected.pair(byte, next), actual.pair(byte, next));
        }
    }
    // A differing count is recorded before the loop, which stops at the shorter list so that
    // neither is read past its end.
    diff.check("number of ligatures", static_cast<long long>(expected.ligatures.size()),
        static_cast<long long>(actual.ligatures.size()));
    for (std::size_t i = 0; i < expected.ligatures.size() && i < actual.ligatures.size(); ++i) {
        const core::Ligature& e = expected.ligatures[i];
        const core::Ligature& m = actual.ligatures[i];
        // Entries are matched by index, so the two lists must have the same order as well as the
        // same content. Different bytes at one index end the comparison, since the fields below
        // would belong to two different ligatures.
        if (diff.first().empty() && e.bytes != m.bytes)
            return "ligature " + std::to_string(i) + ": expected \"" + shownBytes(e.bytes)
                + "\", measured \"" + shownBytes(m.bytes) + "\"";
        const std::string name = "ligature \"" + shownBytes(e.bytes) + "\" ";
        diff.check(name + "alone", e.alone, m.alone);
        diff.check(name + "rightBearing", e.rightBearing, m.rightBearing);
        diff.check(name + "hasGlyph", e.hasGlyph, m.hasGlyph);
        diff.checkBytes("next", e.next, m.next, name);
        diff.checkBytes("before", e.before, m.before, name);
    }
    return diff.first();
}

} // namespace

// The tables measured through the layout's public interface against those the layout's private
// shaping gives, for the faces, styles and sizes the program and its tests use.
class RowMetricsTest : public QObject {
    Q_OBJECT

private slots:
    void tablesMatchThePrivateShaping_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("italic");
        QTest::addColumn<int>("pixelSize");
        // Sizes given at 96 dots per inch, scaled to the density as the program scales its font.
        const qreal dpi = QGuiApplication::primaryScreen()->logicalDotsPerInchY();
        // Two faces of another foundry too, with kerning and ligatures of their own.
        for (const char* family :
            { "DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono", "Nimbus Sans", "Nimbus Roman" }) {
            for (const auto& [bold, italic, style] : { std::tuple { false, false, "regular" },
                     std::tuple { true, false, "bold" }, std::tuple { false, true, "italic" } }) {
                for (const int size : { 8, 11, 14, 20 }) {
                    // Rounded to whole pixels: size 11 stays 11 at 96 dots per inch and becomes 17
                    // at 144, from 16.5.
                    const int pixels = static_cast<int>(std::lround(size * dpi / 96));
                    QTest::addRow("%s %s %d px", family, style, pixels)
                        << QString::fromLatin1(family) << bold << italic << pixels;
                }
            }
        }
    }

    void tablesMatchThePrivateShaping()
    {
        QFETCH(QString, family);
        QFETCH(bool, bold);
        QFETCH(bool, italic);
        QFETCH(int, pixelSize);
        QFont font(family);
        font.setPixelSize(pixelSize);
        font.setBold(bold);
        font.setItalic(italic);
        // QRawFont tells which face Qt really picked. Without this test a missing family would be
        // replaced silently, and the row would pass or fail for a face other than the one it
        // names.
        if (QRawFont::fromFont(font).familyName() != family)
            QSKIP("the face is not installed (fonts-urw-base35)");
        const core::FontTables expected = privateshaping::measureRowMetrics(font, 80);
        const core::FontTables actual = platform::measureRowMetrics(font, 80);
        const std::string difference = firstDifference(expected, actual);
        QVERIFY2(difference.empty(), difference.c_str());
    }
};

IRKA_TEST_MAIN(RowMetricsTest)
#include "RowMetricsTest.moc"
