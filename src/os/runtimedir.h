// The user's private runtime directory, where named kernel objects (mutexes, mailslots) keep their
// files: $XDG_RUNTIME_DIR/zynvistrel, else a per-user directory under /tmp. The directory is 0700
// and must belong to the user; anything else (a symlink, another owner) is refused, and so is an
// XDG_RUNTIME_DIR that is not the user's or that others may write into. The directory is opened
// once; files are made relative to that descriptor, each after checking that it is still private
// and still the directory its path names.
#pragma once

#include <string>
#include <string_view>

#include "os/status.h"

namespace os {

class RuntimeDirectory {
  public:
    // Creates the directory when needed; AccessDenied when it exists but is not safely ours.
    static Status path(std::string& out);
    // Why the last path() failed, in words that name the directory and what to do; empty when it
    // did not fail.
    static std::string problem();
    // Opens (O_CREAT in `flags` makes) `file`, a path in the directory path() gave, relative to the
    // directory's descriptor, never through a symlink. -1 with errno as open's; EACCES (and
    // problem() says why) when the directory was swapped or opened to others since.
    static int create(const std::string& file, int flags, unsigned mode);
    // A file name for a named object: the kind prefix and the name with every byte outside
    // [A-Za-z0-9._-] written as %XX, so any name maps to one plain file name. InvalidParameter
    // for an empty or over-long name.
    static Status objectPath(std::string_view kind, std::string_view name, std::string& out);
};

}  // namespace os
