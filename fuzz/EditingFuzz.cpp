#include "Check.h"
#include "Reader.h"
#include "StoreModel.h"
#include "core/TextStore.h"
#include "core/UndoLog.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using fuzz::Reader;

// A place in a text of size bytes.
std::size_t placeIn(Reader& in, std::size_t size)
{
    const std::size_t high = in.byte();
    return (high << 8 | in.byte()) % (size + 1);
}

// A few pieces of text to put in: letters, an accented one, every kind of line break and a NUL.
std::string pieces(Reader& in)
{
    static constexpr std::string_view kPieces[]
        = { "a", " ", "\xF5", "\r\n", "\r", "\n", std::string_view("\0", 1) };
    std::string out;
    for (std::size_t n = in.byte() % 5; n > 0; --n)
        out += kPieces[in.byte() % 7];
    return out;
}

constexpr core::EditKind kKinds[] = { core::EditKind::Typing, core::EditKind::Paste,
    core::EditKind::LineBreak, core::EditKind::DeleteBack, core::EditKind::DeleteForward,
    core::EditKind::Cut, core::EditKind::Other };

// Applies the changes of an undo or a redo to the store and the model; each must find the bytes
// it takes out and be replaced exactly as asked, never widened over a CR LF pair.
void apply(const core::Step& step, core::TextStore& store, storemodel::Model& model)
{
    for (const core::Change& change : step.changes) {
        IRKA_FUZZ_CHECK(store.text(change.pos, change.remove.size()) == change.remove);
        const core::Replaced done = store.replace(change.pos, change.remove.size(), change.insert);
        IRKA_FUZZ_CHECK(done.pos == change.pos && done.removed == change.remove.size()
            && done.inserted == change.insert.size());
        model.replace(change.pos, change.remove.size(), change.insert);
    }
    IRKA_FUZZ_CHECK(step.selection.caret <= store.size());
}

} // namespace

// The text store and the undo log together, as the text area will use them: edits go into the
// store and are recorded with the bytes the store actually replaced; undos and redos are applied
// back to the store. The store is compared with the plain model after every step, and every text
// the session went through comes back by undo and redo.
// NOLINTNEXTLINE(readability-identifier-naming): the name libFuzzer calls.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Reader in(data, size);
    core::TextStore store(1 + in.byte() % 16);
    storemodel::Model model;
    const std::string start = in.byte() % 2 == 0 ? "" : "alma\r\nk\xF6rte\r\n\r\nszilva";
    store.assign(start);
    model.assign(start);
    core::UndoLog log(store.size());
    std::vector<std::string> texts { model.text };

    for (int step = 0; step < 40 && !in.done(); ++step) {
        const std::size_t op = in.byte() % 8;
        if (op < 5) {
            const std::size_t pos = placeIn(in, store.size());
            const std::size_t len = op == 0 ? 0 : placeIn(in, store.size() - pos) % 4;
            const std::string bytes = pieces(in);
            const core::TextRange range = store.editRange(pos, len);
            std::string removed = store.text(range.pos, range.len);
            const core::Replaced done = store.replace(pos, len, bytes);
            IRKA_FUZZ_CHECK(done.pos == range.pos && done.removed == range.len);
            const core::Replaced expected = model.replace(pos, len, bytes);
            IRKA_FUZZ_CHECK(done.pos == expected.pos && done.removed == expected.removed
                && done.inserted == expected.inserted);
            const std::size_t before = log.undoCount();
            log.record({ done.pos, std::move(removed), store.text(done.pos, done.inserted),
                { range.pos + range.len, range.pos }, kKinds[in.byte() % 7] });
            if (done.removed > 0 || done.inserted > 0) {
                // The edit made a step of its own or joined the last one; the redo history is
                // gone either way.
                IRKA_FUZZ_CHECK(
                    log.undoCount() == before + 1 || (log.undoCount() == before && before > 0));
                texts.resize(before + 1);
                if (log.undoCount() > before)
                    texts.push_back(model.text);
                else
                    texts[before] = model.text;
            }
        } else if (op < 7) {
            if (const auto undone = log.undo())
                apply(*undone, store, model);
        } else if (const auto redone = log.redo()) {
            apply(*redone, store, model);
        }
        // The whole text every step; the line and offset queries every eighth step and at the end.
        IRKA_FUZZ_CHECK(store.text() == model.text);
        if (step % 8 == 7)
            IRKA_FUZZ_CHECK(storemodel::difference(store, model).empty());
        IRKA_FUZZ_CHECK(log.undoCount() + log.redoCount() + 1 == texts.size());
        IRKA_FUZZ_CHECK(model.text == texts[log.undoCount()]);
    }
    while (const auto undone = log.undo()) {
        apply(*undone, store, model);
        IRKA_FUZZ_CHECK(store.text() == texts[log.undoCount()]);
    }
    IRKA_FUZZ_CHECK(store.text() == texts.front());
    while (const auto redone = log.redo()) {
        apply(*redone, store, model);
        IRKA_FUZZ_CHECK(store.text() == texts[log.undoCount()]);
    }
    IRKA_FUZZ_CHECK(store.text() == texts.back());
    IRKA_FUZZ_CHECK(storemodel::difference(store, model).empty());
    return 0;
}
