#include "platform/TStrings.h"

#include "platform/Exception.h"
#include "platform/TFileStream.h"

#include "core/LineBreaks.h"

#include <QCursor>
#include <QGuiApplication>
#include <algorithm>
#include <cstdint>
#include <new>
#include <span>
#include <string_view>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

    // Shows the busy mouse pointer while it lives.
    class BusyCursor {
    public:
        BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
        ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
        BusyCursor(const BusyCursor&) = delete;
        BusyCursor& operator=(const BusyCursor&) = delete;
    };

    // Suspends the text area's redrawing while it lives; the end also comes after a failure.
    class UpdateScope {
    public:
        explicit UpdateScope(TStrings& lines)
            : m_lines(lines)
        {
            m_lines.BeginUpdate();
        }
        ~UpdateScope() { m_lines.EndUpdate(); }
        UpdateScope(const UpdateScope&) = delete;
        UpdateScope& operator=(const UpdateScope&) = delete;

    private:
        TStrings& m_lines;
    };

    // Asks for huge pages for a big load buffer: half of reading 100 MB is the kernel handing
    // out fresh small pages. The advice covers the buffer's mapping from its page-aligned start
    // (NOTES.md, "The text store"); a kernel without it simply ignores it.
    void adviseHugePages(std::span<char> buffer)
    {
        constexpr std::size_t kHugePage = std::size_t { 2 } << 20U;
        if (buffer.size() < kHugePage)
            return;
        const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        const auto address = reinterpret_cast<std::uintptr_t>(buffer.data());
        char* const begin = buffer.data() - (address & (page - 1));
        const std::size_t length
            = ((address & (page - 1)) + buffer.size() + page - 1) & ~(page - 1);
        ::madvise(begin, length, MADV_HUGEPAGE);
    }

    // Faults in the pages of a piece of the load buffer by writing a byte into each, so that
    // the reader copies into memory that is there. A fresh gigabyte costs the kernel most of a
    // load, up to seconds on a virtual machine whose host took the free memory back, and pieces
    // prepared on several threads share that out (NOTES.md, "Opening a gigabyte"). Writing
    // scales over threads where the kernel's populate advice did not.
    void prefault(std::span<char> piece)
    {
        const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        for (std::size_t at = 0; at < piece.size(); at += page)
            piece[at] = 0;
    }

    // The threads that prepare and index a load beside the reader.
    unsigned loadHelpers()
    {
        constexpr unsigned kMost = 8;
        return std::clamp(std::thread::hardware_concurrency(), 1U, kMost);
    }

    // Runs step and reports memory that cannot be had as "Out of memory".
    template <class Step> auto allocateOrFail(Step step)
    {
        try {
            return step();
        } catch (const std::bad_alloc&) {
            throw Exception("Out of memory");
        }
    }

} // namespace

std::string TStrings::Text() const { return m_area.ReadText(); }

void TStrings::SetText(std::string text) { m_area.ReplaceText(std::move(text)); }

void TStrings::BeginUpdate()
{
    if (m_updateCount++ == 0)
        m_area.setRepainting(false);
}

void TStrings::EndUpdate()
{
    if (m_updateCount == 0 || --m_updateCount > 0)
        return;
    m_area.setRepainting(true);
}

void TStrings::LoadFromFile(const QString& fileName)
{
    const BusyCursor busy;
    TFileStream stream(fileName, TFileStream::Mode::OpenRead);
    const UpdateScope update(*this);
    // The size is checked before anything is allocated or read, so that a huge file costs
    // nothing. A file of exactly the capacity is taken.
    const std::size_t capacity = m_area.capacity();
    if (stream.Size() > static_cast<std::int64_t>(capacity))
        throw Exception("Text exceeds memo capacity");
    // The file is read straight into the store's own buffer; the text changes only once the
    // whole file was read. A file that holds the text already shown changes nothing.
    core::TextStore& store = m_area.textStore();
    const std::span<char> buffer
        = allocateOrFail([&] { return store.beginLoad(static_cast<std::size_t>(stream.Size())); });
    adviseHugePages(buffer);
    // The file is read in order on this thread while helpers fault in the pages ahead and index
    // what is read.
    const core::TextStore::LoadSteps steps {
        [&stream](std::span<char> piece) { return stream.Read(piece.data(), piece.size()); },
        prefault,
    };
    const core::TextStore::LoadFill fill
        = allocateOrFail([&] { return store.fillLoad(steps, loadHelpers()); });
    const std::size_t read = fill.bytes;
    const std::string_view bytes(buffer.data(), read);
    // Lone CRs and LFs become CR LF, so a file within the capacity can still hold a text beyond
    // it; that is known only now, and is refused before the buffer grows.
    const std::size_t normalised = read + fill.missing;
    if (normalised == m_area.textStore().size() && m_area.holdsText(bytes, fill.missing)) {
        store.beginLoad(0);
        return;
    }
    if (normalised > capacity) {
        store.beginLoad(0);
        throw Exception("Text exceeds memo capacity");
    }
    allocateOrFail([&] {
        store.endLoad(read);
        return 0;
    });
    m_area.textLoaded();
}

void TStrings::SaveToFile(const QString& fileName) const
{
    const BusyCursor busy;
    TFileStream stream(fileName, TFileStream::Mode::Create);
    WriteTo(stream);
    stream.Commit();
}

void TStrings::WriteTo(TFileStream& stream) const
{
    // Chunks that follow each other in memory (those of a load the edits left alone lie end to
    // end in its buffer) go out in one write.
    const core::TextStore& store = m_area.textStore();
    std::string_view pending;
    store.forEachSpan(0, store.size(), [&](std::string_view piece) {
        if (!pending.empty() && pending.data() + pending.size() == piece.data()) {
            pending = { pending.data(), pending.size() + piece.size() };
            return;
        }
        if (!pending.empty())
            stream.Write(pending);
        pending = piece;
    });
    if (!pending.empty())
        stream.Write(pending);
}

} // namespace platform
