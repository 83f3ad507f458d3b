#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <string>

// Pictures of widgets kept as test fixtures: saved as small as they go without changing a
// pixel, and compared pixel by pixel with a picture of what differs.
namespace pictures {

// The colour that marks a differing pixel in a difference image.
inline constexpr QRgb kMark = 0xFFFF0000;

// What a comparison found: nothing, a size or a file that does not fit, or differing pixels,
// their count and bounding box, with the expected picture faded and the differing pixels marked.
struct Difference {
    std::string problem;
    int count = 0;
    QPoint first;
    QRect box;
    QImage marked;

    bool same() const { return problem.empty() && count == 0; }

    std::string describe() const
    {
        if (!problem.empty())
            return problem;
        if (count == 0)
            return "the same";
        return std::to_string(count) + " pixels differ, the first at (" + std::to_string(first.x())
            + ", " + std::to_string(first.y()) + "), within x " + std::to_string(box.left()) + "-"
            + std::to_string(box.right()) + ", y " + std::to_string(box.top()) + "-"
            + std::to_string(box.bottom());
    }
};

inline Difference compare(const QImage& expected, const QImage& actual)
{
    Difference difference;
    if (expected.isNull()) {
        difference.problem = "the expected picture cannot be read";
        return difference;
    }
    if (expected.size() != actual.size()) {
        difference.problem = "size " + std::to_string(expected.width()) + "x"
            + std::to_string(expected.height()) + " expected, " + std::to_string(actual.width())
            + "x" + std::to_string(actual.height()) + " shown";
        return difference;
    }
    const QImage want = expected.convertToFormat(QImage::Format_RGB32);
    const QImage got = actual.convertToFormat(QImage::Format_RGB32);
    difference.marked = QImage(want.size(), QImage::Format_RGB32);
    for (int y = 0; y < want.height(); ++y) {
        for (int x = 0; x < want.width(); ++x) {
            const QRgb pixel = want.pixel(x, y);
            if (pixel == got.pixel(x, y)) {
                // A quarter of the expected picture over white: the place stays readable and
                // never reaches the mark's colour.
                const auto fade = [](int channel) { return 192 + channel / 4; };
                difference.marked.setPixel(
                    x, y, qRgb(fade(qRed(pixel)), fade(qGreen(pixel)), fade(qBlue(pixel))));
                continue;
            }
            difference.marked.setPixel(x, y, kMark);
            if (difference.count == 0)
                difference.first = QPoint(x, y);
            difference.box = difference.box.united(QRect(x, y, 1, 1));
            ++difference.count;
        }
    }
    return difference;
}

// Saves a picture at the strongest compression, with a palette of its own colours when it has at
// most 256 of them (text on a plain ground nearly always has).
inline bool save(const QImage& picture, const QString& path)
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

} // namespace pictures
