#include "LIBKVTCOMMON/src/Process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <thread>

extern char** environ;

namespace KVTCOMMON {

namespace {

// The launcher blocks SIGINT and SIGTERM in every thread to take them on one; the child must not
// inherit that mask, nor a handler's disposition.
class SpawnAttributes {
public:
    SpawnAttributes() {
        posix_spawnattr_init(&attributes_);
        sigset_t none;
        sigemptyset(&none);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGINT);
        sigaddset(&defaults, SIGTERM);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigmask(&attributes_, &none);
        posix_spawnattr_setsigdefault(&attributes_, &defaults);
        posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    posix_spawnattr_t* Get() { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
};

class SpawnActions {
public:
    SpawnActions() { posix_spawn_file_actions_init(&actions_); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    posix_spawn_file_actions_t* Get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

}  // namespace

int LaunchProcess(const std::string& program, const std::string& directory,
                  const std::vector<std::string>& arguments) {
    if (program.empty()) return -1;
    const bool inDirectory = !directory.empty() && program[0] != '/';
    const bool isPath = inDirectory || program.find('/') != std::string::npos;
    const std::string path = inDirectory ? directory + "/" + program : program;
    SpawnActions actions;
    SpawnAttributes attributes;
    if (posix_spawn_file_actions_addclosefrom_np(actions.Get(), 3) != 0) return -1;
    if (!directory.empty() &&
        posix_spawn_file_actions_addchdir_np(actions.Get(), directory.c_str()) != 0)
        return -1;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int error = isPath ? posix_spawn(&pid, path.c_str(), actions.Get(), attributes.Get(),
                                           argv.data(), environ)
                             : posix_spawnp(&pid, path.c_str(), actions.Get(), attributes.Get(),
                                            argv.data(), environ);
    if (error != 0) return -1;
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    }).detach();
    return pid;
}

}  // namespace KVTCOMMON
