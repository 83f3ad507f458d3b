#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace fuzz {

// Reads a fuzzer's input from the front, a byte at a time; zeros once it is used up.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size)
        : m_data(data)
        , m_size(size)
    {
    }

    bool done() const { return m_pos >= m_size; }
    std::size_t byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    // The next n bytes of the input, fewer where it ends.
    std::string_view bytes(std::size_t n)
    {
        n = std::min(n, m_size - std::min(m_pos, m_size));
        const std::string_view piece(reinterpret_cast<const char*>(m_data) + m_pos, n);
        m_pos += n;
        return piece;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

} // namespace fuzz
