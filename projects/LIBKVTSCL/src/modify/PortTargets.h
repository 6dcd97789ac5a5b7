// What the port settings of the modify command (portmode, discoveryprotocol,
// portmaxphyratelimit) share about their targets.
//
// - FindPortTargets(first): the owning controller of the command's first target (the target
//   itself when it is a controller) and every port below it, in tree order; both empty without
//   a first target or controller.
// - NamesEveryPort(targets, found): the targets are exactly the controller's ports: as many
//   entries as it has ports, each a port of it, none named twice (compared by unique id). Only
//   then does a command stand for all ports at once; a list that merely has as many entries
//   (a port twice, an array among them) keeps its targets.
// - IsPortDevice(device): the device is a controller port.
// - TranslatedWordOrEmpty(name, word): the attribute value a command-line word stands for under
//   name; empty for a word the translation table has no row for (CLIValueToAttributeValue hands
//   such a word back unchanged).
//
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
