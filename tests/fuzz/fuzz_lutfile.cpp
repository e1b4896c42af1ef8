// Look-up table text files of any content, read as the Look Up Table page reads them (the table's
// entries and bit depth come first in the input), then whatever the page does with an accepted table:
// the curve made from its text, drawn and turned back into text, and the outputs written to the camera.
// The file's bytes are also taken as table text of the kind a camera's table gives the curve.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzzinput.h"
#include "ui/pages/lutdisplay.h"
#include "ui/pages/luttextfile.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

void curve(const std::string& text, std::uint32_t entries, double levels) {
    LUTDisplay display;
    display.fromText(text, entries, levels);
    check(display.points().size() >= 2);
    (void)display.render();
    if (const std::optional<std::string> made = display.toText(entries, levels)) {
        const auto top = static_cast<unsigned long long>(std::trunc(levels));
        for (std::uint32_t v : LUTTextFile::values(*made, entries)) check(v < top);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    // The page keeps bit depths above 31 at 31; tables of up to 4096 entries and none at all.
    const unsigned depth = input.take<std::uint8_t>() % 33;
    const std::uint32_t entries = input.take<std::uint16_t>() % 4097;
    const double levels = std::ldexp(1.0, static_cast<int>(depth > 31 ? 31 : depth));
    const std::string content = input.restString();

    LUTTextFile table(entries, levels);
    if (!content.empty()) {
        std::FILE* file = fmemopen(const_cast<char*>(content.data()), content.size(), "r");
        check(file != nullptr);
        table.read(file);
        std::fclose(file);
    }
    if (table.finish()) {
        check(table.accepted() == entries);
        const std::vector<std::uint32_t> values = LUTTextFile::values(table.text(), entries);
        for (std::uint32_t v : values) check(v < levels);
        curve(table.text(), entries, levels);
    } else {
        check(table.accepted() <= entries);
    }
    curve(content, entries, levels);
    (void)LUTTextFile::values(content, entries);
    return 0;
}
