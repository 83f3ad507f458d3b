#include "platform/TStrings.h"

#include "platform/Exception.h"
#include "platform/TFileStream.h"
#include "platform/TMemo.h"

#include <QGuiApplication>
#include <cstdint>
#include <new>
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

std::string TStrings::Text() const { return m_memo.ReadText(); }

void TStrings::SetText(std::string text) { m_memo.ReplaceText(std::move(text)); }

void TStrings::BeginUpdate()
{
    if (m_updateCount++ == 0)
        m_memo.setUpdatesEnabled(false);
}

void TStrings::EndUpdate()
{
    if (m_updateCount == 0 || --m_updateCount > 0)
        return;
    m_memo.setUpdatesEnabled(true);
    m_memo.viewport()->repaint();
}

void TStrings::LoadFromFile(const QString& fileName)
{
    const BusyCursor busy;
    TFileStream stream(fileName, TFileStream::Mode::OpenRead);
    const UpdateScope update(*this);
    // The size is checked before anything is allocated, so that a huge file costs nothing.
    if (stream.Size() > static_cast<std::int64_t>(TMemo::kCapacity))
        throw Exception("Text exceeds memo capacity");
    std::string buffer = allocateOrFail(
        [&] { return std::string(static_cast<std::size_t>(stream.Size()), '\0'); });
    buffer.resize(stream.Read(buffer.data(), buffer.size()));
    allocateOrFail([&] {
        SetText(std::move(buffer));
        return 0;
    });
}

void TStrings::SaveToFile(const QString& fileName) const
{
    const BusyCursor busy;
    TFileStream stream(fileName, TFileStream::Mode::Create);
    stream.Write(allocateOrFail([&] { return Text(); }));
    stream.Commit();
}

} // namespace platform
