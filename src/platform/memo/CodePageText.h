#pragma once

#include <QString>
#include <cstddef>
#include <string>
#include <string_view>

namespace core {
class TextStore;
}

// The one conversion between the text area's bytes (the code page) and Qt's text.
namespace platform {

// The characters of bytes of the code page, a NUL shown as its mark.
QString decodedText(std::string_view bytes);
// The same for [pos, pos + len) of a store, read from its spans without a copy of the bytes.
QString decodedText(const core::TextStore& store, std::size_t pos, std::size_t len);

// The code page's bytes for text that comes in from outside (typed, pasted, dropped, from an
// input method or an assistive tool), filtered first: what the code page cannot hold becomes
// "?", the text ends at a NUL, line breaks become CR LF.
std::string inputBytes(const QString& text);
// The same, telling whether the filter changed the text (a character the code page lacks, a
// line break, a NUL).
std::string inputBytes(const QString& text, bool& changed);

// The characters of text as the core takes them.
std::u16string_view utf16Of(const QString& text);

} // namespace platform
