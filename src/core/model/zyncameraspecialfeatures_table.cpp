// The stereo cameras' special properties and the models that have them.
#include "core/model/zyncameraspecialfeatures.h"

namespace zyn::special {

// Identifier, register, minimum, maximum, name, on model 0, on models 5/15/16, auto, settable.
const ZYNCameraSpecialFeatures::Entry kSpecialFeatures[ZYNCameraSpecialFeatures::kCount] = {
    {19, 0x1034, -1024, 1023, "Delta Gain Top", true, false, false, true},
    {20, 0x1030, -1024, 1023, "Delta Gain Left", true, true, false, true},
    {21, 0x1010, 0, 1023, "Auto Gain Low", true, true, false, true},
    {22, 0x1014, 0, 1023, "Auto Gain High", true, true, false, true},
    {23, 0x1020, 0, 1023, "Auto Shutter Low", true, true, false, true},
    {24, 0x1024, 0, 1023, "Auto Shutter High", true, true, false, true},
};

}  // namespace zyn::special
