// The error analysis: the attributes a device's reads published, turned into plain-language
// findings of severity "Critical", "Warning" or "Info". It reads attributes only; it sends no
// command and changes nothing, so callers reenumerate first when they want current values.
//
// - AnalyzeDeviceErrors(device, result) adds, for the device alone, message text -> severity text
//   to result (not cleared first). A text found under two severities keeps the later of Critical,
//   Warning, Info. Devices of a type without rules add nothing.
// - CollectErrorReportDevices(device, entries) appends one entry per finding of the device and of
//   every device below it, in depth-first pre-order, each device's findings sorted by text.
//
// Thread-safety: stateless; runs on the caller's thread and takes only the locks of the device
// tree's own lookups.
#pragma once

#include <cstdint>
#include <string>

#include "COMMON/inc/Containers.h"
#include "COMMON/inc/SharedPtr.h"

namespace Core {
class Device;
}

namespace KVTSDL {

inline constexpr char kSeverityCritical[] = "Critical";
inline constexpr char kSeverityWarning[] = "Warning";
inline constexpr char kSeverityInfo[] = "Info";

// One finding of one device.
struct ErrorReportDevice {
    std::string deviceId;       // the device's ATTR_NAME_UNIQUE_ID
    std::int32_t severity = 0;  // 0 Critical, 1 Warning, 2 Info
    std::string message;
};

void AnalyzeDeviceErrors(Common::shared_ptr<Core::Device> device,
                         Common::map<std::string, std::string>& result);
void CollectErrorReportDevices(Common::shared_ptr<Core::Device> device,
                               Common::vector<ErrorReportDevice>& entries);

}  // namespace KVTSDL
