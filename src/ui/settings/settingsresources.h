// The settings window's compiled-in Qt resources (resources/settings.qrc): its bitmaps under
// ":/zyn/bitmaps/".
#pragma once

namespace settings {
// Registers the resources; a static library's resources are not registered by themselves. Idempotent.
void initResources();
}  // namespace settings
