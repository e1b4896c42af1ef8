// zyncam log SERIAL: listens to a camera's bus event slot (999999999: the bus slot) and prints each
// record as one comma-separated line, the columns of the message log file, until interrupted.
#pragma once

#include <string>

#include <CLI/CLI.hpp>
#include <zyn/vistrel.h>

namespace eventlog {

// The header line and one record's line, without line end.
std::string header();
std::string line(const BusEventRecord& record);
// One record as a JSON object (the columns' keys; empty columns left out), without line end.
std::string jsonLine(const BusEventRecord& record);

// The command: 0 after an interrupt or after seconds (0: none), 1 when the slot cannot be had.
int run(std::uint32_t serial, double seconds = 0);
void addLogCommand(CLI::App& app);

}  // namespace eventlog
