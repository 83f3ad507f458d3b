/*
 * Checks the store's loading, editing and queries, for the most part by comparing it with the
 * plain model after a change. Table-driven cases state the expected bytes and offsets by hand, and
 * run again with chunk sizes from one byte upwards so that CR LF pairs fall across chunk borders.
 * Loads go through assign or through beginLoad, an optional fillLoad and endLoad, and the old text
 * has to stay readable until that last call. Further tests measure memory and chunk counts, and a
 * seeded run of random edits covers combinations that the tables do not list.
 */
#include "core/TextStore.h"
#include "StoreModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// One load: the raw bytes given, the bytes the store must hold once breaks are CR LF, and the line
// starts counted in the held bytes. For "a\nb\n" the held text is six bytes long, so the starts
// are 0, 3 and 6.
struct LoadCase {
    const char* name;
    std::string in;
    std::string held;
    std::vector<std::size_t> lineStarts;
};

class Load : public testing::TestWithParam<LoadCase> { };

// Every query of a store holding held, lines starting at starts.
void expectHolds(const core::TextStore& store, const LoadCase& c)
{
    // The model takes held as it stands, without normalising it, so a mistake in the shared
    // normalising code can't hide on both sides. Its line starts are checked against the table
    // before the store is measured by it.
    storemodel::Model model { c.held };
    EXPECT_EQ(model.lineStarts(), c.lineStarts);
    EXPECT_EQ(storemodel::difference(store, model), "");
}

TEST_P(Load, NormalisesAndIndexesThroughAssign)
{
    // With one-byte chunks a CR and its LF can't share a chunk, with three the cut depends on the
    // position, and the default size holds these short texts whole.
    for (const std::size_t chunk :
        { std::size_t { 1 }, std::size_t { 3 }, core::TextStore::kDefaultChunkSize }) {
        core::TextStore store(chunk);
        store.assign(GetParam().in);
        expectHolds(store, GetParam());
    }
}

TEST_P(Load, NormalisesAndIndexesThroughTheLoadBuffer)
{
    for (const std::size_t chunk : { std::size_t { 2 }, core::TextStore::kDefaultChunkSize }) {
        core::TextStore store(chunk);
        // A text with a break of its own is in place first, so that the check before endLoad can
        // tell whether filling the buffer disturbed it.
        store.assign("old\r\ntext");
        const std::uint64_t revision = store.revision();
        const std::string& in = GetParam().in;
        // A file that shrank while it was read: only the bytes read count.
        const std::span<char> buffer = store.beginLoad(in.size() + 3);
        ASSERT_EQ(buffer.size(), in.size() + 3);
        std::memcpy(buffer.data(), in.data(), in.size());
        // These three bytes lie past the count given to endLoad. Taking them in would add a break
        // and a "z" to the held text.
        std::memcpy(buffer.data() + in.size(), "\r\nz", 3);
        EXPECT_EQ(store.text(), "old\r\ntext");
        store.endLoad(in.size());
        // This holds for the empty case as well: finishing a load gives a new revision whatever
        // its length.
        EXPECT_NE(store.revision(), revision);
        expectHolds(store, GetParam());
    }
}

// Read in pieces of a few chunks while other threads index them: pieces that cut a CR LF pair,
// no helper at all, more helpers than pieces.
TEST_P(Load, NormalisesAndIndexesThroughAFilledLoad)
{
    const std::string& in = GetParam().in;
    for (const std::size_t chunk : { std::size_t { 1 }, std::size_t { 3 } }) {
        // Zero helpers leaves the calling thread to do the work alone, and four outnumber the
        // pieces of the shorter texts. Pieces are two chunks long, so 2 or 6 bytes here.
        for (const unsigned threads : { 0U, 1U, 4U }) {
            core::TextStore store(chunk);
            store.assign("old\r\ntext");
            store.beginLoad(in.size());
            std::size_t at = 0;
            const core::TextStore::LoadFill fill
                = store.fillLoad({ [&](std::span<char> piece) {
                                      // The reader behaves like a sequential file: it ignores
                                      // where the piece lies and copies from its own running
                                      // position. That works only if pieces are read in order and
                                      // one at a time, which the comparison of the held text then
                                      // confirms.
                                      std::copy_n(in.begin() + static_cast<std::ptrdiff_t>(at),
                                          piece.size(), piece.begin());
                                      at += piece.size();
                                      return piece.size();
                                  },
                                     {} },
                    threads, 2 * chunk);
            EXPECT_EQ(at, in.size());
            EXPECT_EQ(fill.bytes, in.size());
            // The missing count is what normalising will add to the bytes read. "a\nb\n" has 4
            // bytes and lacks 2 CRs, which makes the 6 that are held.
            EXPECT_EQ(fill.bytes + fill.missing, GetParam().held.size());
            EXPECT_EQ(store.text(), "old\r\ntext");
            store.endLoad(fill.bytes);
            expectHolds(store, GetParam());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Load,
    testing::Values(LoadCase { "Empty", "", "", { 0 } },
        LoadCase { "NoBreak", "abc", "abc", { 0 } },
        LoadCase { "CrLf", "a\r\nb", "a\r\nb", { 0, 3 } },
        LoadCase { "Lf", "a\nb\n", "a\r\nb\r\n", { 0, 3, 6 } },
        LoadCase { "LoneCr", "a\rb", "a\r\nb", { 0, 3 } },
        LoadCase { "CrAtTheVeryEnd", "ab\r", "ab\r\n", { 0, 4 } },
        LoadCase { "LfCr", "a\n\rb", "a\r\n\r\nb", { 0, 3, 5 } },
        LoadCase { "OnlyBreaks", "\r\n\n\r", "\r\n\r\n\r\n", { 0, 2, 4, 6 } },
        LoadCase { "NulBytesKept", "\0a\0\n\0"s, "\0a\0\r\n\0"s, { 0, 5 } },
        LoadCase { "HighBytes", "\xe1rv\xedzt\xfbr\xf5\r\n\xff", "\xe1rv\xedzt\xfbr\xf5\r\n\xff",
            { 0, 11 } }),
    [](const testing::TestParamInfo<LoadCase>& row) { return std::string(row.param.name); });

// Big enough that growing the buffer moves it: LFs alone and beside CR LF pairs are widened in
// place, a lone CR sends the text through a second buffer.
TEST(TextStore, LoadsBigTextsWithMissingCrs)
{
    // Repeated 8000 times, the first mix grows from 24000 to 32000 bytes, one CR for each LF.
    for (const char* mix : { "ab\n", "a\r\nb\n\n", "a\rb\n" }) {
        std::string in;
        for (int i = 0; i < 8000; ++i)
            in += mix;
        core::TextStore store(64);
        const std::span<char> buffer = store.beginLoad(in.size());
        std::copy(in.begin(), in.end(), buffer.begin());
        store.endLoad(in.size());
        storemodel::Model model;
        model.assign(in);
        // The normalised patterns are 4, 8 and 6 bytes long, and 97 leaves a remainder of 1 with
        // each of them. The sampled positions therefore walk through the places in the pattern,
        // inside pairs too, instead of hitting the same one again and again.
        EXPECT_EQ(storemodel::difference(store, model, 97), "") << mix;
    }
}

// How the file behaves under a filled load: what its reads deliver, and where they fail.
struct FillCase {
    const char* name;
    // The bytes the file has; the buffer is the size it had when opened.
    std::size_t fileSize;
    // Larger than fileSize when the file shrank after it was opened, smaller when it grew. Bytes
    // past this size are never loaded.
    std::size_t bufferSize;
    // The piece whose read throws, or none.
    std::optional<std::size_t> failingRead;
    // Whether the first piece prepared fails (the first read waits for it).
    bool failingPrepare = false;
};

class Fill : public testing::TestWithParam<FillCase> { };

// Many pieces on four helpers: the load is exactly the bytes read up to the file's end, pieces
// are never prepared and read at once, and a failure of any step keeps the old text.
TEST_P(Fill, TakesWhatWasReadOrKeepsTheText)
{
    const FillCase& c = GetParam();
    std::string file;
    // Mixes whole pairs, lone LFs and lone CRs among plain text. The loop may overshoot by a byte,
    // which the resize below cuts off, even from within a pair.
    for (std::size_t i = 0; file.size() < c.fileSize; ++i)
        file += i % 5 == 0 ? "\r\n" : i % 7 == 0 ? "\n" : i % 11 == 0 ? "\r" : "ab";
    file.resize(c.fileSize);
    constexpr std::size_t kChunk = 8;
    constexpr std::size_t kPiece = 24;
    // Rounds up, so 2410 bytes make 101 pieces of 24, the last one 10 bytes long. An empty buffer
    // makes none, and then no step may be called, since state has no entry to index.
    const std::size_t pieces = (c.bufferSize + kPiece - 1) / kPiece;
    core::TextStore store(kChunk);
    store.assign("old\r\ntext");
    const std::uint64_t revision = store.revision();
    const std::span<char> buffer = store.beginLoad(c.bufferSize);
    // One mark for each piece: 0 while nobody has it, 1 while it is being prepared, 2 from the
    // start of its read onwards. Atomics are needed because helpers prepare pieces while others
    // are read.
    std::vector<std::atomic<int>> state(pieces);
    std::atomic<bool> overlapped = false;
    // Plain counters, unlike the marks, because only the read step changes them and the reads are
    // expected one after another.
    std::size_t at = 0;
    std::size_t reads = 0;
    std::mutex mutex;
    std::condition_variable prepareFailed;
    bool failed = false;
    const core::TextStore::LoadSteps steps {
        [&](std::span<char> piece) -> std::size_t {
            // The piece's number comes from its address, which relies on fillLoad handing out
            // parts of the buffer from beginLoad, cut at multiples of kPiece.
            const auto k = static_cast<std::size_t>(piece.data() - buffer.data()) / kPiece;
            if (c.failingPrepare && k == 0) {
                std::unique_lock lock(mutex);
                // Holds the first read back until a prepare has thrown, so the failure happens
                // while the load is still under way. The time limit lets the test go on if no
                // prepare ever comes.
                prepareFailed.wait_for(lock, std::chrono::seconds(30), [&] { return failed; });
            }
            // A former mark of 1 means that a helper is still writing to this piece. The mark then
            // stays at 2, so a prepare that comes after the read is noticed as well.
            overlapped = overlapped || state[k].exchange(2) == 1;
            ++reads;
            // Thrown after the read was counted but before any byte is copied, so a failure at
            // piece 40 leaves reads at 41. With no failing read set, the optional equals no piece
            // number.
            if (c.failingRead == k)
                throw std::runtime_error("read");
            // The inner minimum keeps the subtraction from going below zero. Once the file is used
            // up, n is 0, which is how the load learns of the end.
            const std::size_t n = std::min(piece.size(), file.size() - std::min(at, file.size()));
            std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(at), n, piece.begin());
            at += n;
            return n;
        },
        [&](std::span<char> piece) {
            const auto k = static_cast<std::size_t>(piece.data() - buffer.data()) / kPiece;
            overlapped = overlapped || state[k].exchange(1) == 2;
            // Overwrites the piece with a letter the file never contains, so a prepare that ran
            // after the read would show up in the loaded text.
            std::fill(piece.begin(), piece.end(), 'P');
            state[k] = 0;
            if (c.failingPrepare) {
                // The flag is set under the mutex that the waiting read holds while it tests the
                // flag, so the wake-up can't slip in between its test and its sleep.
                const std::lock_guard lock(mutex);
                failed = true;
                prepareFailed.notify_one();
                throw std::bad_alloc();
            }
        },
    };
    if (c.failingRead || c.failingPrepare) {
        EXPECT_ANY_THROW(store.fillLoad(steps, 4, kPiece));
        EXPECT_EQ(store.text(), "old\r\ntext");
        EXPECT_EQ(store.revision(), revision);
        // How many reads ran is fixed only when a read fails. With a failing prepare it depends on
        // the timing of the threads, so it isn't checked.
        if (c.failingRead) {
            EXPECT_EQ(reads, *c.failingRead + 1);
        }
        EXPECT_FALSE(overlapped);
        return;
    }
    const core::TextStore::LoadFill fill = store.fillLoad(steps, 4, kPiece);
    EXPECT_FALSE(overlapped);
    // What the load should contain: the file up to the buffer's size. A file of 3000 bytes gives
    // 2400, and one of 1000 gives all it has.
    const std::string loaded = file.substr(0, c.bufferSize);
    EXPECT_EQ(fill.bytes, loaded.size());
    // The reads stop at the first short one, the file's end.
    EXPECT_EQ(reads, std::min(pieces, loaded.size() / kPiece + 1));
    store.endLoad(fill.bytes);
    storemodel::Model model;
    model.assign(loaded);
    EXPECT_EQ(fill.bytes + fill.missing, model.text.size());
    EXPECT_EQ(storemodel::difference(store, model, 13), "");
}

// A buffer of 2400 bytes makes 100 pieces, so failing read 99 is the last. A file of 1000 bytes
// fills 41 pieces and ends with 16 bytes in the 42nd read. One of 960 fills exactly 40, so only an
// empty 41st read shows that it has ended.
INSTANTIATE_TEST_SUITE_P(Cases, Fill,
    testing::Values(FillCase { "WholeFile", 2400, 2400, {}, false },
        FillCase { "LastPieceShort", 2410, 2410, {}, false },
        FillCase { "FileShrankMidway", 1000, 2400, {}, false },
        FillCase { "FileShrankAtAPieceEnd", 960, 2400, {}, false },
        FillCase { "FileGrew", 3000, 2400, {}, false }, FillCase { "EmptyFile", 0, 0, {}, false },
        FillCase { "ReadFailsFirst", 2400, 2400, 0, false },
        FillCase { "ReadFailsMidway", 2400, 2400, 40, false },
        FillCase { "ReadFailsLast", 2400, 2400, 99, false },
        FillCase { "PrepareFails", 2400, 2400, {}, true }),
    [](const testing::TestParamInfo<FillCase>& row) { return std::string(row.param.name); });

// One edit as the caller asks for it, and in replaced what the store must report: the position and
// length after widening to whole pairs, and the inserted length after normalising.
struct EditCase {
    const char* name;
    std::string before;
    std::size_t pos;
    std::size_t len;
    std::string bytes;
    std::string after;
    core::Replaced replaced;
};

class Edit : public testing::TestWithParam<EditCase> { };

TEST_P(Edit, KeepsPairsWholeAndSaysWhatItReplaced)
{
    const EditCase& c = GetParam();
    for (const std::size_t chunk : { std::size_t { 1 }, std::size_t { 2 }, std::size_t { 5 },
             core::TextStore::kDefaultChunkSize }) {
        core::TextStore store(chunk);
        store.assign(c.before);
        // Asked before the edit, while the old text is still there. It has to foretell the very
        // range that replace then reports.
        const core::TextRange range = store.editRange(c.pos, c.len);
        const core::Replaced replaced = store.replace(c.pos, c.len, c.bytes);
        EXPECT_EQ(range.pos, c.replaced.pos);
        EXPECT_EQ(range.len, c.replaced.removed);
        EXPECT_EQ(replaced.pos, c.replaced.pos);
        EXPECT_EQ(replaced.removed, c.replaced.removed);
        EXPECT_EQ(replaced.inserted, c.replaced.inserted);
        EXPECT_EQ(storemodel::difference(store, storemodel::Model { c.after }), "")
            << "chunk " << chunk;
    }
}

// In EraseFromPairToPair the range 2 to 5 starts before one LF and ends before another, so it
// grows to 1 to 6 and removes 5 bytes. In PositionPastTheEndAppends position 10 is pulled back to
// 3, which leaves nothing to erase and turns the edit into an insertion.
INSTANTIATE_TEST_SUITE_P(Cases, Edit,
    testing::Values(EditCase { "InsertIntoEmpty", "", 0, 0, "ab", "ab", { 0, 0, 2 } },
        EditCase {
            "InsertBetweenCrAndLfGoesBeforeTheCr", "a\r\nb", 2, 0, "x", "ax\r\nb", { 1, 0, 1 } },
        EditCase { "InsertBeforeTheCr", "a\r\nb", 1, 0, "x", "ax\r\nb", { 1, 0, 1 } },
        EditCase { "InsertAfterTheLf", "a\r\nb", 3, 0, "x", "a\r\nxb", { 3, 0, 1 } },
        EditCase { "InsertedLoneBreaksBecomePairs", "ab", 1, 0, "\n\r", "a\r\n\r\nb", { 1, 0, 4 } },
        EditCase { "InsertedFinalCrBeforeText", "ab", 1, 0, "x\r", "ax\r\nb", { 1, 0, 3 } },
        EditCase { "InsertedLfAfterText", "a\r\nb", 3, 0, "\nc", "a\r\n\r\ncb", { 3, 0, 3 } },
        EditCase { "EraseTheCrTakesThePair", "a\r\nb", 1, 1, "", "ab", { 1, 2, 0 } },
        EditCase { "EraseTheLfTakesThePair", "a\r\nb", 2, 1, "", "ab", { 1, 2, 0 } },
        EditCase { "EraseEndingInsideAPair", "ab\r\nc", 0, 3, "", "c", { 0, 4, 0 } },
        EditCase { "EraseStartingInsideAPair", "a\r\nbc", 2, 2, "", "ac", { 1, 3, 0 } },
        EditCase { "EraseFromPairToPair", "a\r\nb\r\nc", 2, 3, "", "ac", { 1, 5, 0 } },
        EditCase { "ReplaceInsidePairs", "a\r\nb\r\nc", 2, 3, "X", "aXc", { 1, 5, 1 } },
        EditCase { "EraseClampedToTheEnd", "abc", 1, 100, "", "a", { 1, 2, 0 } },
        EditCase { "PositionPastTheEndAppends", "abc", 10, 5, "d", "abcd", { 3, 0, 1 } },
        EditCase { "EraseEverything", "a\r\nb", 0, 4, "", "", { 0, 4, 0 } },
        EditCase { "NulInserted", "ab", 1, 0, "\0"s, "a\0b"s, { 1, 0, 1 } },
        EditCase { "NothingAtAll", "ab", 1, 0, "", "ab", { 1, 0, 0 } }),
    [](const testing::TestParamInfo<EditCase>& row) { return std::string(row.param.name); });

TEST(TextStore, RevisionChangesOnlyWithTheText)
{
    core::TextStore store;
    const std::uint64_t start = store.revision();
    // Assigning an empty text to an empty store still counts as a new text, whereas the empty
    // replace below leaves the revision alone.
    store.assign("");
    const std::uint64_t loaded = store.revision();
    EXPECT_NE(loaded, start);
    store.replace(0, 0, "");
    EXPECT_EQ(store.revision(), loaded);
    store.replace(0, 0, "a");
    EXPECT_NE(store.revision(), loaded);
}

struct OffsetCase {
    const char* name;
    std::string text;
    // The character offset of every position, and the position of every offset up to one past
    // the last character.
    std::vector<std::size_t> charOffsets;
    std::vector<std::size_t> bytePositions;
};

class CharOffsets : public testing::TestWithParam<OffsetCase> { };

TEST_P(CharOffsets, CountABreakAsOneCharacter)
{
    const OffsetCase& c = GetParam();
    for (const std::size_t chunk :
        { std::size_t { 1 }, std::size_t { 2 }, core::TextStore::kDefaultChunkSize }) {
        core::TextStore store(chunk);
        store.assign(c.text);
        // The table's length sets how far the positions go, so a case tests clamping by listing an
        // entry past the end, as OneBreak does with its second 3.
        for (std::size_t pos = 0; pos < c.charOffsets.size(); ++pos)
            EXPECT_EQ(store.charOffset(pos), c.charOffsets[pos])
                << "pos " << pos << ", chunk " << chunk;
        for (std::size_t offset = 0; offset < c.bytePositions.size(); ++offset)
            EXPECT_EQ(store.bytePos(offset), c.bytePositions[offset])
                << "offset " << offset << ", chunk " << chunk;
    }
}

// In "a\r\nb" the positions 1 and 2 both belong to character 1, the break, and b at byte 3 is
// character 2. Going back, offset 1 gives the CR's position and never the LF's.
INSTANTIATE_TEST_SUITE_P(Cases, CharOffsets,
    testing::Values(OffsetCase { "Empty", "", { 0, 0 }, { 0, 0 } },
        OffsetCase { "Plain", "ab\0"s, { 0, 1, 2, 3, 3 }, { 0, 1, 2, 3, 3 } },
        OffsetCase { "OneBreak", "a\r\nb", { 0, 1, 1, 2, 3, 3 }, { 0, 1, 3, 4, 4 } },
        OffsetCase { "BreaksOnly", "\r\n\r\n", { 0, 0, 1, 1, 2 }, { 0, 2, 4, 4 } },
        OffsetCase { "EndsInABreak", "ab\r\n", { 0, 1, 2, 2, 3 }, { 0, 1, 2, 4, 4 } }),
    [](const testing::TestParamInfo<OffsetCase>& row) { return std::string(row.param.name); });

TEST(TextStore, LineQueriesClampBeyondTheText)
{
    core::TextStore store(2);
    // Eight bytes, and the closing break opens a third, empty line at 8. Line numbers past the
    // last are answered as that line, hence 8 for both its start and its end.
    store.assign("ab\r\ncd\r\n");
    EXPECT_EQ(store.lineCount(), 3U);
    EXPECT_EQ(store.lineStart(7), 8U);
    EXPECT_EQ(store.lineEnd(7), 8U);
    EXPECT_EQ(store.lineOf(100), 2U);
    EXPECT_EQ(store.at(100), '\0');
    EXPECT_EQ(store.text(6, 100), "\r\n");
    EXPECT_EQ(store.text(100, 1), "");
}

TEST(TextStore, SpansComeStraightFromTheChunks)
{
    core::TextStore store(4);
    store.assign("0123456789");
    std::vector<std::string> pieces;
    // The chunks are "0123", "4567" and "89". Seven bytes from position 2 cut the first and the
    // last and pass the middle one whole.
    store.forEachSpan(2, 7, [&pieces](std::string_view piece) { pieces.emplace_back(piece); });
    EXPECT_EQ(pieces, (std::vector<std::string> { "23", "4567", "8" }));
}

TEST(TextStore, EditingEveryLoadedChunkGivesBackTheLoadedBuffer)
{
    core::TextStore store(64);
    store.assign(std::string(4096, 'a'));
    const std::size_t loaded = store.memoryUsage();
    EXPECT_GE(loaded, 4096U);
    // Once no chunk points into the loaded buffer, it must be freed. The limit of 1024 lies well
    // under the 4096 bytes loaded, so a buffer still held would fail the check.
    store.replace(0, 4096, "b");
    EXPECT_LT(store.memoryUsage(), 1024U);
    EXPECT_EQ(store.text(), "b");
}

// A keystroke in the middle of a loaded chunk keeps both sides where they were loaded: the store
// grows by the new byte and the bookkeeping of three chunks, not by a copy of the chunk.
TEST(TextStore, EditsKeepLoadedBytesInPlace)
{
    core::TextStore store(4096);
    store.assign(std::string(65536, 'a'));
    const std::size_t before = store.memoryUsage();
    const std::size_t chunks = store.chunkCount();
    // Inserting inside a chunk turns it into left part, new byte and right part, two chunks more.
    // The erase below falls inside another chunk and leaves two parts of it, one more. A copied
    // 4096-byte chunk would break the memory limit of 1024.
    store.replace(10000, 0, "x");
    store.replace(38000, 2, {});
    EXPECT_EQ(store.chunkCount(), chunks + 3);
    EXPECT_LT(store.memoryUsage(), before + 1024);
    EXPECT_EQ(store.text(9999, 3), "axa");
    EXPECT_EQ(store.size(), 65535U);
}

TEST(TextStore, KeepsItsTextWhenALoadBufferCannotBeHad)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer aborts on an allocation of this size instead of throwing";
#else
    core::TextStore store;
    store.assign("kept");
    const std::uint64_t revision = store.revision();
    // A request of this size can't be met, so the exception has to come before the old text or its
    // revision is touched.
    EXPECT_THROW(store.beginLoad(std::size_t { 1 } << 60U), std::bad_alloc);
    EXPECT_EQ(store.text(), "kept");
    EXPECT_EQ(store.revision(), revision);
#endif
}

// Deterministic random edits against the model: bytes rich in CR, LF and NUL, ranges that start
// and end anywhere, now and then a paste longer than a chunk and a whole-text assign.
TEST(TextStore, RandomEditsMatchThePlainModel)
{
    static constexpr char kAlphabet[] = { 'a', 'b', '\r', '\n', '\0', '\xe9' };
    // The bound on the chunk count at the end of each step scales with this size: at 64 it is half
    // the text's length plus 4, so 304 chunks for 600 bytes, while sizes 1 and 3 allow eight
    // chunks for each byte.
    for (const std::size_t chunk :
        { std::size_t { 1 }, std::size_t { 3 }, std::size_t { 8 }, std::size_t { 64 } }) {
        // A fixed start for each chunk size, so a failing step comes up again on the next run.
        std::uint32_t seed = 2024U + static_cast<std::uint32_t>(chunk);
        auto next = [&seed](std::uint32_t bound) {
            // Unsigned arithmetic wraps at 32 bits by definition. The low 8 bits are dropped
            // because in such a generator they repeat after short cycles. The bound must not be
            // zero.
            seed = seed * 1664525U + 1013904223U;
            return (seed >> 8U) % bound;
        };
        core::TextStore store(chunk);
        storemodel::Model model;
        for (int step = 0; step < 700; ++step) {
            const std::uint32_t kind = next(100);
            std::string bytes(kind < 5 ? next(300) : next(6), '\0');
            for (char& b : bytes)
                b = kAlphabet[next(sizeof kAlphabet)];
            // Clearing an overgrown text keeps the scans of the model short. Both sides get the
            // raw bytes and normalise them on their own.
            if (kind == 0 || model.text.size() > 600) {
                store.assign(bytes);
                model.assign(bytes);
            } else {
                const std::size_t size = model.text.size();
                // Reaches one past the end, so clamping of the position is tried too.
                const std::size_t pos = next(static_cast<std::uint32_t>(size + 2));
                // Kinds below 40 insert, those up to 89 replace at most 4 bytes, and the rest may
                // take any length up to the whole text.
                const std::size_t len
                    = kind < 40 ? 0 : next(kind < 90 ? 5U : static_cast<std::uint32_t>(size + 1));
                const core::Replaced expected = model.replace(pos, len, bytes);
                const core::Replaced got = store.replace(pos, len, bytes);
                ASSERT_EQ(got.pos, expected.pos) << "step " << step;
                ASSERT_EQ(got.removed, expected.removed) << "step " << step;
                ASSERT_EQ(got.inserted, expected.inserted) << "step " << step;
            }
            // The stride runs from 1 to 5, so each fifth step checks every position. The assertion
            // ends the test at the first difference, since later steps would build on texts that
            // no longer match.
            ASSERT_EQ(
                storemodel::difference(store, model, 1 + static_cast<std::size_t>(step % 5)), "")
                << "chunk " << chunk << ", step " << step;
            // Small pieces are merged with their neighbours, so the chunks stay few.
            ASSERT_LE(
                store.chunkCount(), 8 * model.text.size() / std::max<std::size_t>(1, chunk / 4) + 4)
                << "chunk " << chunk << ", step " << step;
        }
    }
}

} // namespace
