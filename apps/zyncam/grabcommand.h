// zyncam grab SERIAL [--count N] [--out DIR]: starts the camera lock-latest, grabs N frames (10 by
// default), writes them as PGM (Mono8, Mono16) or PPM (everything else, through the BGRU conversion)
// into DIR when given, and prints the frames per second it achieved.
#pragma once

#include <CLI/CLI.hpp>

void addGrabCommand(CLI::App& app);
