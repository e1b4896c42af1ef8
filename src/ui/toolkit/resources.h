// The toolkit's compiled-in Qt resources (resources/toolkit.qrc): icons and bitmaps under ":/zyn/".
#pragma once

#include <string>

namespace toolkit {

class Resources {
  public:
    // Registers the resources; a static library's resources are not registered by themselves.
    // Application::ensure calls it; it may be called any number of times.
    static void init();
    static constexpr const char* kAppIcon = ":/zyn/icons/zyncam.png";
};

}  // namespace toolkit
