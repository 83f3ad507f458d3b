#include "core/WrapInParts.h"

#include "core/RowLayout.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <set>
#include <system_error>
#include <thread>

namespace core {

using detail::RowLayout;

namespace {

    // The rows between looks at the cancel flag: well under a millisecond of wrapping even where
    // every row is broken anywhere, so that whoever cancels does not wait long for the stop.
    constexpr std::size_t kRowsBetweenLooks = 128;

    bool cancelled(const std::atomic<bool>* cancel) noexcept
    {
        return cancel != nullptr && cancel->load(std::memory_order_relaxed);
    }

    // Rows of a part are wrapped from every byte of its first row at once, at most this many: the
    // true rows enter the part at one of them (greedy rows wrapped from a later start do not end
    // before those from an earlier one), so their rows are known whatever row they enter by.
    constexpr std::size_t kEntries = 512;
    // The rows of those wraps together, at most this many times the rows of one wrap through the
    // part: wraps that meet go on as one, which in prose is within a row or two and in one word of
    // random letters a few times one wrap's rows; rows of one repeated letter never meet, and past
    // this only the first wrap goes on.
    constexpr std::size_t kEntryWork = 6;
    // Unless half of them have met after this many rows each.
    constexpr std::size_t kEarlyRows = 32;

    // Rows of one part: each with the start of the row after it, in the order of their starts.
    struct PartRows {
        WrappedRows rows;
        std::vector<std::size_t> nexts;
    };

    // The rows of the first part, the true ones from begin, up to the first row that starts at or
    // past end; returns that row's start.
    std::size_t wrapFirstPart(const FontTables& tables, LineText line, Fixed width,
        std::size_t begin, std::size_t end, const std::atomic<bool>* cancel, WrappedRows& out)
    {
        RowLayout layout(tables, line, width);
        // About the rows of the line at an average row of 64 bytes, to spare the regrowth.
        const std::size_t expected = (line.bytes.size() - begin) / 64 + 16;
        out.rows.reserve(expected);
        out.margins.reserve(expected);
        std::size_t start = begin;
        std::size_t count = 0;
        // At least one row, for the one row of an empty line.
        do {
            if (++count % kRowsBetweenLooks == 0 && cancelled(cancel))
                break;
            out.rows.push_back(start);
            start = layout.next(start);
            out.margins.push_back(layout.margin());
        } while (start < end);
        return start;
    }

    // The rows of a later part, wrapped from each byte of its first row as a provisional row
    // start, until every wrap has left the part.
    void wrapPart(const FontTables& tables, LineText line, Fixed width, std::size_t begin,
        std::size_t end, const std::atomic<bool>* cancel, PartRows& out)
    {
        RowLayout layout(tables, line, width);
        out.rows.rows.reserve((end - begin) / 64 + 16);
        out.rows.margins.reserve((end - begin) / 64 + 16);
        out.nexts.reserve((end - begin) / 64 + 16);
        std::size_t count = 0;
        auto row = [&](std::size_t start) {
            const std::size_t next = layout.next(start);
            out.rows.rows.push_back(start);
            out.rows.margins.push_back(layout.margin());
            out.nexts.push_back(next);
            return next;
        };
        const std::size_t first = row(begin);
        const std::size_t entriesEnd = std::min({ first, begin + kEntries, end });
        // The wraps' next rows, taken smallest first so that the rows come in order; wraps that
        // reach the same start are one from there.
        std::set<std::size_t> heads;
        for (std::size_t entry = begin + 1; entry < entriesEnd; ++entry)
            heads.insert(entry);
        heads.insert(first);
        const std::size_t entries = heads.size();
        const std::size_t budget
            = kEntryWork * ((end - begin) / std::max<std::size_t>(1, first - begin) + 1)
            + 2 * kEntries;
        while (heads.size() > 1 && *heads.begin() < end) {
            if (++count % kRowsBetweenLooks == 0 && cancelled(cancel))
                return;
            const std::size_t start = *heads.begin();
            heads.erase(heads.begin());
            heads.insert(row(start));
            // Wraps that do not meet soon (one repeated letter) never do: only the first goes on.
            const std::size_t rows = out.rows.rows.size();
            if (rows > budget || (rows > kEarlyRows * entries && heads.size() > entries / 2))
                heads.erase(std::next(heads.begin()), heads.end());
        }
        // One wrap left: its rows follow one another.
        for (std::size_t start = *heads.begin(); start < end;) {
            if (++count % kRowsBetweenLooks == 0 && cancelled(cancel))
                return;
            start = row(start);
        }
    }

} // namespace

std::size_t wrapPartCount(std::size_t size, const WrapParts& parts)
{
    std::size_t threads = parts.threads;
    if (threads == 0)
        threads
            = std::min<std::size_t>(WrapParts::kMaxThreads, std::thread::hardware_concurrency());
    const std::size_t bySize = size / std::max<std::size_t>(1, parts.minPartBytes);
    return std::max<std::size_t>(1, std::min(threads, bySize));
}

bool wrapInParts(const FontTables& tables, LineText line, Fixed width, const WrapParts& parts,
    WrappedRows& out, const std::atomic<bool>* cancel, std::size_t from)
{
    const std::size_t n = line.bytes.size();
    from = std::min(from, n);
    const std::size_t length = n - from;
    const std::size_t count = wrapPartCount(length, parts);
    out.rows.clear();
    out.margins.clear();
    std::vector<std::size_t> bounds(count + 1);
    for (std::size_t i = 0; i <= count; ++i)
        bounds[i] = from + length / count * i + std::min(i, length % count);
    std::vector<PartRows> wrapped(count);
    // A part that fails (memory that cannot be had) hands its failure to the calling thread,
    // which raises it once every part has stopped: nothing may leave a thread's function.
    std::vector<std::exception_ptr> failures(count);
    std::size_t start = 0;
    {
        std::vector<std::jthread> threads;
        threads.reserve(parts.onThreads ? count - 1 : 0);
        for (std::size_t i = 1; i < count; ++i) {
            const auto part = [&, i] {
                try {
                    wrapPart(tables, line, width, bounds[i], bounds[i + 1], cancel, wrapped[i]);
                } catch (...) {
                    failures[i] = std::current_exception();
                }
            };
            bool started = false;
            if (parts.onThreads) {
                // A thread that cannot be started leaves its part to the calling thread.
                try {
                    threads.emplace_back(part);
                    started = true;
                } catch (const std::system_error&) {
                }
            }
            if (!started)
                part();
        }
        // The first part's rows are the true ones: it starts at a row start.
        try {
            start = wrapFirstPart(tables, line, width, from, bounds[1], cancel, out);
        } catch (...) {
            failures[0] = std::current_exception();
        }
    }
    for (const std::exception_ptr& failure : failures) {
        if (failure)
            std::rethrow_exception(failure);
    }
    if (cancelled(cancel))
        return false;

    RowLayout layout(tables, line, width);
    std::size_t walked = 0;
    for (std::size_t i = 1; i < count && start < n; ++i) {
        const PartRows& part = wrapped[i];
        const std::vector<std::size_t>& provisional = part.rows.rows;
        std::size_t at = 0;
        while (start < bounds[i + 1]) {
            if (++walked % kRowsBetweenLooks == 0 && cancelled(cancel))
                return false;
            if (at < provisional.size() && provisional[at] != start) {
                at = static_cast<std::size_t>(
                    std::lower_bound(provisional.begin() + static_cast<std::ptrdiff_t>(at),
                        provisional.end(), start)
                    - provisional.begin());
            }
            out.rows.push_back(start);
            if (at < provisional.size() && provisional[at] == start) {
                // The part wrapped a row from this start: it is the same row.
                out.margins.push_back(part.rows.margins[at]);
                start = part.nexts[at];
                ++at;
            } else {
                start = layout.next(start);
                out.margins.push_back(layout.margin());
            }
        }
        // The part's memory goes as soon as it is joined: a 100 MiB line holds millions of rows.
        wrapped[i] = {};
    }
    return true;
}

} // namespace core
