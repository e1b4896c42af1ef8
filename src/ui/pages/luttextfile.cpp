#include "ui/pages/luttextfile.h"

#include <cmath>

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
    unsigned input = 0, output = 0;
    if (std::sscanf(line, "%u,%u", &input, &output) != 2) return true;
    if (input != accepted_ || input >= entries_) {
        refusal_ = Refusal::BadInput;
    } else if (output >= top_) {
        refusal_ = Refusal::BadOutput;
    } else {
        char entry[32];
        std::snprintf(entry, sizeof entry, "%u,%u\r\n", input, output);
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
        if (std::sscanf(at, "%*d,%u%n", &v, &used) < 1) break;
        out[i] = v;
        at += used;
        while (*at == '\r' || *at == '\n') ++at;
    }
    return out;
}
