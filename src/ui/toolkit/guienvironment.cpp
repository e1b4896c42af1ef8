#include "ui/toolkit/guienvironment.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QtGlobal>
#include <string>

#include "ui/toolkit/application.h"

namespace toolkit {

void GuiEnvironment::SetUp() {
    // Qt warns without a private runtime directory; tests get their own.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const std::string dir = "/tmp/zyn-gui-tests-" + std::to_string(getuid());
        mkdir(dir.c_str(), 0700);
        chmod(dir.c_str(), 0700);
        qputenv("XDG_RUNTIME_DIR", QByteArray(dir.c_str()));
    }
    ASSERT_TRUE(Application::ensure());
}

void GuiEnvironment::TearDown() {
    Application::shutdown();
}

}  // namespace toolkit
