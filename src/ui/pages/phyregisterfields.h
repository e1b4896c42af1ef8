// The IEEE 1394b PHY register map as the PHY Registers page lists it: the fields of registers 0 to 15,
// from the most significant bit of each 8-bit register downward, and the PHY vendor names.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class PhyRegisterFields {
  public:
    struct Field {
        const char* name;
        int width;
    };
    struct Register {
        int fieldCount;
        std::array<Field, 8> fields;
    };
    static constexpr int kRegisterCount = 16;
    static constexpr std::uint32_t kMakerCompanyId = 0x00A5F3;

    // Registers 0 to 15; an empty register for any other number.
    static const Register& reg(int number);
    // (field name, value) in table order.
    static std::vector<std::pair<std::string, std::uint32_t>> decode(int number, std::uint32_t value);
    // Null for a vendor id the table does not know.
    static const char* vendorName(std::uint32_t vendorId);
};
