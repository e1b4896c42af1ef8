/*
 * Recognises the ways of asking for help in argv and prints the answer from one static table.
 * run() decides which form was used, then either overview() lists the synopses or command() prints
 * a single page. find() serves both the page lookup and the test whether a word is a command at
 * all. The value returned doubles as the exit code, and -1 stands for a line that asked for no
 * help, in which case nothing has been printed.
 */
#include "helptext.h"

#include <cstdio>
#include <cstring>

namespace {

// One row of the help table. All three members point to string literals, so rows and pointers to
// them stay valid for the whole run.
struct CommandHelp {
    // The word typed after zyncam. It is compared exactly, so it must be spelt in lower case as
    // the command is.
    const char* name;
    // Printed in two places, as a line of the overview and after "usage:" on the command's page.
    // Both add the line end themselves, so it has none.
    const char* synopsis;
    const char* text;  // what it does, then examples
};

// Serial numbers in the examples are the default simulated bus's cameras.
const CommandHelp kCommands[] = {
    {"list", "zyncam list",
     "Lists the cameras the SDK finds on the bus: index, serial number, vendor, model and sensor.\n"
     "\nExample:\n  zyncam list\n"},
    {"info", "zyncam info SERIAL",
     "Shows the identity of the camera with this serial number: model, vendor, sensor, firmware,\n"
     "driver, IIDC version, bus and node, maximum and current bus speeds.\n"
     "\nExample:\n  zyncam info 7100001\n"},
    {"rom", "zyncam rom PATH|INDEX",
     "Reads a camera's configuration ROM straight from the driver (by device path or by the index of\n"
     "the driver-level camera list) and prints it decoded, block by block, with each CRC checked.\n"
     "Exit code 1 when a block's CRC is wrong or the ROM cannot be read.\n"
     "\nExample:\n  zyncam rom 0\n"},
    {"read", "zyncam read INDEX OFFSET",
     "Reads one 32-bit register at OFFSET from the camera's command register base (0xFFFF F0F00000 on\n"
     "IIDC cameras), through the driver. Numbers take 0x for hexadecimal.\n"
     "\nExample:\n  zyncam read 0 0x800      # BRIGHTNESS\n"},
    {"write", "zyncam write INDEX OFFSET VALUE",
     "Writes one 32-bit register at OFFSET from the command register base, through the driver.\n"
     "\nExample:\n  zyncam write 0 0x800 0x82000100\n"},
    {"get", "zyncam get SERIAL PROPERTY",
     "Reads a camera property through the SDK: its value(s), auto/manual state and, when the camera\n"
     "has one, its absolute value in physical units. Property names as on the General Settings page,\n"
     "case and spaces ignored (brightness, shutter, \"white balance\", gain, ...).\n"
     "\nExample:\n  zyncam get 7100001 shutter\n"},
    {"set", "zyncam set SERIAL PROPERTY VALUE [VALUE_B] | auto | --abs VALUE",
     "Writes a camera property: an integer value (white balance takes two), auto mode, or an absolute\n"
     "value in physical units.\n"
     "\nExamples:\n  zyncam set 7100001 brightness 300\n  zyncam set 7100001 \"white balance\" 500 600\n"
     "  zyncam set 7100001 gain auto\n  zyncam set 7100001 shutter --abs 0.01\n"},
    {"mode", "zyncam mode SERIAL [MODE RATE]",
     "Without MODE and RATE: lists the video modes and frame rates the camera offers and marks the\n"
     "current one. With them: sets the camera to that mode and rate.\n"
     "\nExample:\n  zyncam mode 7200001\n"},
    {"lut", "zyncam lut get|set SERIAL CHANNEL FILE",
     "Reads a look-up-table channel into a text file, or writes one from a file (one entry a line, in\n"
     "the Look-up table page's format). FILE - is standard output or input.\n"
     "\nExamples:\n  zyncam lut get 7100001 0 -\n  zyncam lut set 7100001 0 gamma.txt\n"},
    {"grab", "zyncam grab SERIAL [--count N] [--out DIR]",
     "Starts the camera in lock-latest fashion, grabs N frames (10 by default) and prints the frame\n"
     "rate reached; with --out, writes each frame into DIR as a PGM (grey) or PPM (colour) file.\n"
     "\nExamples:\n  zyncam grab 7200001\n  zyncam grab 7100001 --count 5 --out /tmp/frames\n"},
    {"log", "zyncam log SERIAL",
     "Captures the bus message log of one camera (or, with serial 999999999, of the bus: resets,\n"
     "arrivals, removals) from every process that uses it, and prints one CSV line a record with the\n"
     "Message Logging page's columns, until interrupted (Ctrl-C). Only one listener per serial.\n"
     "\nExamples:\n  zyncam log 7100001 > ZYNMessageLog.csv\n  zyncam log 999999999\n"},
    {"version", "zyncam version | --version", "Prints the tool's version.\n\nExample:\n  zyncam --version\n"},
    {"help", "zyncam help [COMMAND] | --help | COMMAND --help",
     "Shows this overview, or what one command does, with examples.\n\nExample:\n  zyncam help grab\n"},
};

// Looks through the table from the top for an exact match: "grab" is found, "Grab" and "gra" are
// not. Returns null for an unknown name, which callers must test before use.
const CommandHelp* find(const char* name) {
    for (const CommandHelp& c : kCommands)
        if (std::strcmp(c.name, name) == 0) return &c;
    return nullptr;
}

// Matches the whole word only; "--help=grab" or "-help" does not count.
bool isHelpFlag(const char* a) {
    return std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0;
}

int overview() {
    std::printf("zyncam: the command-line tool over the camera SDK and the 1394 driver.\n\nCommands:\n");
    // Follows the order of the table, so a new row shows up here without further changes.
    for (const CommandHelp& c : kCommands) std::printf("  %s\n", c.synopsis);
    std::printf("\nSERIAL is a camera's serial number; INDEX its place in the driver's device list, 0 first.\n"
                "'zyncam help COMMAND' or 'zyncam COMMAND --help' says what a command does, with examples.\n"
                "\nThe cameras are the kernel's (/dev/fw*) when one holds an IIDC camera, else the simulated bus;\n"
                "ZYN_DRIVER=linux or ZYN_DRIVER=sim chooses (see docs/linux-firewire.md).\n");
    return 0;
}

// Prints the page of one command. An unknown name gets a message on standard error and exit code
// 2, so standard output stays empty in that case.
int command(const char* name) {
    const CommandHelp* c = find(name);
    if (!c) {
        std::fprintf(stderr, "zyncam: no command '%s'; 'zyncam --help' lists them\n", name);
        return 2;
    }
    // The texts are passed as arguments and not as the format, so a percent sign in a page would
    // print as it stands. No line end is added: each text has to bring its own.
    std::printf("usage: %s\n\n%s", c->synopsis, c->text);
    return 0;
}

}  // namespace

// The tests run from general to specific. A help flag in first place wins over whatever follows
// it, then comes the word help, and last a flag after a command.
int HelpText::run(int argc, char** argv) {
    // With no argument there is no argv[1] to look at; the bare program name is not a request for
    // help.
    if (argc < 2) return -1;
    if (isHelpFlag(argv[1])) return overview();
    // "zyncam help" has argc 2 and gives the overview, "zyncam help grab" has argc 3 and gives
    // that page. Words after the command's name are ignored.
    if (std::strcmp(argv[1], "help") == 0) return argc >= 3 ? command(argv[2]) : overview();
    // The flag counts only directly after the command: "zyncam grab --help" is answered here,
    // "zyncam grab 7200001 --help" falls through to -1. The lookup comes before the call so that
    // an unknown first word also gives -1 and not the message of command().
    if (argc >= 3 && isHelpFlag(argv[2]) && find(argv[1])) return command(argv[1]);
    return -1;
}
