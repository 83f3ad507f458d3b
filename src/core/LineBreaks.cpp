#include "core/LineBreaks.h"

#include <cstring>

namespace core {

std::size_t missingBreakBytes(std::string_view text) noexcept
{
    std::size_t count = 0;
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char c = text[i];
        if (c == '\n') {
            ++count;
        } else if (c == '\r') {
            if (i + 1 < n && text[i + 1] == '\n')
                ++i; // The pair is skipped as a unit.
            else
                ++count;
        }
    }
    return count;
}

void normalizeInto(std::string_view text, char* out) noexcept
{
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            *out++ = '\r';
            *out++ = '\n';
            if (c == '\r' && i + 1 < n && text[i + 1] == '\n')
                ++i;
        } else {
            *out++ = c;
        }
    }
}

bool normalizeLineBreaks(std::string& text)
{
    const std::size_t missing = missingBreakBytes(text);
    if (missing == 0)
        return false;
    std::string normal(text.size() + missing, '\0');
    normalizeInto(text, normal.data());
    text = std::move(normal);
    return true;
}

std::size_t longestLine(std::string_view text) noexcept
{
    std::size_t longest = 0;
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const void* hit = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
        const char* lineEnd = hit != nullptr ? static_cast<const char*>(hit) : end;
        std::size_t length = static_cast<std::size_t>(lineEnd - p);
        if (hit != nullptr && length > 0 && lineEnd[-1] == '\r')
            --length;
        if (length > longest)
            longest = length;
        p = hit != nullptr ? lineEnd + 1 : end;
    }
    return longest;
}

} // namespace core
