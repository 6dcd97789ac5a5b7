// What the port settings of the modify command (portmode, discoveryprotocol, portmaxphyratelimit)
// share about their targets.
// - FindPortTargets(first): the first target's owning controller (itself when a controller) and
//   every port below it in tree order; both empty without one.
// - NamesEveryPort(targets, found): the targets are exactly the controller's ports, each once (by
//   unique id); only then does a command stand for all ports; as many entries alone (a port twice,
//   an array among them) keep their targets.
// - IsPortDevice: a controller port. TranslatedWordOrEmpty: the value a word stands for under name;
//   empty for a word without a row.
// Thread-safety: reads the devices as the caller holds them, on the executor's thread.
#pragma once

#include <string>

#include "COMMON/inc/SharedPtr.h"
#include "LIBKVTSCL/src/base/CLIContainers.h"
#include "VELDMOD/core/src/DeviceFinder.h"

namespace Core {
class Device;
}

namespace KVTSCL_PRIVATE {

struct PortTargets {
    Common::shared_ptr<Core::Device> controller;
    Core::DeviceList ports;
};

PortTargets FindPortTargets(const Common::shared_ptr<Core::Device>& first);
bool NamesEveryPort(const TargetList& targets, const PortTargets& found);
bool IsPortDevice(const Common::shared_ptr<Core::Device>& device);
std::string TranslatedWordOrEmpty(const std::string& name, const std::string& word);

}  // namespace KVTSCL_PRIVATE
