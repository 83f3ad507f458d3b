#include "Check.h"
#include "Reader.h"

#include "core/Editor.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using core::Editor;
using core::Motion;

namespace {

// The word classes written the plain way, byte by byte and without the code page's table:
// the white space of Windows-1250 and the ASCII punctuation but "_".
enum class Kind { Word, Space, Separator };

Kind kindOf(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 0x09 || byte == 0x0B || byte == 0x0C || byte == 0x20 || byte == 0xA0)
        return Kind::Space;
    const bool punctuation = (byte >= 0x21 && byte <= 0x2F) || (byte >= 0x3A && byte <= 0x40)
        || (byte >= 0x5B && byte <= 0x60 && byte != '_') || (byte >= 0x7B && byte <= 0x7E);
    return punctuation ? Kind::Separator : Kind::Word;
}

// The word rules of the standard control on one line held as a string, a byte at a time, to
// check the editor's scans through windows of the store.
struct PlainLine {
    std::string_view bytes;

    Kind at(std::size_t i) const { return kindOf(bytes[i]); }

    std::size_t next(std::size_t p) const
    {
        if (at(p) == Kind::Separator) {
            while (p < bytes.size() && at(p) == Kind::Separator)
                ++p;
        } else {
            while (p < bytes.size() && at(p) == Kind::Word)
                ++p;
        }
        while (p < bytes.size() && at(p) == Kind::Space)
            ++p;
        return p;
    }
    std::size_t previous(std::size_t p) const
    {
        while (p > 0 && at(p - 1) == Kind::Space)
            --p;
        const Kind kind = p > 0 && at(p - 1) == Kind::Separator ? Kind::Separator : Kind::Word;
        while (p > 0 && at(p - 1) == kind)
            --p;
        return p;
    }
    std::optional<std::size_t> startOfWord(std::size_t p) const
    {
        if (p == 0 || (p == bytes.size() && at(p - 1) != Kind::Word))
            return std::nullopt;
        return previous(p == bytes.size() ? p : p + 1);
    }
    std::optional<std::size_t> endOfWord(std::size_t p) const
    {
        if (p >= bytes.size() || at(p) == Kind::Space)
            return std::nullopt;
        const Kind kind = at(p);
        while (p < bytes.size() && at(p) == kind)
            ++p;
        return p;
    }
};

// Pieces of text, some of them long runs of one class, so that lines cross the windows the
// editor reads the store through.
std::string piece(fuzz::Reader& in)
{
    static const std::vector<std::string> pieces = { "a", "\xF5", " ", "\t", "\xA0", ",", "...",
        "_", "\\", std::string(1, '\0'), "\r\n", "x\ny", "\r" };
    const std::size_t choice = in.byte() % (pieces.size() + 3);
    if (choice < pieces.size())
        return pieces[choice];
    const char run[] = { 'w', ' ', '-' };
    return std::string(in.byte() * 24 + in.byte() % 24, run[choice - pieces.size()]);
}

std::size_t placeIn(fuzz::Reader& in, std::size_t size)
{
    const std::size_t high = in.byte();
    return (high << 8U | in.byte()) % (size + 1);
}

// Checks every answer about words and characters at pos against the plain rules.
void checkWordsAt(const core::TextStore& store, const Editor& editor, std::size_t pos)
{
    const std::size_t line = store.lineOf(pos);
    const std::size_t start = store.lineStart(line);
    const std::size_t end = store.lineEnd(line);
    const std::string bytes = store.text(start, end - start);
    const PlainLine plain { bytes };
    const std::size_t p = pos - start;
    const std::size_t previousWord
        = p == 0 ? (start == 0 ? 0 : start - 2) : start + plain.previous(p);
    const std::size_t nextWord
        = p == bytes.size() ? (end == store.size() ? end : end + 2) : start + plain.next(p);
    IRKA_FUZZ_CHECK(editor.motionFrom(pos, Motion::PreviousWord) == previousWord);
    IRKA_FUZZ_CHECK(editor.motionFrom(pos, Motion::NextWord) == nextWord);
    const std::size_t wordStart = plain.startOfWord(p).value_or(p);
    const std::size_t wordEnd = plain.endOfWord(wordStart).value_or(wordStart);
    const core::TextRange word = editor.wordAt(pos);
    IRKA_FUZZ_CHECK(word.pos == start + wordStart && word.len == wordEnd - wordStart);
    // A drag by words reaches the start-of-word and end-of-word moves, or nothing where either
    // does not move, except at the line's start, where it reaches the line's first word.
    const std::optional<core::TextRange> drag = editor.dragWordAt(pos);
    const std::optional<std::size_t> dragStart
        = p == 0 ? std::optional<std::size_t> { 0 } : plain.startOfWord(p);
    const std::optional<std::size_t> dragEnd
        = dragStart ? plain.endOfWord(*dragStart) : std::nullopt;
    IRKA_FUZZ_CHECK(drag.has_value() == dragEnd.has_value());
    if (drag)
        IRKA_FUZZ_CHECK(drag->pos == start + *dragStart && drag->len == *dragEnd - *dragStart);
}

} // namespace

// A session of the editor's edits, moves, drops, undos and redos, some of them refused for the
// capacity: the replaced handler's copy of the text stays the store's, the caret and the anchor
// stay on the text and off the middle of a line break, a refused edit changes nothing, word
// answers follow the plain rules, and undoing and redoing everything walks through the texts.
// NOLINTNEXTLINE(readability-identifier-naming): the name libFuzzer calls.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Reader in(data, size);
    core::TextStore store(8 + in.byte() % 64);
    store.assign(in.byte() % 2 == 0 ? "" : "alma k\xF6rte\r\n\r\nszilva, barack");
    Editor editor(store);
    editor.textReset();
    std::string mirror = store.text();
    editor.setReplacedHandler(
        [&mirror, &store](const core::Replaced& edit, std::string_view removed) {
            IRKA_FUZZ_CHECK(mirror.compare(edit.pos, edit.removed, removed) == 0);
            mirror.replace(edit.pos, edit.removed, store.text(edit.pos, edit.inserted));
        });
    while (!in.done()) {
        const std::string before = store.text();
        const std::size_t caret = editor.caret();
        const std::size_t anchor = editor.anchor();
        const std::size_t undos = editor.undoLog().undoCount();
        const std::size_t redos = editor.undoLog().redoCount();
        // Now and then the capacity is what the text holds, or a little more.
        editor.setCapacity(in.byte() % 4 == 0 ? store.size() + in.byte() % 3 : Editor::kUnlimited);
        const std::size_t op = in.byte() % 16;
        try {
            switch (op) {
            case 0:
                editor.select(placeIn(in, store.size()), placeIn(in, store.size()));
                break;
            case 1:
            case 2:
                editor.move(static_cast<Motion>(in.byte() % 8), in.byte() % 2 == 0);
                break;
            case 3:
                editor.insert(piece(in), core::EditKind::Typing);
                break;
            case 4:
                editor.insert(piece(in), core::EditKind::Paste);
                break;
            case 5:
                editor.insertLineBreak();
                break;
            case 6:
                editor.deleteBack();
                break;
            case 7:
                editor.deleteForward();
                break;
            case 8:
                editor.deleteWordBack();
                break;
            case 9:
                editor.deleteWordForward();
                break;
            case 10:
                editor.deleteToEndOfLine();
                break;
            case 11:
                editor.removeSelection(core::EditKind::Cut);
                break;
            case 12: {
                const std::size_t at = placeIn(in, store.size());
                editor.drop(at, editor.selectedText(), in.byte() % 2 == 0);
                break;
            }
            case 13:
                editor.undo();
                break;
            case 14:
                editor.redo();
                break;
            default: {
                std::size_t pos = placeIn(in, store.size());
                if (pos > 0 && pos < store.size() && store.at(pos - 1) == '\r')
                    --pos;
                checkWordsAt(store, editor, pos);
                break;
            }
            }
        } catch (const Editor::CapacityExceeded&) {
            IRKA_FUZZ_CHECK(store.text() == before && editor.caret() == caret
                && editor.anchor() == anchor && editor.undoLog().undoCount() == undos
                && editor.undoLog().redoCount() == redos);
        }
        IRKA_FUZZ_CHECK(mirror == store.text());
        // Undo and redo put back what was there, whatever the capacity now.
        if (op != 13 && op != 14)
            IRKA_FUZZ_CHECK(store.size() <= std::max(before.size(), editor.capacity()));
        for (const std::size_t pos : { editor.caret(), editor.anchor() }) {
            IRKA_FUZZ_CHECK(pos <= store.size());
            IRKA_FUZZ_CHECK(pos == 0 || pos == store.size() || store.at(pos - 1) != '\r');
        }
    }
    editor.setCapacity(Editor::kUnlimited);
    std::vector<std::string> texts { store.text() };
    while (editor.undo())
        texts.push_back(store.text());
    for (std::size_t k = texts.size() - 1; k > 0; --k) {
        IRKA_FUZZ_CHECK(editor.redo());
        IRKA_FUZZ_CHECK(store.text() == texts[k - 1]);
    }
    return 0;
}
