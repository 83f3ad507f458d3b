#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Line-break normalisation: CR, LF and CR LF each count as one line break, and every one of them
// becomes CR LF.
namespace core {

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
