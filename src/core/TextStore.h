#pragma once

#include "core/Replaced.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace core {

namespace detail {
    struct StoreNode;

    // The loaded buffer comes from malloc, so that a load that must add CRs can grow it with
    // realloc, which moves the pages of a big block instead of copying its bytes.
    struct FreeBytes {
        void operator()(char* bytes) const noexcept;
    };
    using LoadBuffer = std::unique_ptr<char, FreeBytes>;
}

// A range of the text: [pos, pos + len).
struct TextRange {
    std::size_t pos = 0;
    std::size_t len = 0;
};

// Where a position of the text before an edit is after it, as the standard control's cursors
// followed an edit: one before the edit stays, one from its start to the end of what was taken
// out goes after what was put in, one past that moves with the text after it.
constexpr std::size_t shifted(std::size_t pos, const Replaced& edit) noexcept
{
    if (pos < edit.pos)
        return pos;
    if (pos <= edit.pos + edit.removed)
        return edit.pos + edit.inserted;
    return pos - edit.removed + edit.inserted;
}

// The bytes of a document as held (Windows-1250, every line break CR LF, NUL kept), in chunks of
// at most chunkSize bytes kept in order in a balanced tree that also sums their bytes and line
// breaks. An edit replaces only the one or two chunks holding its ends (and at most one small
// neighbour on each side); every query descends the tree once. Loaded chunks point into the
// buffer the file was read into, so a load copies nothing, and an edit keeps what it leaves of
// a loaded chunk there.
class TextStore {
public:
    static constexpr std::size_t kDefaultChunkSize = 32768;
    // The line breaks of a chunk are kept as 16-bit offsets, which limits its size.
    static constexpr std::size_t kLargestChunkSize = 65536;

    // chunkSize is clamped to [1, kLargestChunkSize]; tests use tiny ones to exercise the tree.
    explicit TextStore(std::size_t chunkSize = kDefaultChunkSize);
    ~TextStore();
    TextStore(const TextStore&) = delete;
    TextStore& operator=(const TextStore&) = delete;
    TextStore(TextStore&&) noexcept;
    TextStore& operator=(TextStore&&) noexcept;

    // A buffer of size bytes for the caller to fill from a file; the text is unchanged until
    // endLoad. Throws std::bad_alloc, leaving the store as it was. A big buffer fills much
    // faster when the caller first advises huge pages for it (NOTES.md, "The text store").
    std::span<char> beginLoad(std::size_t size);
    // How fillLoad fills the buffer. read puts the file's next bytes into the piece and returns
    // how many, fewer only where the file ends; it runs on the calling thread, piece after piece.
    // prepare, when given, readies a piece's memory ahead of read on the other threads (it may
    // write the piece); a piece is prepared before it is read or not at all, never meanwhile.
    struct LoadSteps {
        std::function<std::size_t(std::span<char>)> read;
        std::function<void(std::span<char>)> prepare;
    };
    // The bytes a filled load holds and how many its line breaks add once normalised.
    struct LoadFill {
        std::size_t bytes = 0;
        std::size_t missing = 0;
    };
    // Pieces of this size (rounded down to whole chunks) are what fillLoad reads and indexes.
    static constexpr std::size_t kLoadPieceSize = std::size_t { 4 } << 20U;
    // Fills the buffer of beginLoad with steps.read, while up to `threads` other threads index
    // each piece as soon as it is read (and prepare the ones ahead), so that the load needs no
    // pass of its own over the bytes after the read. The bytes up to the first short piece are
    // the load, and endLoad with their count takes the index made here. An exception of a step
    // (or std::bad_alloc) is thrown once every thread stopped; the buffer is dropped and the
    // text stays as it was. The result does not depend on the threads or their timing.
    LoadFill fillLoad(
        const LoadSteps& steps, unsigned threads, std::size_t pieceSize = kLoadPieceSize);
    // Takes the first bytesRead bytes of that buffer as the whole text, line breaks normalised.
    // Throws std::bad_alloc, leaving the store as it was (the buffer is dropped either way).
    void endLoad(std::size_t bytesRead);
    // Replaces the whole text by bytes, line breaks normalised.
    void assign(std::string_view bytes);

    std::size_t size() const noexcept;
    // Changes on every load, assign and every replace that changes the text.
    std::uint64_t revision() const noexcept { return m_revision; }

    // The byte at pos, or 0 when pos >= size().
    char at(std::size_t pos) const noexcept;
    // Copies [pos, pos + len) (clamped to the text) to out.
    void copy(std::size_t pos, std::size_t len, char* out) const noexcept;
    std::string text(std::size_t pos, std::size_t len) const;
    std::string text() const { return text(0, size()); }

    // Calls visit(std::string_view) for each contiguous piece of [pos, pos + len) in order.
    template <class F> void forEachSpan(std::size_t pos, std::size_t len, F&& visit) const
    {
        const std::size_t end = clampedEnd(pos, len);
        while (pos < end) {
            const std::string_view piece = spanAt(pos, end);
            visit(piece);
            pos += piece.size();
        }
    }

    // The range replace(pos, len, ...) takes out: clamped to the text, a start between CR and
    // LF moved before the CR, and with len > 0 an end between CR and LF moved after the LF.
    // With len == 0 both ends move before the CR, so an insertion never splits a pair.
    TextRange editRange(std::size_t pos, std::size_t len) const noexcept;
    // Replaces editRange(pos, len) by bytes with their line breaks normalised (a lone CR or LF
    // becomes CR LF) and says what it replaced. Throws std::bad_alloc, leaving the store as it
    // was. An edit that removes and inserts nothing leaves the revision alone.
    Replaced replace(std::size_t pos, std::size_t len, std::string_view bytes);

    // Lines are separated by CR LF: the empty text has one line, a text ending in CR LF has an
    // empty last line. A line number beyond the last counts as the last line.
    std::size_t lineCount() const noexcept;
    std::size_t lineStart(std::size_t line) const noexcept;
    // Where the line's CR LF starts, or the end of the text for the last line.
    std::size_t lineEnd(std::size_t line) const noexcept;
    // The line holding pos (clamped to the text); the position between CR and LF is on the
    // line the CR ends.
    std::size_t lineOf(std::size_t pos) const noexcept;

    // Offsets in characters for assistive tools, where a CR LF pair is one character and every
    // other byte one. A position between CR and LF counts as the position before the CR.
    std::size_t charOffset(std::size_t pos) const noexcept;
    // The position of the character offset (clamped to the text), never between CR and LF.
    std::size_t bytePos(std::size_t charOffset) const noexcept;

    // The number of chunks, and the bytes the store and its index hold allocated.
    std::size_t chunkCount() const noexcept;
    std::size_t memoryUsage() const noexcept;

private:
    std::size_t clampedEnd(std::size_t pos, std::size_t len) const noexcept;
    // The contiguous bytes from pos (< end) up to the end of its chunk or end.
    std::string_view spanAt(std::size_t pos, std::size_t end) const noexcept;
    std::size_t lfsBefore(std::size_t pos) const noexcept;
    // The loaded chunks over bytes, their LFs, how many of those follow a CR, and their CRs.
    struct Index {
        std::vector<std::unique_ptr<detail::StoreNode>> nodes;
        std::size_t lfs = 0;
        std::size_t pairs = 0;
        std::size_t crs = 0;
    };
    Index indexChunks(std::string_view bytes);
    // Gives the nodes their priorities in order, the same sequence for every way they were made.
    void prioritise(Index& index) noexcept;
    // Makes the buffer of size normal bytes, indexed as nodes, the whole text.
    void commit(detail::LoadBuffer buffer, std::size_t size,
        std::vector<std::unique_ptr<detail::StoreNode>> nodes) noexcept;
    std::uint32_t nextPriority() noexcept;

    std::size_t m_chunkSize;
    std::unique_ptr<detail::StoreNode> m_root;
    // The buffer loaded chunks point into, kept while any of them is left.
    detail::LoadBuffer m_loaded;
    std::size_t m_loadedSize = 0;
    std::size_t m_loadedChunks = 0;
    detail::LoadBuffer m_pending;
    std::size_t m_pendingSize = 0;
    // The index fillLoad made of the pending buffer's first m_filledBytes bytes.
    std::optional<Index> m_filled;
    std::size_t m_filledBytes = 0;
    std::uint64_t m_revision = 0;
    std::uint32_t m_random = 0x9e3779b9U;
};

} // namespace core
