// The operating system's storage-port path of a simulated adapter: the node every command to it
// opens, and the name by which the verify mode keeps a controller's changes by itself
// (Common::Reuse::NoteChangedByItself), as the library knows it from the address it sends with.
#pragma once

#include <string>
#include <string_view>

namespace sim {

inline constexpr std::string_view kAdapterPathPrefix = "\\\\?\\sim#port#";

inline std::string PortPath(std::string_view adapterId) {
    return std::string(kAdapterPathPrefix).append(adapterId);
}

}  // namespace sim
