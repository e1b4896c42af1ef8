/*
 * Holds the constant tables behind the register decoding and the vendor lookup. Both lookups
 * answer unknown input with an empty result, a register without fields or a null name, so callers
 * can pass numbers unchecked.
 */
#include "ui/pages/phyregisterfields.h"

namespace {

using R = PhyRegisterFields::Register;

// The row index is the register number. The widths in each row add up to 8, which decode relies
// on: a larger sum would make its shift count negative. The field count must match the entries
// given, since the rest of the array is null names of width 0.
const R kRegisters[PhyRegisterFields::kRegisterCount] = {
    {3, {{{"Physical ID", 6}, {"R", 1}, {"CPS", 1}}}},
    {3, {{{"RHB", 1}, {"IBR", 1}, {"Gap_Count", 6}}}},
    {2, {{{"Extended", 3}, {"Num_Ports", 5}}}},
    {3, {{{"PHY_Speed", 3}, {"Rsvd", 1}, {"Delay", 4}}}},
    {4, {{{"LCtrl", 1}, {"C", 1}, {"Jitter", 3}, {"Pwr_Class", 3}}}},
    {8,
     {{{"WDIE", 1}, {"ISBR", 1}, {"CTOI", 1}, {"CPSI", 1}, {"STOI", 1}, {"PEI", 1}, {"EAA", 1}, {"EMC", 1}}}},
    {4, {{{"Max Legacy SPD", 3}, {"BLINK", 1}, {"Bridge", 2}, {"Rsvd", 2}}}},
    {3, {{{"Page_Select", 3}, {"Rsvd", 1}, {"Port_Select", 4}}}},
    {6, {{{"Astat", 2}, {"BStat", 2}, {"Ch", 1}, {"Con", 1}, {"RXOK", 1}, {"Dis", 1}}}},
    {6,
     {{{"Negotiated_speed", 3},
       {"PIE", 1},
       {"Fault", 1},
       {"Standby_fault", 1},
       {"Disscrm", 1},
       {"B_Only", 1}}}},
    {4, {{{"DC_connected", 1}, {"Max_port_speed", 3}, {"LPP", 1}, {"Cable_speed", 3}}}},
    {4, {{{"Connection_unreliable", 1}, {"Reserved", 3}, {"Beta_mode", 1}, {"Reserved", 3}}}},
    {1, {{{"Port_error (Destructive)", 8}}}},
    {4, {{{"Reserved", 5}, {"Loop_disable", 1}, {"In_standby", 1}, {"Hard_disable", 1}}}},
    {1, {{{"Reserved", 8}}}},
    {1, {{{"Reserved", 8}}}},
};
// With a field count of 0, decode's loop does not run and its list is empty.
const R kNoRegister = {0, {}};

struct Vendor {
    std::uint32_t id;
    const char* name;
};
// Ids are 24-bit numbers with the first byte highest.
const Vendor kVendors[] = {
    {PhyRegisterFields::kMakerCompanyId, "Zynetra"},
    {0x080028, "Texas Instruments"},
    {0x00053D, "Agere Systems"},
};

}  // namespace

const PhyRegisterFields::Register& PhyRegisterFields::reg(int number) {
    return number >= 0 && number < kRegisterCount ? kRegisters[number] : kNoRegister;
}

const char* PhyRegisterFields::vendorName(std::uint32_t vendorId) {
    for (const Vendor& v : kVendors)
        if (v.id == vendorId) return v.name;
    return nullptr;
}
