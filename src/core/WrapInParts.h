#pragma once

#include "core/RowWrap.h"

#include <atomic>
#include <cstddef>
#include <vector>

// Every row of a long line wrapped on several threads at once, with the same result as wrapping
// it from its start on one.
namespace core {

// How a line is cut for wrapping in parallel.
struct WrapParts {
    // The threads to use at most; 0 takes the machine's (capped at kMaxThreads).
    std::size_t threads = 0;
    // The fewest bytes of a part: below about this many, starting a thread costs more than it
    // saves, and a part must hold many rows for its provisional rows to fall in step with the
    // true ones well before its end.
    std::size_t minPartBytes = std::size_t { 512 } * 1024;
    // Whether the parts are wrapped on threads of their own, or one after another on the calling
    // thread (the same result, for the fuzzer, whose short lines would cost mostly thread starts).
    bool onThreads = true;

    static constexpr std::size_t kMaxThreads = 16;
};

// A line's row starts and each row's margin (see RowLayout::margin), as LineRows keeps them.
struct WrappedRows {
    std::vector<std::size_t> rows;
    std::vector<Fixed> margins;
};

// The number of parts a line of size bytes is cut into.
std::size_t wrapPartCount(std::size_t size, const WrapParts& parts);

// Wraps the whole line into out: each part from its own start, taken as a provisional row start,
// on a thread of its own, then the parts joined in order, walking the true rows from the end of
// one part until they meet a provisional row start of the next (from where its rows are the true
// ones). A part the true rows never meet is wrapped on in the join, so the result always equals
// one wrap from the start. When cancel is set (it is looked at every few hundred rows), stops and
// returns false with out unspecified. With from, a row start of the line, only the rows from
// there on are wrapped (the first of them at from), as the wrap from the start has them.
bool wrapInParts(const FontTables& tables, LineText line, Fixed width, const WrapParts& parts,
    WrappedRows& out, const std::atomic<bool>* cancel = nullptr, std::size_t from = 0);

} // namespace core
