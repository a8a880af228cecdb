#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The engine's one way of starting other programs (the simulator and device
// tools, the coding agent's command). Each takes the program's full path and
// uses it as given: no PATH search and no shell, each argument reaches the
// child as one argument, and the child inherits the environment and the
// working folder. Standard input is the null device. Stateless: any thread may
// run any number of calls at once.
//
// A program that cannot be started throws the platform's own error, a
// std::system_error reading "Couldn't run <path>: <reason>".
namespace kelto::Shell {

// Runs the program to its end and returns its whole standard output when it
// exits 0 (standard error is then ignored). Both streams are read while it
// runs, so a large output never stalls it. Throws KeltoError::io:
// - "<path> <arguments> timed out after <n>s." when it runs longer than
//   `timeout` seconds (whole seconds, the fraction dropped); its whole process
//   group is sent SIGTERM and the call returns at once;
// - "<first arguments> failed: <detail>" for any other status: at most the
//   first three arguments, and the trimmed standard error or, when that is
//   empty, "exit <status>" (a signal's number for a child a signal ended);
// - StopRequest::stopped() once a stop is requested (StopRequest.hpp): at
//   once, after sending SIGTERM to the child's process group, or before the
//   child starts.
// Once the child has ended, a program it left behind holding its output gets
// one more second before the call goes on without it. A time-out that is not
// a finite number above 0 throws KeltoError::invalid before anything starts.
std::vector<std::uint8_t> runData(const std::string& path,
                                  const std::vector<std::string>& arguments, double timeout);

// `runData` decoded as UTF-8, each ill-formed sequence as U+FFFD, not trimmed.
std::string run(const std::string& path, const std::vector<std::string>& arguments, double timeout);

// Starts the program with standard input, output and error on the null
// device, in a session of its own, and returns as soon as it runs. It is
// never waited for nor ended; it is reaped when it ends.
void spawn(const std::string& path, const std::vector<std::string>& arguments);

}  // namespace kelto::Shell
