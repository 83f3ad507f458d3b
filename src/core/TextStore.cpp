#include "core/TextStore.h"

#include "core/LineBreaks.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace core {

namespace detail {

    void FreeBytes::operator()(char* bytes) const noexcept { std::free(bytes); }

    // Chunks, bytes and LFs of a subtree, or of a position's prefix.
    struct Sums {
        std::size_t count = 0;
        std::size_t bytes = 0;
        std::size_t lfs = 0;

        Sums& operator+=(const Sums& other) noexcept
        {
            count += other.count;
            bytes += other.bytes;
            lfs += other.lfs;
            return *this;
        }
        friend Sums operator+(Sums a, const Sums& b) noexcept { return a += b; }
    };

    // One chunk of the text, either its own bytes or a piece of the loaded buffer, with the
    // offsets of its LFs; and the treap node holding it, ordered by position, heaped by priority.
    struct StoreNode {
        std::unique_ptr<char[]> owned;
        const char* loaded = nullptr;
        std::uint32_t size = 0;
        std::vector<std::uint16_t> lfs;
        std::uint32_t priority = 0;
        std::unique_ptr<StoreNode> left;
        std::unique_ptr<StoreNode> right;
        Sums sums;

        const char* data() const noexcept { return owned ? owned.get() : loaded; }
        std::string_view bytes() const noexcept { return { data(), size }; }
        Sums own() const noexcept { return { 1, size, lfs.size() }; }
    };

} // namespace detail

namespace {

    using detail::StoreNode;
    using detail::Sums;
    using NodePtr = std::unique_ptr<StoreNode>;

    Sums sumsOf(const NodePtr& node) noexcept { return node ? node->sums : Sums {}; }

    void pull(StoreNode& node) noexcept
    {
        node.sums = sumsOf(node.left) + node.own() + sumsOf(node.right);
    }

    // The first k chunks and the rest.
    std::pair<NodePtr, NodePtr> split(NodePtr node, std::size_t k) noexcept
    {
        if (!node)
            return {};
        const std::size_t leftCount = sumsOf(node->left).count;
        if (k <= leftCount) {
            auto [before, after] = split(std::move(node->left), k);
            node->left = std::move(after);
            pull(*node);
            return { std::move(before), std::move(node) };
        }
        auto [before, after] = split(std::move(node->right), k - leftCount - 1);
        node->right = std::move(before);
        pull(*node);
        return { std::move(node), std::move(after) };
    }

    NodePtr merge(NodePtr a, NodePtr b) noexcept
    {
        if (!a)
            return b;
        if (!b)
            return a;
        if (a->priority > b->priority) {
            a->right = merge(std::move(a->right), std::move(b));
            pull(*a);
            return a;
        }
        b->left = merge(std::move(a), std::move(b->left));
        pull(*b);
        return b;
    }

    // A chunk found by a descent, with the sums of everything before it.
    struct Found {
        const StoreNode* node = nullptr;
        Sums before;
    };

    // The chunk where an additive measure of the prefix passes target: the one with
    // measure(before) <= target < measure(before + chunk). No node when target is past the end.
    template <class Measure>
    Found descend(const StoreNode* node, std::size_t target, Measure measure) noexcept
    {
        Sums before;
        while (node != nullptr) {
            const Sums left = before + sumsOf(node->left);
            if (target < measure(left)) {
                node = node->left.get();
                continue;
            }
            const Sums through = left + node->own();
            if (target < measure(through))
                return { node, left };
            before = through;
            node = node->right.get();
        }
        return { nullptr, before };
    }

    std::size_t byBytes(const Sums& s) noexcept { return s.bytes; }
    std::size_t byLfs(const Sums& s) noexcept { return s.lfs; }
    std::size_t byCount(const Sums& s) noexcept { return s.count; }
    // A CR LF pair is one character: its LF adds none.
    std::size_t byChars(const Sums& s) noexcept { return s.bytes - s.lfs; }

    // The offsets of the LFs in bytes (at most kLargestChunkSize long), in one pass: found into
    // scratch, then copied into a vector of exactly their number.
    std::vector<std::uint16_t> lfOffsets(
        std::string_view bytes, std::vector<std::uint16_t>& scratch)
    {
        scratch.clear();
        forEachOf(bytes, '\n',
            [&scratch](std::size_t at) { scratch.push_back(static_cast<std::uint16_t>(at)); });
        return { scratch.begin(), scratch.end() };
    }

    std::vector<std::uint16_t> lfOffsets(std::string_view bytes)
    {
        std::vector<std::uint16_t> scratch;
        return lfOffsets(bytes, scratch);
    }

    // Builds a treap of the nodes in order; each merge walks down the right spine only.
    NodePtr chain(std::vector<NodePtr>& nodes) noexcept
    {
        NodePtr root;
        for (NodePtr& node : nodes)
            root = merge(std::move(root), std::move(node));
        return root;
    }

    std::size_t countLoaded(const StoreNode* node) noexcept
    {
        if (node == nullptr)
            return 0;
        return (node->owned ? 0 : 1) + countLoaded(node->left.get())
            + countLoaded(node->right.get());
    }

    std::size_t allocatedBy(const StoreNode* node) noexcept
    {
        if (node == nullptr)
            return 0;
        const std::size_t own = sizeof(StoreNode) + (node->owned ? node->size : 0)
            + node->lfs.capacity() * sizeof(std::uint16_t);
        return own + allocatedBy(node->left.get()) + allocatedBy(node->right.get());
    }

    // Copies the concatenation of pieces, starting skip bytes in, to out until it holds n bytes.
    void gather(std::span<const std::string_view> pieces, std::size_t skip, std::size_t n,
        char* out) noexcept
    {
        for (const std::string_view piece : pieces) {
            if (n == 0)
                return;
            if (skip >= piece.size()) {
                skip -= piece.size();
                continue;
            }
            const std::size_t take = std::min(piece.size() - skip, n);
            std::memcpy(out, piece.data() + skip, take);
            out += take;
            n -= take;
            skip = 0;
        }
    }

    // The piece [offset, offset + size) of a loaded chunk as a loaded chunk of its own.
    NodePtr loadedPiece(
        const StoreNode& chunk, std::size_t offset, std::size_t size, std::uint32_t priority)
    {
        auto node = std::make_unique<StoreNode>();
        node->loaded = chunk.loaded + offset;
        node->size = static_cast<std::uint32_t>(size);
        const auto from = std::lower_bound(chunk.lfs.begin(), chunk.lfs.end(), offset);
        const auto to = std::lower_bound(from, chunk.lfs.end(), offset + size);
        node->lfs.reserve(static_cast<std::size_t>(to - from));
        for (auto lf = from; lf != to; ++lf)
            node->lfs.push_back(static_cast<std::uint16_t>(*lf - offset));
        node->priority = priority;
        pull(*node);
        return node;
    }

    detail::LoadBuffer allocateBytes(std::size_t size)
    {
        auto* bytes = static_cast<char*>(std::malloc(std::max<std::size_t>(size, 1)));
        if (bytes == nullptr)
            throw std::bad_alloc();
        return detail::LoadBuffer(bytes);
    }

    // The buffer grown to size bytes, its bytes kept; the old one stays as it was on failure.
    detail::LoadBuffer growBytes(detail::LoadBuffer buffer, std::size_t size)
    {
        auto* bytes
            = static_cast<char*>(std::realloc(buffer.get(), std::max<std::size_t>(size, 1)));
        if (bytes == nullptr)
            throw std::bad_alloc();
        static_cast<void>(buffer.release());
        return detail::LoadBuffer(bytes);
    }

} // namespace

TextStore::TextStore(std::size_t chunkSize)
    : m_chunkSize(std::clamp<std::size_t>(chunkSize, 1, kLargestChunkSize))
{
}

TextStore::~TextStore() = default;
TextStore::TextStore(TextStore&&) noexcept = default;
TextStore& TextStore::operator=(TextStore&&) noexcept = default;

std::uint32_t TextStore::nextPriority() noexcept
{
    // xorshift32: deterministic, so a sequence of edits always builds the same tree.
    m_random ^= m_random << 13U;
    m_random ^= m_random >> 17U;
    m_random ^= m_random << 5U;
    return m_random;
}

std::span<char> TextStore::beginLoad(std::size_t size)
{
    m_filled.reset();
    m_pending.reset();
    m_pendingSize = 0;
    m_pending = allocateBytes(size);
    m_pendingSize = size;
    return { m_pending.get(), size };
}

void TextStore::endLoad(std::size_t bytesRead)
{
    detail::LoadBuffer buffer = std::move(m_pending);
    const std::size_t read = std::min(bytesRead, m_pendingSize);
    m_pendingSize = 0;
    std::optional<Index> filled = std::exchange(m_filled, std::nullopt);
    // The chunks are indexed over the bytes as read (by fillLoad, when it read just these);
    // while at it the LFs tell how many of them follow a CR. With as many CRs as pairs and as
    // many LFs, the text is normal as it came.
    Index index;
    if (filled && m_filledBytes == read) {
        index = std::move(*filled);
        prioritise(index);
    } else {
        index = indexChunks({ buffer.get(), read });
    }
    filled.reset();
    const std::size_t crs = index.crs;
    if (index.lfs == index.pairs && crs == index.pairs) {
        commit(std::move(buffer), read, std::move(index.nodes));
        return;
    }
    const std::size_t size = read + (index.lfs - index.pairs) + (crs - index.pairs);
    if (crs == index.pairs) {
        // Only LFs lack their CR: the buffer grows and, from the back, each piece between two of
        // them moves up by the CRs still to come, in the one pass that writes the final form.
        buffer = growBytes(std::move(buffer), size);
        char* const bytes = buffer.get();
        std::size_t shift = size - read;
        std::size_t pieceEnd = read;
        // The loaded chunks lie end to end, m_chunkSize each; their pointers may be stale now.
        for (std::size_t chunk = index.nodes.size(); chunk-- > 0 && shift > 0;) {
            const std::size_t start = chunk * m_chunkSize;
            const auto& lfs = index.nodes[chunk]->lfs;
            for (auto lf = lfs.rbegin(); lf != lfs.rend() && shift > 0; ++lf) {
                const std::size_t at = start + *lf;
                if (at > 0 && bytes[at - 1] == '\r')
                    continue;
                std::memmove(bytes + at + 1 + shift, bytes + at + 1, pieceEnd - at - 1);
                bytes[at + shift] = '\n';
                bytes[at + shift - 1] = '\r';
                --shift;
                pieceEnd = at;
            }
        }
        index.nodes.clear();
        Index normalIndex = indexChunks({ bytes, size });
        commit(std::move(buffer), size, std::move(normalIndex.nodes));
        return;
    }
    // Lone CRs too: one pass writes the final form into a new buffer.
    index.nodes.clear();
    detail::LoadBuffer normal = allocateBytes(size);
    normalizeInto({ buffer.get(), read }, normal.get());
    buffer.reset();
    Index normalIndex = indexChunks({ normal.get(), size });
    commit(std::move(normal), size, std::move(normalIndex.nodes));
}

void TextStore::assign(std::string_view bytes)
{
    // An empty view may have no data at all, which memchr and memcpy must not see.
    const std::size_t missing = bytes.empty() ? 0 : missingBreakBytes(bytes);
    detail::LoadBuffer buffer = allocateBytes(bytes.size() + missing);
    if (missing == 0 && !bytes.empty())
        std::memcpy(buffer.get(), bytes.data(), bytes.size());
    else
        normalizeInto(bytes, buffer.get());
    const std::size_t size = bytes.size() + missing;
    Index index = indexChunks({ buffer.get(), size });
    commit(std::move(buffer), size, std::move(index.nodes));
}

namespace {

    // The chunks over one piece of a load, without their priorities, and what its line breaks
    // count. An LF at the piece's very start is left out of the pairs: the byte before it
    // belongs to a piece that may not be read yet.
    struct PieceIndex {
        std::vector<NodePtr> nodes;
        std::size_t lfs = 0;
        std::size_t pairs = 0;
        std::size_t crs = 0;
        bool startsWithLf = false;
    };

    // Each chunk's LFs and CRs are counted while the chunk is still in the cache.
    PieceIndex indexPiece(std::string_view bytes, std::size_t chunkSize)
    {
        PieceIndex index;
        index.nodes.reserve((bytes.size() + chunkSize - 1) / chunkSize);
        index.startsWithLf = !bytes.empty() && bytes.front() == '\n';
        std::vector<std::uint16_t> scratch;
        scratch.reserve(chunkSize);
        for (std::size_t start = 0; start < bytes.size(); start += chunkSize) {
            auto node = std::make_unique<StoreNode>();
            node->loaded = bytes.data() + start;
            node->size = static_cast<std::uint32_t>(std::min(chunkSize, bytes.size() - start));
            node->lfs = lfOffsets(node->bytes(), scratch);
            for (const std::uint16_t lf : node->lfs)
                index.pairs
                    += static_cast<std::size_t>(start + lf > 0 && bytes[start + lf - 1] == '\r');
            index.lfs += node->lfs.size();
            index.crs += countOf(node->bytes(), '\r');
            pull(*node);
            index.nodes.push_back(std::move(node));
        }
        return index;
    }

    // What the threads of one fillLoad share. The reader publishes how many pieces it has read;
    // the others index those in order and, while none is waiting, prepare the ones ahead. A
    // piece is prepared or read, never both at once: the reader waits for a piece being
    // prepared and takes one nobody has started.
    enum class Piece : unsigned char { Untouched, Preparing, Done };
    struct LoadPipeline {
        std::mutex mutex;
        std::condition_variable changed;
        std::condition_variable prepared;
        std::vector<Piece> pieces;
        std::size_t read = 0;
        std::size_t nextIndexed = 0;
        std::size_t nextPrepared = 0;
        bool readingDone = false;
        std::exception_ptr failure;

        void fail(std::exception_ptr error)
        {
            const std::lock_guard lock(mutex);
            if (!failure)
                failure = std::move(error);
            readingDone = true;
            changed.notify_all();
        }
    };

} // namespace

TextStore::Index TextStore::indexChunks(std::string_view bytes)
{
    PieceIndex piece = indexPiece(bytes, m_chunkSize);
    Index index { std::move(piece.nodes), piece.lfs, piece.pairs, piece.crs };
    prioritise(index);
    return index;
}

void TextStore::prioritise(Index& index) noexcept
{
    for (const NodePtr& node : index.nodes)
        node->priority = nextPriority();
}

TextStore::LoadFill TextStore::fillLoad(
    const LoadSteps& steps, unsigned threads, std::size_t pieceSize)
{
    m_filled.reset();
    char* const base = m_pending.get();
    const std::size_t size = m_pendingSize;
    const std::size_t piece = std::max<std::size_t>(pieceSize / m_chunkSize, 1) * m_chunkSize;
    const std::size_t pieces = (size + piece - 1) / piece;
    auto pieceAt = [&](std::size_t k) {
        return std::span<char>(base + k * piece, std::min(piece, size - k * piece));
    };
    std::vector<PieceIndex> indexed(pieces);
    std::vector<std::size_t> got(pieces, 0);
    LoadPipeline pipeline;
    pipeline.pieces.assign(pieces, Piece::Untouched);

    // Indexes what is read; a helper also prepares the pieces ahead of the reader while reading
    // goes on, the reader itself only indexes what is left once it has read everything.
    auto work = [&](bool helper) {
        std::unique_lock lock(pipeline.mutex);
        while (!pipeline.failure) {
            if (pipeline.nextIndexed < pipeline.read) {
                const std::size_t k = pipeline.nextIndexed++;
                lock.unlock();
                try {
                    indexed[k] = indexPiece({ base + k * piece, got[k] }, m_chunkSize);
                } catch (...) {
                    pipeline.fail(std::current_exception());
                    return;
                }
                lock.lock();
                continue;
            }
            if (pipeline.readingDone)
                return;
            pipeline.nextPrepared = std::max(pipeline.nextPrepared, pipeline.read + 1);
            while (pipeline.nextPrepared < pieces
                && pipeline.pieces[pipeline.nextPrepared] != Piece::Untouched)
                ++pipeline.nextPrepared;
            if (helper && steps.prepare && pipeline.nextPrepared < pieces) {
                const std::size_t k = pipeline.nextPrepared++;
                pipeline.pieces[k] = Piece::Preparing;
                lock.unlock();
                try {
                    steps.prepare(pieceAt(k));
                } catch (...) {
                    pipeline.fail(std::current_exception());
                }
                lock.lock();
                pipeline.pieces[k] = Piece::Done;
                pipeline.prepared.notify_one();
                continue;
            }
            pipeline.changed.wait(lock);
        }
    };

    std::vector<std::jthread> helpers;
    // A thread that cannot be started leaves its share to the others.
    try {
        for (std::size_t i = 0; i < std::min<std::size_t>(threads, pieces > 1 ? pieces : 0); ++i)
            helpers.emplace_back(work, true);
    } catch (const std::system_error&) {
    }
    try {
        for (std::size_t k = 0; k < pieces; ++k) {
            {
                std::unique_lock lock(pipeline.mutex);
                pipeline.prepared.wait(
                    lock, [&] { return pipeline.pieces[k] != Piece::Preparing; });
                pipeline.pieces[k] = Piece::Done;
            }
            const std::span<char> bytes = pieceAt(k);
            const std::size_t n = std::min(steps.read(bytes), bytes.size());
            const std::lock_guard lock(pipeline.mutex);
            if (pipeline.failure)
                break;
            got[k] = n;
            pipeline.read = k + 1;
            pipeline.changed.notify_one();
            if (n < bytes.size())
                break;
        }
        {
            const std::lock_guard lock(pipeline.mutex);
            pipeline.readingDone = true;
            pipeline.changed.notify_all();
        }
        work(false);
    } catch (...) {
        pipeline.fail(std::current_exception());
    }
    helpers.clear();
    if (pipeline.failure) {
        m_pending.reset();
        m_pendingSize = 0;
        std::rethrow_exception(pipeline.failure);
    }

    // The pieces in order; a pair cut by a piece's start is counted with the byte before it.
    Index index;
    index.nodes.reserve((size + m_chunkSize - 1) / m_chunkSize);
    std::size_t bytes = 0;
    for (std::size_t k = 0; k < pipeline.read; ++k) {
        PieceIndex& part = indexed[k];
        index.pairs += part.pairs
            + static_cast<std::size_t>(part.startsWithLf && k > 0 && base[k * piece - 1] == '\r');
        index.lfs += part.lfs;
        index.crs += part.crs;
        std::move(part.nodes.begin(), part.nodes.end(), std::back_inserter(index.nodes));
        bytes += got[k];
    }
    const LoadFill fill { bytes, index.lfs + index.crs - 2 * index.pairs };
    m_filled = std::move(index);
    m_filledBytes = bytes;
    return fill;
}

void TextStore::commit(detail::LoadBuffer buffer, std::size_t size,
    std::vector<std::unique_ptr<detail::StoreNode>> nodes) noexcept
{
    const std::size_t chunks = nodes.size();
    m_root = chain(nodes);
    m_loaded = chunks > 0 ? std::move(buffer) : nullptr;
    m_loadedSize = chunks > 0 ? size : 0;
    m_loadedChunks = chunks;
    ++m_revision;
}

std::size_t TextStore::size() const noexcept { return sumsOf(m_root).bytes; }

std::size_t TextStore::clampedEnd(std::size_t pos, std::size_t len) const noexcept
{
    const std::size_t total = size();
    return pos >= total ? pos : pos + std::min(len, total - pos);
}

std::string_view TextStore::spanAt(std::size_t pos, std::size_t end) const noexcept
{
    const Found found = descend(m_root.get(), pos, byBytes);
    const std::size_t offset = pos - found.before.bytes;
    const std::size_t n = std::min<std::size_t>(found.node->size - offset, end - pos);
    return { found.node->data() + offset, n };
}

char TextStore::at(std::size_t pos) const noexcept
{
    const Found found = descend(m_root.get(), pos, byBytes);
    return found.node != nullptr ? found.node->data()[pos - found.before.bytes] : '\0';
}

void TextStore::copy(std::size_t pos, std::size_t len, char* out) const noexcept
{
    forEachSpan(pos, len, [&out](std::string_view piece) {
        std::memcpy(out, piece.data(), piece.size());
        out += piece.size();
    });
}

std::string TextStore::text(std::size_t pos, std::size_t len) const
{
    const std::size_t end = clampedEnd(pos, len);
    std::string result(end - std::min(pos, end), '\0');
    copy(pos, len, result.data());
    return result;
}

TextRange TextStore::editRange(std::size_t pos, std::size_t len) const noexcept
{
    const std::size_t total = size();
    pos = std::min(pos, total);
    std::size_t end = pos + std::min(len, total - pos);
    // The text is normal, so an LF at a position always has its CR just before it.
    const bool startInPair = pos > 0 && pos < total && at(pos) == '\n';
    if (len == 0 || end == pos) {
        if (startInPair)
            --pos;
        return { pos, 0 };
    }
    if (startInPair)
        --pos;
    if (end < total && at(end) == '\n')
        ++end;
    return { pos, end - pos };
}

Replaced TextStore::replace(std::size_t pos, std::size_t len, std::string_view bytes)
{
    const TextRange range = editRange(pos, len);
    std::string normalised;
    if (const std::size_t missing = bytes.empty() ? 0 : missingBreakBytes(bytes); missing != 0) {
        normalised.resize(bytes.size() + missing);
        normalizeInto(bytes, normalised.data());
        bytes = normalised;
    }
    const Replaced result { range.pos, range.len, bytes.size() };
    if (range.len == 0 && bytes.empty())
        return result;

    // The chunks [first, last] hold the range's ends; a position at a chunk's end belongs to it,
    // so typing at the end of a chunk grows that chunk. What a loaded one keeps outside the range
    // stays where it is loaded, unless it is small; the rest of what they keep, the new bytes
    // and, where that would be small, a neighbour of its own bytes become new chunks.
    const std::size_t start = range.pos;
    const std::size_t end = range.pos + range.len;
    const std::size_t count = sumsOf(m_root).count;
    const std::size_t small = std::max<std::size_t>(1, m_chunkSize / 4);
    std::array<std::string_view, 5> pieces {};
    std::size_t from = 0;
    std::size_t to = 0;
    Found first;
    Found last;
    std::size_t head = 0;
    std::size_t tail = 0;
    bool headLoaded = false;
    bool tailLoaded = false;
    if (count > 0) {
        first = descend(m_root.get(), start > 0 ? start - 1 : 0, byBytes);
        last = descend(m_root.get(), end > 0 ? end - 1 : 0, byBytes);
        from = first.before.count;
        to = last.before.count + 1;
        head = start - first.before.bytes;
        tail = last.before.bytes + last.node->size - end;
        headLoaded = !first.node->owned && head >= small;
        tailLoaded = !last.node->owned && tail >= small;
        if (!headLoaded)
            pieces[1] = first.node->bytes().substr(0, head);
        if (!tailLoaded)
            pieces[3] = last.node->bytes().substr(last.node->size - tail);
    }
    pieces[2] = bytes;
    std::size_t total = pieces[1].size() + pieces[2].size() + pieces[3].size();
    // A loaded neighbour is taken in only when small, so that loaded bytes are rarely copied; an
    // empty result takes in a neighbour only when that is small itself.
    auto absorb = [&](std::size_t index, std::string_view& piece) {
        const StoreNode* node = descend(m_root.get(), index, byCount).node;
        const bool fits = node->size + total <= m_chunkSize;
        if (fits && (node->owned || node->size < small) && (total > 0 || node->size < small)) {
            piece = node->bytes();
            total += node->size;
            return true;
        }
        return false;
    };
    if (!headLoaded && total < small && from > 0 && absorb(from - 1, pieces[0]))
        --from;
    if (!tailLoaded && total < small && to < count && absorb(to, pieces[4]))
        ++to;

    std::vector<NodePtr> fresh;
    const std::size_t n = (total + m_chunkSize - 1) / m_chunkSize;
    fresh.reserve(n + 2);
    if (headLoaded)
        fresh.push_back(loadedPiece(*first.node, 0, head, nextPriority()));
    for (std::size_t i = 0, offset = 0; i < n; ++i) {
        const std::size_t chunk = total / n + (i < total % n ? 1 : 0);
        auto node = std::make_unique<StoreNode>();
        node->owned = std::make_unique_for_overwrite<char[]>(chunk);
        node->size = static_cast<std::uint32_t>(chunk);
        gather(pieces, offset, chunk, node->owned.get());
        node->lfs = lfOffsets(node->bytes());
        node->priority = nextPriority();
        pull(*node);
        fresh.push_back(std::move(node));
        offset += chunk;
    }
    if (tailLoaded)
        fresh.push_back(loadedPiece(*last.node, last.node->size - tail, tail, nextPriority()));

    // Nothing below allocates: the old chunks are cut out and the new ones put in their place.
    auto [before, rest] = split(std::move(m_root), from);
    auto [old, after] = split(std::move(rest), to - from);
    m_loadedChunks -= countLoaded(old.get());
    m_loadedChunks += static_cast<std::size_t>(headLoaded) + static_cast<std::size_t>(tailLoaded);
    old.reset();
    m_root = merge(merge(std::move(before), chain(fresh)), std::move(after));
    if (m_loadedChunks == 0) {
        m_loaded.reset();
        m_loadedSize = 0;
    }
    ++m_revision;
    return result;
}

std::size_t TextStore::lineCount() const noexcept { return sumsOf(m_root).lfs + 1; }

std::size_t TextStore::lineStart(std::size_t line) const noexcept
{
    line = std::min(line, sumsOf(m_root).lfs);
    if (line == 0)
        return 0;
    const Found found = descend(m_root.get(), line - 1, byLfs);
    return found.before.bytes + found.node->lfs[line - 1 - found.before.lfs] + 1;
}

std::size_t TextStore::lineEnd(std::size_t line) const noexcept
{
    if (line + 1 >= lineCount())
        return size();
    return lineStart(line + 1) - 2;
}

std::size_t TextStore::lfsBefore(std::size_t pos) const noexcept
{
    const Found found = descend(m_root.get(), pos, byBytes);
    if (found.node == nullptr)
        return found.before.lfs;
    const auto& lfs = found.node->lfs;
    const auto local = static_cast<std::uint16_t>(pos - found.before.bytes);
    return found.before.lfs
        + static_cast<std::size_t>(std::lower_bound(lfs.begin(), lfs.end(), local) - lfs.begin());
}

std::size_t TextStore::lineOf(std::size_t pos) const noexcept
{
    return lfsBefore(std::min(pos, size()));
}

std::size_t TextStore::charOffset(std::size_t pos) const noexcept
{
    const std::size_t total = size();
    pos = std::min(pos, total);
    if (pos > 0 && pos < total && at(pos) == '\n')
        --pos;
    return pos - lfsBefore(pos);
}

std::size_t TextStore::bytePos(std::size_t charOffset) const noexcept
{
    const Found found = descend(m_root.get(), charOffset, byChars);
    if (found.node == nullptr)
        return size();
    // Within the chunk, the answer x has j LFs before it where j is the first LF with
    // offset - j >= the local character offset; x on an LF is between CR and LF, so it moves on.
    const std::size_t local = charOffset - byChars(found.before);
    const auto& lfs = found.node->lfs;
    std::size_t low = 0;
    std::size_t high = lfs.size();
    while (low < high) {
        const std::size_t mid = low + (high - low) / 2;
        if (static_cast<std::size_t>(lfs[mid]) - mid >= local)
            high = mid;
        else
            low = mid + 1;
    }
    std::size_t x = local + low;
    if (low < lfs.size() && lfs[low] == x)
        ++x;
    return found.before.bytes + x;
}

std::size_t TextStore::chunkCount() const noexcept { return sumsOf(m_root).count; }

std::size_t TextStore::memoryUsage() const noexcept
{
    return m_loadedSize + m_pendingSize + allocatedBy(m_root.get());
}

} // namespace core
