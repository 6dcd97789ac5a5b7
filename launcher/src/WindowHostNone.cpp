/*
 * Implements the window host without a window: running fails at once with a reason, quitting does
 * nothing.
 */
#include "launcher/src/WindowHost.h"

namespace KVTLAUNCHER {

bool WindowHostBuiltIn() {
    return false;
}

bool RunWindowHost(const std::string&, std::string& error) {
    error = "this kvt was built without WebKitGTK 4.1: use -ui browser or -ui headless";
    return false;
}

void QuitWindowHost() {}

}  // namespace KVTLAUNCHER
