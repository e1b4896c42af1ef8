#include "ui/toolkit/resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerToolkitResources() {
    Q_INIT_RESOURCE(toolkit);
}

namespace toolkit {

void Resources::init() {
    static const bool done = (registerToolkitResources(), true);
    (void)done;
}

}  // namespace toolkit
