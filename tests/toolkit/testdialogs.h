// Templates the toolkit tests build windows from.
#pragma once

#include "ui/toolkit/dialogtemplate.h"

namespace testdialogs {

// Control ids of kAllKinds.
enum Id {
    Ok = 1,
    Cancel = 2,
    Bitmap = 10,
    Auto = 11,
    OnePush = 12,
    Mono = 13,
    Colour = 14,
    Group = 15,
    Label = 16,
    Value = 17,
    ReadOnlyValue = 18,
    Digits = 19,
    Notes = 20,
    Level = 21,
    Channel = 22,
    Fruit = 23,
    Events = 24,
    Pages = 25,
    Progress = 26,
    Tabs = 27,
    Plot = 28,
};

extern const toolkit::DialogTemplate kAllKinds;   // one control of every kind
extern const toolkit::DialogTemplate kSmallPage;  // 120 x 80 units, one edit
extern const toolkit::DialogTemplate kLargePage;  // 200 x 140 units, one button

}  // namespace testdialogs
