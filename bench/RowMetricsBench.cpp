/*
 * Times how long platform::measureRowMetrics takes to build a core::FontTables, or prints one such
 * set of tables as C++ arrays. Control starts in main, which needs its QGuiApplication in place
 * before windowFont can ask the primary screen for its density. The same font and the same second
 * argument, 80, then go to the measuring call on both paths, so a snapshot holds the kind of
 * tables that the timing fills.
 */
#include "core/RowWrap.h"
#include "platform/memo/RowMetrics.h"

#include <QElapsedTimer>
#include <QFont>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

// Filling the row engine's tables for the window font's stand-in at the screen's density (run it
// with QT_FONT_DPI=120 for the other one): median, minimum and maximum of a few fills. With
// --snapshot FILE it writes the tables as C++ for the core benchmarks instead.
namespace {

QFont windowFont()
{
    // The pixel size scales with the density and is rounded: 96 dpi gives 11 pixels, 120 dpi gives
    // 13.75 and so 14.
    const qreal dpi = QGuiApplication::primaryScreen()->logicalDotsPerInchY();
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(static_cast<int>(std::lround(11 * dpi / 96)));
    return font;
}

void writeSnapshot(const core::FontTables& t, const char* path)
{
    std::ofstream out(path);
    out << "// Row engine tables of DejaVu Sans at 11 pixels (96 dpi), written by\n"
           "// irka_row_metrics_bench --snapshot; only the pairs whose advance differs from the\n"
           "// byte's own are listed.\n";
    // Takes a callable instead of an array, so that each table can convert its elements on the way
    // out, as kHasGlyph does to 1 or 0.
    auto list = [&](const char* name, auto&& value) {
        out << "inline constexpr int " << name << "[256] = {";
        for (int b = 0; b < 256; ++b)
            out << (b % 16 == 0 ? "\n    " : " ") << value(b) << ",";
        out << "\n};\n";
    };
    list("kAdvance", [&](int b) { return t.advance[static_cast<std::size_t>(b)]; });
    list("kRightBearing", [&](int b) { return t.rightBearing[static_cast<std::size_t>(b)]; });
    list("kHasGlyph", [&](int b) { return t.hasGlyph[static_cast<std::size_t>(b)] ? 1 : 0; });
    list("kSoftHyphen", [&](int b) { return t.softHyphenAdvance[static_cast<std::size_t>(b)]; });
    out << "inline constexpr int kMinRightBearing = " << t.minRightBearing << ";\n";
    out << "inline constexpr int kTabStop = " << t.tabStop << ";\n";
    out << "inline constexpr int kKerned[][3] = {";
    int count = 0;
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            // A pair left out of the list has the advance of its first byte, so a reader of
            // kKerned must start from kAdvance[a]. The count grows only for pairs written, which
            // keeps six to a line.
            const core::Fixed v
                = t.pair(static_cast<unsigned char>(a), static_cast<unsigned char>(b));
            if (v != t.advance[static_cast<std::size_t>(a)])
                out << (count++ % 6 == 0 ? "\n    " : " ") << "{ " << a << ", " << b << ", " << v
                    << " },";
        }
    }
    out << "\n};\n";
    out << "// Each ligature: its bytes, advance alone, bearing, then its advance before each "
           "byte\n"
           "// and each byte's advance in front of it.\n";
    out << "inline constexpr const char* kLigatureBytes[] = {";
    for (const core::Ligature& l : t.ligatures)
        out << " \"" << l.bytes << "\",";
    out << " };\n";
    // Row i belongs to entry i of kLigatureBytes, as both loops walk t.ligatures in order. Within
    // a row, next[b] lands at index 2 + b and before[b] at 258 + b.
    out << "inline constexpr int kLigatures[][2 + 512] = {";
    for (const core::Ligature& l : t.ligatures) {
        out << "\n    { " << l.alone << ", " << l.rightBearing << ",";
        for (int b = 0; b < 256; ++b)
            out << (b % 16 == 0 ? "\n        " : " ") << l.next[static_cast<std::size_t>(b)] << ",";
        for (int b = 0; b < 256; ++b)
            out << (b % 16 == 0 ? "\n        " : " ") << l.before[static_cast<std::size_t>(b)]
                << ",";
        out << " },";
    }
    out << "\n};\n";
}

} // namespace

int main(int argc, char** argv)
{
    // As in the program: physical pixels, so that QT_FONT_DPI sets the density of the fonts.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    // The scaling variable has to be set before this constructor, since Qt reads it while starting
    // up.
    QGuiApplication app(argc, argv);
    const QFont font = windowFont();
    if (argc == 3 && std::string(argv[1]) == "--snapshot") {
        writeSnapshot(platform::measureRowMetrics(font, 80), argv[2]);
        return 0;
    }
    std::vector<double> ms;
    for (int i = 0; i < 7; ++i) {
        // A new font object each time, so that no shaping is reused from the last fill.
        QFont fresh = font;
        // A copied QFont shares its data until it is changed; this setter detaches it, and a
        // spacing of 0 adds no pixels.
        fresh.setLetterSpacing(QFont::AbsoluteSpacing, 0);
        QElapsedTimer timer;
        timer.start();
        const core::FontTables tables = platform::measureRowMetrics(fresh, 80);
        ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        if (tables.advance['a'] <= 0)
            return 1;
    }
    std::sort(ms.begin(), ms.end());
    // With seven sorted times, index 3 is the true median.
    std::printf("fill row tables (%s %d px): median %.1f ms (min %.1f, max %.1f)\n",
        qPrintable(font.family()), font.pixelSize(), ms[ms.size() / 2], ms.front(), ms.back());
    return 0;
}
