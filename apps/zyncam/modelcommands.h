// zyncam's commands over the camera model, through a camera context bound by serial number:
//   zyncam get SERIAL PROPERTY                 a property's range, value, mode and absolute value
//   zyncam set SERIAL PROPERTY VALUE [VALUE_B] a manual integer value (White Balance takes two)
//   zyncam set SERIAL PROPERTY auto            automatic mode
//   zyncam set SERIAL PROPERTY --abs VALUE     an absolute value in the property's units
//   zyncam mode SERIAL                         the current video mode and rate, and the offered ones
//   zyncam mode SERIAL MODE RATE               sets a fixed mode (identifier or name) and rate (fps)
//   zyncam lut get SERIAL CHANNEL FILE         saves a look-up table channel as "input,output" lines
//   zyncam lut set SERIAL CHANNEL FILE         loads one and writes it to the camera
// PROPERTY is an identifier (0..25) or a name such as "Brightness" or "whitebalance". FILE "-" is the
// standard output or input.
#pragma once

#include <CLI/CLI.hpp>

void addModelCommands(CLI::App& app);
