#pragma once
// Starting another program and waiting for it. The tools the service drives
// (qpdf, LibreOffice, ...) run as separate programs; their failures come back
// as texts people read, in one fixed wording on every system.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace vellumo::platform {

enum class Output {
    PassThrough,  // the child writes to our own standard output and error
    Capture,      // standard output and error collected together, in arrival order
};

struct ProcessResult {
    std::string output;  // empty unless captured
    Status status;
};

// Runs `program` (a path; no PATH search) with argv[0] = program followed by
// each element of `args` as exactly one argument: no shell, no quoting, no
// splitting. Standard input is the null device; the environment and working
// directory are inherited; no other descriptor of ours reaches the child, so
// a long-lived child never holds our sockets open.
//
// status is ok for exit code 0, "exit status N" otherwise, "signal: <name>"
// when a signal ended the child, and "fork/exec <program>: <reason>" when it
// could not be started. Safe to call from many threads at once.
ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args, Output mode);

struct ProcessOptions {
    Output output = Output::PassThrough;
    // Bytes for the child's standard input, written through a pipe that is
    // closed once they are all written (or the child stops reading). Without
    // it the standard input is the null device. A secret handed over this
    // way shows up neither in the argument list nor in the environment,
    // which other local users can read.
    std::optional<std::string> input;
};

// runProcess with standard input fed from `options.input`. Input is written
// while the output is collected, so a child that prints a lot before it has
// read everything does not stall. A child that exits without reading all of
// its input is not an error of ours: its exit status says how it went.
ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const ProcessOptions& options);

// Starts `program` (a path; no PATH search) with `args` as runProcess does
// and returns at once; nobody waits for it. It runs in a session of its own,
// so it outlives us and a Ctrl-C meant for us does not reach it; standard
// input, output and error are the null device and no other descriptor of ours
// reaches it. It is reaped when it ends, leaving no zombie. The status says
// only whether it started ("fork/exec <program>: <reason>" otherwise).
Status startDetached(const std::string& program, const std::vector<std::string>& args);

// Finds an executable as a shell would. A name containing "/" is checked as
// given. Otherwise each PATH entry is tried in order; entries that are empty,
// "." or otherwise relative are skipped, so a program in the working directory
// is never picked up by accident. A match is a non-directory we may execute;
// the result is the cleaned, joined path.
std::optional<std::string> lookPath(std::string_view name);

}  // namespace vellumo::platform
