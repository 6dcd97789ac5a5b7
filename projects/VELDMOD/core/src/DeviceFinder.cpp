#include "VELDMOD/core/src/DeviceFinder.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/AttributeSource.h"
#include "VELDMOD/core/src/DeviceInternal.h"
#include "VELDMOD/core/src/TypeSnapshot.h"

namespace Core {

namespace {

std::vector<Common::shared_ptr<Device>> ChildrenCopy(Device& device) {
    return std::vector<Common::shared_ptr<Device>>(device.ChildrenBegin(), device.ChildrenEnd());
}

}  // namespace

DeviceFinder::DeviceFinder(Common::shared_ptr<Device> start) : start_(start) {}

void DeviceFinder::AddAttribute(const Attribute& criterion) {
    attributes_.Insert(criterion.first, criterion.second);
    criterionTexts_.clear();
    criterionKeys_.clear();
}

void DeviceFinder::AddOperationName(const std::string& operationName) {
    operationNames_.PushBack(operationName);
}

void DeviceFinder::AddAssociationName(const std::string& associationName) {
    associationNames_.PushBack(associationName);
}

void DeviceFinder::AddTest(std::function<bool(const Device&)> test) {
    tests_.push_back(std::move(test));
}

bool DeviceFinder::Matches(const Common::shared_ptr<Device>& device) {
    if (!device) return false;
    // The criteria's texts are made once per search, not once per device.
    if (criterionTexts_.size() != attributes_.Size()) {
        criterionTexts_.clear();
        criterionKeys_.clear();
        for (const auto& criterion : attributes_) {
            criterionTexts_.push_back(criterion.second.ToString());
            criterionKeys_.push_back(AttributeNameKey(criterion.first));
        }
    }
    std::size_t i = 0;
    for (const auto& criterion : attributes_) {
        if (!device->AttributeEquals(criterion.first, criterionKeys_[i], criterionTexts_[i]))
            return false;
        ++i;
    }
    for (const std::string& name : operationNames_)
        if (!device->HasOperation(name)) return false;
    for (const std::string& name : associationNames_)
        if (!device->HasAssociation(name)) return false;
    for (const auto& test : tests_)
        if (!test(*device)) return false;
    return true;
}

Common::shared_ptr<Device> DeviceFinder::FindFirst(std::int32_t direction) {
    if (!start_) return start_;
    Device::TreeLock lock(*start_);
    return FirstFrom(start_, direction);
}

Common::shared_ptr<Device> DeviceFinder::FirstFrom(const Common::shared_ptr<Device>& device,
                                                   std::int32_t direction) {
    if (!device || !device->IsValid()) return Common::shared_ptr<Device>();
    if (Matches(device)) return device;
    if (direction == DIRECTION_UP) {
        if (device->HasParent()) return FirstFrom(device->GetParent(), direction);
    } else if (direction == DIRECTION_DOWN) {
        if (!operationNames_.Empty()) {
            for (const auto& child : ChildrenCopy(*device))
                if (Common::shared_ptr<Device> found = FirstFrom(child, direction)) return found;
        } else {
            for (auto child = device->ChildrenBegin(); child != device->ChildrenEnd(); ++child)
                if (Common::shared_ptr<Device> found = FirstFrom(*child, direction)) return found;
        }
    }
    return Common::shared_ptr<Device>();
}

void DeviceFinder::FindAll(DeviceList& found, std::int32_t direction) {
    if (!start_) return;
    Device::TreeLock lock(*start_);
    FindAllFrom(start_, found, direction);
}

void DeviceFinder::FindAllFrom(const Common::shared_ptr<Device>& device, DeviceList& found,
                               std::int32_t direction) {
    Walk(device, found, direction, true);
}

void DeviceFinder::Walk(const Common::shared_ptr<Device>& device, DeviceList& found,
                        std::int32_t direction, bool skipDeleted) {
    if (!device) return;
    if (skipDeleted && !device->IsValid()) return;
    if (Matches(device)) found.PushBack(device);
    if (direction == DIRECTION_UP) {
        if (device->HasParent()) Walk(device->GetParent(), found, direction, skipDeleted);
    } else if (direction == DIRECTION_DOWN) {
        // The search holds the tree mutex; only an operation test may run code that could change
        // a child list (a deferred write-operation evaluation), so only then is the list copied.
        if (!operationNames_.Empty()) {
            for (const auto& child : ChildrenCopy(*device))
                Walk(child, found, direction, skipDeleted);
        } else {
            for (auto child = device->ChildrenBegin(); child != device->ChildrenEnd(); ++child)
                Walk(*child, found, direction, skipDeleted);
        }
    }
}

void DeletedDeviceFinder::FindAllFrom(const Common::shared_ptr<Device>& device, DeviceList& found,
                                      std::int32_t direction) {
    Walk(device, found, direction, false);
}

// ---- type snapshots ----

namespace {

// A list and the insertion counts it was found at.
struct TypeSnapshotEntry {
    std::shared_ptr<const TypeSnapshot::List> list;
    std::uint64_t typeInsertions = 0, untypedInsertions = 0;
};

// What one walk below a start found, for every type at once: the pass asks for several types at
// the same controller (arrays, logical and physical drives, ports, enclosures) while the tree
// stands still. The start is held, so its address names no other device meanwhile; allInsertions
// dates the walk, which answers every type (one absent too) while no device joined since.
struct TypeSnapshotWalk {
    Common::shared_ptr<Device> start;
    std::uint64_t allInsertions = 0;
    std::map<std::string, TypeSnapshotEntry, std::less<>> byType;
};

struct TypeSnapshotLists {
    std::map<const Device*, TypeSnapshotWalk> walks;
    std::map<std::string, std::shared_ptr<const void>, std::less<>> memos;
};

thread_local TypeSnapshotLists* g_typeSnapshots = nullptr;
// Devices that joined a tree on this thread, by type; those without a type apart; all of them.
thread_local std::map<std::string, std::uint64_t, std::less<>> g_insertionsByType;
thread_local std::uint64_t g_untypedInsertions = 0;
thread_local std::uint64_t g_allInsertions = 0;
std::atomic<std::uint64_t> g_insertionsEverywhere{0};

void CountSubtreeTypes(Device& device) {
    ++g_allInsertions;
    if (!device.HasAttribute(ATTR_NAME_TYPE))
        ++g_untypedInsertions;
    else
        ++g_insertionsByType[device.GetAttributeString(ATTR_NAME_TYPE)];
    for (auto child = device.ChildrenBegin(); child != device.ChildrenEnd(); ++child)
        if (*child) CountSubtreeTypes(**child);
}

std::shared_ptr<const TypeSnapshot::List> FindTypeList(const Common::shared_ptr<Device>& start,
                                                       const std::string& type) {
    DeviceFinder finder(start);
    finder.AddAttribute(ATTR_NAME_TYPE, AttributeValue(type));
    DeviceList found;
    finder.FindAll(found, DeviceFinder::DIRECTION_DOWN);
    return std::make_shared<const TypeSnapshot::List>(found.begin(), found.end());
}

TypeSnapshotWalk WalkAllTypes(const Common::shared_ptr<Device>& start) {
    // Devices marked deleted are listed too: a reenumeration marks the children of a device before
    // its discovery finds them again, which counts as no insertion, and the lists serve every type
    // of the start for as long as none is made; IsReachedFrom, which callers apply, leaves out what
    // is marked when they ask.
    DevicesByType lists;
    {
        Device::TreeLock lock(*start);
        ListDevicesByType(start, false, lists);
    }
    TypeSnapshotWalk walk{start, g_allInsertions, {}};
    for (auto& [type, list] : lists)
        walk.byType.emplace(
            type, TypeSnapshotEntry{std::make_shared<const TypeSnapshot::List>(std::move(list)),
                                    g_insertionsByType[type], g_untypedInsertions});
    return walk;
}

}  // namespace

void TypeSnapshot::CountInsertion(Device& device) {
    CountSubtreeTypes(device);
    g_insertionsEverywhere.fetch_add(1, std::memory_order_release);
}

std::uint64_t TypeSnapshot::InsertionsEverywhere() {
    return g_insertionsEverywhere.load(std::memory_order_acquire);
}

TypeSnapshot::InsertionCounts TypeSnapshot::ThreadInsertions() {
    InsertionCounts counts;
    counts.byType.assign(g_insertionsByType.begin(), g_insertionsByType.end());
    counts.untyped = g_untypedInsertions;
    counts.all = g_allInsertions;
    return counts;
}

void TypeSnapshot::AdoptInsertions(const InsertionCounts& counts) {
    for (const auto& [type, count] : counts.byType) g_insertionsByType[type] += count;
    g_untypedInsertions += counts.untyped;
    g_allInsertions += counts.all;
}

TypeSnapshotScope::TypeSnapshotScope() : owner_(g_typeSnapshots == nullptr) {
    if (owner_) g_typeSnapshots = new TypeSnapshotLists;
}

TypeSnapshotScope::~TypeSnapshotScope() {
    if (!owner_) return;
    delete g_typeSnapshots;
    g_typeSnapshots = nullptr;
}

bool TypeSnapshot::IsKept() {
    return g_typeSnapshots != nullptr;
}

std::shared_ptr<const TypeSnapshot::List> TypeSnapshot::Of(const Common::shared_ptr<Device>& start,
                                                           const std::string& type) {
    if (!start) return std::make_shared<const List>();
    TypeSnapshotLists* cache = g_typeSnapshots;
    if (cache == nullptr) return FindTypeList(start, type);
    TypeSnapshotWalk& walk = cache->walks[start.Get()];
    const auto fresh = [&](const TypeSnapshotEntry& entry) {
        return entry.list && entry.typeInsertions == g_insertionsByType[type] &&
               entry.untypedInsertions == g_untypedInsertions;
    };
    auto entry = walk.byType.find(type);
    const bool walkFresh = walk.start && walk.allInsertions == g_allInsertions;
    if (!walkFresh && !(entry != walk.byType.end() && fresh(entry->second))) {
        // Lists still fresh keep their identity (callers key indexes of their own on it).
        TypeSnapshotWalk made = WalkAllTypes(start);
        for (auto& [known, kept] : walk.byType) {
            const std::uint64_t typed = g_insertionsByType[known];
            if (kept.list && kept.typeInsertions == typed &&
                kept.untypedInsertions == g_untypedInsertions)
                made.byType[known] = kept;
        }
        walk = std::move(made);
        entry = walk.byType.find(type);
    }
    if (entry == walk.byType.end())
        entry = walk.byType
                    .emplace(type, TypeSnapshotEntry{std::make_shared<const List>(),
                                                     g_insertionsByType[type], g_untypedInsertions})
                    .first;
    return entry->second.list;
}

void PassMemo::Keep(const std::string& key, std::shared_ptr<const void> value) {
    if (g_typeSnapshots != nullptr) g_typeSnapshots->memos[key] = std::move(value);
}

void PassMemo::Forget() {
    if (g_typeSnapshots != nullptr) g_typeSnapshots->memos.clear();
}

std::shared_ptr<const void> PassMemo::FindValue(const std::string& key) {
    if (g_typeSnapshots == nullptr) return nullptr;
    const auto found = g_typeSnapshots->memos.find(key);
    return found == g_typeSnapshots->memos.end() ? nullptr : found->second;
}

bool TypeSnapshot::IsReachedFrom(Device& device, Device& start) {
    // One walk up, which reads each step's deleted mark and parent under one lock (a reread asks
    // this of every device its searches list).
    Device* last = nullptr;
    bool reached = false;
    device.WalkUp([&](Device& d, const Common::shared_ptr<Device>*) {
        last = &d;
        reached = &d == &start;
        return !reached;
    });
    if (reached) return true;
    // The walk stopped at a device marked deleted (last's parent), or at last, whose parent gives
    // no handle for itself: a top device answers none, and a device whose parent is the top of
    // its tree reaches start when start is that top (devices never move between trees).
    if (last == nullptr || last->GetParent()) return false;
    return last->HasParent() && !start.HasParent() && start.IsValid();
}

namespace {

// The lists of one walk, and the list of each held type text met so far by its address: a type is
// a value key, held as the one shared text of that key (SharedValueText), so the devices of a
// type (thousands of drives) find their list by comparing an address, not the text.
struct TypeWalk {
    DevicesByType& lists;
    std::vector<std::pair<const std::string*, std::vector<Common::shared_ptr<Device>>*>> byText;
};

void ListByType(const Common::shared_ptr<Device>& start, bool skipDeleted, TypeWalk& walk) {
    if (!start || (skipDeleted && !start->IsValid())) return;
    if (const AttributeValue* value = start->FindAttribute(ATTR_NAME_TYPE)) {
        const std::string* held = value->Get<std::string>();
        std::vector<Common::shared_ptr<Device>>* list = nullptr;
        if (held)
            for (const auto& [text, known] : walk.byText)
                if (text == held) {
                    list = known;
                    break;
                }
        if (!list) {
            const std::string made = held ? std::string() : value->ToString();
            const std::string_view text = held ? std::string_view(*held) : std::string_view(made);
            auto found = walk.lists.find(text);
            if (found == walk.lists.end())
                found =
                    walk.lists.emplace(std::string(text), std::vector<Common::shared_ptr<Device>>())
                        .first;
            list = &found->second;
            if (held) walk.byText.emplace_back(held, list);
        }
        list->push_back(start);
    }
    for (auto child = start->ChildrenBegin(); child != start->ChildrenEnd(); ++child)
        ListByType(*child, skipDeleted, walk);
}

}  // namespace

void ListDevicesByType(const Common::shared_ptr<Device>& start, bool skipDeleted,
                       DevicesByType& lists) {
    TypeWalk walk{lists, {}};
    ListByType(start, skipDeleted, walk);
}

}  // namespace Core
