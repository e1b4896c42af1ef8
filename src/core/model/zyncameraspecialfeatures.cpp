/*
 * Answers questions about the stereo cameras' special properties and reads and writes their
 * registers, driven by one constant table. An identifier is first turned into a table row; the
 * camera type then picks the availability column that Query() and Set() consult. Get() skips the
 * model check and reads the register directly. Defaults are kept per object, and SetDefault() has
 * to fill them before Query() can report anything but 0.
 */
#include "core/model/zyncameraspecialfeatures.h"

#include <zyn/vistrel.h>

#include "core/model/zyncamerainfo.h"
#include "core/zyncamerareg.h"

using zyn::special::kSpecialFeatures;

namespace {

// Which column of the table a model code reads: 0 three-sensor, 1 two-sensor, -1 none.
int modelColumn(std::int32_t type) {
    if (type == VistrelCameraTypeTrivantel) return 0;
    if (type == VistrelCameraTypeZentorbal || type == VistrelCameraTypeZentorbal2 ||
        type == VistrelCameraTypeZentorbal3)
        return 1;
    return -1;
}

template <typename T>
void put(T* out, T value) {
    if (out) *out = value;
}

}  // namespace

const ZYNCameraSpecialFeatures::Entry* ZYNCameraSpecialFeatures::find(std::uint32_t id) {
    // The row is found by position, so the table must stay in identifier order without gaps: 21
    // reads row 2.
    return IsSpecialFeature(id) ? &kSpecialFeatures[id - kFirstId] : nullptr;
}

void ZYNCameraSpecialFeatures::SetDefault(std::uint32_t id, std::int32_t value) {
    if (IsSpecialFeature(id)) defaults_[id - kFirstId] = value;
}

bool ZYNCameraSpecialFeatures::availableOnModel(const Entry& e) const {
    const int column = modelColumn(info_.getCameraType());
    return column == 0 ? e.onThreeSensor : column == 1 ? e.onTwoSensor : false;
}

std::uint32_t ZYNCameraSpecialFeatures::Query(std::uint32_t id, bool* present, std::int32_t* min,
                                              std::int32_t* max, std::int32_t* defaultValue,
                                              bool* autoOffered, bool* settable) const {
    const Entry* e = find(id);
    if (!e) return VistrelFailed;
    const int column = modelColumn(info_.getCameraType());
    // On other models only present is written; the remaining outputs keep the caller's values.
    if (column < 0) {
        put(present, false);
        return VistrelOk;
    }
    put(present, column == 0 ? e->onThreeSensor : e->onTwoSensor);
    put(min, e->min);
    put(max, e->max);
    put(autoOffered, e->autoOffered);
    put(defaultValue, defaults_[id - kFirstId]);
    put(settable, e->settable);
    return VistrelOk;
}

std::uint32_t ZYNCameraSpecialFeatures::Get(std::uint32_t id, std::uint32_t* value, std::uint32_t* aux1,
                                            std::uint32_t* aux2) {
    const Entry* e = find(id);
    if (!e) return VistrelFailed;
    std::uint32_t v = 0;
    if (!reg_.ReadQuadlet(e->offset, &v)) return VistrelFailed;
    put(value, v);
    put(aux1, 0u);
    put(aux2, 0u);
    return VistrelOk;
}

std::uint32_t ZYNCameraSpecialFeatures::Set(std::uint32_t id, std::uint32_t value, bool autoMode,
                                            bool broadcast) {
    const Entry* e = find(id);
    if (!e) return VistrelFailed;
    if (!availableOnModel(*e)) return VistrelNotSupported;
    // Automatic mode skips the range check, but a row must offer it, and every row of the table
    // has autoOffered false.
    if (autoMode) {
        if (!e->autoOffered) return VistrelNotSupported;
    } else {
        if (!e->settable) return VistrelNotSupported;
        // The range is compared as signed: 0xFFFFFC00 is -1024 and passes for a gain difference,
        // while 0xFFFFFBFF is -1025 and is refused.
        const auto v = static_cast<std::int32_t>(value);
        if (v < e->min || v > e->max) return VistrelInvalidArgument;
    }
    return reg_.WriteQuadlet(e->offset, value, broadcast) ? VistrelOk : VistrelFailed;
}
