// The batch tools' command-line reading on top of CLI11: help and version,
// and usage errors a person can act on (the nearest valid option for a
// mistyped one, "--pos given twice"). CLI11's exceptions stop here.
#pragma once

#include <CLI/CLI.hpp>

#include <cstddef>

// The width --help is written for: COLUMNS, else the terminal's, else 80;
// at most 100 and at least 60.
std::size_t helpColumns();

// Whole numbers as people write them, for every integer option: decimal
// digits after an optional sign, a leading zero a digit like any other
// ("010" is ten; CLI11 alone would read it as octal, and "0x10" as hex),
// anything else not a whole number.
CLI::Validator decimalNumber();

// Parses the arguments into `app`'s options. Returns -1 when the run goes
// on; otherwise the exit status: 0 after --help or --version was printed,
// `usageStatus` after the messages, each "PROGRAM: ..." on standard error.
int parseCommandLine(CLI::App& app, int argc, char** argv, const char* program, int usageStatus);
