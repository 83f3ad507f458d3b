#include "core/StoreRows.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace core {

namespace {

    constexpr std::size_t kNone = static_cast<std::size_t>(-1);

} // namespace

// The rest of one long line's rows at one width, wrapped on a thread of its own (in parts, on
// more). The thread reads the line's copy and tabs, which nothing changes until it is cancelled and
// joined, and writes only here. It first waits for the caller to be idle for a moment, so that
// keys typed in a row do not each start a wrap of the whole line beside them; a caller that needs
// the rows hurries it.
struct StoreRows::Background {
    std::size_t line = 0;
    WrappedRows rows;
    std::atomic<bool> cancel { false };
    std::mutex mutex;
    std::condition_variable wake;
    bool hurry = false;
    // Set by the thread when it stops; finished says whether rows holds the rest.
    std::atomic<bool> done { false };
    bool finished = false;
    // Last, so that it is joined before the rest goes.
    std::jthread thread;

    // About the pause between two keys typed quickly.
    static constexpr std::chrono::milliseconds kIdle { 60 };

    // Whether the wrap is to be started (false when cancelled first).
    bool waitForIdle()
    {
        std::unique_lock lock(mutex);
        wake.wait_for(lock, kIdle, [this] { return hurry || cancel.load(); });
        return !cancel.load();
    }
    void stop(bool cancelled)
    {
        {
            const std::lock_guard lock(mutex);
            if (cancelled)
                cancel.store(true);
            hurry = true;
        }
        wake.notify_all();
        thread.join();
    }
};

StoreRows::StoreRows(const TextStore& store, const FontTables& tables, Fixed width)
    : StoreRows(store, tables, width, Limits {})
{
}

StoreRows::StoreRows(const TextStore& store, const FontTables& tables, Fixed width, Limits limits)
    : m_store(store)
    , m_tables(&tables)
    , m_width(width)
    , m_limits(limits)
    , m_lineCount(store.lineCount())
    , m_revision(store.revision())
    , m_long({ limits.longLines, limits.longLineBytes })
{
}

StoreRows::~StoreRows() { cancelBackground(); }

std::size_t StoreRows::lineCount() const { return m_store.lineCount(); }

std::size_t StoreRows::lineLength(std::size_t line) const
{
    return m_store.lineEnd(line) - m_store.lineStart(line);
}

void StoreRows::rowsFrom(
    std::size_t line, std::size_t from, std::size_t max, std::vector<std::size_t>& out)
{
    checkRevision();
    line = std::min(line, m_lineCount - 1);
    out.clear();
    if (lineLength(line) <= m_limits.longLine) {
        wrapRows(*m_tables, { shortLine(line) }, m_width, from, max, out);
        return;
    }
    LongLine& cached = longLine(line);
    if (cached.rows) {
        // From a row start of the line the rows are those already known, and the known rows go
        // on as far as asked.
        LineRows& rows = *cached.rows;
        const auto at = std::lower_bound(rows.rows().begin(), rows.rows().end(), from);
        if (at != rows.rows().end() && *at == from) {
            const auto index = static_cast<std::size_t>(at - rows.rows().begin());
            rows.knowRows(cached.bytes.view(), cached.tabs, index + std::min(max, kNone - index));
            const std::vector<std::size_t>& known = rows.rows();
            const std::size_t count = std::min(max, known.size() - index);
            out.assign(known.begin() + static_cast<std::ptrdiff_t>(index),
                known.begin() + static_cast<std::ptrdiff_t>(index + count));
            startBackground();
            return;
        }
    }
    wrapRows(*m_tables, cached.tabs.text(cached.bytes.view()), m_width, from, max, out);
    startBackground();
}

std::size_t StoreRows::rowStartOf(std::size_t line, std::size_t pos)
{
    checkRevision();
    line = std::min(line, m_lineCount - 1);
    // A line's first row starts at its start: a long line is neither copied nor wrapped for it.
    if (pos == 0)
        return 0;
    const std::vector<std::size_t>& rows = rowsThrough(line, pos);
    // The end of the line, and anything past it, belongs to the last row.
    const auto after = std::upper_bound(rows.begin(), rows.end(), pos);
    return *(after - 1);
}

std::size_t StoreRows::rowIndexOf(std::size_t line, std::size_t pos)
{
    checkRevision();
    line = std::min(line, m_lineCount - 1);
    if (pos == 0)
        return 0;
    const std::vector<std::size_t>& rows = rowsThrough(line, pos);
    return static_cast<std::size_t>(std::upper_bound(rows.begin(), rows.end(), pos) - rows.begin())
        - 1;
}

std::size_t StoreRows::rowCount(std::size_t line)
{
    checkRevision();
    return rowsThrough(std::min(line, m_lineCount - 1), kNone).size();
}

std::size_t StoreRows::rowStartAt(std::size_t line, std::size_t index)
{
    checkRevision();
    const std::vector<std::size_t>& rows
        = rowsCounted(std::min(line, m_lineCount - 1), std::min(index, kNone - 1) + 1);
    return rows[std::min(index, rows.size() - 1)];
}

std::size_t StoreRows::rowCountUpTo(std::size_t line, std::size_t limit)
{
    checkRevision();
    return std::min(rowsCounted(std::min(line, m_lineCount - 1), limit).size(), limit);
}

const std::vector<std::size_t>& StoreRows::rowsCounted(std::size_t line, std::size_t count)
{
    if (lineLength(line) <= m_limits.longLine)
        return shortRows(line);
    LongLine& cached = longLineWithRows(line);
    cached.rows->knowRows(cached.bytes.view(), cached.tabs, count);
    startBackground();
    return cached.rows->rows();
}

const std::vector<std::size_t>& StoreRows::rowsThrough(std::size_t line, std::size_t pos)
{
    if (lineLength(line) <= m_limits.longLine)
        return shortRows(line);
    LongLine& cached = longLineWithRows(line);
    LineRows& rows = *cached.rows;
    // A long stretch not known yet: the background wrap is further on with it than a wrap
    // started now would be.
    if (m_background && m_background->line == line && !rows.complete()
        && (pos >= rows.knownEnd() + m_limits.wrap.minPartBytes || pos >= cached.bytes.size()))
        takeBackground(true);
    rows.knowThrough(cached.bytes.view(), cached.tabs, pos, m_limits.wrap);
    startBackground();
    return rows.rows();
}

StoreRows::LongLine& StoreRows::longLineWithRows(std::size_t line)
{
    LongLine& cached = longLine(line);
    withRows(cached);
    return cached;
}

void StoreRows::withRows(LongLine& cached)
{
    if (!cached.rows)
        cached.rows = std::make_unique<LineRows>(*m_tables, m_width);
}

LinesReplaced StoreRows::replaced(const Replaced& edit)
{
    if (edit.removed == 0 && edit.inserted == 0)
        return { m_store.lineOf(edit.pos), 0, 0 };
    cancelBackground();
    if (m_store.revision() != m_revision + 1) {
        // Not the one edit after the last one seen: nothing cached can be trusted.
        const std::size_t before = m_lineCount;
        textReset();
        return { 0, before, m_lineCount };
    }
    const std::size_t first = m_store.lineOf(edit.pos);
    std::size_t insertedBreaks = 0;
    m_store.forEachSpan(edit.pos, edit.inserted, [&](std::string_view piece) {
        insertedBreaks += static_cast<std::size_t>(std::count(piece.begin(), piece.end(), '\n'));
    });
    const std::size_t lines = m_store.lineCount();
    const std::size_t removedBreaks = m_lineCount + insertedBreaks - lines;
    m_lineCount = lines;
    m_revision = m_store.revision();

    const std::size_t lastOld = first + removedBreaks;
    if (m_lastLong != kNone && m_lastLong > lastOld)
        m_lastLong = m_lastLong - removedBreaks + insertedBreaks;
    else if (m_lastLong != kNone && m_lastLong >= first
        && (removedBreaks != 0 || insertedBreaks != 0))
        m_lastLong = kNone;
    m_long.eraseIf([&](std::size_t& line, LongLine& cached) {
        if (line < first)
            return false;
        if (line > lastOld) {
            line = line - removedBreaks + insertedBreaks;
            return false;
        }
        // A line edited within keeps its cache while it stays long; lines that were joined or
        // split are made again when asked for.
        if (removedBreaks != 0 || insertedBreaks != 0)
            return true;
        const std::size_t start = m_store.lineStart(first);
        const std::size_t length = m_store.lineEnd(first) - start;
        if (length <= m_limits.longLine)
            return true;
        const std::size_t pos = edit.pos - start;
        cached.bytes.replace(pos, edit.removed, m_store.text(edit.pos, edit.inserted));
        const Replaced inLine { pos, edit.removed, edit.inserted };
        cached.tabs.apply(cached.bytes.view(), inLine);
        if (cached.rows)
            cached.rows->apply(cached.bytes.view(), cached.tabs, inLine);
        cached.previousRows.reset();
        return false;
    });
    startBackground();
    return { first, removedBreaks + 1, insertedBreaks + 1 };
}

void StoreRows::textReset()
{
    cancelBackground();
    m_lastLong = kNone;
    m_long.clear();
    m_scratchLine = kNone;
    m_shortRowsLine = kNone;
    m_lineCount = m_store.lineCount();
    m_revision = m_store.revision();
}

void StoreRows::setWidth(Fixed width)
{
    if (width == m_width)
        return;
    cancelBackground();
    m_long.forEach([&](LongLine& cached) {
        std::unique_ptr<LineRows> before = std::move(cached.rows);
        if (cached.previousRows && cached.previousWidth == width)
            cached.rows = std::move(cached.previousRows);
        cached.previousRows = std::move(before);
        cached.previousWidth = m_width;
    });
    m_width = width;
    m_shortRowsLine = kNone;
    startBackground();
}

void StoreRows::setTables(const FontTables& tables, Fixed width)
{
    cancelBackground();
    m_tables = &tables;
    m_width = width;
    m_shortRowsLine = kNone;
    m_long.forEach([](LongLine& cached) {
        cached.rows.reset();
        cached.previousRows.reset();
    });
}

std::size_t StoreRows::longLinesWithRows() const noexcept
{
    std::size_t count = 0;
    m_long.forEach([&](const LongLine& cached) {
        if (cached.rows)
            ++count;
    });
    return count;
}

std::size_t StoreRows::memoryUsage() const noexcept
{
    std::size_t bytes = m_scratch.capacity() + m_shortRows.capacity() * sizeof(std::size_t);
    m_long.forEach([&](const LongLine& cached) {
        bytes += sizeof(LongLine) + cached.bytes.capacity() + cached.tabs.memoryUsage();
        // The rows and the spare buffer LineRows keeps for its edits.
        for (const LineRows* rows : { cached.rows.get(), cached.previousRows.get() }) {
            if (rows != nullptr)
                bytes += sizeof(LineRows) + 2 * rows->rows().capacity() * sizeof(std::size_t);
        }
    });
    return bytes;
}

StoreRows::LongLine& StoreRows::longLine(std::size_t line)
{
    takeBackground(false);
    m_lastLong = line;
    if (LongLine* cached = m_long.find(line))
        return *cached;
    // Adding may drop another line's copy, which the background may be reading.
    cancelBackground();
    const std::size_t start = m_store.lineStart(line);
    const std::size_t length = m_store.lineEnd(line) - start;
    return m_long.add(line, length, [&] {
        LongLine cached;
        cached.bytes.reserve(length);
        m_store.forEachSpan(start, length, [&](std::string_view piece) {
            cached.tabs.append(piece, cached.bytes.size());
            cached.bytes.append(piece);
        });
        return cached;
    });
}

std::string_view StoreRows::shortLine(std::size_t line)
{
    // m_revision stands for the store's revision here because the callers have run checkRevision
    // first.
    if (m_scratchLine != line || m_scratchRevision != m_revision) {
        const std::size_t start = m_store.lineStart(line);
        const std::size_t length = m_store.lineEnd(line) - start;
        m_scratch.resize(length);
        m_store.copy(start, length, m_scratch.data());
        m_scratchLine = line;
        m_scratchRevision = m_revision;
    }
    return m_scratch;
}

const std::vector<std::size_t>& StoreRows::shortRows(std::size_t line)
{
    // Width and tables are not part of this key, so setWidth and setTables clear m_shortRowsLine
    // themselves.
    if (m_shortRowsLine != line || m_shortRowsRevision != m_revision) {
        m_shortRows.clear();
        // kNone as the row limit means no limit: the line is wrapped to its end.
        wrapRows(*m_tables, { shortLine(line) }, m_width, 0, kNone, m_shortRows);
        m_shortRowsLine = line;
        m_shortRowsRevision = m_revision;
    }
    return m_shortRows;
}

bool StoreRows::wrapping() const noexcept
{
    return m_background && !m_background->done.load(std::memory_order_acquire);
}

void StoreRows::settle() { takeBackground(true); }

bool StoreRows::allRowsKnown(std::size_t line)
{
    const LongLine* cached = m_long.peek(line);
    return cached != nullptr && cached->rows && cached->rows->complete();
}

void StoreRows::startBackground()
{
    if (!m_limits.background || m_background || m_lastLong == kNone)
        return;
    LongLine* cached = m_long.peek(m_lastLong);
    if (cached == nullptr || (cached->rows && cached->rows->complete()))
        return;
    withRows(*cached);
    auto job = std::make_unique<Background>();
    job->line = m_lastLong;
    Background* const running = job.get();
    const FontTables& tables = *m_tables;
    const LineText text = cached->tabs.text(cached->bytes.view());
    const Fixed width = m_width;
    const WrapParts parts = m_limits.wrap;
    const std::size_t from = cached->rows->knownEnd();
    try {
        job->thread = std::jthread([running, &tables, text, width, parts, from] {
            if (!running->waitForIdle()) {
                running->done.store(true, std::memory_order_release);
                return;
            }
            // A wrap that fails here (memory that cannot be had) leaves the rows unknown: they
            // are wrapped when asked, on the caller's thread, which reports the failure there.
            try {
                running->finished = wrapInParts(
                    tables, text, width, parts, running->rows, &running->cancel, from);
            } catch (...) {
                running->finished = false;
            }
            running->done.store(true, std::memory_order_release);
        });
    } catch (const std::system_error&) {
        // No thread to be had: the rows are wrapped when asked.
        return;
    }
    m_background = std::move(job);
}

void StoreRows::takeBackground(bool wait)
{
    if (!m_background || (!wait && !m_background->done.load(std::memory_order_acquire)))
        return;
    const std::unique_ptr<Background> job = std::move(m_background);
    job->stop(false);
    // Every change of width or tables cancels it first, so its rows are of this width.
    if (!job->finished)
        return;
    LongLine* cached = m_long.peek(job->line);
    if (cached != nullptr && cached->rows)
        cached->rows->takeRest(std::move(job->rows));
}

void StoreRows::cancelBackground() noexcept
{
    if (!m_background)
        return;
    m_background->stop(true);
    m_background.reset();
}

void StoreRows::checkRevision()
{
    if (m_store.revision() != m_revision)
        textReset();
}

} // namespace core
