#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Irka's text is bytes of the Windows-1250 code page. These functions map those bytes to the
// UTF-16 characters the screen shows and back, each in one pass through a 256-entry table.
namespace core {

// The character a NUL byte shows as. A NUL in a file is kept and written back, so it needs a
// visible stand-in that nothing typed or pasted can produce.
inline constexpr char16_t kNulMark = u'\u2400';

// The characters that stand for a line break inside the text area's raw text.
inline constexpr char16_t kParagraphSeparator = u'\u2029';
inline constexpr char16_t kLineSeparator = u'\u2028';

// The character a byte shows as. The five bytes the code page leaves unassigned show as the
// C1 control of the same value, so every byte survives a load and a save.
char16_t decodeByte(unsigned char byte) noexcept;

// Finds the byte that shows a character; false when the code page cannot hold it.
// The NUL mark maps back to byte 0.
bool encodeChar(char16_t ch, unsigned char& byte) noexcept;

// Decodes text whose line breaks are all CR LF: each CR LF becomes one '\n', every other byte
// its character. out must hold decodedLength(bytes) characters; returns the count written.
std::size_t decodeText(std::string_view bytes, char16_t* out) noexcept;
std::size_t decodedLength(std::string_view bytes) noexcept;

// Encodes the text area's raw characters: each paragraph or line separator becomes CR LF,
// each other character its byte ("?" where the code page has none). out must hold
// encodedLength(chars) bytes; returns the count written.
std::size_t encodeText(std::u16string_view chars, char* out) noexcept;
std::size_t encodedLength(std::u16string_view chars) noexcept;
std::string encodeText(std::u16string_view chars);

// Compares the text area's raw characters with the start of bytes whose line breaks are all
// CR LF: they match when decoding that start gives exactly the characters, a separator standing
// for one CR LF. Returns how many bytes the characters stand for, or kNoMatch. Comparing a text
// piece by piece gives the same answer as comparing it whole.
inline constexpr std::size_t kNoMatch = static_cast<std::size_t>(-1);
std::size_t matchEncoded(std::u16string_view chars, std::string_view bytes) noexcept;

// Filters text that comes in from the keyboard, the clipboard or a drop: it ends at its first
// NUL, CR LF, CR and LF become '\n', and a character the code page cannot hold (the line and
// paragraph separators and the NUL mark included) becomes "?", one for each character: a
// surrogate pair is one, and so is a lone surrogate.
std::u16string filterInput(std::u16string_view chars);

} // namespace core
