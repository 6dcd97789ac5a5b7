#include "VELDMOD/core/src/DeviceAssociation.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "VELDMOD/core/src/AssociationIndex.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/AttributeSource.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/TypeSnapshot.h"

namespace Core {

DeviceAssociation::DeviceAssociation(const std::string& name) : name_(&InternAttributeName(name)) {}

// The candidates of one root and type in the finder's order, and per key kind the (key, position)
// of each candidate carrying a key, in that order: one array, not a list of positions per key.
struct AssociationCandidates {
    std::vector<Common::shared_ptr<Device>> devices;
    std::map<std::string, std::vector<std::pair<std::uint64_t, std::size_t>>> keyed;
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
    std::map<std::pair<const void*, const void*>, int> remembered;
    void Clear() {
        lists.clear();
        walks.clear();
        remembered.clear();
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

// TypeSnapshot::IsReachedFrom(device, root) for the devices of one list, while the tree keeps its
// shape: a device that is not root and not marked deleted, with a parent its own parent lists and
// not marked deleted (what the walk's first step finds), is reached exactly when any other such
// device of that parent is, the rest of the walk being the same. So the walk is made once per
// parent (the drives of a controller share one or a few), and only that first step for each
// device.
class ReachedBelow {
public:
    explicit ReachedBelow(Device& root) : root_(root) {}
    bool operator()(Device& device) {
        if (&device == &root_) return TypeSnapshot::IsReachedFrom(device, root_);
        Device* parent = nullptr;
        device.WalkUp([&parent](Device& at, const Common::shared_ptr<Device>* handle) {
            if (handle == nullptr) return true;
            parent = &at;
            return false;
        });
        if (parent == nullptr) return TypeSnapshot::IsReachedFrom(device, root_);
        // The devices of a list mostly come parent by parent.
        if (parent == lastParent_) return lastAnswer_;
        const auto [known, fresh] = parents_.try_emplace(parent, false);
        if (fresh) known->second = TypeSnapshot::IsReachedFrom(device, root_);
        lastParent_ = parent;
        lastAnswer_ = known->second;
        return lastAnswer_;
    }

private:
    Device& root_;
    std::unordered_map<const Device*, bool> parents_;
    const Device* lastParent_ = nullptr;
    bool lastAnswer_ = false;
};

// The positions in candidates that predicate preselects for keys (a source's, not empty),
// ascending.
void PreselectedCandidates(AssociationCandidates& candidates,
                           DeviceAssociationOperation::AssociationPredicate& predicate,
                           const std::vector<std::uint64_t>& keys,
                           std::vector<std::size_t>& positions) {
    const std::string kind = predicate.KeyKind();
    auto byKey = candidates.keyed.find(kind);
    if (byKey == candidates.keyed.end()) {
        byKey = candidates.keyed.emplace(kind, std::vector<std::pair<std::uint64_t, std::size_t>>())
                    .first;
        auto& pairs = byKey->second;
        pairs.reserve(candidates.devices.size());
        for (std::size_t i = 0; i < candidates.devices.size(); ++i) {
            std::uint64_t key = 0;
            if (predicate.CandidateKey(candidates.devices[i], key)) pairs.emplace_back(key, i);
        }
        std::sort(pairs.begin(), pairs.end());
    }
    const auto& pairs = byKey->second;
    for (const std::uint64_t key : keys) {
        auto at = std::lower_bound(pairs.begin(), pairs.end(), std::make_pair(key, std::size_t{0}));
        for (; at != pairs.end() && at->first == key; ++at) positions.push_back(at->second);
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

int* RememberedInPass(const void* tag, const void* key) {
    if (!g_associationScope) return nullptr;
    return &g_associationScope->GetIndex()
                .remembered.try_emplace({tag, key}, kUnknownInPass)
                .first->second;
}

std::size_t DeviceAssociation::MemberCounts::Home(const Device* member) const {
    const std::uint64_t mixed =
        (reinterpret_cast<std::uintptr_t>(member) >> 4) * 0x9E3779B97F4A7C15ULL;
    return static_cast<std::size_t>(mixed >> 32) & (slots_.size() - 1);
}

void DeviceAssociation::MemberCounts::Add(const Device* member) {
    // At most half full, so that probes stay short.
    if (2 * (used_ + 1) > slots_.size()) {
        std::vector<Slot> old(std::max<std::size_t>(32, 2 * slots_.size()));
        old.swap(slots_);
        used_ = 0;
        for (const Slot& slot : old) {
            if (slot.count == 0) continue;
            std::size_t at = Home(slot.member);
            while (slots_[at].count != 0) at = (at + 1) & (slots_.size() - 1);
            slots_[at] = slot;
            ++used_;
        }
    }
    std::size_t at = Home(member);
    while (slots_[at].count != 0 && slots_[at].member != member)
        at = (at + 1) & (slots_.size() - 1);
    if (slots_[at].count == 0) {
        slots_[at].member = member;
        ++used_;
    }
    ++slots_[at].count;
}

void DeviceAssociation::MemberCounts::Remove(const Device* member) {
    if (used_ == 0) return;
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = Home(member);
    while (slots_[at].count != 0 && slots_[at].member != member) at = (at + 1) & mask;
    if (slots_[at].count == 0 || --slots_[at].count != 0) return;
    --used_;
    // The slot is free now: a later member of the run moves into it unless its home lies after
    // the free slot, so that every member is still found from its home without meeting a gap.
    for (std::size_t next = (at + 1) & mask; slots_[next].count != 0; next = (next + 1) & mask) {
        const std::size_t home = Home(slots_[next].member);
        if (((next - home) & mask) >= ((next - at) & mask)) {
            slots_[at] = slots_[next];
            at = next;
        }
    }
    slots_[at] = Slot();
}

bool DeviceAssociation::MemberCounts::Contains(const Device* member) const {
    if (used_ == 0) return false;
    for (std::size_t at = Home(member); slots_[at].count != 0; at = (at + 1) & (slots_.size() - 1))
        if (slots_[at].member == member) return true;
    return false;
}

bool DeviceAssociation::ReceiveDevice(Common::shared_ptr<Device> device) {
    devices_.PushBack(device);
    if (!counts_.Empty()) {
        counts_.Add(device.Get());
    } else if (devices_.Size() >= kCountedFrom) {
        for (const auto& held : devices_) counts_.Add(held.Get());
    }
    return true;
}

DeviceList::iterator DeviceAssociation::RemoveDevice(Common::shared_ptr<Device> device) {
    for (auto it = devices_.Begin(); it != devices_.End(); ++it) {
        if (it->Get() != device.Get()) continue;
        counts_.Remove(device.Get());
        return devices_.Erase(it);
    }
    return devices_.End();
}

bool DeviceAssociation::ContainsDevice(const Common::shared_ptr<Device>& device) const {
    if (!counts_.Empty()) return counts_.Contains(device.Get());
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
    // The association and its count in one allocation.
    Common::shared_ptr<DeviceAssociation> association(std::make_shared<DeviceAssociation>(name));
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
            ReachedBelow reached(*root);
            for (const Common::shared_ptr<Device>& device : *list)
                if (reached(*device)) entry->devices.push_back(device);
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
