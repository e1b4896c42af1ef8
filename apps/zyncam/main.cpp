// zyncam: the command-line tool over the camera SDK.
#include <cstdio>
#include <cstring>

#ifndef ZYN_VERSION_TEXT
#define ZYN_VERSION_TEXT "0.0.0.0"
#endif

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "version") == 0 || std::strcmp(argv[1], "--version") == 0) {
        std::printf("zyncam %s\n", ZYN_VERSION_TEXT);
        return 0;
    }
    std::fprintf(stderr, "zyncam: unknown command '%s'\n", argv[1]);
    return 2;
}
