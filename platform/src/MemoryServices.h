// In-memory platform services for tests and for back ends that describe a machine once:
// - MemoryConfigManager: nodes with properties under a parent, interfaces by class with their
//   node's instance identifier; AllNodes in the order added; Clear() starts over (older nodes are
//   then unknown), KeepFirst(n, i) starts over from the first n nodes and i interfaces.
// - MemoryVolumes: volume names with mount points, or a scripted error for a volume.
// - MemoryFirmware: firmware tables by provider and identifier. MemoryFiles: a driver directory and
//   version resources by path.
// Thread-safety: all members may be called from several threads; each object has one mutex.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/src/ConfigManager.h"
#include "platform/src/Files.h"
#include "platform/src/Firmware.h"
#include "platform/src/Volumes.h"

namespace Platform {

// One device node as added to a MemoryConfigManager.
struct NodeSpec {
    std::string instanceId;
    std::vector<std::string> hardwareIds;
    std::optional<std::string> service;
    std::optional<std::string> location;
    std::optional<std::string> description;
    std::optional<std::string> driverVersion;
    std::optional<std::uint32_t> uiNumber;
};

class MemoryConfigManager final : public ConfigManager {
public:
    // Adds a node under `parent` (kNoDevNode: a top-level node); answers its handle.
    DevNode AddNode(const NodeSpec& spec, DevNode parent = kNoDevNode);
    // Adds an interface of a class; an absent instance identifier cannot be read.
    void AddInterface(InterfaceClass cls, const std::string& path,
                      std::optional<std::string> instanceId);
    // Forgets every node and interface.
    void Clear();
    // Clear, then the first `nodes` nodes and `interfaces` interfaces added again in their order
    // with what they held (without copying them): their handles change as after Clear.
    void KeepFirst(std::size_t nodes, std::size_t interfaces);
    // The handle of the node added index-th (from 0) since the tree was last started over.
    DevNode NodeAt(std::size_t index) const;

    std::vector<std::string> PresentInterfaces(InterfaceClass cls) override;
    bool InterfaceInstanceId(const std::string& interfacePath, std::string& instanceId) override;
    bool FindInterfaceOfInstance(InterfaceClass cls, const std::string& instanceId,
                                 std::string& interfacePath) override;
    bool LocateNode(const std::string& instanceId, DevNode& node) override;
    bool NodeStrings(DevNode node, NodeProperty property,
                     std::vector<std::string>& values) override;
    bool NodeUiNumber(DevNode node, std::uint32_t& number) override;
    bool Parent(DevNode node, DevNode& parent) override;
    bool FirstChild(DevNode node, DevNode& child) override;
    bool NextSibling(DevNode node, DevNode& sibling) override;
    std::vector<DevNode> AllNodes() override;

private:
    // Nodes refer to each other by slot (index + 1, 0 for none), without the generation.
    struct Node {
        NodeSpec spec;
        std::uint32_t parent = 0;
        std::vector<std::uint32_t> children;
    };
    struct Interface {
        InterfaceClass cls;
        std::string path;
        std::optional<std::string> instanceId;
    };
    const Node* Find(DevNode node) const;
    DevNode HandleOf(std::uint32_t slot) const;  // of this generation

    mutable std::mutex mutex_;
    std::uint32_t generation_ = 0;         // handles of a cleared tree do not resolve
    std::vector<Node> nodes_;              // handle = generation << 20 | (index + 1)
    std::vector<std::uint32_t> topLevel_;  // slots
    std::vector<Interface> interfaces_;
    // First index of each lower-case interface path and node instance id: a machine of
    // thousands of disks is asked for each of them by name.
    std::unordered_map<std::string, std::size_t> interfaceByLowerPath_;
    std::unordered_map<std::string, std::size_t> nodeByLowerId_;
    // The first interface of each class and lower-case instance identifier, as the base's search
    // finds it (through the first interface of its path); made at the first search after a change.
    std::map<std::pair<InterfaceClass, std::string>, std::size_t> interfaceByLowerInstance_;
    bool instancesIndexed_ = false;
};

class MemoryVolumes final : public Volumes {
public:
    void AddVolume(const std::string& name, std::vector<std::string> mountPoints);
    // The mount points of this volume cannot be read (the error is reported).
    void FailMountPoints(const std::string& name, std::uint32_t error);
    void Clear();

    std::vector<std::string> VolumeNames() override;
    bool MountPoints(const std::string& volumeName, std::vector<std::string>& mountPoints,
                     std::uint32_t& error) override;

private:
    struct Volume {
        std::string name;
        std::vector<std::string> mountPoints;
        std::uint32_t error = 0;
    };
    std::mutex mutex_;
    std::vector<Volume> volumes_;
};

class MemoryFirmware final : public Firmware {
public:
    void SetTable(std::uint32_t provider, std::uint32_t tableId, std::vector<std::uint8_t> bytes);
    void RemoveTable(std::uint32_t provider, std::uint32_t tableId);

    std::uint32_t GetSystemFirmwareTable(std::uint32_t provider, std::uint32_t tableId,
                                         void* buffer, std::uint32_t size) override;

private:
    std::mutex mutex_;
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::vector<std::uint8_t>> tables_;
};

class MemoryFiles final : public Files {
public:
    void SetDriverDirectory(const std::string& directory);
    // The program folder; until one is set the environment's (Files::ProgramFolder).
    void SetProgramFolder(const std::string& folder);
    // A version resource for a path (compared without regard to case).
    void SetVersionResource(const std::string& path, FileVersionInfo info);
    // A version resource of one translation (0409, 04B0) whose FileVersion is `fileVersion`.
    void SetFileVersion(const std::string& path, const std::string& fileVersion);
    void Clear();

    std::string DriverDirectory() override;
    bool ReadVersionResource(const std::string& path, FileVersionInfo& info) override;
    std::string ProgramFolder() override;

private:
    std::mutex mutex_;
    std::string driverDirectory_;
    std::string programFolder_;
    bool programFolderSet_ = false;
    std::map<std::string, FileVersionInfo> files_;  // lower-case path
};

}  // namespace Platform
