#include "Check.h"
#include "UndoArea.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Reads the input a byte at a time; past its end every byte is zero.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size)
        : m_data(data)
        , m_size(size)
    {
    }
    bool done() const { return m_at >= m_size; }
    std::uint8_t next() { return m_at < m_size ? m_data[m_at++] : 0; }
    // A place in text, never between the CR and the LF of a break.
    std::size_t placeIn(const std::string& text)
    {
        const std::size_t high = next();
        std::size_t pos = (high << 8 | next()) % (text.size() + 1);
        if (pos > 0 && pos < text.size() && text[pos - 1] == '\r' && text[pos] == '\n')
            --pos;
        return pos;
    }
    std::string bytes()
    {
        static constexpr const char* kPieces[] = { "a", "b", " ", "\xF5", "\r\n" };
        std::string out;
        for (int n = 1 + next() % 4; n > 0; --n)
            out += kPieces[next() % 5];
        return out;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

} // namespace

// A session of edits, undos and redos on a text area with the undo log, against the texts the
// session went through: every undo and redo gives the text of its step, and undoing and redoing
// everything gives the first and the last text.
// NOLINTNEXTLINE(readability-identifier-naming): the name libFuzzer calls.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input in(data, size);
    const std::string start = in.next() % 2 == 0 ? "" : "alma k\xF6rte\r\n\r\nszilva";
    undoarea::Area area(start);
    std::vector<std::string> texts { start };
    while (!in.done()) {
        const std::size_t before = area.log().undoCount();
        const std::string previous = area.text();
        const unsigned op = in.next() % 14;
        const bool edit = op < 11;
        switch (op) {
        case 0:
            area.type(in.next() % 2 == 0 ? "a" : " ");
            break;
        case 1:
            area.moveTo(in.placeIn(area.text()));
            break;
        case 2: {
            const std::size_t anchor = in.placeIn(area.text());
            area.select(anchor, in.placeIn(area.text()));
            break;
        }
        case 3:
            area.paste(in.bytes());
            break;
        case 4:
            area.enter();
            break;
        case 5:
            area.backspace();
            break;
        case 6:
            area.del();
            break;
        case 7:
            in.next() % 2 == 0 ? area.deleteWordBack() : area.deleteWordForward();
            break;
        case 8:
            area.cut();
            break;
        case 9:
            area.deleteToLineEnd();
            break;
        case 10: {
            const core::Selection sel = area.selection();
            const std::size_t low = std::min(sel.caret, sel.anchor);
            const std::size_t high = std::max(sel.caret, sel.anchor);
            const std::size_t to = in.placeIn(area.text());
            if (low < high && (to < low || to > high))
                area.dropMove(to);
            else
                area.dropIn(in.bytes(), to);
            break;
        }
        case 11:
        case 12:
            area.undo();
            break;
        default:
            area.redo();
            break;
        }
        const std::size_t after = area.log().undoCount();
        if (edit && after > before) {
            texts.resize(before + 1);
            texts.resize(after, previous);
            texts.push_back(area.text());
        } else if (edit && area.text() != previous) {
            IRKA_FUZZ_CHECK(after == before && after > 0);
            texts.resize(after + 1);
            texts[after] = area.text();
        }
        IRKA_FUZZ_CHECK(area.log().undoCount() + area.log().redoCount() + 1 == texts.size());
        IRKA_FUZZ_CHECK(area.text() == texts[after]);
        IRKA_FUZZ_CHECK(area.selection().caret <= area.text().size());
    }
    while (area.undo())
        IRKA_FUZZ_CHECK(area.text() == texts[area.log().undoCount()]);
    IRKA_FUZZ_CHECK(area.text() == start);
    while (area.redo())
        IRKA_FUZZ_CHECK(area.text() == texts[area.log().undoCount()]);
    IRKA_FUZZ_CHECK(area.text() == texts.back());
    IRKA_FUZZ_CHECK(area.intact());
    return 0;
}
