#include "TextGen.h"

#include "core/CodePage.h"
#include "core/LineBreaks.h"

#include <benchmark/benchmark.h>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kMiB = std::size_t { 1024 } * 1024;

void sizes(benchmark::internal::Benchmark* b)
{
    b->Arg(static_cast<std::int64_t>(kMiB))->Arg(static_cast<std::int64_t>(10 * kMiB));
    b->Arg(static_cast<std::int64_t>(100 * kMiB))->Unit(benchmark::kMillisecond);
}

std::size_t sizeOf(const benchmark::State& state)
{
    return static_cast<std::size_t>(state.range(0));
}

void setBytes(benchmark::State& state)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

// Finding that a CR LF text needs nothing: the common case of every load.
void normalizeCrLf(benchmark::State& state)
{
    std::string text = bench::makeText(sizeOf(state), 80, "\r\n");
    for ([[maybe_unused]] auto _ : state)
        benchmark::DoNotOptimize(core::normalizeLineBreaks(text));
    setBytes(state);
}

// Normalising a text of LF or lone CR breaks into a buffer made beforehand: the pass alone.
void normalizePass(benchmark::State& state, const char* lineBreak)
{
    const std::string source = bench::makeText(sizeOf(state), 80, lineBreak);
    std::string out(source.size() + core::missingBreakBytes(source), '\0');
    for ([[maybe_unused]] auto _ : state) {
        benchmark::DoNotOptimize(core::missingBreakBytes(source));
        core::normalizeInto(source, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    setBytes(state);
}

// The same through normalizeLineBreaks, which also allocates the longer text and frees the old.
void normalizeCopy(benchmark::State& state, const char* lineBreak)
{
    const std::string source = bench::makeText(sizeOf(state), 80, lineBreak);
    std::string text;
    for ([[maybe_unused]] auto _ : state) {
        state.PauseTiming();
        text = source;
        state.ResumeTiming();
        benchmark::DoNotOptimize(core::normalizeLineBreaks(text));
        benchmark::DoNotOptimize(text.data());
    }
    setBytes(state);
}

void normalizeLf(benchmark::State& state) { normalizePass(state, "\n"); }

void normalizeCr(benchmark::State& state) { normalizePass(state, "\r"); }

void normalizeLfAllocating(benchmark::State& state) { normalizeCopy(state, "\n"); }

void longestLine(benchmark::State& state)
{
    const std::string text = bench::makeText(sizeOf(state), 80, "\r\n");
    for ([[maybe_unused]] auto _ : state)
        benchmark::DoNotOptimize(core::longestLine(text));
    setBytes(state);
}

// Bytes to the characters the screen shows, length and conversion together.
void decode(benchmark::State& state)
{
    const std::string text = bench::makeText(sizeOf(state), 80, "\r\n");
    std::vector<char16_t> out(text.size());
    for ([[maybe_unused]] auto _ : state) {
        const std::size_t n = core::decodedLength(text);
        benchmark::DoNotOptimize(core::decodeText(text, out.data()));
        benchmark::DoNotOptimize(n);
    }
    setBytes(state);
}

// The text area's characters for the generated text, each break a paragraph separator.
std::vector<char16_t> textAreaCharacters(const std::string& text)
{
    std::vector<char16_t> chars(core::decodedLength(text));
    core::decodeText(text, chars.data());
    for (char16_t& ch : chars) {
        if (ch == u'\n')
            ch = core::kParagraphSeparator;
    }
    return chars;
}

// The characters of the text area back to bytes, length and conversion together.
void encode(benchmark::State& state)
{
    const std::string text = bench::makeText(sizeOf(state), 80, "\r\n");
    const std::vector<char16_t> chars = textAreaCharacters(text);
    const std::u16string_view view(chars.data(), chars.size());
    std::string out(text.size(), '\0');
    for ([[maybe_unused]] auto _ : state) {
        const std::size_t n = core::encodedLength(view);
        benchmark::DoNotOptimize(core::encodeText(view, out.data()));
        benchmark::DoNotOptimize(n);
    }
    setBytes(state);
}

// The no-change check: the text area's characters against the same text's bytes.
void match(benchmark::State& state)
{
    const std::string text = bench::makeText(sizeOf(state), 80, "\r\n");
    const std::vector<char16_t> chars = textAreaCharacters(text);
    const std::u16string_view view(chars.data(), chars.size());
    for ([[maybe_unused]] auto _ : state)
        benchmark::DoNotOptimize(core::matchEncoded(view, text));
    setBytes(state);
}

} // namespace

BENCHMARK(normalizeCrLf)->Apply(sizes);
BENCHMARK(normalizeLf)->Apply(sizes);
BENCHMARK(normalizeCr)->Apply(sizes);
BENCHMARK(normalizeLfAllocating)->Apply(sizes);
BENCHMARK(longestLine)->Apply(sizes);
BENCHMARK(decode)->Apply(sizes);
BENCHMARK(encode)->Apply(sizes);
BENCHMARK(match)->Apply(sizes);

BENCHMARK_MAIN();
