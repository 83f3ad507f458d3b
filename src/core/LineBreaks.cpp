#include "core/LineBreaks.h"

#include <cstring>

namespace core {

namespace {

    // The next occurrence of ch in [from, end), or end; memchr runs many bytes per step.
    const char* find(const char* from, const char* end, char ch) noexcept
    {
        const void* hit = std::memchr(from, ch, static_cast<std::size_t>(end - from));
        return hit != nullptr ? static_cast<const char*>(hit) : end;
    }

    // Copies [from, to) to out with every CR (all of them lone here) written as CR LF.
    char* copyWithLoneCrs(const char* from, const char* to, char* out) noexcept
    {
        for (const char* cr = find(from, to, '\r'); cr != to; cr = find(from, to, '\r')) {
            std::memcpy(out, from, static_cast<std::size_t>(cr - from));
            out += cr - from;
            *out++ = '\r';
            *out++ = '\n';
            from = cr + 1;
        }
        std::memcpy(out, from, static_cast<std::size_t>(to - from));
        return out + (to - from);
    }

} // namespace

std::size_t countOf(std::string_view bytes, char ch) noexcept
{
    std::size_t n = 0;
    forEachOf(bytes, ch, [&n](std::size_t) { ++n; });
    return n;
}

std::size_t crLfPairs(std::string_view bytes) noexcept
{
    std::size_t pairs = 0;
    forEachOf(bytes, '\n', [&](std::size_t at) {
        pairs += static_cast<std::size_t>(at > 0 && bytes[at - 1] == '\r');
    });
    return pairs;
}

std::size_t missingBreakBytes(std::string_view text) noexcept
{
    // Every LF and every CR needs one byte, except that a CR LF pair needs none: LF + CR - 2 pairs.
    std::size_t lfs = 0;
    std::size_t pairs = 0;
    forEachOf(text, '\n', [&](std::size_t at) {
        ++lfs;
        pairs += static_cast<std::size_t>(at > 0 && text[at - 1] == '\r');
    });
    return lfs + countOf(text, '\r') - 2 * pairs;
}

void normalizeInto(std::string_view text, char* out) noexcept
{
    // Line by line at the LFs; the CR of a CR LF pair ends the copied part, other CRs are lone.
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const char* lf = find(p, end, '\n');
        const char* lineEnd = lf != end && lf != p && lf[-1] == '\r' ? lf - 1 : lf;
        out = copyWithLoneCrs(p, lineEnd, out);
        if (lf == end)
            break;
        *out++ = '\r';
        *out++ = '\n';
        p = lf + 1;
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
