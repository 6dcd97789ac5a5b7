#include "VELDMOD/core/src/DeviceAssociation.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/TypeSnapshot.h"

namespace Core {

// The candidates of one root and type in the finder's order, and per key kind the positions of
// the candidates carrying each key.
struct AssociationCandidates {
    std::vector<Common::shared_ptr<Device>> devices;
    std::map<std::string, std::unordered_map<std::uint64_t, std::vector<std::size_t>>> keyed;
};

// What one walk below a root found, by ATTR_NAME_TYPE text: the candidates of every partner type
// the pass asks for at that root come from it (the root held, so its address names no other).
struct AssociationTypeWalk {
    Common::shared_ptr<Device> root;
    DevicesByType byType;
};

struct AssociationIndexScope::Index {
    std::map<std::pair<const Device*, std::string>, std::shared_ptr<AssociationCandidates>> lists;
    std::map<const Device*, AssociationTypeWalk> walks;
    void Clear() {
        lists.clear();
        walks.clear();
    }
};

namespace {

thread_local AssociationIndexScope* g_associationScope = nullptr;
std::atomic<bool> g_useAssociationIndexes{true};

void FindCandidates(const Common::shared_ptr<Device>& root, const std::string& partnerType,
                    DeviceList& found) {
    DeviceFinder finder(root);
    finder.AddAttribute(ATTR_NAME_TYPE, AttributeValue(partnerType));
    finder.FindAll(found, DeviceFinder::DIRECTION_DOWN);
}

// The positions in candidates that predicate preselects for keys (a source's, not empty),
// ascending.
void PreselectedCandidates(AssociationCandidates& candidates,
                           DeviceAssociationOperation::AssociationPredicate& predicate,
                           const std::vector<std::uint64_t>& keys,
                           std::vector<std::size_t>& positions) {
    const std::string kind = predicate.KeyKind();
    auto byKey = candidates.keyed.find(kind);
    if (byKey == candidates.keyed.end()) {
        byKey = candidates.keyed
                    .emplace(kind, std::unordered_map<std::uint64_t, std::vector<std::size_t>>())
                    .first;
        for (std::size_t i = 0; i < candidates.devices.size(); ++i) {
            std::uint64_t key = 0;
            if (predicate.CandidateKey(candidates.devices[i], key)) byKey->second[key].push_back(i);
        }
    }
    for (const std::uint64_t key : keys) {
        const auto hit = byKey->second.find(key);
        if (hit != byKey->second.end())
            positions.insert(positions.end(), hit->second.begin(), hit->second.end());
    }
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
}

}  // namespace

AssociationIndexScope::AssociationIndexScope()
    : index_(std::make_unique<Index>()), previous_(g_associationScope) {
    if (g_useAssociationIndexes) g_associationScope = this;
}

AssociationIndexScope::~AssociationIndexScope() {
    if (g_associationScope != this) return;
    g_associationScope = previous_;
    if (previous_) previous_->index_->Clear();
}

void AssociationIndexScope::UseIndexes(bool use) {
    g_useAssociationIndexes = use;
}

AssociationIndexScope* AssociationIndexScope::Current() {
    return g_associationScope;
}

bool DeviceAssociation::ReceiveDevice(Common::shared_ptr<Device> device) {
    devices_.PushBack(device);
    if (!counts_.empty()) {
        ++counts_[device.Get()];
    } else if (devices_.Size() >= kCountedFrom) {
        for (const auto& held : devices_) ++counts_[held.Get()];
    }
    return true;
}

DeviceList::iterator DeviceAssociation::RemoveDevice(Common::shared_ptr<Device> device) {
    for (auto it = devices_.Begin(); it != devices_.End(); ++it) {
        if (it->Get() != device.Get()) continue;
        if (const auto counted = counts_.find(device.Get()); counted != counts_.end())
            if (--counted->second == 0) counts_.erase(counted);
        return devices_.Erase(it);
    }
    return devices_.End();
}

bool DeviceAssociation::ContainsDevice(const Common::shared_ptr<Device>& device) const {
    if (!counts_.empty()) return counts_.find(device.Get()) != counts_.end();
    for (const auto& held : devices_)
        if (held.Get() == device.Get()) return true;
    return false;
}

DeviceAssociationOperation::DeviceAssociationOperation(const std::string& partnerType)
    : DeviceOperation(7), partnerType_(partnerType) {}

void DeviceAssociationOperation::Link(const std::string& name,
                                      const Common::shared_ptr<Device>& owner,
                                      const Common::shared_ptr<Device>& member) {
    if (!owner || !member) return;
    // One search of the owner's associations (HasAssociation is GetAssociation): every drive of a
    // port or controller is linked on every reread.
    if (const Common::shared_ptr<DeviceAssociation> association = owner->GetAssociation(name)) {
        if (!association->ContainsDevice(member)) association->ReceiveDevice(member);
        return;
    }
    Common::shared_ptr<DeviceAssociation> association(new DeviceAssociation(name));
    association->ReceiveDevice(member);
    PublishAssociation(*owner, association);
}

Common::shared_ptr<Device> DeviceAssociationOperation::FindRoot(
    const Common::shared_ptr<Device>& device) {
    if (!device) return Common::shared_ptr<Device>();
    DeviceFinder finder(device);
    finder.AddAttribute(ATTR_NAME_TYPE, AttributeValue(ATTR_VALUE_TYPE_MOD_ROOT));
    return finder.FindFirst(DeviceFinder::DIRECTION_UP);
}

std::uint32_t DeviceAssociationOperation::Associate(const Common::shared_ptr<Device>& source,
                                                    AssociationPredicate& predicate,
                                                    Common::shared_ptr<Device> root) {
    return AssociateWithType(source, predicate, partnerType_, root);
}

std::uint32_t DeviceAssociationOperation::AssociateWithType(
    const Common::shared_ptr<Device>& source, AssociationPredicate& predicate,
    const std::string& partnerType, Common::shared_ptr<Device> root) {
    if (!root) root = FindRoot(source);
    // A source outside a tree has no partners to be offered.
    if (!root || !source) return 0;
    std::uint32_t links = 0;
    const std::uint32_t flags = predicate.GetFlags();
    const auto offer = [&](const Common::shared_ptr<Device>& candidate) {
        if (!predicate.Match(source, candidate)) return;
        if (flags & AssociationPredicate::kRecordOnSource) {
            Link(predicate.GetAssociationName(), source, candidate);
            ++links;
        }
        if (flags & AssociationPredicate::kRecordOnPartner) {
            Link(predicate.GetAssociationName(), candidate, source);
            ++links;
        }
    };
    AssociationIndexScope* scope = AssociationIndexScope::Current();
    if (!scope) {
        DeviceList candidates;
        FindCandidates(root, partnerType, candidates);
        for (const Common::shared_ptr<Device>& candidate : candidates) offer(candidate);
        return links;
    }
    // A source that names no key has no partner: no list to find (most drives, for the
    // multi-actuator search).
    std::vector<std::uint64_t> keys;
    const bool narrows = predicate.SourceKeys(source, partnerType, keys);
    if (narrows && keys.empty()) return links;
    auto& lists = scope->GetIndex().lists;
    std::shared_ptr<AssociationCandidates>& entry = lists[{root.Get(), partnerType}];
    if (!entry) {
        entry = std::make_shared<AssociationCandidates>();
        if (TypeSnapshot::IsKept()) {
            // The reenumeration's lists by type, which outlive this pass while no device of the
            // type joins (a reread between two steps that each add a logical drive walks the
            // tree for the drives, ports and boxes once, not in every pass): what they hold
            // that IsReachedFrom accepts is what a walk skipping deleted devices finds, in its
            // order.
            const auto list = TypeSnapshot::Of(root, partnerType);
            entry->devices.reserve(list->size());
            for (const Common::shared_ptr<Device>& device : *list)
                if (TypeSnapshot::IsReachedFrom(*device, *root)) entry->devices.push_back(device);
        } else {
            // One walk serves every partner type of the root.
            AssociationTypeWalk& walk = scope->GetIndex().walks[root.Get()];
            if (!walk.root) {
                walk.root = root;
                const Common::shared_ptr<Device::TreeMutex> mutex = root->GetTreeMutex();
                Common::Synchronization::ScopedMutexLock<Device::TreeMutex> lock(*mutex);
                ListDevicesByType(root, true, walk.byType);
            }
            if (const auto typed = walk.byType.find(partnerType); typed != walk.byType.end())
                entry->devices = typed->second;
        }
    }
    // Held: a predicate may run a reenumeration of its own, whose scope empties this index.
    const std::shared_ptr<AssociationCandidates> candidates = entry;
    if (narrows) {
        std::vector<std::size_t> positions;
        PreselectedCandidates(*candidates, predicate, keys, positions);
        for (const std::size_t i : positions) offer(candidates->devices[i]);
    } else {
        for (const Common::shared_ptr<Device>& candidate : candidates->devices) offer(candidate);
    }
    return links;
}

std::uint32_t DeviceAssociationOperation::AssociateAll(const Common::shared_ptr<Device>& source,
                                                       const PredicateList& predicates,
                                                       Common::shared_ptr<Device> root) {
    if (!root) root = FindRoot(source);
    std::uint32_t links = 0;
    for (AssociationPredicate* predicate : predicates)
        if (predicate) links += Associate(source, *predicate, root);
    return links;
}

}  // namespace Core
