#include "Check.h"
#include "core/LineRows.h"
#include "core/SyntheticTables.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The first byte picks a width and a set of tables; the rest is a line and then edits, each as
// three bytes (position, bytes removed, bytes inserted) followed by the inserted bytes, at most
// 64 of them. The bits of the second byte above the lowest pick how many rows an edit wraps past
// itself, and how many bytes past it it keeps, before it gives the rest up; the top bits of each
// edit's third byte ask for every row, or for a few more, after it. After every edit the rows known
// must be the first of a fresh wrap, and all of them, once every row is asked for.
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
    static constexpr std::size_t kRowsPast[] = { 0, 1, 4, core::PastEdit {}.rows };
    static constexpr std::size_t kBytesPast[] = { 0, 100, 2000, core::PastEdit {}.bytes };
    core::LineRows rows(
        font, width, { kRowsPast[(data[1] >> 1) % 4], kBytesPast[(data[1] >> 3) % 4] });
    rows.reset(line, tabs);
    IRKA_FUZZ_CHECK(rows.rows() == core::rowStarts(font, line, width));
    const auto knownAsFresh = [&](bool wrapOn) {
        const std::vector<std::size_t> fresh = core::rowStarts(font, line, width);
        const std::vector<std::size_t>& known = rows.rows();
        if (known.size() > fresh.size() || !std::equal(known.begin(), known.end(), fresh.begin()))
            return false;
        if (rows.complete() ? known.size() != fresh.size()
                            : rows.knownEnd()
                    != (known.size() < fresh.size() ? fresh[known.size()] : line.size()))
            return false;
        if (!wrapOn)
            return true;
        rows.knowThrough(line, tabs, line.size());
        return rows.complete() && rows.rows() == fresh;
    };
    // A bounded number of edits keeps each input quick: every one is checked by a whole wrap.
    for (int edits = 0; edits < 64 && at + 3 <= size; ++edits) {
        core::Replaced edit;
        edit.pos = line.empty() ? 0 : data[at] * line.size() / 255;
        edit.removed = std::min<std::size_t>(line.size() - edit.pos, data[at + 1] % 16);
        edit.inserted = std::min<std::size_t>(size - at - 3, data[at + 2] % 16);
        const bool wrapOn = (data[at + 2] & 0x80) != 0;
        const bool fewMore = (data[at + 2] & 0x40) != 0;
        const std::string inserted
            = clean(std::string(reinterpret_cast<const char*>(data + at + 3), edit.inserted));
        at += 3 + edit.inserted;
        line.replace(edit.pos, edit.removed, inserted);
        tabs.apply(line, edit);
        rows.apply(line, tabs, edit);
        if (fewMore)
            rows.knowRows(line, tabs, rows.rows().size() + edit.removed % 4 + 1);
        IRKA_FUZZ_CHECK(knownAsFresh(wrapOn));
    }
    return 0;
}
