#include "platform/src/BackEnds.h"

#include <cstdlib>
#include <mutex>
#include <utility>

namespace Platform {

namespace {

struct BackEndTable {
    std::mutex mutex;
    std::vector<std::pair<std::string, BackEndInstaller>> backEnds;
};

// Built on first use: back ends register from static initialisers of other libraries.
BackEndTable& BackEnds() {
    static BackEndTable* registry = new BackEndTable();
    return *registry;
}

}  // namespace

bool RegisterBackEnd(const std::string& name, BackEndInstaller installer) {
    if (name.empty() || name.find(':') != std::string::npos || !installer) return false;
    BackEndTable& r = BackEnds();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (const auto& b : r.backEnds)
        if (b.first == name) return false;
    r.backEnds.emplace_back(name, std::move(installer));
    return true;
}

std::vector<std::string> BackEndNames() {
    BackEndTable& r = BackEnds();
    std::lock_guard<std::mutex> lock(r.mutex);
    std::vector<std::string> names;
    for (const auto& b : r.backEnds) names.push_back(b.first);
    return names;
}

BackEndResult InstallBackEnd(const std::string& value) {
    if (value.empty()) return {};
    const std::string name = value.substr(0, value.find(':'));
    BackEndInstaller installer;
    std::string known;
    {
        BackEndTable& r = BackEnds();
        std::lock_guard<std::mutex> lock(r.mutex);
        for (const auto& b : r.backEnds) {
            if (b.first == name) installer = b.second;
            known += (known.empty() ? "" : ", ") + b.first;
        }
    }
    if (installer) return installer(value);
    BackEndResult result;
    result.requested = true;
    result.error = "KVT_PLATFORM=" + value +
                   " names no back end (registered: " + (known.empty() ? "none" : known) + ")";
    return result;
}

BackEndResult InstallFromEnvironment() {
    const char* value = std::getenv("KVT_PLATFORM");
    return InstallBackEnd(value ? value : "");
}

}  // namespace Platform
