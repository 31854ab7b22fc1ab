// Runs a program as a child process from an argument vector (no shell) and collects what it prints.
#pragma once

#include <string>
#include <vector>

namespace sokara::testing {

struct ProcessOutput {
  int exit_code = -1;  // -1 when the program could not be started or did not exit normally
  std::string output;  // standard output and standard error, interleaved
};

// Starts argv[0] (looked up on PATH) with the given arguments, waits for it and returns its exit code and output.
ProcessOutput run_process(const std::vector<std::string>& argv);

// True when `program` is found on PATH.
bool program_on_path(const std::string& program);

}  // namespace sokara::testing
