// ConfigManager: the system's device configuration as discovery reads it: the present interfaces of
// the storage-port and disk classes, the node behind each (by instance identifier), node
// properties, the node tree (parent, first child, next sibling) and every node the system knows,
// present or not. Texts are UTF-8; instance identifiers compare without case.
// A node is a small number valid while its configuration stands; 0 names none. Every query answers
// false for a missing node or property, so a caller shrinks its answer instead of failing.
// Thread-safety: implementations must accept calls from several threads at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Platform {

using DevNode = std::uint32_t;
inline constexpr DevNode kNoDevNode = 0;

// Device-interface classes discovery lists.
enum class InterfaceClass : std::uint8_t { StoragePort, Disk };

// Text properties of a device node.
enum class NodeProperty : std::uint8_t {
    InstanceId,           // the node's device instance identifier
    HardwareIds,          // a list; the first entry is the most specific
    Service,              // the driver's service name
    LocationInformation,  // e.g. "PCI bus 3, device 0, function 0" or "Channel 1"
    Description,          // device description
    DriverVersion,        // dotted driver version
};

class ConfigManager {
public:
    virtual ~ConfigManager() = default;

    // Paths of the present interfaces of a class, in the system's order.
    virtual std::vector<std::string> PresentInterfaces(InterfaceClass cls) = 0;
    // The instance identifier of the node that exposes an interface.
    virtual bool InterfaceInstanceId(const std::string& interfacePath, std::string& instanceId) = 0;
    // Locates a node by instance identifier.
    virtual bool LocateNode(const std::string& instanceId, DevNode& node) = 0;
    // A property's strings (one for every property but HardwareIds).
    virtual bool NodeStrings(DevNode node, NodeProperty property,
                             std::vector<std::string>& values) = 0;
    // The node's UI number (the slot number the firmware reports).
    virtual bool NodeUiNumber(DevNode node, std::uint32_t& number) = 0;
    // Relations in the node tree.
    virtual bool Parent(DevNode node, DevNode& parent) = 0;
    virtual bool FirstChild(DevNode node, DevNode& child) = 0;
    virtual bool NextSibling(DevNode node, DevNode& sibling) = 0;
    // Every device node of every class, present or not, in the system's enumeration order.
    virtual std::vector<DevNode> AllNodes() = 0;

    // The path of the first present interface of a class whose instance identifier
    // (InterfaceInstanceId) is instanceId, without regard to case; false when none is. The base
    // asks every interface in turn.
    virtual bool FindInterfaceOfInstance(InterfaceClass cls, const std::string& instanceId,
                                         std::string& interfacePath);

    // The first string of a property; false when it has none.
    bool NodeText(DevNode node, NodeProperty property, std::string& value);
};

}  // namespace Platform
