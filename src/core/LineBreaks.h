#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

// Line-break normalisation: CR, LF and CR LF each count as one line break, and every one of them
// becomes CR LF.
namespace core {

// Calls visit(offset) with the offset of each ch in bytes, in order; memchr runs many bytes a
// step.
template <class Visit> void forEachOf(std::string_view bytes, char ch, Visit&& visit)
{
    const char* const begin = bytes.data();
    const char* const end = begin + bytes.size();
    for (const char* p = begin; p < end; ++p) {
        p = static_cast<const char*>(std::memchr(p, ch, static_cast<std::size_t>(end - p)));
        if (p == nullptr)
            return;
        visit(static_cast<std::size_t>(p - begin));
    }
}

// How many times ch stands in bytes.
std::size_t countOf(std::string_view bytes, char ch) noexcept;

// How many LFs of bytes follow a CR.
std::size_t crLfPairs(std::string_view bytes) noexcept;

// The number of bytes normalisation adds: one for each LF not preceded by CR and for each CR not
// followed by LF. Zero means the text is already normal.
std::size_t missingBreakBytes(std::string_view text) noexcept;

// Writes the normalised form of text to out, which holds text.size() + missing bytes.
void normalizeInto(std::string_view text, char* out) noexcept;

// Normalises text in place. Text that is already normal is left alone and not copied.
// Returns whether anything changed.
bool normalizeLineBreaks(std::string& text);

// The length in bytes of the longest line of a normalised text, without its CR LF.
std::size_t longestLine(std::string_view text) noexcept;

} // namespace core
