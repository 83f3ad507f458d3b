#pragma once

#include "core/LruCache.h"

#include <QFont>
#include <QTextLayout>
#include <QTextOption>
#include <cstddef>
#include <memory>

class QPaintDevice;

namespace core {
class TextStore;
}

namespace platform {

// The text layouts the text area draws with: one for each stretch of a line it shows, laid out
// the way the document's own block layouts were, row by row at the wrap width, from the bytes of
// the line decoded through the code page table. A layout starts at a row start (its first row is
// the first row shown of its line) and ends at the line's end or, for a long line, at a row start
// a little below the view. Layouts are kept until their line, the width or the font changes; only
// the few the screen needs are kept at all.
class RowLayouts {
public:
    explicit RowLayouts(const core::TextStore& store);
    ~RowLayouts();
    RowLayouts(const RowLayouts&) = delete;
    RowLayouts& operator=(const RowLayouts&) = delete;

    // The font, the device it is drawn on and the wrap width; every kept layout goes.
    void setFormat(const QFont& font, QPaintDevice* device, qreal wrapWidth);
    qreal wrapWidth() const noexcept { return m_wrapWidth; }
    // The distance between two rows, and the height of a row's own text (the layout's natural
    // height, a fraction of a pixel less).
    qreal rowHeight() const noexcept { return m_rowHeight; }
    qreal naturalHeight() const noexcept { return m_naturalHeight; }

    // The layout of bytes [start, end) of line, whose first byte is at lineStart in the store.
    // The reference stays valid until the next call of any member.
    const QTextLayout& layout(
        std::size_t line, std::size_t lineStart, std::size_t start, std::size_t end);

    // A kept layout of line from start that reaches at least to end, the end it reaches in
    // reach; null when none is kept. The reference stays valid until the next call of any member.
    const QTextLayout* keptReaching(
        std::size_t line, std::size_t start, std::size_t end, std::size_t& reach);

    // A layout for bytes [start, end) of line with an input method's preedit text shown at
    // offset preeditAt of the layout's text, as the document laid out its block with one:
    // formats in characters of the text with the preedit in it. It is not kept.
    std::unique_ptr<QTextLayout> preeditLayout(std::size_t lineStart, std::size_t start,
        std::size_t end, int preeditAt, const QString& preedit,
        const QList<QTextLayout::FormatRange>& formats) const;

    // Lines [first, first + removed) were replaced by inserted lines: their layouts go, those
    // below are renumbered.
    void linesReplaced(std::size_t first, std::size_t removed, std::size_t inserted);
    void clear();

private:
    // Bytes [start, end) of line.
    struct Stretch {
        std::size_t line = 0;
        std::size_t start = 0;
        std::size_t end = 0;
        bool operator==(const Stretch&) const = default;
    };

    std::unique_ptr<QTextLayout> makeLayout(std::size_t from, std::size_t length,
        int preeditAt = -1, const QString& preedit = QString(),
        const QList<QTextLayout::FormatRange>& formats = {}) const;

    const core::TextStore& m_store;
    QFont m_font;
    QPaintDevice* m_device = nullptr;
    QTextOption m_option;
    qreal m_wrapWidth = 0;
    qreal m_rowHeight = 0;
    qreal m_naturalHeight = 0;
    core::LruCache<Stretch, std::unique_ptr<QTextLayout>> m_kept;
};

} // namespace platform
