#include "BenchTables.h"
#include "TextGen.h"

#include "core/LineRows.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <iterator>
#include <string>
#include <vector>

// The row engine on one long line of Hungarian-like prose, with the tables measured from DejaVu
// Sans at 11 pixels (a snapshot, since the core benchmarks run without Qt).
namespace {

constexpr std::size_t kMiB = std::size_t { 1024 } * 1024;
constexpr core::Fixed kWidth = 480 * core::kFixedOne;
constexpr std::size_t kScreenRows = 40;

void sizes(benchmark::internal::Benchmark* b)
{
    b->Arg(static_cast<std::int64_t>(kMiB))->Arg(static_cast<std::int64_t>(10 * kMiB));
    b->Unit(benchmark::kMicrosecond);
}

const core::FontTables& tables() { return bench::dejaVuSansTables(); }

// The rows of a screen at a new width, the top anywhere in the line (deep inside it included):
// what the view wraps after the width changes.
void rowsForAScreen(benchmark::State& state)
{
    const std::string line = bench::makeText(static_cast<std::size_t>(state.range(0)), 0, "");
    core::LineTabs tabs;
    tabs.assign(line);
    std::uint32_t seed = 1;
    std::vector<std::size_t> rows;
    rows.reserve(kScreenRows);
    for ([[maybe_unused]] auto _ : state) {
        seed = seed * 1103515245U + 12345U;
        const std::size_t top = (static_cast<std::size_t>(seed) * 2654435761U) % line.size();
        rows.clear();
        core::wrapRows(tables(), tabs.text(line), kWidth - 64 * static_cast<core::Fixed>(seed % 7),
            top, kScreenRows, rows);
        benchmark::DoNotOptimize(rows.data());
    }
}

// One keystroke somewhere in the line (a byte typed, then taken back), with the cached rows
// patched after each: a round is two edits.
void rewrapAfterKeystrokesIn(benchmark::State& state, std::string line)
{
    core::LineTabs tabs;
    tabs.assign(line);
    core::LineRows rows(tables(), kWidth);
    rows.reset(line, tabs);
    std::uint32_t seed = 3;
    std::size_t relaid = 0;
    std::size_t edits = 0;
    for ([[maybe_unused]] auto _ : state) {
        seed = seed * 1103515245U + 12345U;
        const std::size_t at = (static_cast<std::size_t>(seed) * 2654435761U) % line.size();
        // The text's own edit (a move of the whole string here) is the store's cost, not ours.
        state.PauseTiming();
        line.insert(at, 1, 'k');
        state.ResumeTiming();
        tabs.apply(line, { at, 0, 1 });
        rows.apply(line, tabs, { at, 0, 1 });
        state.PauseTiming();
        line.erase(at, 1);
        state.ResumeTiming();
        tabs.apply(line, { at, 1, 0 });
        rows.apply(line, tabs, { at, 1, 0 });
        relaid += rows.relaid();
        ++edits;
        benchmark::DoNotOptimize(rows.rows().data());
    }
    state.counters["relaid"]
        = benchmark::Counter(static_cast<double>(relaid) / static_cast<double>(edits));
    // Two edits a round: report the time of one.
    state.SetItemsProcessed(static_cast<std::int64_t>(edits) * 2);
}

void rewrapAfterKeystroke(benchmark::State& state)
{
    rewrapAfterKeystrokesIn(
        state, bench::makeText(static_cast<std::size_t>(state.range(0)), 0, ""));
}

// The same in a line that is one word (no space, no break): every row is broken anywhere.
void rewrapAfterKeystrokeInOneWord(benchmark::State& state)
{
    rewrapAfterKeystrokesIn(state, std::string(static_cast<std::size_t>(state.range(0)), 'x'));
}

// Every row start of a line that is one word, as the first question before an offset in it
// needs.
void rowsOfOneWord(benchmark::State& state)
{
    const std::string line(static_cast<std::size_t>(state.range(0)), 'x');
    for ([[maybe_unused]] auto _ : state) {
        core::LineTabs tabs;
        tabs.assign(line);
        core::LineRows rows(tables(), kWidth);
        rows.reset(line, tabs);
        benchmark::DoNotOptimize(rows.rows().data());
    }
}

} // namespace

BENCHMARK(rowsForAScreen)->Apply(sizes);
BENCHMARK(rewrapAfterKeystroke)->Apply(sizes);
BENCHMARK(rewrapAfterKeystrokeInOneWord)->Apply(sizes);
BENCHMARK(rowsOfOneWord)->Apply(sizes);
