#include "TextGen.h"

#include "core/TextStore.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <limits.h>
#include <malloc.h>
#include <map>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr std::int64_t kSmall = std::int64_t { 1 } << 20U;
constexpr std::int64_t kLarge = std::int64_t { 100 } << 20U;

void storeSizes(benchmark::internal::Benchmark* b)
{
    b->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);
}

void editSizes(benchmark::internal::Benchmark* b)
{
    b->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMicrosecond);
}

std::size_t sizeOf(const benchmark::State& state)
{
    return static_cast<std::size_t>(state.range(0));
}

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Generated files in the temporary folder, written once per size and break and removed at exit;
// the first read puts them in the page cache, as a file the user just saw would be.
class Files {
public:
    Files() = default;
    Files(const Files&) = delete;
    Files& operator=(const Files&) = delete;
    ~Files()
    {
        for (const auto& entry : m_paths)
            std::filesystem::remove(entry.second);
    }

    const std::string& get(std::size_t size, const char* lineBreak)
    {
        const std::string key = std::to_string(size) + lineBreak;
        auto it = m_paths.find(key);
        if (it != m_paths.end())
            return it->second;
        const std::string path = (std::filesystem::temp_directory_path()
            / ("irka-store-bench-" + std::to_string(getpid()) + "-"
                + std::to_string(m_paths.size())))
                                     .string();
        const std::string text = bench::makeText(size, 80, lineBreak);
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr || std::fwrite(text.data(), 1, text.size(), file) != text.size()) {
            std::perror(path.c_str());
            std::exit(1);
        }
        std::fclose(file);
        return m_paths.emplace(key, path).first->second;
    }

private:
    std::map<std::string, std::string> m_paths;
};

Files& files()
{
    static Files instance;
    return instance;
}

// One file descriptor, closed when it goes.
class Fd {
public:
    explicit Fd(int fd)
        : m_fd(fd)
    {
        if (fd < 0) {
            std::perror("open");
            std::exit(1);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { ::close(m_fd); }
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Asks for huge pages for the buffer, so that read() faults its pages in 512 times fewer; where
// transparent huge pages are off this changes nothing. The advice covers whole small pages from
// the mapping's start, so the mapping stays one piece that realloc can still grow in place.
void adviseHugePages(std::span<char> buffer)
{
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(buffer.data());
    char* const begin = buffer.data() - (address & (page - 1));
    const std::size_t length = ((address & (page - 1)) + buffer.size() + page - 1) & ~(page - 1);
    if (buffer.size() >= (std::size_t { 2 } << 20U))
        ::madvise(begin, length, MADV_HUGEPAGE);
}

// What the text area's layer does on a load: the size once, one read() into the store's own
// buffer until it is full or the file ends, then the breaks normalised and the lines indexed.
void loadFile(core::TextStore& store, const std::string& path, bool hugePages = true)
{
    const Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info { };
    ::fstat(fd.get(), &info);
    const std::span<char> buffer = store.beginLoad(static_cast<std::size_t>(info.st_size));
    if (hugePages)
        adviseHugePages(buffer);
    std::size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t n = ::read(fd.get(), buffer.data() + done, buffer.size() - done);
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    store.endLoad(done);
}

void load(benchmark::State& state, const char* lineBreak, bool hugePages = true)
{
    const std::string& path = files().get(sizeOf(state), lineBreak);
    std::size_t lines = 0;
    for ([[maybe_unused]] auto _ : state) {
        auto store = std::make_unique<core::TextStore>();
        loadFile(*store, path, hugePages);
        lines = store->lineCount();
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
    state.counters["lines"] = static_cast<double>(lines);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void storeLoadCrLf(benchmark::State& state) { load(state, "\r\n"); }

// An LF file: every break gains its CR in the one pass that writes the stored form.
void storeLoadLf(benchmark::State& state) { load(state, "\n"); }

// The CR LF load into a buffer of ordinary pages, for comparison.
void storeLoadCrLfSmallPages(benchmark::State& state) { load(state, "\r\n", false); }

// Save: the spans straight from the store into a new file, IOV_MAX of them per writev. The
// fsync after it is timed apart and reported as a counter.
void storeSave(benchmark::State& state)
{
    core::TextStore store;
    store.assign(bench::makeText(sizeOf(state), 80, "\r\n"));
    const std::string path = files().get(1, "save");
    double fsyncMs = 0;
    std::vector<iovec> spans;
    for ([[maybe_unused]] auto _ : state) {
        const Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        spans.clear();
        store.forEachSpan(0, store.size(), [&spans](std::string_view piece) {
            spans.push_back({ const_cast<char*>(piece.data()), piece.size() });
        });
        for (std::size_t i = 0; i < spans.size(); i += IOV_MAX) {
            const int n = static_cast<int>(std::min<std::size_t>(IOV_MAX, spans.size() - i));
            if (::writev(fd.get(), spans.data() + i, n) < 0) {
                state.SkipWithError("writev failed");
                return;
            }
        }
        state.PauseTiming();
        const Clock::time_point start = Clock::now();
        ::fsync(fd.get());
        fsyncMs += millisecondsSince(start);
        state.ResumeTiming();
    }
    state.counters["fsync_ms"] = fsyncMs / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

// One-byte edits in a freshly loaded text, each far from the one before: alternately near the
// start and near the end, or anywhere, typing and erasing by turns. Each edit is the first in
// its chunk, which then moves out of the loaded buffer. The slowest edit is a counter.
void edit(benchmark::State& state, bool jumps)
{
    const std::size_t size = sizeOf(state);
    core::TextStore store;
    store.assign(bench::makeText(size, 80, "\r\n"));
    std::uint32_t seed = 7;
    double worstUs = 0;
    std::size_t i = 0;
    for ([[maybe_unused]] auto _ : state) {
        seed = seed * 1664525U + 1013904223U;
        const std::size_t far = jumps ? (i % 2 == 0 ? 10 : store.size() - 10) : 0;
        const std::size_t pos = jumps ? far : static_cast<std::size_t>(seed) % store.size();
        const Clock::time_point start = Clock::now();
        if (i % 4 < 2)
            store.replace(pos, 0, "x");
        else
            store.replace(pos, 1, {});
        worstUs = std::max(worstUs, millisecondsSince(start) * 1000);
        ++i;
    }
    state.counters["worst_us"] = worstUs;
}

void storeEditJump(benchmark::State& state) { edit(state, true); }

void storeEditAnywhere(benchmark::State& state) { edit(state, false); }

// What a plain gap buffer does on the first edit after the caret jumps from one end of the
// text to the other: it moves the gap across half of it, here as one memmove of half the size.
void gapBufferJump(benchmark::State& state)
{
    const std::size_t size = sizeOf(state);
    std::vector<char> buffer(size + 4096, 'a');
    bool forth = true;
    for ([[maybe_unused]] auto _ : state) {
        char* const base = buffer.data();
        if (forth)
            std::memmove(base + 4096, base, size / 2);
        else
            std::memmove(base, base + 4096, size / 2);
        forth = !forth;
        benchmark::ClobberMemory();
    }
}

// The heap the process uses, as malloc counts it (small blocks and mapped ones).
double heapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

// The memory of the store and its index for a loaded file, as the store counts it and as the
// heap grew; the loop times a line query anywhere in it.
void storeMemory(benchmark::State& state)
{
    const std::string& path = files().get(sizeOf(state), "\r\n");
    const double before = heapBytes();
    core::TextStore store;
    loadFile(store, path);
    const double heap = heapBytes() - before;
    std::uint32_t seed = 11;
    for ([[maybe_unused]] auto _ : state) {
        seed = seed * 1664525U + 1013904223U;
        const std::size_t line = store.lineOf(seed % store.size());
        benchmark::DoNotOptimize(store.lineStart(line) + store.lineEnd(line));
    }
    state.counters["store_MB"] = static_cast<double>(store.memoryUsage()) / 1e6;
    state.counters["heap_MB"] = heap / 1e6;
    state.counters["chunks"] = static_cast<double>(store.chunkCount());
}

} // namespace

BENCHMARK(storeLoadCrLf)->Apply(storeSizes);
BENCHMARK(storeLoadLf)->Apply(storeSizes);
BENCHMARK(storeLoadCrLfSmallPages)->Apply(storeSizes);
BENCHMARK(storeSave)->Apply(storeSizes);
BENCHMARK(storeEditJump)->Apply(editSizes);
BENCHMARK(storeEditAnywhere)->Apply(editSizes);
BENCHMARK(gapBufferJump)->Apply(editSizes);
BENCHMARK(storeMemory)->Apply(editSizes);
