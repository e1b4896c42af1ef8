// zyncam's commands over the simulated bus itself, the one every process of the user shares:
//   zyncam sim status           the bus's state file, description, cameras and who holds which channel
//   zyncam sim reset            power cycle: every camera back to factory defaults, all plugged in
//   zyncam sim unplug SERIAL    pulls a camera out (a bus reset every process sees)
//   zyncam sim replug SERIAL    plugs it back in
#pragma once

#include <CLI/CLI.hpp>

void addSimCommands(CLI::App& app);
