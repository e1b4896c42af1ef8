// What the pages ask of the desktop: open a web address, a help topic, the system's device tool.
#pragma once

#include <string>

namespace toolkit {

class ShellService {
  public:
    virtual ~ShellService() = default;
    virtual bool openUrl(const std::string& url) = 0;
    // path is the help file prefix followed by the topic ("/usr/share/doc/x/help/General Settings.html").
    // False when nothing could be started to show it (no web browser set up).
    virtual bool openHelp(const std::string& path) = 0;
    // The desktop's device viewer; false when none is installed or it did not start.
    virtual bool openDeviceTool() = 0;

    static ShellService& standard();  // the desktop's handlers
};

}  // namespace toolkit
