// KVTCOMMON::LaunchProcess: starts a helper program for the launcher and does not wait for it.
//
// The program is run directly (posix_spawn, never through a shell), so no argument is ever
// parsed as shell text. The child gets only the standard input, output and error of this process:
// every other descriptor (the server's listening socket, its connections, open files) is closed
// in the child even where it lacks close-on-exec. The child is reaped by a detached thread, so no
// zombie stays behind.
//
// Thread-safety: any thread.
#pragma once

#include <string>
#include <vector>

namespace KVTCOMMON {

// program: directory + "/" + program when directory is not empty and program is not absolute;
// else program itself, a bare name being looked up in PATH. directory: the child's working
// directory (empty: this process's). The child's process id, or -1 when it could not be started.
int LaunchProcess(const std::string& program, const std::string& directory,
                  const std::vector<std::string>& arguments);

}  // namespace KVTCOMMON
