#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// Break opportunities of a line of Windows-1250 bytes by the Unicode line-breaking rules, as the
// text layout finds them (including its own reading of the number rule).
namespace core {

// Whether the rules' state at pos is the same whatever came before (a letter just before it),
// so that finding breaks can start or stop there.
bool isBreakRestart(std::string_view line, std::size_t pos) noexcept;

// Sets out[i - base] for from <= i < to (and for to when it is the line's end) to 1 where a row
// may start before byte i, else 0. from and to must be restart points or the line's ends.
void findBreaks(std::string_view line, std::size_t from, std::size_t to,
    std::span<std::uint8_t> out, std::size_t base);

} // namespace core
