#pragma once

#include "core/LineCopy.h"
#include "core/LineRows.h"
#include "core/LruCache.h"
#include "core/Replaced.h"
#include "core/TextStore.h"
#include "core/ViewModel.h"
#include "core/WrapInParts.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace core {

// The rows of the text in a TextStore at one width with one font's tables, for the view model.
// A short line is copied into a scratch buffer and wrapped for each query, which costs by the
// rows asked for and at most a short line's copy. A long line is kept as a contiguous copy with
// its tab offsets (the one list of them, which its LineRows are given), so that rows can be
// wrapped from any offset in it without reading the store, and gets its LineRows (every row start)
// the first time a row start before some offset is asked for; edits told through replaced() patch
// all three. At most a few long lines are kept (by count and by bytes), the least recently used
// going first.
class StoreRows final : public RowSource {
public:
    struct Limits {
        // A line of more bytes than this is long. A short line is copied again for each
        // question, which at this size costs a small part of wrapping a screen of its rows.
        std::size_t longLine = 16384;
        // The long lines kept at once, and the bytes of their copies together: older ones go
        // when either is passed, though the line asked for last always stays. A few lines, so
        // that a view moving among the long lines near it does not copy them again; 64 MiB, so
        // that the longest lines the area is made for are kept, alone if need be.
        std::size_t longLines = 4;
        std::size_t longLineBytes = std::size_t { 64 } * 1024 * 1024;
        // How a long line is cut when all its rows are wrapped at once, in parallel.
        WrapParts wrap {};
        // Whether the rest of the rows of the long line asked for last are wrapped on another
        // thread while nothing is asked, so that a jump deep into it finds them known.
        bool background = true;
    };

    StoreRows(const TextStore& store, const FontTables& tables, Fixed width);
    StoreRows(const TextStore& store, const FontTables& tables, Fixed width, Limits limits);
    ~StoreRows() override;

    std::size_t lineCount() const override;
    std::size_t lineLength(std::size_t line) const override;
    void rowsFrom(std::size_t line, std::size_t from, std::size_t max,
        std::vector<std::size_t>& out) override;
    std::size_t rowStartOf(std::size_t line, std::size_t pos) override;
    // The number of the row of line that holds pos (0 for the first row), the line's number of
    // rows, and the start of its row of that number (the last row's for a number past them).
    // Like rowStartOf, all but a position at the line's start know the line's every row start.
    std::size_t rowIndexOf(std::size_t line, std::size_t pos) override;
    std::size_t rowCount(std::size_t line) override;
    std::size_t rowStartAt(std::size_t line, std::size_t index) override;
    std::size_t rowCountUpTo(std::size_t line, std::size_t limit) override;

    // The store made the replacement edit says (what TextStore::replace returned); the cached
    // lines it touched are patched or dropped, those below it renumbered. Returns the lines it
    // replaced, for the view model.
    LinesReplaced replaced(const Replaced& edit);
    // The store's whole text was replaced (a load, an assign): every cached line goes.
    void textReset();
    // Every row changes: the row starts of the long lines are put aside (those of the width
    // before come back, so that going back and forth between two widths, as a maximise and a
    // restore do, wraps a long line only once at each); their bytes stay.
    void setWidth(Fixed width);
    // Every row changes and nothing kept can come back.
    void setTables(const FontTables& tables, Fixed width);

    Fixed width() const noexcept { return m_width; }
    // Whether every row start of a long line is known now (false for a line not kept).
    bool allRowsKnown(std::size_t line);
    // Stops the background wrap, whose rows are lost, before something it reads that is not this
    // object's changes (the tables, before setTables); the next question starts it again.
    void stopBackground() noexcept { cancelBackground(); }
    // Whether rows are being wrapped in the background; settle() waits for them and takes them.
    bool wrapping() const noexcept;
    void settle();
    // The long lines kept now, and how many of them hold their row starts.
    std::size_t longLinesKept() const noexcept { return m_long.size(); }
    std::size_t longLinesWithRows() const noexcept;
    // The bytes the caches hold allocated (copies, tabs, row starts), roughly.
    std::size_t memoryUsage() const noexcept;

private:
    struct LongLine {
        LineCopy bytes;
        LineTabs tabs;
        std::unique_ptr<LineRows> rows;
        // The row starts at the width before the last change, until an edit of the line.
        std::unique_ptr<LineRows> previousRows;
        Fixed previousWidth = 0;
    };
    // A long line weighs the bytes of its copy.
    struct CopyBytes {
        std::size_t operator()(const LongLine& cached) const noexcept
        {
            return cached.bytes.size();
        }
    };

    // The long line's cache, made when missing; the least recently used one goes when too many
    // are kept.
    LongLine& longLine(std::size_t line);
    // The bytes of a short line in the scratch buffer.
    std::string_view shortLine(std::size_t line);
    // The row starts of the line from its first through the row that holds pos (all of them for
    // pos past its end), wrapped as far as asked and kept (a short line's all at once, kept only
    // while it is the last one asked).
    const std::vector<std::size_t>& rowsThrough(std::size_t line, std::size_t pos);
    // The row starts of the line from its first, at least count of them (all of a short line).
    const std::vector<std::size_t>& rowsCounted(std::size_t line, std::size_t count);
    // The long line's cache with its row starts, made (knowing none) when missing.
    LongLine& longLineWithRows(std::size_t line);
    void withRows(LongLine& cached);
    // The row starts of a short line, kept for the last one asked at the store's revision.
    const std::vector<std::size_t>& shortRows(std::size_t line);
    // The background wrap: started for the long line asked for last when its rows are not all
    // known, taken when done at the next question (or waited for when the question needs them),
    // and cancelled before anything it reads changes.
    struct Background;
    void startBackground();
    void takeBackground(bool wait);
    void cancelBackground() noexcept;
    // Drops every cache when the store changed without being told (a safety net; the caller
    // should tell every edit).
    void checkRevision();

    const TextStore& m_store;
    const FontTables* m_tables;
    Fixed m_width;
    Limits m_limits;
    std::size_t m_lineCount = 1;
    std::uint64_t m_revision = 0;
    // The long lines by line number.
    LruCache<std::size_t, LongLine, CopyBytes> m_long;
    std::string m_scratch;
    std::size_t m_scratchLine = static_cast<std::size_t>(-1);
    std::uint64_t m_scratchRevision = 0;
    std::vector<std::size_t> m_shortRows;
    std::size_t m_shortRowsLine = static_cast<std::size_t>(-1);
    std::uint64_t m_shortRowsRevision = 0;
    // The long line asked for last.
    std::size_t m_lastLong = static_cast<std::size_t>(-1);
    std::unique_ptr<Background> m_background;
};

} // namespace core
