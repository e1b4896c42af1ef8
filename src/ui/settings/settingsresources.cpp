#include "ui/settings/settingsresources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE names a function in the global namespace, so it is called from one there.
static void initSettingsResources() {
    Q_INIT_RESOURCE(settings);
}

namespace settings {
void initResources() {
    static const bool done = (initSettingsResources(), true);
    (void)done;
}
}  // namespace settings
