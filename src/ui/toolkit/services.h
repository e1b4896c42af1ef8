// The injectable services of the toolkit. Each starts as the standard one; tests install their own and
// put the standard ones back afterwards. Only the window thread reads or changes them.
//
// The registry is not here: pages read it through the OS layer's os::Registry.
#pragma once

#include "ui/toolkit/clock.h"
#include "ui/toolkit/filedialog.h"
#include "ui/toolkit/messagebox.h"
#include "ui/toolkit/shell.h"

namespace toolkit {

class Services {
  public:
    static MessageBoxService& messageBox();
    static FileDialogService& fileDialog();
    static ShellService& shell();
    static Clock& clock();

    // nullptr puts the standard service back. The caller keeps the service alive while installed.
    static void setMessageBox(MessageBoxService* service);
    static void setFileDialog(FileDialogService* service);
    static void setShell(ShellService* service);
    static void setClock(Clock* clock);
};

}  // namespace toolkit
