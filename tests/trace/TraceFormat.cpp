/*
 * Writes trace lines and their values as text and reads the lines back. formatLine and parseLine
 * are inverses only while a space inside a word or value stands between quotes, because splitWords
 * cuts at unquoted spaces; quoteBytes and quoteChars supply those quotes and escape the quote and
 * backslash within. unquoteChars undoes quoteChars, while quoteBytes and hashBytes have no way
 * back here and serve comparison. The functions share no state, so they can be called in whatever
 * order.
 */
#include "TraceFormat.h"

#include "core/CodePage.h"

#include <QList>
#include <cstdio>

namespace trace {

namespace {

    // The range of ch picks the length, and each following byte carries six bits. U+0151 takes the
    // second branch: 0x151 >> 6 is 5, giving C5, and the low six bits 0x11 give 91.
    void appendUtf8(std::string& out, char32_t ch)
    {
        if (ch < 0x80) {
            out += static_cast<char>(ch);
        } else if (ch < 0x800) {
            out += static_cast<char>(0xC0 | (ch >> 6));
            out += static_cast<char>(0x80 | (ch & 0x3F));
        } else if (ch < 0x10000) {
            out += static_cast<char>(0xE0 | (ch >> 12));
            out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (ch & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (ch >> 18));
            out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (ch & 0x3F));
        }
    }

    // The escapes both quoted forms share; false when ch has none.
    bool appendCommonEscape(std::string& out, char32_t ch)
    {
        switch (ch) {
        case '\\':
            out += "\\\\";
            return true;
        case '"':
            out += "\\\"";
            return true;
        case '\r':
            out += "\\r";
            return true;
        case '\n':
            out += "\\n";
            return true;
        case '\t':
            out += "\\t";
            return true;
        default:
            return false;
        }
    }

    // The digit count is a minimum, so 0x1F600 with 4 digits comes out whole as 1F600.
    std::string hex(unsigned value, int digits)
    {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%0*X", digits, value);
        return buffer;
    }

    // Reads one UTF-8 sequence at text[at], moving at past it.
    char32_t readUtf8(std::string_view text, std::size_t& at)
    {
        const auto lead = static_cast<unsigned char>(text[at++]);
        int more = 0;
        char32_t ch = lead;
        if (lead >= 0xF0) {
            more = 3;
            ch = lead & 0x07U;
        } else if (lead >= 0xE0) {
            more = 2;
            ch = lead & 0x0FU;
        } else if (lead >= 0xC0) {
            more = 1;
            ch = lead & 0x1FU;
        }
        // The bound on at ends a sequence cut off by the end of the text, which then yields the
        // bits read so far.
        for (; more > 0 && at < text.size(); --more)
            ch = (ch << 6) | (static_cast<unsigned char>(text[at++]) & 0x3FU);
        return ch;
    }

} // namespace

// Searches in order, so the first of two equal names wins. The pointer leads into this line's own
// fields and holds only until they change; null means the name is absent.
const std::string* Line::field(std::string_view name) const
{
    for (const auto& [key, value] : fields) {
        if (key == name)
            return &value;
    }
    return nullptr;
}

std::string Line::stepText() const
{
    std::string text;
    for (const std::string& word : step) {
        if (!text.empty())
            text += ' ';
        text += word;
    }
    return text;
}

std::string quoteBytes(std::string_view bytes)
{
    std::string out = "\"";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // The escapes must come first, since a quote and a backslash are printable ASCII and would
        // otherwise pass the test below unescaped.
        if (appendCommonEscape(out, byte))
            continue;
        const char16_t ch = core::decodeByte(byte);
        // A no-break space and a soft hyphen would look like a space or nothing at all, and a NUL
        // is clearer as a number than as its mark.
        if ((byte >= 0x20 && byte < 0x7F) || (ch > 0xA0 && ch != 0xAD && ch != core::kNulMark))
            appendUtf8(out, ch);
        else
            out += "\\x" + hex(byte, 2);
    }
    return out + "\"";
}

std::string quoteChars(const QString& chars)
{
    std::string out = "\"";
    for (const char32_t ch : chars.toUcs4()) {
        if (appendCommonEscape(out, ch))
            continue;
        const bool printable = (ch >= 0x20 && ch < 0x7F)
            || (ch > 0xA0 && ch != 0xAD && QChar::isPrint(ch) && ch != 0x2028 && ch != 0x2029);
        if (printable)
            appendUtf8(out, ch);
        else
            out += "\\u{" + hex(static_cast<unsigned>(ch), 4) + "}";
    }
    return out + "\"";
}

QString unquoteChars(std::string_view quoted)
{
    if (quoted.size() >= 2 && quoted.front() == '"' && quoted.back() == '"')
        quoted = quoted.substr(1, quoted.size() - 2);
    std::u32string chars;
    for (std::size_t at = 0; at < quoted.size();) {
        if (quoted[at] != '\\') {
            chars += readUtf8(quoted, at);
            continue;
        }
        // A lone backslash at the end stands for itself: at moves past the end, the default case
        // adds it and the loop stops.
        const char kind = at + 1 < quoted.size() ? quoted[at + 1] : '\\';
        at += 2;
        switch (kind) {
        case 'r':
            chars += U'\r';
            break;
        case 'n':
            chars += U'\n';
            break;
        case 't':
            chars += U'\t';
            break;
        case 'u': {
            const std::size_t close = quoted.find('}', at);
            const std::string digits(quoted.substr(at + 1, close - at - 1));
            chars += static_cast<char32_t>(std::stoul(digits, nullptr, 16));
            at = close + 1;
            break;
        }
        default:
            chars += static_cast<char32_t>(kind);
            break;
        }
    }
    return QString::fromUcs4(chars.data(), static_cast<qsizetype>(chars.size()));
}

std::string hashBytes(std::string_view bytes)
{
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : bytes) {
        // Without the cast a byte above 0x7F would be sign-extended where char is signed, and the
        // hash would differ between platforms. The product wraps modulo 2^64, as the hash
        // requires.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    return hex(static_cast<unsigned>(hash >> 32), 8) + hex(static_cast<unsigned>(hash), 8);
}

std::vector<std::string> splitWords(std::string_view text)
{
    std::vector<std::string> words;
    std::string word;
    bool quoted = false;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (c == ' ' && !quoted) {
            if (!word.empty())
                words.push_back(std::move(word));
            // A moved-from string has an unspecified value, so it is emptied before the next word.
            word.clear();
            continue;
        }
        word += c;
        // An escaped character is taken together with its backslash, so that the \" inside a
        // quoted word does not end the quotes.
        if (c == '\\' && quoted && at + 1 < text.size())
            word += text[++at];
        else if (c == '"')
            quoted = !quoted;
    }
    if (!word.empty())
        words.push_back(std::move(word));
    return words;
}

// Step 7 with the words type and "a" and the field caret=1 becomes 0007 type "a" | caret=1. The
// number is padded to four digits but not cut at them.
std::string formatLine(const Line& line)
{
    char number[16];
    std::snprintf(number, sizeof number, "%04d", line.number);
    std::string text = number;
    for (const std::string& word : line.step)
        text += ' ' + word;
    text += " |";
    for (const auto& [name, value] : line.fields)
        text.append(1, ' ').append(name).append(1, '=').append(value);
    return text;
}

// The line is emptied first and filled as the parse goes on, so after a false result it may hold a
// part of the text.
bool parseLine(std::string_view text, Line& line)
{
    line = Line {};
    const std::vector<std::string> words = splitWords(text);
    if (words.size() < 2)
        return false;
    try {
        line.number = std::stoi(words[0]);
    } catch (const std::logic_error&) {
        return false;
    }
    // Only a bare bar ends the step. A typed bar is the word "|" with its quotes and does not
    // match.
    std::size_t at = 1;
    for (; at < words.size() && words[at] != "|"; ++at)
        line.step.push_back(words[at]);
    if (at == words.size() || line.step.empty())
        return false;
    for (++at; at < words.size(); ++at) {
        // The first equals sign divides name from value, so the value may contain more of them.
        const std::size_t equals = words[at].find('=');
        if (equals == std::string::npos)
            return false;
        line.fields.emplace_back(words[at].substr(0, equals), words[at].substr(equals + 1));
    }
    return true;
}

} // namespace trace
