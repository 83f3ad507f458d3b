#include "BenchTables.h"
#include "TextGen.h"

#include "core/StoreRows.h"
#include "core/TextStore.h"
#include "core/ViewModel.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The view model over the rows of the stored text, as the view will drive it: a screen of rows
// after a width change, a keystroke in a long line, Ctrl+End and PageUp.
namespace {

constexpr std::size_t kMiB = std::size_t { 1024 } * 1024;
constexpr core::Fixed kWidth = 480 * core::kFixedOne;
constexpr std::size_t kScreenRows = 40;
constexpr std::size_t kTops = 16;

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from)
{
    return std::chrono::duration<double>(Clock::now() - from).count();
}

void linesSizes(benchmark::internal::Benchmark* b)
{
    b->Arg(static_cast<std::int64_t>(kMiB))->Arg(static_cast<std::int64_t>(100 * kMiB));
    b->Unit(benchmark::kMicrosecond);
}

void lineSizes(benchmark::internal::Benchmark* b)
{
    b->Arg(static_cast<std::int64_t>(kMiB))->Arg(static_cast<std::int64_t>(10 * kMiB));
    b->Unit(benchmark::kMicrosecond);
}

std::uint32_t nextRandom(std::uint32_t& seed)
{
    seed = seed * 1103515245U + 12345U;
    return seed >> 8;
}

// A store, its rows and a view of 40 rows over a generated text (0: one line).
struct Setup {
    Setup(std::size_t size, std::size_t lineLength)
        : rows(store, bench::dejaVuSansTables(), kWidth)
    {
        store.assign(bench::makeText(size, lineLength, "\r\n"));
        rows.textReset();
    }

    std::unique_ptr<core::ViewModel> view()
    {
        auto model = std::make_unique<core::ViewModel>(rows);
        model->setPixels(core::ViewPixels::forRows(kScreenRows));
        return model;
    }

    core::TextStore store;
    core::StoreRows rows;
};

// A text that is one long line of words (shape 0) or one word of random letters (1), its rows and
// a view of 40 rows over it.
struct LongLine {
    LongLine(std::int64_t shape, std::size_t size)
        : rows(store, bench::dejaVuSansTables(), kWidth)
        , view(rows)
    {
        std::string text = bench::makeText(size, 0, "");
        if (shape == 1)
            std::erase(text, ' ');
        store.assign(text);
        rows.textReset();
        view.textReset();
        view.setPixels(core::ViewPixels::forRows(kScreenRows));
    }

    core::TextStore store;
    core::StoreRows rows;
    core::ViewModel view;
};

core::Fixed widthOf(std::uint32_t round)
{
    return kWidth - 64 * static_cast<core::Fixed>(round % 7);
}

// Each round a new width, and the screen of the next of views after it.
void changeWidthUnder(
    benchmark::State& state, Setup& setup, std::vector<std::unique_ptr<core::ViewModel>>& views)
{
    std::uint32_t round = 0;
    for ([[maybe_unused]] auto _ : state) {
        setup.rows.setWidth(widthOf(++round));
        core::ViewModel& view = *views[round % views.size()];
        view.widthChanged();
        const std::vector<core::ShownRow>& rows = view.shownRows();
        benchmark::DoNotOptimize(rows.data());
    }
}

// The width changes with the top anywhere in the text: the view model keeps the top, takes it
// back to the greatest top if need be, and the screen's rows are wrapped.
void storeRowsScreenAfterWidthChange(benchmark::State& state)
{
    Setup setup(static_cast<std::size_t>(state.range(0)), 80);
    std::vector<std::unique_ptr<core::ViewModel>> views;
    std::uint32_t seed = 1;
    for (std::size_t i = 0; i < kTops; ++i) {
        views.push_back(setup.view());
        views.back()->setTop({ nextRandom(seed) % setup.rows.lineCount(), 0 });
    }
    changeWidthUnder(state, setup, views);
}

// The same deep inside one long line. The tops are placed once, at the first width; after a
// change of width each view keeps its top and shows its rows wrapped from there. A top more than
// a screen from the end needs no greatest top, so nothing else of the line is wrapped.
void storeRowsScreenInLongLineAfterWidthChange(benchmark::State& state)
{
    Setup setup(static_cast<std::size_t>(state.range(0)), 0);
    std::vector<std::unique_ptr<core::ViewModel>> views;
    std::uint32_t seed = 2;
    const std::size_t length = setup.rows.lineLength(0);
    for (std::size_t i = 0; i < kTops; ++i) {
        views.push_back(setup.view());
        views.back()->setTop({ 0, length / 8 + nextRandom(seed) % (length * 3 / 4) });
    }
    changeWidthUnder(state, setup, views);
}

// widthChanged with the top at the end of one long line, which needs the greatest top: every
// row of the line at the new width, once (later questions use the rows kept).
void storeRowsGreatestTopInLongLine(benchmark::State& state)
{
    Setup setup(static_cast<std::size_t>(state.range(0)), 0);
    const auto view = setup.view();
    std::uint32_t round = 0;
    for ([[maybe_unused]] auto _ : state) {
        setup.rows.setWidth(widthOf(++round));
        view->setTop({ 0, setup.rows.lineLength(0) });
        view->widthChanged();
        const std::vector<core::ShownRow>& rows = view->shownRows();
        benchmark::DoNotOptimize(rows.data());
    }
}

// The same going back and forth between two widths, as a maximise and a restore do: the row
// starts of the width before are kept, so only the first visit of each width (left out here)
// wraps the whole line.
void storeRowsBackAndForthInLongLine(benchmark::State& state)
{
    Setup setup(static_cast<std::size_t>(state.range(0)), 0);
    const auto view = setup.view();
    view->widthChanged();
    setup.rows.setWidth(widthOf(1));
    view->widthChanged();
    std::uint32_t round = 1;
    for ([[maybe_unused]] auto _ : state) {
        setup.rows.setWidth(widthOf(++round % 2));
        view->widthChanged();
        const std::vector<core::ShownRow>& rows = view->shownRows();
        benchmark::DoNotOptimize(rows.data());
    }
}

// The first question about a long line: its bytes copied out of the store's chunks into one
// buffer, its tabs found, and a screen of rows from somewhere inside it.
void storeRowsFirstUseOfLongLine(benchmark::State& state)
{
    Setup setup(static_cast<std::size_t>(state.range(0)), 0);
    std::vector<std::size_t> starts;
    std::uint32_t seed = 4;
    const std::size_t length = setup.rows.lineLength(0);
    for ([[maybe_unused]] auto _ : state) {
        // Dropping the last round's copy is left out.
        state.PauseTiming();
        setup.rows.textReset();
        state.ResumeTiming();
        setup.rows.rowsFrom(0, nextRandom(seed) % length, kScreenRows + 1, starts);
        benchmark::DoNotOptimize(starts.data());
    }
    state.counters["cache_MB"] = static_cast<double>(setup.rows.memoryUsage()) / 1e6;
}

// A byte typed on the screen at the start (where 0) or in the middle (1) of one long line (and
// taken back in the next round),
// through the store, the rows (the line's copy and its row starts patched) and the view model,
// then the screen. The line is of words (shape 0) or one word of random letters (1), whose rows
// all move at each edit.
void storeRowsKeystrokeInLongLine(benchmark::State& state)
{
    LongLine setup(state.range(0), static_cast<std::size_t>(state.range(1)));
    core::TextStore& store = setup.store;
    core::StoreRows& rows = setup.rows;
    core::ViewModel& view = setup.view;
    const std::size_t length = rows.lineLength(0);
    view.setTop({ 0, rows.rowStartOf(0, state.range(2) == 0 ? 0 : length / 2) });
    // The screen's text, roughly: the keys go somewhere in it.
    const std::size_t top = view.top().offset;
    const std::size_t onScreen = 20 * kScreenRows;
    std::uint32_t seed = 3;
    std::size_t typed = 0;
    bool pending = false;
    for ([[maybe_unused]] auto _ : state) {
        const core::Replaced replaced = pending
            ? store.replace(typed, 1, "")
            : store.replace(typed = top + nextRandom(seed) % onScreen, 0, "k");
        pending = !pending;
        const core::LinesReplaced lines = rows.replaced(replaced);
        view.linesReplaced(lines.first, lines.removed, lines.inserted);
        const std::vector<core::ShownRow>& shown = view.shownRows();
        benchmark::DoNotOptimize(shown.data());
    }
    state.counters["cache_MB"] = static_cast<double>(rows.memoryUsage()) / 1e6;
}

// Ctrl+End from the start of the text, then PageUp ten times, each followed by the screen's
// rows: the time is that of the eleven keys, with the average Ctrl+End, the average and the
// slowest PageUp beside it.
void storeRowsCtrlEndPageUp(benchmark::State& state)
{
    Setup setup(static_cast<std::size_t>(state.range(0)), 80);
    const auto view = setup.view();
    const core::PlaceInRow place = [](const core::Row& row) { return row.start + 20; };
    double ctrlEnd = 0;
    double pageUps = 0;
    double slowestPageUp = 0;
    std::size_t rounds = 0;
    for ([[maybe_unused]] auto _ : state) {
        view->setTop({});
        const core::TextPoint end { setup.rows.lineCount() - 1,
            setup.rows.lineLength(setup.rows.lineCount() - 1) };
        auto start = Clock::now();
        view->ensureVisible(end);
        benchmark::DoNotOptimize(view->shownRows().data());
        const double first = seconds(start);
        core::TextPoint caret = end;
        for (int i = 0; i < 10; ++i) {
            start = Clock::now();
            caret = view->pageUp(caret, place).value_or(caret);
            benchmark::DoNotOptimize(view->shownRows().data());
            const double page = seconds(start);
            slowestPageUp = std::max(slowestPageUp, page);
            pageUps += page;
        }
        ctrlEnd += first;
        ++rounds;
    }
    state.counters["ctrl_end_us"] = ctrlEnd / static_cast<double>(rounds) * 1e6;
    state.counters["page_up_us"] = pageUps / static_cast<double>(rounds * 10) * 1e6;
    state.counters["worst_page_up_us"] = slowestPageUp * 1e6;
}

// Ctrl+End in a text that is one long line, right after the text is set (nothing of the line
// known yet), or once the rows wrapped in the background after its first screen are in (settled
// 1), then PageUp and PageDown, each with its screen: the time is that of the three keys, each
// reported beside it. The line is of words (shape 0) or one word of random letters (1).
void storeRowsCtrlEndInLongLine(benchmark::State& state)
{
    LongLine setup(state.range(0), static_cast<std::size_t>(state.range(1)));
    core::StoreRows& rows = setup.rows;
    core::ViewModel& view = setup.view;
    const core::PlaceInRow place = [](const core::Row& row) { return row.start + 20; };
    double ctrlEnd = 0;
    double pageUp = 0;
    double pageDown = 0;
    std::size_t rounds = 0;
    for ([[maybe_unused]] auto _ : state) {
        state.PauseTiming();
        rows.textReset();
        view.textReset();
        if (state.range(2) == 1) {
            benchmark::DoNotOptimize(view.shownRows().data());
            rows.settle();
        }
        state.ResumeTiming();
        const core::TextPoint end { 0, rows.lineLength(0) };
        auto start = Clock::now();
        view.ensureVisible(end);
        benchmark::DoNotOptimize(view.shownRows().data());
        ctrlEnd += seconds(start);
        start = Clock::now();
        const core::TextPoint caret = view.pageUp(end, place).value_or(end);
        benchmark::DoNotOptimize(view.shownRows().data());
        pageUp += seconds(start);
        start = Clock::now();
        view.pageDown(caret, place);
        benchmark::DoNotOptimize(view.shownRows().data());
        pageDown += seconds(start);
        ++rounds;
    }
    state.counters["ctrl_end_us"] = ctrlEnd / static_cast<double>(rounds) * 1e6;
    state.counters["page_up_us"] = pageUp / static_cast<double>(rounds) * 1e6;
    state.counters["page_down_us"] = pageDown / static_cast<double>(rounds) * 1e6;
}

void longLineShapes(benchmark::internal::Benchmark* b)
{
    b->Args({ 0, static_cast<std::int64_t>(kMiB), 0 })
        ->Args({ 0, static_cast<std::int64_t>(10 * kMiB), 0 })
        ->Args({ 1, static_cast<std::int64_t>(10 * kMiB), 0 })
        ->Args({ 0, static_cast<std::int64_t>(100 * kMiB), 0 });
    b->Unit(benchmark::kMillisecond);
}

// Settled: each round waits untimed for a whole line's wrap, so a round count is set instead of
// running until the short keys add up to the benchmark's time.
void settledLongLineShapes(benchmark::internal::Benchmark* b)
{
    b->Args({ 0, static_cast<std::int64_t>(10 * kMiB), 1 })
        ->Args({ 1, static_cast<std::int64_t>(10 * kMiB), 1 })
        ->Args({ 0, static_cast<std::int64_t>(100 * kMiB), 1 });
    b->Unit(benchmark::kMillisecond)->Iterations(8);
}

// Shape, length and where: the middle of lines of 1 and 10 MiB of both shapes, the start of one of
// 100 MiB.
void keystrokePlaces(benchmark::internal::Benchmark* b)
{
    b->Args({ 0, static_cast<std::int64_t>(kMiB), 1 })
        ->Args({ 0, static_cast<std::int64_t>(10 * kMiB), 1 })
        ->Args({ 1, static_cast<std::int64_t>(10 * kMiB), 1 })
        ->Args({ 0, static_cast<std::int64_t>(100 * kMiB), 0 });
    b->Unit(benchmark::kMicrosecond);
}

} // namespace

BENCHMARK(storeRowsScreenAfterWidthChange)->Apply(linesSizes);
BENCHMARK(storeRowsScreenInLongLineAfterWidthChange)->Apply(lineSizes);
BENCHMARK(storeRowsGreatestTopInLongLine)->Apply(lineSizes);
BENCHMARK(storeRowsBackAndForthInLongLine)->Apply(lineSizes);
BENCHMARK(storeRowsFirstUseOfLongLine)->Apply(lineSizes);
BENCHMARK(storeRowsKeystrokeInLongLine)->Apply(keystrokePlaces);
BENCHMARK(storeRowsCtrlEndPageUp)->Apply(linesSizes);
BENCHMARK(storeRowsCtrlEndInLongLine)->Apply(longLineShapes);
BENCHMARK(storeRowsCtrlEndInLongLine)->Apply(settledLongLineShapes);
