/*
 * Lays out stretches of a text line with Qt and keeps the finished layouts for reuse, keyed by
 * line number and the stretch's start and end within that line. setFormat has to come first, since
 * each layout takes its font, device, wrap width and tab stops from there. After an edit,
 * linesReplaced drops or renumbers what is kept. Layouts with a preedit are built the same way but
 * belong to the caller and are not kept.
 */
#include "platform/memo/RowLayouts.h"

#include "core/TextStore.h"
#include "platform/memo/CodePageText.h"
#include "platform/memo/DocumentFormat.h"

#include <QTextLine>
#include <QtMath>
#include <algorithm>
#include <string>

namespace platform {

namespace {

    // More than a screen's worth of lines of two views (the one shown and the rows a page or
    // an Up looks at), few enough that looking one up costs nothing.
    constexpr std::size_t kKept = 160;

} // namespace

RowLayouts::RowLayouts(const core::TextStore& store)
    : m_store(store)
    , m_kept({ kKept })
{
}

RowLayouts::~RowLayouts() = default;

void RowLayouts::setFormat(const QFont& font, QPaintDevice* device, qreal wrapWidth)
{
    // The keys hold no font or width, so layouts made with the old ones would still be found.
    m_kept.clear();
    m_font = font;
    m_device = device;
    m_wrapWidth = wrapWidth;
    m_option = QTextOption();
    m_option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // A layout of its own scales its tab stops by the density; the document's stayed at 80
    // pixels, so the distance asked for is scaled back by what a probe measures.
    m_option.setTabStopDistance(kTabStopDistance);
    QTextLayout probe(QStringLiteral("\tx"), m_font, m_device);
    probe.setTextOption(m_option);
    probe.beginLayout();
    QTextLine line = probe.createLine();
    line.setLeadingIncluded(true);
    // Wide enough that the x stays on the tab's row, so cursorToX(1) gives the tab's real width:
    // if 80 comes out as 100, asking for 80 * 80 / 100 = 64 gives 80.
    line.setLineWidth(1e6);
    probe.endLayout();
    const qreal tab = line.cursorToX(1);
    if (tab > 0)
        m_option.setTabStopDistance(kTabStopDistance * kTabStopDistance / tab);
    m_rowHeight = line.height();
    m_naturalHeight = line.naturalTextRect().height();
}

std::unique_ptr<QTextLayout> RowLayouts::preeditLayout(std::size_t lineStart, std::size_t start,
    std::size_t end, int preeditAt, const QString& preedit,
    const QList<QTextLayout::FormatRange>& formats) const
{
    return makeLayout(lineStart + start, end - start, preeditAt, preedit, formats);
}

std::unique_ptr<QTextLayout> RowLayouts::makeLayout(std::size_t from, std::size_t length,
    int preeditAt, const QString& preedit, const QList<QTextLayout::FormatRange>& formats) const
{
    auto layout
        = std::make_unique<QTextLayout>(decodedText(m_store, from, length), m_font, m_device);
    layout->setTextOption(m_option);
    layout->setCacheEnabled(true);
    // A negative position means no preedit; otherwise it counts from the start of this layout.
    if (preeditAt >= 0) {
        layout->setPreeditArea(preeditAt, preedit);
        layout->setFormats(formats);
    }
    layout->beginLayout();
    qreal y = 0;
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLeadingIncluded(true);
        line.setLineWidth(m_wrapWidth);
        line.setPosition(QPointF(kDocumentMargin, y));
        y += line.height();
        // Negative leading pulls the next row up by whole pixels, rounded toward zero: -1.5 gives
        // 1.
        if (line.leading() < 0)
            y += qCeil(line.leading());
    }
    layout->endLayout();
    return layout;
}

const QTextLayout& RowLayouts::layout(
    std::size_t line, std::size_t lineStart, std::size_t start, std::size_t end)
{
    const Stretch stretch { line, start, end };
    if (const auto* kept = m_kept.find(stretch))
        return **kept;
    // The cache owns the layout, so the reference must not be held across setFormat, clear or an
    // edit of its line.
    return *m_kept.add(stretch, 0, [&] { return makeLayout(lineStart + start, end - start); });
}

const QTextLayout* RowLayouts::keptReaching(
    std::size_t line, std::size_t start, std::size_t end, std::size_t& reach)
{
    std::size_t found = 0;
    // A longer stretch from the same start will do: asking for 0 to 50 can return 0 to 80, with
    // reach set to 80. This relies on findIf stopping at its match; reach is untouched when
    // nothing fits.
    const auto* kept = m_kept.findIf([&](const Stretch& stretch) {
        found = stretch.end;
        return stretch.line == line && stretch.start == start && stretch.end >= end;
    });
    if (kept == nullptr)
        return nullptr;
    reach = found;
    return kept->get();
}

void RowLayouts::linesReplaced(std::size_t first, std::size_t removed, std::size_t inserted)
{
    m_kept.eraseIf([&](Stretch& stretch, const std::unique_ptr<QTextLayout>& /*layout*/) {
        if (stretch.line < first)
            return false;
        if (stretch.line < first + removed)
            return true;
        stretch.line = stretch.line - removed + inserted;
        return false;
    });
}

void RowLayouts::clear() { m_kept.clear(); }

} // namespace platform
