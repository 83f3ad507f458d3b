#include "core/WrapInParts.h"

#include "core/RowLayout.h"

#include <algorithm>
#include <thread>

namespace core {

using detail::RowLayout;

namespace {

    // The rows between looks at the cancel flag: a few hundred microseconds of wrapping.
    constexpr std::size_t kRowsBetweenLooks = 4096;

    bool cancelled(const std::atomic<bool>* cancel) noexcept
    {
        return cancel != nullptr && cancel->load(std::memory_order_relaxed);
    }

    // The rows of one part, from its first byte taken as a row start up to the first row that
    // starts at or past end (kept as next).
    struct PartRows {
        WrappedRows rows;
        std::size_t next = 0;
    };

    void wrapPart(const FontTables& tables, LineText line, Fixed width, std::size_t begin,
        std::size_t end, const std::atomic<bool>* cancel, PartRows& out)
    {
        RowLayout layout(tables, line, width);
        // About the rows of the part at an average row of 64 bytes, to spare the regrowth.
        out.rows.rows.reserve((end - begin) / 64 + 16);
        out.rows.margins.reserve((end - begin) / 64 + 16);
        std::size_t start = begin;
        std::size_t count = 0;
        // At least one row, for the one row of an empty line.
        do {
            if (++count % kRowsBetweenLooks == 0 && cancelled(cancel))
                break;
            out.rows.rows.push_back(start);
            start = layout.next(start);
            out.rows.margins.push_back(layout.margin());
        } while (start < end);
        out.next = start;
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
    WrappedRows& out, const std::atomic<bool>* cancel)
{
    const std::size_t n = line.bytes.size();
    const std::size_t count = wrapPartCount(n, parts);
    out.rows.clear();
    out.margins.clear();
    std::vector<std::size_t> bounds(count + 1);
    for (std::size_t i = 0; i <= count; ++i)
        bounds[i] = n / count * i + std::min(i, n % count);
    std::vector<PartRows> wrapped(count);
    {
        std::vector<std::jthread> threads;
        threads.reserve(parts.onThreads ? count - 1 : 0);
        for (std::size_t i = 1; i < count; ++i) {
            const auto part = [&, i] {
                wrapPart(tables, line, width, bounds[i], bounds[i + 1], cancel, wrapped[i]);
            };
            if (parts.onThreads)
                threads.emplace_back(part);
            else
                part();
        }
        // The first part's rows are the true ones: it starts at the line's start.
        wrapPart(tables, line, width, 0, bounds[1], cancel, wrapped[0]);
    }
    if (cancelled(cancel))
        return false;

    out.rows = std::move(wrapped[0].rows.rows);
    out.margins = std::move(wrapped[0].rows.margins);
    std::size_t start = wrapped[0].next;
    RowLayout layout(tables, line, width);
    std::size_t walked = 0;
    for (std::size_t i = 1; i < count && start < n; ++i) {
        const std::vector<std::size_t>& provisional = wrapped[i].rows.rows;
        auto at = provisional.begin();
        while (start < bounds[i + 1]) {
            at = std::lower_bound(at, provisional.end(), start);
            if (at != provisional.end() && *at == start) {
                // From a start both wraps share, the rows are the same: the part's are true.
                const auto from = at - provisional.begin();
                out.rows.insert(out.rows.end(), at, provisional.end());
                out.margins.insert(out.margins.end(), wrapped[i].rows.margins.begin() + from,
                    wrapped[i].rows.margins.end());
                start = wrapped[i].next;
                break;
            }
            if (++walked % kRowsBetweenLooks == 0 && cancelled(cancel))
                return false;
            out.rows.push_back(start);
            start = layout.next(start);
            out.margins.push_back(layout.margin());
        }
        // The part's memory goes as soon as it is joined: a 100 MiB line holds millions of rows.
        wrapped[i] = {};
    }
    return true;
}

} // namespace core
