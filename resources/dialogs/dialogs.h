// The dialog templates of the library's windows, one constant per window, each defined in its own
// <name>_table.cpp beside this header. The library that holds the windows compiles the tables.
#pragma once

#include "ui/toolkit/dialogtemplate.h"

namespace dialogs {}  // namespace dialogs
