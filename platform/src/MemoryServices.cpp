/*
 * Answers device-tree, volume, firmware-table and file-version queries from data that setters put
 * in memory. Nodes sit in one vector; handles, parent links and child lists refer to them by slot,
 * the vector index plus one. Handles also carry a generation, which Clear and KeepFirst advance to
 * make earlier handles invalid. Lookups by instance id or interface path use lower-cased keys and
 * answer with the first one added. Find and HandleOf take no lock and rely on the caller holding
 * the mutex, which is not recursive.
 */
#include "platform/src/MemoryServices.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/src/AsciiLower.h"

namespace Platform {

namespace {

// The low 20 bits of a handle hold the slot, leaving room for slots up to 1,048,575; the
// generation sits above them.
constexpr std::uint32_t kIndexBits = 20;
constexpr std::uint32_t kIndexMask = (1u << kIndexBits) - 1;

}  // namespace

// ---- MemoryConfigManager ------------------------------------------------------------------------

DevNode MemoryConfigManager::AddNode(const NodeSpec& spec, DevNode parent) {
    std::lock_guard<std::mutex> lock(mutex_);
    Node n;
    n.spec = spec;
    // Slots start at 1 so that 0 can mean "no parent" in a node and "no node" in a handle.
    const std::uint32_t slot = static_cast<std::uint32_t>(nodes_.size() + 1);
    // A parent handle that is 0, unknown or from an earlier generation makes the node a top-level
    // one.
    if (Find(parent)) {
        n.parent = parent & kIndexMask;
        nodes_[n.parent - 1].children.push_back(slot);
    } else {
        topLevel_.push_back(slot);
    }
    // Must run before the push_back, while size() is still the new node's index. A repeated
    // instance id keeps pointing at its first node, though the later node is stored and gets its
    // own handle.
    nodeByLowerId_.try_emplace(AsciiLower(n.spec.instanceId), nodes_.size());
    nodes_.push_back(std::move(n));
    return HandleOf(slot);
}

void MemoryConfigManager::AddInterface(InterfaceClass cls, const std::string& path,
                                       std::optional<std::string> instanceId) {
    std::lock_guard<std::mutex> lock(mutex_);
    interfaceByLowerPath_.try_emplace(AsciiLower(path), interfaces_.size());
    interfaces_.push_back(Interface{cls, path, std::move(instanceId)});
    // The by-instance map is only marked stale here and rebuilt on the next
    // FindInterfaceOfInstance, so adding many interfaces costs no repeated rebuilds.
    instancesIndexed_ = false;
}

void MemoryConfigManager::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Slots are handed out from 1 again after this, so without a new generation an old handle
    // would reach an unrelated new node.
    ++generation_;
    nodes_.clear();
    topLevel_.clear();
    interfaces_.clear();
    interfaceByLowerPath_.clear();
    nodeByLowerId_.clear();
    interfaceByLowerInstance_.clear();
    instancesIndexed_ = false;
}

// Cuts both lists back to their first entries; counts beyond the current sizes keep everything.
// Even then the generation advances, so callers must fetch handles again through NodeAt,
// LocateNode or AllNodes.
void MemoryConfigManager::KeepFirst(std::size_t nodes, std::size_t interfaces) {
    std::lock_guard<std::mutex> lock(mutex_);
    nodes = std::min(nodes, nodes_.size());
    interfaces = std::min(interfaces, interfaces_.size());
    // Every handle takes the new generation, as adding the kept ones again would give: the nodes
    // hold slots without it, so only what goes is visited.
    ++generation_;
    // A name's first index stays when it is kept; one that goes is found again when added.
    for (std::size_t i = nodes; i < nodes_.size(); ++i) {
        const auto found = nodeByLowerId_.find(AsciiLower(nodes_[i].spec.instanceId));
        // With equal ids at indexes 1 and 4, keeping 3 nodes leaves the entry alone, because it
        // holds 1 and not 4.
        if (found != nodeByLowerId_.end() && found->second == i) nodeByLowerId_.erase(found);
        // Children come after their parent and in the order added: a kept parent loses the
        // children at its end.
        const std::uint32_t parent = nodes_[i].parent;
        // Slot 0 as parent means the node is listed in topLevel_.
        std::vector<std::uint32_t>& row = parent == 0 ? topLevel_ : nodes_[parent - 1].children;
        // Only rows that survive are trimmed; a parent that goes takes its own row along. Slots in
        // a row ascend, so popping from the back suffices: keeping 3 nodes turns {2, 4, 5} into
        // {2}.
        if (parent <= nodes)
            while (!row.empty() && row.back() > nodes) row.pop_back();
    }
    // Entries leave the path map by the same first-index rule. A kept interface thus still finds
    // its path in the map, which the at() call in FindInterfaceOfInstance depends on.
    for (std::size_t i = interfaces; i < interfaces_.size(); ++i) {
        const auto found = interfaceByLowerPath_.find(AsciiLower(interfaces_[i].path));
        if (found != interfaceByLowerPath_.end() && found->second == i)
            interfaceByLowerPath_.erase(found);
    }
    // Shrinking comes last because the loops above still read the ids, parents and paths of the
    // entries that go.
    nodes_.resize(nodes);
    interfaces_.resize(interfaces);
    // This map may hold indexes of removed interfaces, so it is dropped whole and rebuilt on
    // demand.
    interfaceByLowerInstance_.clear();
    instancesIndexed_ = false;
}

// Index counts from 0 in the order of adding, so index 0 gives the handle of slot 1.
DevNode MemoryConfigManager::NodeAt(std::size_t index) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return HandleOf(static_cast<std::uint32_t>(index + 1));
}

DevNode MemoryConfigManager::HandleOf(std::uint32_t slot) const {
    // Eleven generation bits fill bits 20 to 30 and leave bit 31 clear. Generation 2 with slot 3
    // gives 0x200003.
    return ((generation_ & 0x7FF) << kIndexBits) | static_cast<DevNode>(slot);
}

// Null for slot 0, a slot past the end or a handle of another generation. The pointer goes into
// nodes_, so it is good only while the lock is held and no node is added or removed.
const MemoryConfigManager::Node* MemoryConfigManager::Find(DevNode node) const {
    const std::uint32_t index = node & kIndexMask;
    if (index == 0 || index > nodes_.size() || (node >> kIndexBits) != (generation_ & 0x7FF))
        return nullptr;
    return &nodes_[index - 1];
}

std::vector<std::string> MemoryConfigManager::PresentInterfaces(InterfaceClass cls) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    for (const Interface& i : interfaces_) {
        if (i.cls == cls) out.push_back(i.path);
    }
    return out;
}

bool MemoryConfigManager::InterfaceInstanceId(const std::string& interfacePath,
                                              std::string& instanceId) {
    std::lock_guard<std::mutex> lock(mutex_);
    // When a path was added more than once, the first one answers, even if it has no instance id
    // and a later one does.
    const auto found = interfaceByLowerPath_.find(AsciiLower(interfacePath));
    if (found == interfaceByLowerPath_.end()) return false;
    const Interface& i = interfaces_[found->second];
    if (!i.instanceId) return false;
    instanceId = *i.instanceId;
    return true;
}

bool MemoryConfigManager::FindInterfaceOfInstance(InterfaceClass cls, const std::string& instanceId,
                                                  std::string& interfacePath) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Rebuilds the map once after interfaces changed; later calls go straight to the lookup.
    if (!instancesIndexed_) {
        interfaceByLowerInstance_.clear();
        for (std::size_t i = 0; i < interfaces_.size(); ++i) {
            // InterfaceInstanceId answers for a path what the first interface of that path holds.
            const Interface& named =
                interfaces_[interfaceByLowerPath_.at(AsciiLower(interfaces_[i].path))];
            // Keeps both directions consistent: if a path was added first without an instance and
            // then with one, neither direction links them.
            if (!named.instanceId) continue;
            // The key includes the class, so one instance can have an interface in several
            // classes; within a class the earliest added wins.
            interfaceByLowerInstance_.try_emplace(
                {interfaces_[i].cls, AsciiLower(*named.instanceId)}, i);
        }
        instancesIndexed_ = true;
    }
    const auto found = interfaceByLowerInstance_.find({cls, AsciiLower(instanceId)});
    if (found == interfaceByLowerInstance_.end()) return false;
    interfacePath = interfaces_[found->second].path;
    return true;
}

bool MemoryConfigManager::LocateNode(const std::string& instanceId, DevNode& node) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = nodeByLowerId_.find(AsciiLower(instanceId));
    if (found == nodeByLowerId_.end()) return false;
    node = HandleOf(static_cast<std::uint32_t>(found->second + 1));
    return true;
}

// Values is written only on success. Single-string properties come back as a list of one.
bool MemoryConfigManager::NodeStrings(DevNode node, NodeProperty property,
                                      std::vector<std::string>& values) {
    std::lock_guard<std::mutex> lock(mutex_);
    const Node* n = Find(node);
    if (!n) return false;
    const std::optional<std::string>* one = nullptr;
    switch (property) {
        case NodeProperty::InstanceId:
            values = {n->spec.instanceId};
            return true;
        case NodeProperty::HardwareIds:
            // An empty id list counts as a property the node lacks, not as an empty answer.
            if (n->spec.hardwareIds.empty()) return false;
            values = n->spec.hardwareIds;
            return true;
        case NodeProperty::Service:
            one = &n->spec.service;
            break;
        case NodeProperty::LocationInformation:
            one = &n->spec.location;
            break;
        case NodeProperty::Description:
            one = &n->spec.description;
            break;
        case NodeProperty::DriverVersion:
            one = &n->spec.driverVersion;
            break;
    }
    // Only an unset optional fails; a property set to an empty string succeeds with one empty
    // value.
    if (!one || !*one) return false;
    values = {**one};
    return true;
}

bool MemoryConfigManager::NodeUiNumber(DevNode node, std::uint32_t& number) {
    std::lock_guard<std::mutex> lock(mutex_);
    const Node* n = Find(node);
    if (!n || !n->spec.uiNumber) return false;
    number = *n->spec.uiNumber;
    return true;
}

bool MemoryConfigManager::Parent(DevNode node, DevNode& parent) {
    std::lock_guard<std::mutex> lock(mutex_);
    const Node* n = Find(node);
    // Top-level nodes have no parent to report, so a walk upwards ends here with false.
    if (!n || n->parent == 0) return false;
    parent = HandleOf(n->parent);
    return true;
}

bool MemoryConfigManager::FirstChild(DevNode node, DevNode& child) {
    std::lock_guard<std::mutex> lock(mutex_);
    const Node* n = Find(node);
    if (!n || n->children.empty()) return false;
    child = HandleOf(n->children.front());
    return true;
}

bool MemoryConfigManager::NextSibling(DevNode node, DevNode& sibling) {
    std::lock_guard<std::mutex> lock(mutex_);
    const Node* n = Find(node);
    if (!n) return false;
    // Top-level nodes are siblings of one another, so a walk from the first of them reaches the
    // other roots.
    const std::vector<std::uint32_t>& row =
        n->parent == 0 ? topLevel_ : nodes_[n->parent - 1].children;
    // The row holds bare slots, so the generation is masked off first. In the row {2, 5}, slot 2
    // leads to 5 and slot 5 has no next sibling.
    const auto it = std::find(row.begin(), row.end(), node & kIndexMask);
    if (it == row.end() || it + 1 == row.end()) return false;
    sibling = HandleOf(*(it + 1));
    return true;
}

std::vector<DevNode> MemoryConfigManager::AllNodes() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<DevNode> out;
    out.reserve(nodes_.size());
    for (std::size_t i = 0; i < nodes_.size(); ++i)
        out.push_back(HandleOf(static_cast<std::uint32_t>(i + 1)));
    return out;
}

// ---- MemoryVolumes
// ----------------------------------------------------------------------------------

void MemoryVolumes::AddVolume(const std::string& name, std::vector<std::string> mountPoints) {
    std::lock_guard<std::mutex> lock(mutex_);
    volumes_.push_back(Volume{name, std::move(mountPoints), 0});
}

// Applies to every volume of this name already added; an unknown name changes nothing. Error 0
// lets MountPoints succeed again.
void MemoryVolumes::FailMountPoints(const std::string& name, std::uint32_t error) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (Volume& v : volumes_) {
        if (v.name == name) v.error = error;
    }
}

void MemoryVolumes::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    volumes_.clear();
}

std::vector<std::string> MemoryVolumes::VolumeNames() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    for (const Volume& v : volumes_) out.push_back(v.name);
    return out;
}

// Error is set on every path, to 0 on success; mountPoints is left as it was on failure. The first
// volume whose name matches decides the answer.
bool MemoryVolumes::MountPoints(const std::string& volumeName,
                                std::vector<std::string>& mountPoints, std::uint32_t& error) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Volume& v : volumes_) {
        if (strcasecmp(v.name.c_str(), volumeName.c_str()) != 0) continue;
        if (v.error != 0) {
            error = v.error;
            return false;
        }
        mountPoints = v.mountPoints;
        error = 0;
        return true;
    }
    error = 2;  // ERROR_FILE_NOT_FOUND
    return false;
}

// ---- MemoryFirmware
// -------------------------------------------------------------------------------------

void MemoryFirmware::SetTable(std::uint32_t provider, std::uint32_t tableId,
                              std::vector<std::uint8_t> bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    tables_[{provider, tableId}] = std::move(bytes);
}

void MemoryFirmware::RemoveTable(std::uint32_t provider, std::uint32_t tableId) {
    std::lock_guard<std::mutex> lock(mutex_);
    tables_.erase({provider, tableId});
}

std::uint32_t MemoryFirmware::GetSystemFirmwareTable(std::uint32_t provider, std::uint32_t tableId,
                                                     void* buffer, std::uint32_t size) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = tables_.find({provider, tableId});
    if (it == tables_.end()) return 0;
    const auto total = static_cast<std::uint32_t>(it->second.size());
    // A 100-byte table with a 64-byte buffer copies nothing and returns 100, so a caller can ask
    // for the size first with a null buffer. An empty table returns 0, just like an absent one.
    if (buffer != nullptr && size >= total && total > 0)
        std::memcpy(buffer, it->second.data(), total);
    return total;
}

// ---- MemoryFiles
// ----------------------------------------------------------------------------------------

void MemoryFiles::SetDriverDirectory(const std::string& directory) {
    std::lock_guard<std::mutex> lock(mutex_);
    driverDirectory_ = directory;
}

void MemoryFiles::SetVersionResource(const std::string& path, FileVersionInfo info) {
    std::lock_guard<std::mutex> lock(mutex_);
    files_[AsciiLower(path)] = std::move(info);
}

// Replaces the whole resource of the path, not just its version string.
void MemoryFiles::SetFileVersion(const std::string& path, const std::string& fileVersion) {
    FileVersionInfo info;
    info.translations.emplace_back(0x0409, 0x04B0);
    // The key is the translation pair above in "%04X%04X" form: 0x0409 and 0x04B0 give "040904B0".
    info.strings["040904B0"]["FileVersion"] = fileVersion;
    // No lock is held here, because SetVersionResource takes the same mutex and locking it twice
    // would be undefined.
    SetVersionResource(path, std::move(info));
}

// Drops the version resources only; the driver directory and program folder stay as set.
void MemoryFiles::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    files_.clear();
}

void MemoryFiles::SetProgramFolder(const std::string& folder) {
    std::lock_guard<std::mutex> lock(mutex_);
    programFolder_ = folder;
    // A separate flag lets an empty folder count as a set answer instead of falling back to the
    // base class.
    programFolderSet_ = true;
}

std::string MemoryFiles::ProgramFolder() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The inner scope releases the mutex before the base class is asked.
        if (programFolderSet_) return programFolder_;
    }
    return Files::ProgramFolder();
}

std::string MemoryFiles::DriverDirectory() {
    std::lock_guard<std::mutex> lock(mutex_);
    return driverDirectory_;
}

bool MemoryFiles::ReadVersionResource(const std::string& path, FileVersionInfo& info) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Paths are stored and looked up in lower case, so "C:\A.sys" finds what was set for
    // "c:\a.SYS". Separators must match exactly.
    const auto it = files_.find(AsciiLower(path));
    if (it == files_.end()) return false;
    info = it->second;
    return true;
}

}  // namespace Platform
