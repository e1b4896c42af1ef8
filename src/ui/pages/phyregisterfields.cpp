/*
 * Splits a register value into named fields by walking the table's widths from bit 7 downward.
 */
#include "ui/pages/phyregisterfields.h"

std::vector<std::pair<std::string, std::uint32_t>> PhyRegisterFields::decode(int number,
                                                                             std::uint32_t value) {
    std::vector<std::pair<std::string, std::uint32_t>> out;
    const Register& r = reg(number);
    int used = 0;
    for (int i = 0; i < r.fieldCount; ++i) {
        const Field& f = r.fields[static_cast<std::size_t>(i)];
        used += f.width;
        // For register 0, value 0x16 gives Physical ID 5, R 1 and CPS 0.
        out.emplace_back(f.name, (value >> (8 - used)) & ((1u << f.width) - 1u));
    }
    return out;
}
