#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The text form of a trace: one line per step, the step's words first, then " | ", then the state
// the text area showed after it as name=value fields.
namespace trace {

// One recorded line: the step's number, its words and the fields of the state after it.
struct Line {
    int number = 0;
    std::vector<std::string> step;
    std::vector<std::pair<std::string, std::string>> fields;

    const std::string* field(std::string_view name) const;
    std::string stepText() const;
};

// Bytes of the code page as a quoted string: printable ASCII as it is, a byte whose character is
// printable as that character in UTF-8, line breaks and tabs as \r \n \t, everything else \xHH.
std::string quoteBytes(std::string_view bytes);
// Characters as a quoted string: printable ones in UTF-8, \r \n \t, everything else \u{HHHH}.
std::string quoteChars(const QString& chars);
// The characters of a string made by quoteChars (with or without its quotes).
QString unquoteChars(std::string_view quoted);

// A 64-bit FNV-1a hash, as 16 hexadecimal digits.
std::string hashBytes(std::string_view bytes);

// Splits a line into words: a word runs to the next space outside quotes; quotes stay.
std::vector<std::string> splitWords(std::string_view text);

std::string formatLine(const Line& line);
// Parses a line made by formatLine; false when it is not one.
bool parseLine(std::string_view text, Line& line);

} // namespace trace
