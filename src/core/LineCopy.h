#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace core {

// A long line's bytes in one contiguous buffer with room at both ends, so that an edit moves the
// shorter side of the line: a byte typed at the start of a 100 MiB line moves none of it, one
// typed in the middle half of it (where a string would move all that follows the edit).
class LineCopy {
public:
    std::string_view view() const noexcept { return { m_data.get() + m_begin, m_size }; }
    std::size_t size() const noexcept { return m_size; }
    std::size_t capacity() const noexcept { return m_capacity; }

    // Room for a line of size bytes without moving it to another buffer.
    void reserve(std::size_t size);
    void append(std::string_view piece);
    // Replaces removed bytes at pos by inserted.
    void replace(std::size_t pos, std::size_t removed, std::string_view inserted);

private:
    // Moves the line to a buffer with room for size bytes and spare room on both sides, made of
    // the bytes before pos, inserted, and the bytes from pos + removed on.
    void rebuild(std::size_t size, std::size_t pos, std::size_t removed, std::string_view inserted);

    std::unique_ptr<char[]> m_data;
    std::size_t m_capacity = 0;
    std::size_t m_begin = 0;
    std::size_t m_size = 0;
};

} // namespace core
