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

// The command: 0 after an interrupt, 1 when the slot cannot be had.
int run(std::uint32_t serial);
void addLogCommand(CLI::App& app);

}  // namespace eventlog
