// What zyncam's commands share: how a command declares its action, the exit status it leaves, the
// words for the core's and the system's error codes, and the checks of numeric arguments.
// Each group of commands is declared by a function of its own file (addSdkCommands(CLI::App&) and
// so on); main() adds the groups and parses.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "errortext.h"

namespace cli {

// Runs after the command line was parsed; returns the command's exit status (0 done, 1 failed).
using Action = std::function<int()>;
// Declares the action of a command; its status becomes zyncam's exit status.
void onRun(CLI::App& command, Action action);
int exitStatus();

// Prints "zyncam: WHAT failed: <resultText>" and returns 1.
int failed(const std::string& what, std::uint32_t code);
// Says why the camera with this serial number could not be bound (the core's result `code`): a serial
// number the bus does not have is said as such, as 'zyncam info' says it, else the core's reason.
void cannotBind(std::uint32_t serial, std::uint32_t code);

// Numbers as C writes them (0x for hexadecimal) that fit 32 bits; the text names what is wanted.
CLI::Validator number32(const std::string& what);
// Parses what number32 accepted.
std::uint32_t toNumber32(const std::string& text);
// The SERIAL argument of a command, required and checked.
CLI::Option* addSerial(CLI::App& command, std::string& out,
                       const std::string& help = "the camera's serial number");

// --json: a command that prints gives one JSON object instead of its table (docs/cli.md holds the
// keys). Keys keep the order they are written in.
using Json = nlohmann::ordered_json;
CLI::Option* addJson(CLI::App& command);
bool json();
// Prints one JSON object and a line end on standard output.
void printJson(const Json& value);
// -v: notices that are otherwise said once per shell session are said every time.
void setVerbose(bool on);
bool verbose();

}  // namespace cli
