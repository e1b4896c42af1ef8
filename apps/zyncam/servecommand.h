// zyncam serve [--address A] [--port P] [--raw] [--user U --password-file F]: every camera of the bus
// published over RTSP at rtsp://A:P/SERIAL (gst-rtsp-server, the zynvistrelsrc element), cameras
// arriving and leaving as the bus changes, until SIGINT or SIGTERM.
#pragma once

#include <CLI/CLI.hpp>

void addServeCommand(CLI::App& app);
