#include "core/LineBreakRules.h"

#include <array>
#include <span>

namespace core {

namespace {

    enum class LineBreakClass : std::uint8_t {
        OP,
        CL,
        CP,
        QU,
        GL,
        NS,
        EX,
        SY,
        IS,
        PR,
        PO,
        NU,
        AL,
        IN,
        HY,
        BA,
        BB,
        B2,
        CM,
        SP,
        CR,
        LF,
        BK
    };

    struct ByteClass {
        LineBreakClass cls;
        bool math;
    };

    // Byte 0 stands for the NUL mark, U+2400, as the text area shows it.
    constexpr std::array<ByteClass, 256> kByteClasses { {
#define IRKA_LINE_BREAK_CLASSES
#include "core/LineBreakClasses.inc"
#undef IRKA_LINE_BREAK_CLASSES
    } };

    enum Pair : std::uint8_t { PB, IB, DB, CI, CP };

    constexpr std::size_t kPaired = static_cast<std::size_t>(LineBreakClass::SP);

    constexpr std::array<std::array<std::uint8_t, kPaired>, kPaired> kPairs { {
#define IRKA_LINE_BREAK_PAIRS
#include "core/LineBreakClasses.inc"
#undef IRKA_LINE_BREAK_PAIRS
    } };

    // The states of the number rule: a number is (PR|PO)? (OP|HY)? NU (NU|SY|IS)* (CL|CP)?
    // (PR|PO)?, and no row breaks inside one.
    enum class Number : std::uint8_t { None, PrefixPostfix, OpenHyphen, Digit, Separator, Close };

    enum class NumberAction : std::uint8_t { Nothing, Start, Continue, End };

    constexpr std::array<std::array<NumberAction, 6>, 6> kNumberActions = [] {
        using A = NumberAction;
        return std::array<std::array<A, 6>, 6> { {
            { A::Nothing, A::Start, A::Start, A::Start, A::Nothing, A::Nothing },
            { A::Nothing, A::Start, A::Continue, A::Continue, A::Nothing, A::Nothing },
            { A::Nothing, A::Start, A::Start, A::Continue, A::Nothing, A::Nothing },
            { A::End, A::End, A::End, A::Continue, A::Continue, A::Continue },
            { A::End, A::End, A::End, A::Continue, A::Continue, A::Continue },
            { A::End, A::Continue, A::End, A::End, A::End, A::End },
        } };
    }();

    Number numberClass(ByteClass c) noexcept
    {
        switch (c.cls) {
        case LineBreakClass::AL:
            return c.math ? Number::Separator : Number::None;
        case LineBreakClass::PR:
        case LineBreakClass::PO:
            return Number::PrefixPostfix;
        case LineBreakClass::OP:
        case LineBreakClass::HY:
            return Number::OpenHyphen;
        case LineBreakClass::NU:
            return Number::Digit;
        case LineBreakClass::SY:
        case LineBreakClass::IS:
            return Number::Separator;
        case LineBreakClass::CL:
        case LineBreakClass::CP:
            return Number::Close;
        default:
            return Number::None;
        }
    }

    bool atLeast(LineBreakClass a, LineBreakClass b) noexcept
    {
        return static_cast<std::uint8_t>(a) >= static_cast<std::uint8_t>(b);
    }

    std::size_t index(LineBreakClass c) noexcept { return static_cast<std::size_t>(c); }

    unsigned char byteAt(std::string_view line, std::size_t i) noexcept
    {
        return static_cast<unsigned char>(line[i]);
    }

} // namespace

bool isBreakRestart(std::string_view line, std::size_t pos) noexcept
{
    if (pos == 0)
        return true;
    const ByteClass c = kByteClasses[byteAt(line, pos - 1)];
    if (c.cls != LineBreakClass::AL || c.math)
        return false;
    // A letter right after a page or line break skips the number rule and keeps its state.
    return pos < 2 || kByteClasses[byteAt(line, pos - 2)].cls != LineBreakClass::BK;
}

// The rules run through the line once. Spaces are looked through (the pair table says what a
// space between two classes allows), a combining mark takes the class of what it follows, and a
// number, once it ends, takes back the breaks found inside it.
void findBreaks(std::string_view line, std::size_t from, std::size_t to,
    std::span<std::uint8_t> out, std::size_t base)
{
    auto flag = [&](std::size_t pos) -> std::uint8_t& { return out[pos - base]; };
    // A restart point follows a letter, so the state there is that after a letter; the line's
    // own start behaves as if after a line feed.
    LineBreakClass last = from == 0 ? LineBreakClass::LF : LineBreakClass::AL;
    LineBreakClass cls = last;
    Number number = Number::None;
    std::size_t numberStart = from;

    auto takeBack = [&](std::size_t end) {
        for (std::size_t j = numberStart + 1; j < end; ++j)
            flag(j) = 0;
    };

    for (std::size_t pos = from; pos < to; ++pos) {
        flag(pos) = 0;
        const ByteClass byteClass = kByteClasses[byteAt(line, pos)];
        LineBreakClass next = byteClass.cls;
        bool updateClass = true;

        if (atLeast(last, LineBreakClass::CR)) {
            // After a page or line break a row must start.
            flag(pos) = 1;
            if (next == LineBreakClass::CM) {
                cls = LineBreakClass::AL;
                updateClass = false;
            }
        } else if (atLeast(next, LineBreakClass::SP)) {
            updateClass = next != LineBreakClass::SP;
        } else if (next == LineBreakClass::CM && last != LineBreakClass::SP) {
            updateClass = false;
        } else {
            const Number numberNext = numberClass(byteClass);
            switch (kNumberActions[static_cast<std::size_t>(number)]
                                  [static_cast<std::size_t>(numberNext)]) {
            case NumberAction::End:
                takeBack(pos);
                number = Number::None;
                break;
            case NumberAction::Nothing:
                number = Number::None;
                break;
            case NumberAction::Start:
                numberStart = pos;
                number = numberNext;
                break;
            case NumberAction::Continue:
                number = numberNext;
                break;
            }
            // After a mark, a space or a break the rules go on as after a letter.
            const LineBreakClass before
                = cls == LineBreakClass::CM || atLeast(cls, LineBreakClass::SP) ? LineBreakClass::AL
                                                                                : cls;
            switch (kPairs[index(before)][index(next)]) {
            case DB:
                flag(pos) = 1;
                break;
            case IB:
                flag(pos) = last == LineBreakClass::SP ? 1 : 0;
                break;
            case CI:
                if (last != LineBreakClass::SP)
                    updateClass = false;
                else
                    flag(pos) = 1;
                break;
            case CP:
                if (last != LineBreakClass::SP)
                    updateClass = false;
                break;
            default:
                break;
            }
        }
        if (updateClass)
            cls = next;
        last = next;
    }

    if (to == line.size()) {
        if (kNumberActions[static_cast<std::size_t>(number)][0] == NumberAction::End)
            takeBack(to);
        flag(to) = 1;
    }
    if (from == 0)
        flag(0) = 0;
}

} // namespace core
