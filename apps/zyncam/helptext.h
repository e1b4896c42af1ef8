// zyncam's help: the overview (zyncam --help) and one page per command (zyncam help CMD, zyncam CMD --help).
#pragma once

class HelpText {
  public:
    // Answers "--help", "-h", "help [CMD]" and "CMD --help|-h": the exit code (0 shown, 2 unknown
    // command), or -1 when argv asks for no help.
    static int run(int argc, char** argv);
};
