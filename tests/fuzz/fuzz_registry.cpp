// Registry files of any content: reads of keys and values, then a write that re-reads and rewrites the
// file, then the reads again. A malformed line must be skipped, never fatal.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "os/registry.h"

namespace {

std::string g_path;

void writeFile(const std::uint8_t* data, std::size_t size) {
    if (FILE* f = std::fopen(g_path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
}

void readAll() {
    static const char* const kKeys[] = {"Software\\Zyn", "Software\\Zyn\\Vistrel", "software\\zyn\\vistrel\\sub",
                                        "", "\\", "Software\\\\Zyn"};
    static const char* const kNames[] = {"", "Value", "value", "Dword", "@", "a=b"};
    for (const char* key : kKeys) {
        (void)os::Registry::keyExists(os::Hive::CurrentUser, key);
        for (const char* name : kNames) {
            std::string text;
            std::uint32_t number = 0;
            (void)os::Registry::getString(os::Hive::CurrentUser, key, name, text);
            (void)os::Registry::getDword(os::Hive::CurrentUser, key, name, number);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* dir = std::getenv("TMPDIR");
    g_path = std::string(dir ? dir : "/tmp") + "/zyn-fuzz-registry-" + std::to_string(getpid()) + ".reg";
    setenv("ZYN_REGISTRY_USER", g_path.c_str(), 1);
    std::atexit([] {
        std::remove(g_path.c_str());
        std::remove((g_path + ".lock").c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    writeFile(data, size);
    readAll();
    // A file that could not be written back as it was is refused for writing, and stays as it is.
    if (os::Registry::setString(os::Hive::CurrentUser, "Software\\Zyn\\Vistrel", "Value", "text \"quoted\"\\") ==
        os::status::InvalidData)
        return 0;
    (void)os::Registry::setDword(os::Hive::CurrentUser, "Software\\Zyn\\Vistrel\\sub", "Dword", 0xDEADBEEF);
    (void)os::Registry::deleteValue(os::Hive::CurrentUser, "Software\\Zyn", "Value");
    readAll();
    std::string text;
    std::uint32_t number = 0;
    // What was written must read back, whatever the file held before.
    if (os::Registry::getString(os::Hive::CurrentUser, "Software\\Zyn\\Vistrel", "Value", text) != os::status::Success ||
        text != "text \"quoted\"\\")
        std::abort();
    if (os::Registry::getDword(os::Hive::CurrentUser, "Software\\Zyn\\Vistrel\\sub", "Dword", number) !=
            os::Status{} || number != 0xDEADBEEF)
        std::abort();
    (void)os::Registry::deleteKey(os::Hive::CurrentUser, "Software");
    return 0;
}
