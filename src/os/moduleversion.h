// Versions of our own libraries and programs. Each binary carries the record "ZYNVERSION:a.b.c.d"
// (zyn_version_record in the build); it is found by scanning the file, so a binary that is not
// loaded can be asked too. A file without a record, or that cannot be read, gives -1.-1.-1.-1.
#pragma once

#include <string>
#include <string_view>

namespace os {

struct ModuleVersion {
    int major = -1;
    int minor = -1;
    int build = -1;
    int revision = -1;
    bool valid() const { return major >= 0; }
    bool operator==(const ModuleVersion&) const = default;
};

// A name without a slash is looked for among the loaded modules, then in LD_LIBRARY_PATH, the
// running program's directory and the system's library directories.
ModuleVersion moduleVersion(std::string_view path);
// The version record in a block of bytes (the first valid one).
ModuleVersion findVersionRecord(std::string_view bytes);

// Full path of the file a name without a slash resolves to (as above); empty when none.
std::string findModule(std::string_view name);
// The file of the loaded module that contains the address; empty when none does.
std::string modulePathOf(const void* address);
// The running program's file.
std::string programPath();

}  // namespace os
