// The stereo cameras' special properties and the models that have them.
#include "core/model/zyncameraspecialfeatures.h"

namespace zyn::special {

const ZYNCameraSpecialFeatures::Entry kSpecialFeatures[ZYNCameraSpecialFeatures::kCount] = {
    {19, "Delta Gain Top", 0x1034, true, false, false, -1024, 1023, true},
    {20, "Delta Gain Left", 0x1030, true, true, false, -1024, 1023, true},
    {21, "Auto Gain Low", 0x1010, true, true, false, 0, 1023, true},
    {22, "Auto Gain High", 0x1014, true, true, false, 0, 1023, true},
    {23, "Auto Shutter Low", 0x1020, true, true, false, 0, 1023, true},
    {24, "Auto Shutter High", 0x1024, true, true, false, 0, 1023, true},
};

}  // namespace zyn::special
