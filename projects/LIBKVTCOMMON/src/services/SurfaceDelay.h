// The controller's surface analysis delay as it holds it, for every view of it: tenths of a second
// (ATTR_NAME_SURFACE_ANALYSIS_DELAY_EXTENDED), failing that its whole seconds
// (ATTR_NAME_SURFACE_ANALYSIS_DELAY) times ten; empty when it publishes neither. A delay of 0
// stops the scan. SecondsText: tenths as seconds with the tenth when there is one ("0.3", "3",
// "12.5"). Pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace Core {
class Device;
}

namespace KVTCOMMON {

std::optional<std::uint64_t> SurfaceDelayTenths(const Core::Device& controller);
std::string SecondsText(std::uint64_t tenths);

}  // namespace KVTCOMMON
