/*
 * Plain, case-sensitive string tests on frame name, URL and title; an empty title counts as a
 * caption.
 */
#include "launcher/src/WindowHost.h"

namespace KVTLAUNCHER {

bool IsDiskToolNavigation(const std::string& frameName, const std::string& url) {
    return frameName == "KVTHiddenFrame" && url.find("diskman") != std::string::npos;
}

bool IsCaptionTitle(const std::string& title) {
    return title.compare(0, 4, "http") != 0;
}

}  // namespace KVTLAUNCHER
