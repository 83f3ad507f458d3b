#include "Check.h"
#include "core/LineBreaks.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

// The bytes of a text with its line breaks taken out, and the number of breaks, counted the way a
// reader sees them: CR LF, a lone CR and a lone LF are one break each.
struct Shape {
    std::string content;
    std::size_t breaks = 0;
};

Shape shapeOf(std::string_view text)
{
    Shape shape;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            ++shape.breaks;
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            shape.content.push_back(text[i]);
        }
    }
    return shape;
}

// Every CR is followed by LF and every LF follows a CR.
bool onlyCrLf(std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))
            return false;
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            return false;
    }
    return true;
}

// The longest line of a normal text, found the slow way.
std::size_t longestLineSlowly(std::string_view text)
{
    std::size_t longest = 0;
    std::size_t current = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            current = 0;
            ++i;
        } else if (++current > longest) {
            longest = current;
        }
    }
    return longest;
}

} // namespace

// Normalisation leaves only CR LF breaks, adds exactly the missing bytes, keeps every other
// byte in order, changes nothing in a normal text and is idempotent.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t missing = core::missingBreakBytes(input);

    std::string text = input;
    const bool changed = core::normalizeLineBreaks(text);
    IRKA_FUZZ_CHECK(changed == (missing != 0));
    IRKA_FUZZ_CHECK(text.size() == input.size() + missing);
    IRKA_FUZZ_CHECK(onlyCrLf(text));
    IRKA_FUZZ_CHECK(changed || text == input);
    IRKA_FUZZ_CHECK(onlyCrLf(input) == !changed);

    const Shape before = shapeOf(input);
    const Shape after = shapeOf(text);
    IRKA_FUZZ_CHECK(before.content == after.content);
    IRKA_FUZZ_CHECK(before.breaks == after.breaks);

    std::string again = text;
    IRKA_FUZZ_CHECK(core::missingBreakBytes(text) == 0);
    IRKA_FUZZ_CHECK(!core::normalizeLineBreaks(again));
    IRKA_FUZZ_CHECK(again == text);

    IRKA_FUZZ_CHECK(core::longestLine(text) == longestLineSlowly(text));
    return 0;
}
