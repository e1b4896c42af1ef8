// zyncam's commands over the SDK, the way a host sees the cameras:
//   zyncam list          every camera's identity record from vistrelEnumerateCameras
//   zyncam info SERIAL   one camera's identity record in full
#pragma once

#include <CLI/CLI.hpp>

void addSdkCommands(CLI::App& app);
