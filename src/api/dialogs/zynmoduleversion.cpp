#include "api/dialogs/zynmoduleversion.h"

#include <link.h>

#include <cstdio>
#include <string_view>

#include "os/moduleversion.h"

namespace {

struct VersionedSearch {
    std::string_view name;
    std::string found;
};

// A loaded library is known by its soname ("libzynvistrel.so.1"), not by the link name the report
// lists, so a base name that continues the link name with a dot counts too.
int visitLoaded(dl_phdr_info* info, size_t, void* data) {
    auto* search = static_cast<VersionedSearch*>(data);
    std::string_view path = info->dlpi_name ? info->dlpi_name : "";
    auto slash = path.rfind('/');
    std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (base.size() > search->name.size() && base.substr(0, search->name.size()) == search->name &&
        base[search->name.size()] == '.') {
        search->found = std::string(path);
        return 1;
    }
    return 0;
}

std::string locate(const std::string& fileName) {
    if (fileName.find('/') != std::string::npos) return fileName;
    if (std::string found = os::findModule(fileName); !found.empty()) return found;
    VersionedSearch search{fileName, {}};
    dl_iterate_phdr(visitLoaded, &search);
    return search.found;
}

}  // namespace

ZYNModuleVersion::ZYNModuleVersion(const std::string& fileName) {
    const std::string path = locate(fileName);
    if (path.empty()) return;
    const os::ModuleVersion v = os::moduleVersion(path);
    if (!v.valid()) return;
    major_ = v.major;
    minor_ = v.minor;
    build_ = v.build;
    revision_ = v.revision;
}

const char* ZYNModuleVersion::text() {
    std::snprintf(text_, sizeof text_, "%d.%d.%d.%04d", major_, minor_, build_, revision_);
    return text_;
}
