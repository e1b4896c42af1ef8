// One "input,output" line of a look-up table text file, read exactly: each number is optional blanks,
// an optional sign and decimal digits (what a "%u,%u" scan matches), kept as a signed 64-bit value
// that saturates, so 4294967296 or -1 stays out of range instead of wrapping into it.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

struct LutEntry {
    std::int64_t input = 0, output = 0;
};

namespace lutentry {

inline bool number(std::string_view text, std::size_t& at, std::int64_t& out) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r' ||
                                text[at] == '\v' || text[at] == '\f'))
        ++at;
    const bool negative = at < text.size() && text[at] == '-';
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
    const std::size_t digits = at;
    constexpr std::int64_t kTop = std::numeric_limits<std::int64_t>::max() / 10 - 9;
    std::int64_t v = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) v = v < kTop ? v * 10 + (text[at] - '0') : kTop;
    if (at == digits) return false;
    out = negative ? -v : v;
    return true;
}

}  // namespace lutentry

// The entry a line starts with, or nothing when it does not start with "number,number".
inline std::optional<LutEntry> parseLutEntry(std::string_view line) {
    LutEntry e;
    std::size_t at = 0;
    if (!lutentry::number(line, at, e.input) || at >= line.size() || line[at] != ',') return std::nullopt;
    ++at;
    if (!lutentry::number(line, at, e.output)) return std::nullopt;
    return e;
}
