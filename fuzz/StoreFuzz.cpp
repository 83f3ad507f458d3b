#include "Check.h"
#include "Reader.h"
#include "StoreModel.h"
#include "core/TextStore.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

using fuzz::Reader;

// A store with small chunks goes through the edits the input spells, each compared with the
// plain model: what it replaced, the text, its spans, every line query and character offset.
// NOLINTNEXTLINE(readability-identifier-naming): the name libFuzzer calls.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Reader in(data, size);
    core::TextStore store(1 + in.byte() % 16);
    storemodel::Model model;
    // A bounded number of steps keeps every input quick, so a short run still tries many.
    for (int step = 0; step < 64 && !in.done(); ++step) {
        const std::size_t kind = in.byte();
        if (kind % 8 == 0) {
            const std::string_view bytes = in.bytes(in.byte());
            if (kind % 16 == 0) {
                store.assign(bytes);
            } else {
                const std::span<char> buffer = store.beginLoad(bytes.size() + 1);
                std::copy(bytes.begin(), bytes.end(), buffer.begin());
                store.endLoad(bytes.size());
            }
            model.assign(bytes);
        } else {
            const std::size_t pos = (in.byte() << 8U | in.byte()) % (model.text.size() + 2);
            const std::size_t len = kind % 8 == 7 ? in.byte() << 8U | in.byte() : in.byte() % 8;
            const std::string_view bytes = in.bytes(kind % 8 < 3 ? 0 : in.byte() % 32);
            const core::TextRange range = store.editRange(pos, len);
            const core::Replaced expected = model.replace(pos, len, bytes);
            const core::Replaced got = store.replace(pos, len, bytes);
            IRKA_FUZZ_CHECK(range.pos == expected.pos && range.len == expected.removed);
            IRKA_FUZZ_CHECK(got.pos == expected.pos);
            IRKA_FUZZ_CHECK(got.removed == expected.removed);
            IRKA_FUZZ_CHECK(got.inserted == expected.inserted);
        }
        const std::string difference
            = storemodel::difference(store, model, 1 + model.text.size() / 256);
        if (!difference.empty())
            std::fprintf(stderr, "store and model differ: %s\n", difference.c_str());
        IRKA_FUZZ_CHECK(difference.empty());
    }
    return 0;
}
