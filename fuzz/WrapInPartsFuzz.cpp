#include "Check.h"
#include "core/SyntheticTables.h"
#include "core/WrapInParts.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The first byte picks a width and a set of tables, the second how many parts the line is cut
// into; the rest is the line. Wrapped in that many parts, its rows and margins must be those of one
// wrap from its start. The parts run one after another: the threads are the unit tests' concern
// (under ThreadSanitizer too), and starting them would be most of the cost of a short input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    static const core::FontTables tables[2]
        = { core::syntheticTables(1), core::syntheticTables(2) };
    const core::FontTables& font = tables[data[0] & 1];
    const core::Fixed width
        = static_cast<core::Fixed>((data[0] >> 1) % 64 + 1) * core::kFixedOne * 2;
    const std::size_t parts = 2 + data[1] % 7;
    std::string line(reinterpret_cast<const char*>(data + 2), size - 2);
    for (char& c : line) {
        if (c == '\r' || c == '\n')
            c = ' ';
    }
    core::WrappedRows single;
    IRKA_FUZZ_CHECK(core::wrapInParts(font, { line }, width, { .threads = 1 }, single));
    IRKA_FUZZ_CHECK(single.rows == core::rowStarts(font, line, width));
    core::WrappedRows wrapped;
    IRKA_FUZZ_CHECK(core::wrapInParts(font, { line }, width,
        { .threads = parts, .minPartBytes = 1, .onThreads = false }, wrapped));
    IRKA_FUZZ_CHECK(wrapped.rows == single.rows);
    IRKA_FUZZ_CHECK(wrapped.margins == single.margins);
    return 0;
}
