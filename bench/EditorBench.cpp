#include "TextGen.h"

#include "core/Editor.h"
#include "core/TextStore.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace {

constexpr std::int64_t kSmall = std::int64_t { 1 } << 20U;
constexpr std::int64_t kMedium = std::int64_t { 10 } << 20U;
constexpr std::int64_t kLarge = std::int64_t { 100 } << 20U;

std::size_t sizeOf(const benchmark::State& state)
{
    return static_cast<std::size_t>(state.range(0));
}

// A character typed anywhere in a text of 80-column lines through the editor (the store, the
// undo log and the caret), then taken back by undo, so that the log stays as small as it was.
void editorKeystrokeAnywhere(benchmark::State& state)
{
    core::TextStore store;
    store.assign(bench::makeText(sizeOf(state), 80, "\r\n"));
    core::Editor editor(store);
    editor.textReset();
    std::uint32_t seed = 7;
    for ([[maybe_unused]] auto _ : state) {
        seed = seed * 1664525U + 1013904223U;
        editor.moveTo(seed % store.size(), false);
        editor.insert("x", core::EditKind::Typing);
        editor.undo();
    }
}

// Ctrl+Left from the end of a line that is one word, the longest scan a word move makes, and a
// double click in its middle, which scans the word both ways.
void editorWordMoveOverLongLine(benchmark::State& state)
{
    core::TextStore store;
    store.assign(std::string(sizeOf(state), 'w'));
    core::Editor editor(store);
    for ([[maybe_unused]] auto _ : state)
        benchmark::DoNotOptimize(editor.motionFrom(store.size(), core::Motion::PreviousWord));
}

void editorDoubleClickInLongWord(benchmark::State& state)
{
    core::TextStore store;
    store.assign(std::string(sizeOf(state), 'w'));
    core::Editor editor(store);
    for ([[maybe_unused]] auto _ : state)
        benchmark::DoNotOptimize(editor.wordAt(store.size() / 2));
}

} // namespace

BENCHMARK(editorKeystrokeAnywhere)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMicrosecond);
BENCHMARK(editorWordMoveOverLongLine)->Arg(kSmall)->Arg(kMedium)->Unit(benchmark::kMillisecond);
BENCHMARK(editorDoubleClickInLongWord)->Arg(kSmall)->Arg(kMedium)->Unit(benchmark::kMillisecond);
