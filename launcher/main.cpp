#include <string>
#include <vector>

#include "launcher/src/Launcher.h"
#include "platform/src/ProcessPolicy.h"

namespace {

// Libraries the program links start threads of their own while they load, before main (the
// window library's script engine, even for a run without a window). A thread that leaves SIGINT
// or SIGTERM unblocked may take the signal and end the process at once, skipping the clean end
// (files removed, exit code 0). The executable's preinit array runs before the constructors of
// every shared library, so blocking the signals here gives the mask to every thread; the
// launcher's signal thread takes them.
void BlockExitSignalsAtLoad(int, char**, char**) {
    KVTLAUNCHER::BlockExitSignals();
}

[[gnu::used, gnu::section(".preinit_array")]] void (*const g_blockExitSignalsAtLoad)(
    int, char**, char**) = BlockExitSignalsAtLoad;

}  // namespace

int main(int argc, char** argv) {
    Platform::ApplyAllocationPolicy();
    return KVTLAUNCHER::RunLauncher(std::vector<std::string>(argv + 1, argv + argc));
}
