// zyncam grab SERIAL [--count N] [--out DIR]: starts the camera lock-latest, grabs N frames (10 by
// default), writes them as PGM (Mono8, Mono16) or PPM (everything else, through the BGRU conversion)
// into DIR when given, and prints the frames per second it achieved.
#pragma once

class GrabCommand {
  public:
    // The command's exit status, or -1 when the arguments are not this command.
    static int run(int argc, char** argv);
};
