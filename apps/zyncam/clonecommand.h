// zyncam clone SERIAL [--out FILE]: reads a camera (reads only) into a bus description whose
// "iidc" camera is its twin.
#pragma once

#include <CLI/CLI.hpp>

void addCloneCommand(CLI::App& app);
