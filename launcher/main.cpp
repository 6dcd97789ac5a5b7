#include <string>
#include <vector>

#include "launcher/src/Launcher.h"

int main(int argc, char** argv) {
    return KVTLAUNCHER::RunLauncher(std::vector<std::string>(argv + 1, argv + argc));
}
