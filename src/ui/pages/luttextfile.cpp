/*
 * Turns a table file into checked table text and back into numbers. read feeds pieces to add,
 * which parses each one and either appends it in uniform form or records the first refusal; finish
 * then judges whether the table is full. values works on finished text and needs no object.
 */
#include "ui/pages/luttextfile.h"

#include <cmath>

#include "core/lutentry.h"

LUTTextFile::LUTTextFile(std::uint32_t entries, double levels)
    : entries_(entries), top_(static_cast<unsigned long long>(std::trunc(levels))) {}

void LUTTextFile::read(std::FILE* file) {
    char line[32];
    while (std::fgets(line, sizeof line, file)) {
        if (!add(line)) break;
    }
}

bool LUTTextFile::add(const char* line) {
    if (refusal_ != Refusal::None) return false;
    const std::optional<LutEntry> e = parseLutEntry(line);
    if (!e) return true;
    // accepted_ is also the next input expected, so a repeat or a gap is refused: after 0 and 1
    // only 2 passes.
    if (e->input != accepted_ || e->input >= entries_) {
        refusal_ = Refusal::BadInput;
    } else if (e->output < 0 || static_cast<unsigned long long>(e->output) >= top_) {
        refusal_ = Refusal::BadOutput;
    } else {
        char entry[48];
        std::snprintf(entry, sizeof entry, "%lld,%lld\r\n", static_cast<long long>(e->input),
                      static_cast<long long>(e->output));
        text_ += entry;
        ++accepted_;
        return true;
    }
    line_ = line;
    return false;
}

bool LUTTextFile::finish() {
    if (refusal_ == Refusal::None && accepted_ != entries_) refusal_ = Refusal::Incomplete;
    return refusal_ == Refusal::None;
}

std::vector<std::uint32_t> LUTTextFile::values(const std::string& text, std::uint32_t entries) {
    std::vector<std::uint32_t> out(entries, 0);
    const char* at = text.c_str();
    for (std::uint32_t i = 0; i < entries; ++i) {
        unsigned v = 0;
        int used = 0;
        // The skipped %*d and the %n are not counted, so 1 means an output was read.
        if (std::sscanf(at, "%*d,%u%n", &v, &used) < 1) break;
        out[i] = v;
        at += used;
        while (*at == '\r' || *at == '\n') ++at;
    }
    return out;
}
