#include "ui/toolkit/guienvironment.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <cstdlib>
#include <QtGlobal>
#include <string>

#include "ui/toolkit/application.h"

namespace toolkit {

void GuiEnvironment::SetUp() {
    // Qt warns without a private runtime directory; tests get their own.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        // A fresh directory each run: a shared fixed one could belong to another user or checkout.
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zyn-gui-tests-XXXXXX";
        if (const char* dir = mkdtemp(pattern.data())) qputenv("XDG_RUNTIME_DIR", QByteArray(dir));
    }
    ASSERT_TRUE(Application::ensure());
}

void GuiEnvironment::TearDown() {
    Application::shutdown();
}

}  // namespace toolkit
