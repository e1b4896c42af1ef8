// Register offsets of the IIDC features, by property identifier.
#include "sim/camera/featureregisters.h"

namespace sim {

const std::vector<FeatureSlot>& featureSlots() {
    static const std::vector<FeatureSlot> slots = {
        {0, 0x500, 0x800, 0x700, false, 31},   // Brightness
        {1, 0x504, 0x804, 0x704, false, 30},   // Auto Exposure
        {2, 0x508, 0x808, 0x708, false, 29},   // Sharpness
        {3, 0x50C, 0x80C, 0x70C, false, 28},   // White Balance
        {4, 0x510, 0x810, 0x710, false, 27},   // Hue
        {5, 0x514, 0x814, 0x714, false, 26},   // Saturation
        {6, 0x518, 0x818, 0x718, false, 25},   // Gamma
        {7, 0x51C, 0x81C, 0x71C, false, 24},   // Shutter
        {8, 0x520, 0x820, 0x720, false, 23},   // Gain
        {9, 0x524, 0x824, 0x724, false, 22},   // Iris
        {10, 0x528, 0x828, 0x728, false, 21},  // Focus
        {11, 0x52C, 0x82C, 0x72C, false, 20},  // Temperature
        {12, 0x530, 0x830, 0x730, false, 19},  // Trigger
        {13, 0x534, 0x834, 0x734, false, 18},  // Trigger Delay
        {15, 0x53C, 0x83C, 0x73C, false, 16},  // Frame Rate
        {16, 0x580, 0x880, 0x780, true, 31},   // Zoom
        {17, 0x584, 0x884, 0x784, true, 30},   // Pan
        {18, 0x588, 0x888, 0x788, true, 29},   // Tilt
    };
    return slots;
}

const FeatureSlot* featureSlot(std::uint32_t id) {
    for (const auto& slot : featureSlots()) {
        if (slot.id == id) return &slot;
    }
    return nullptr;
}

}  // namespace sim
