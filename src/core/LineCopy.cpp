#include "core/LineCopy.h"

#include <algorithm>
#include <cstring>

namespace core {

namespace {

    // Spare room a line is given when it moves: a sixteenth more (and a page for the shorter long
    // lines), split between its two ends, lets typing go on for a long while before it moves
    // again, for 6% more memory.
    std::size_t roomy(std::size_t size) noexcept { return size + size / 16 + 8192; }

} // namespace

void LineCopy::reserve(std::size_t size)
{
    if (size > m_capacity - m_begin)
        rebuild(size, m_size, 0, {});
}

void LineCopy::append(std::string_view piece) { replace(m_size, 0, piece); }

void LineCopy::replace(std::size_t pos, std::size_t removed, std::string_view inserted)
{
    const std::size_t head = pos;
    const std::size_t tail = m_size - pos - removed;
    const std::size_t size = m_size - removed + inserted.size();
    char* const data = m_data.get();
    // The bytes before the edit move by the change in length toward the front, or those after it
    // toward the back, whichever are fewer and have the room.
    const bool headFits = m_begin + removed >= inserted.size();
    const bool tailFits = m_begin + size <= m_capacity;
    if (headFits && (head < tail || !tailFits)) {
        const std::size_t begin = m_begin + removed - inserted.size();
        if (head != 0)
            std::memmove(data + begin, data + m_begin, head);
        if (!inserted.empty())
            std::memcpy(data + begin + head, inserted.data(), inserted.size());
        m_begin = begin;
        m_size = size;
        return;
    }
    if (tailFits) {
        char* const at = data + m_begin + pos;
        if (tail != 0 && removed != inserted.size())
            std::memmove(at + inserted.size(), at + removed, tail);
        if (!inserted.empty())
            std::memcpy(at, inserted.data(), inserted.size());
        m_size = size;
        return;
    }
    rebuild(size, pos, removed, inserted);
}

void LineCopy::rebuild(
    std::size_t size, std::size_t pos, std::size_t removed, std::string_view inserted)
{
    const std::size_t length = m_size - removed + inserted.size();
    const std::size_t room = std::max(size, length);
    const std::size_t capacity = roomy(room);
    auto data = std::make_unique_for_overwrite<char[]>(capacity);
    const std::size_t begin = (capacity - room) / 2;
    const std::string_view old = view();
    char* const to = data.get() + begin;
    const std::size_t tail = m_size - pos - removed;
    if (pos != 0)
        std::memcpy(to, old.data(), pos);
    if (!inserted.empty())
        std::memcpy(to + pos, inserted.data(), inserted.size());
    if (tail != 0)
        std::memcpy(to + pos + inserted.size(), old.data() + pos + removed, tail);
    m_data = std::move(data);
    m_capacity = capacity;
    m_begin = begin;
    m_size = length;
}

} // namespace core
