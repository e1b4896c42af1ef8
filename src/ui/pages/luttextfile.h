// The look-up table's text form without the page: reading a table file ("input,output" lines) into the
// page's table text with every entry checked, and reading the outputs back out of that text.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class LUTTextFile {
  public:
    enum class Refusal { None, BadInput, BadOutput, Incomplete };

    // A table of entries inputs whose outputs stay below levels.
    LUTTextFile(std::uint32_t entries, double levels);

    // Reads file to its end, or to the first refused entry, in pieces of at most 31 characters.
    void read(std::FILE* file);
    // One piece as read; pieces that do not start with "input,output" are skipped. Inputs must run
    // 0, 1, 2 ... below entries. False once the file is refused.
    bool add(const char* line);
    // The end of the file: one short of entries is incomplete. True when the table is accepted.
    bool finish();

    Refusal refusal() const { return refusal_; }
    // The table text, "%u,%u\r\n" per accepted entry.
    const std::string& text() const { return text_; }
    std::uint32_t accepted() const { return accepted_; }
    // The refused piece as it was read (BadInput, BadOutput).
    const std::string& line() const { return line_; }

    // The outputs of the first entries lines of table text ("%d,%u" each); missing ones stay 0.
    static std::vector<std::uint32_t> values(const std::string& text, std::uint32_t entries);

  private:
    std::uint32_t entries_;
    unsigned long long top_;
    Refusal refusal_ = Refusal::None;
    std::string text_;
    std::uint32_t accepted_ = 0;
    std::string line_;
};
