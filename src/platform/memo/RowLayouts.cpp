#include "platform/memo/RowLayouts.h"

#include "core/CodePage.h"
#include "core/TextStore.h"

#include <QTextLine>
#include <QtMath>
#include <algorithm>
#include <string>

namespace platform {

namespace {

    // More than a screen's worth of lines of two views (the one shown and the rows a page or
    // an Up looks at), few enough that looking one up costs nothing.
    constexpr std::size_t kKept = 160;

    // Where the document put its text: 4 pixels in from the left.
    constexpr qreal kDocumentMargin = 4;

} // namespace

RowLayouts::RowLayouts(const core::TextStore& store)
    : m_store(store)
    , m_kept({ kKept })
{
}

RowLayouts::~RowLayouts() = default;

void RowLayouts::setFormat(const QFont& font, QPaintDevice* device, qreal wrapWidth)
{
    m_kept.clear();
    m_font = font;
    m_device = device;
    m_wrapWidth = wrapWidth;
    m_option = QTextOption();
    m_option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // A layout of its own scales its tab stops by the density; the document's stayed at 80
    // pixels, so the distance asked for is scaled back by what a probe measures.
    m_option.setTabStopDistance(80);
    QTextLayout probe(QStringLiteral("\tx"), m_font, m_device);
    probe.setTextOption(m_option);
    probe.beginLayout();
    QTextLine line = probe.createLine();
    line.setLeadingIncluded(true);
    line.setLineWidth(1e6);
    probe.endLayout();
    const qreal tab = line.cursorToX(1);
    if (tab > 0)
        m_option.setTabStopDistance(80 * 80 / tab);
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
    std::u16string chars;
    m_store.forEachSpan(from, length, [&](std::string_view piece) {
        const std::size_t at = chars.size();
        chars.resize(at + core::decodedLength(piece));
        core::decodeText(piece, chars.data() + at);
    });
    auto layout = std::make_unique<QTextLayout>(
        QString(reinterpret_cast<const QChar*>(chars.data()), static_cast<qsizetype>(chars.size())),
        m_font, m_device);
    layout->setTextOption(m_option);
    layout->setCacheEnabled(true);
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
    return *m_kept.add(stretch, 0, [&] { return makeLayout(lineStart + start, end - start); });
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
