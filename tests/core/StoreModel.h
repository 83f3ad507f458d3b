/*
 * Keeps a text as one normalised string and recomputes line starts by scanning it, so its answers
 * depend on no index or cache. A caller applies the same edits to the model and to a store,
 * compares what both say was replaced, then passes both to the comparison, which derives its
 * expected answers from the model's string alone. Both sides must start from the same text.
 */
#pragma once

#include "core/LineBreaks.h"
#include "core/TextStore.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The text store's rules written the plain way, on one std::string, for the random-edit test and
// the fuzzer to compare the store against.
namespace storemodel {

struct Model {
    std::string text;

    void assign(std::string_view bytes)
    {
        text.assign(bytes);
        core::normalizeLineBreaks(text);
    }

    // True just for the position of the LF in a pair: in "a\r\nb" that is 2, while 1 and 3 are
    // free to edit at.
    bool betweenCrLf(std::size_t pos) const
    {
        return pos > 0 && pos < text.size() && text[pos - 1] == '\r' && text[pos] == '\n';
    }

    core::Replaced replace(std::size_t pos, std::size_t len, std::string_view bytes)
    {
        pos = std::min(pos, text.size());
        // Capping len by what is left before adding keeps a huge len from overflowing.
        std::size_t end = pos + std::min(len, text.size() - pos);
        const bool insertion = end == pos;
        if (betweenCrLf(pos))
            --pos;
        // An insertion moves whole before the CR and removes nothing. An erase widens instead: in
        // "a\r\nb", pos 2 with len 1 becomes 1 to 3 and takes the pair.
        if (insertion)
            end = pos;
        else if (betweenCrLf(end))
            ++end;
        std::string inserted(bytes);
        core::normalizeLineBreaks(inserted);
        text.replace(pos, end - pos, inserted);
        return { pos, end - pos, inserted.size() };
    }

    std::vector<std::size_t> lineStarts() const
    {
        std::vector<std::size_t> starts { 0 };
        // Comparing i + 1 with the size, not i with size - 1, keeps an empty text from wrapping
        // round.
        for (std::size_t i = 0; i + 1 < text.size(); ++i)
            if (text[i] == '\r' && text[i + 1] == '\n')
                starts.push_back(i + 2);
        return starts;
    }
};

// The first query where store and model disagree, described; empty when they agree. The text
// and its spans are compared whole, the queries at every stride-th line, position and offset.
inline std::string difference(
    const core::TextStore& store, const Model& model, std::size_t stride = 1)
{
    const std::string& text = model.text;
    // Equal sizes come first because the later checks index both by the same positions. The stride
    // must not be zero.
    if (store.size() != text.size())
        return "size " + std::to_string(store.size()) + " != " + std::to_string(text.size());
    if (store.text() != text)
        return "text differs";
    std::string spans;
    store.forEachSpan(0, text.size(), [&spans](std::string_view piece) {
        // An empty piece would vanish when appended, so a marker makes the comparison fail.
        if (!piece.empty())
            spans.append(piece);
        else
            spans.append("<empty span>");
    });
    if (spans != text)
        return "spans differ";
    const std::vector<std::size_t> starts = model.lineStarts();
    if (store.lineCount() != starts.size())
        return "lineCount " + std::to_string(store.lineCount())
            + " != " + std::to_string(starts.size());
    for (std::size_t line = 0; line < starts.size(); line += stride) {
        const std::size_t end = line + 1 < starts.size() ? starts[line + 1] - 2 : text.size();
        if (store.lineStart(line) != starts[line] || store.lineEnd(line) != end)
            return "line " + std::to_string(line);
    }
    std::size_t line = 0;
    std::size_t chars = 0;
    std::vector<std::size_t> positionOfChar;
    for (std::size_t pos = 0; pos <= text.size(); ++pos) {
        while (line + 1 < starts.size() && starts[line + 1] <= pos)
            ++line;
        const bool sampled = pos % stride == 0;
        if (sampled && store.lineOf(pos) != line)
            return "lineOf " + std::to_string(pos);
        if (sampled && pos < text.size() && store.at(pos) != text[pos])
            return "at " + std::to_string(pos);
        const bool between = model.betweenCrLf(pos);
        // The end of the text is entered too, so this list is one longer than the number of
        // characters.
        if (!between)
            positionOfChar.push_back(pos);
        // Inside a pair the offset is that of the pair itself, one less than after it.
        const std::size_t expected = between ? chars - 1 : chars;
        if (sampled && store.charOffset(pos) != expected)
            return "charOffset " + std::to_string(pos);
        if (pos < text.size() && !(text[pos] == '\n' && between))
            ++chars;
    }
    // Two offsets past the list check that the store clamps to the text's end.
    for (std::size_t c = 0; c < positionOfChar.size() + 2; c += stride) {
        const std::size_t expected = c < positionOfChar.size() ? positionOfChar[c] : text.size();
        if (store.bytePos(c) != expected)
            return "bytePos " + std::to_string(c);
    }
    return {};
}

} // namespace storemodel
