#include "Check.h"
#include "core/LineRows.h"
#include "core/SyntheticTables.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The first byte picks a width and a set of tables; the rest is a line and then edits, each as
// three bytes (position, bytes removed, bytes inserted) followed by the inserted bytes, at most
// 64 of them. After every edit the patched rows must be those of a fresh wrap.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    static const core::FontTables tables[2]
        = { core::syntheticTables(1), core::syntheticTables(2) };
    const core::FontTables& font = tables[data[0] & 1];
    const core::Fixed width
        = static_cast<core::Fixed>((data[0] >> 1) % 64 + 1) * core::kFixedOne * 4;
    const std::size_t lineLength
        = data[1] % 2 == 0 ? std::min<std::size_t>(size - 2, data[1]) : size - 2;
    std::size_t at = 2;
    auto clean = [](std::string text) {
        for (char& c : text) {
            if (c == '\r' || c == '\n')
                c = ' ';
        }
        return text;
    };
    std::string line = clean(std::string(reinterpret_cast<const char*>(data + at), lineLength));
    at += lineLength;
    core::LineTabs tabs;
    tabs.assign(line);
    core::LineRows rows(font, width);
    rows.reset(line, tabs);
    IRKA_FUZZ_CHECK(rows.rows() == core::rowStarts(font, line, width));
    // A bounded number of edits keeps each input quick: every one is checked by a whole wrap.
    for (int edits = 0; edits < 64 && at + 3 <= size; ++edits) {
        core::Replaced edit;
        edit.pos = line.empty() ? 0 : data[at] * line.size() / 255;
        edit.removed = std::min<std::size_t>(line.size() - edit.pos, data[at + 1] % 16);
        edit.inserted = std::min<std::size_t>(size - at - 3, data[at + 2] % 16);
        const std::string inserted
            = clean(std::string(reinterpret_cast<const char*>(data + at + 3), edit.inserted));
        at += 3 + edit.inserted;
        line.replace(edit.pos, edit.removed, inserted);
        tabs.apply(line, edit);
        rows.apply(line, tabs, edit);
        IRKA_FUZZ_CHECK(rows.rows() == core::rowStarts(font, line, width));
    }
    return 0;
}
