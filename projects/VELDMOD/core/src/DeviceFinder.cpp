#include "VELDMOD/core/src/DeviceFinder.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "COMMON/src/ReuseFields.h"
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
    // By key and owner: each value with the count it was built under and its owner, held
    // (PassMemo).
    struct Memo {
        std::shared_ptr<const void> value;
        std::uint64_t builtUnder = 0;
        Common::shared_ptr<Device> owner;
    };
    std::map<std::pair<std::string, const Device*>, Memo> memos;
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

// A walk kept past its scope (see TypeSnapshot.h): its lists by type, the insertions counted
// everywhere when it was made, and the devices that joined trees on this thread since.
struct KeptWalk {
    Common::shared_ptr<Device> start;
    std::uint64_t everywhere = 0;
    std::vector<Common::shared_ptr<Device>> joined;
    // More joined than are kept: the next walk of the start is made anew.
    bool overflowed = false;
    std::map<std::string, std::shared_ptr<const TypeSnapshot::List>, std::less<>> byType;
};
// A configuration change asks of its controller and the devices above it; the walks below its
// arrays and drives list a few devices each, made again at less cost than an extension's checks.
constexpr std::size_t kKeptWalks = 4;
constexpr std::size_t kKeptWalkLeast = 32;
// A step of a configuration change adds a handful of devices; many more make a walk cheaper than
// the checks.
constexpr std::size_t kKeptJoined = 64;
thread_local std::vector<KeptWalk>* g_keptWalks = nullptr;

// The devices from device up to start (both included), or empty when device is not below start.
// unsure is set when the walk up stopped short of a top, at a device marked deleted (a new walk
// lists what is below such a device too) or where no handle is given.
std::vector<Device*> ChainUpTo(Device& device, Device& start, bool& unsure) {
    std::vector<Device*> chain;
    bool reached = false;
    device.WalkUp([&](Device& d, const Common::shared_ptr<Device>*) {
        chain.push_back(&d);
        reached = &d == &start;
        return !reached;
    });
    if (reached) return chain;
    // The walk gives no handle for a top device (nor for a parent its own parent does not list):
    // past the last device it gave, start is that parent when it lists the device.
    Device* const last = chain.empty() ? nullptr : chain.back();
    if (last != nullptr && last->HasParent() && !last->GetParent()) {
        if (start.FindChildEntry(last) != start.ChildrenEnd()) {
            chain.push_back(&start);
            return chain;
        }
    } else if (last == nullptr || last->HasParent()) {
        unsure = true;
    }
    chain.clear();
    return chain;
}

// Whether device, listed in a walk below start, comes before the joined device (way: its chain up
// to start) in the walk's order, each device before its children and a child's subtree before its
// later siblings'. Empty when it cannot be told: the device is no longer below start (it left;
// callers drop it) or the way up from it is not sure. device is not in the joined one's subtree.
std::optional<bool> ComesBefore(Device& device, Device& start, const std::vector<Device*>& way,
                                bool& unsure) {
    const std::vector<Device*> chain = ChainUpTo(device, start, unsure);
    if (chain.empty()) return std::nullopt;
    // Both chains end at start: the first devices from start on where they part.
    std::size_t common = 1;
    while (common < chain.size() && common < way.size() &&
           chain[chain.size() - 1 - common] == way[way.size() - 1 - common])
        ++common;
    // An ancestor of the joined device comes before it.
    if (common == chain.size()) return true;
    if (common == way.size()) {
        unsure = true;
        return std::nullopt;
    }
    Device& parent = *chain[chain.size() - common];
    const Device* const mine = chain[chain.size() - 1 - common];
    const Device* const joined = way[way.size() - 1 - common];
    for (auto it = parent.FindChildEntry(mine); it != parent.ChildrenEnd(); ++it)
        if (it->Get() == joined) return true;
    return false;
}

// A joined subtree goes where a walk meets it: after the last device listed before its top. The
// lists were made before the subtree joined, so the search runs from their ends; one that would
// compare many devices gives way to a new walk.
constexpr int kMostComparisons = 8;

// The kept walk brought up to date without a walk of the whole start (see TypeSnapshot.h); false
// when it cannot be. The caller holds start's tree mutex.
bool ExtendKeptWalk(KeptWalk& kept) {
    if (kept.overflowed ||
        TypeSnapshot::InsertionsEverywhere() - kept.everywhere != kept.joined.size())
        return false;
    Device& start = *kept.start;
    // The joined devices now below start, each with its way up.
    std::vector<std::pair<const Common::shared_ptr<Device>*, std::vector<Device*>>> below;
    for (const Common::shared_ptr<Device>& device : kept.joined) {
        bool unsure = false;
        std::vector<Device*> chain = ChainUpTo(*device, start, unsure);
        if (unsure) return false;
        if (chain.size() < 2) {
            // Not below start (or start itself, joined again: its lists are no longer its own).
            if (!chain.empty()) return false;
            continue;
        }
        // One that joined twice (it left in between) is placed once.
        if (std::any_of(below.begin(), below.end(),
                        [&](const auto& known) { return known.first->Get() == device.Get(); }))
            continue;
        // None was listed before (one that left and joined again is not where it was).
        for (const auto& [type, list] : kept.byType)
            for (const Common::shared_ptr<Device>& listed : *list)
                if (listed.Get() == device.Get()) return false;
        below.emplace_back(&device, std::move(chain));
    }
    std::map<std::string, TypeSnapshot::List, std::less<>> extended;
    for (const auto& [device, way] : below) {
        // Only the tops of the joined subtrees are placed; what lies below them comes with them.
        const bool inside = std::any_of(below.begin(), below.end(), [&](const auto& other) {
            return other.first != device &&
                   std::find(way.begin() + 1, way.end(), other.second.front()) != way.end();
        });
        if (inside) continue;
        DevicesByType added;
        ListDevicesByType(*device, false, added);
        for (auto& [type, devices] : added) {
            auto known = extended.find(type);
            if (known == extended.end()) {
                const auto listed = kept.byType.find(type);
                known = extended
                            .emplace(type, listed == kept.byType.end()
                                               ? TypeSnapshot::List()
                                               : TypeSnapshot::List(*listed->second))
                            .first;
            }
            TypeSnapshot::List& list = known->second;
            std::size_t at = list.size();
            int comparisons = 0;
            while (at > 0) {
                if (++comparisons > kMostComparisons) return false;
                bool unsure = false;
                const std::optional<bool> before = ComesBefore(*list[at - 1], start, way, unsure);
                if (unsure) return false;
                if (before.value_or(false)) break;
                --at;
            }
            list.insert(list.begin() + static_cast<std::ptrdiff_t>(at),
                        std::make_move_iterator(devices.begin()),
                        std::make_move_iterator(devices.end()));
        }
    }
    for (auto& [type, list] : extended)
        kept.byType[type] = std::make_shared<const TypeSnapshot::List>(std::move(list));
    kept.joined.clear();
    return true;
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

// WalkAllTypes, begun from the walk of start kept past its scope when there is one that can be
// brought up to date, and kept for the next scope while DecodedReadsKept is open.
TypeSnapshotWalk WalkKeepingAllTypes(const Common::shared_ptr<Device>& start) {
    if (!DecodedReadsKept::Open()) return WalkAllTypes(start);
    if (g_keptWalks == nullptr) g_keptWalks = new std::vector<KeptWalk>();
    std::vector<KeptWalk>& walks = *g_keptWalks;
    auto kept = std::find_if(walks.begin(), walks.end(),
                             [&](const KeptWalk& walk) { return walk.start == start; });
    if (kept != walks.end()) {
        Device::TreeLock lock(*start);
        const std::uint64_t everywhere = TypeSnapshot::InsertionsEverywhere();
        if (ExtendKeptWalk(*kept)) {
            kept->everywhere = everywhere;
            TypeSnapshotWalk walk{start, g_allInsertions, {}};
            for (const auto& [type, list] : kept->byType)
                walk.byType.emplace(
                    type, TypeSnapshotEntry{list, g_insertionsByType[type], g_untypedInsertions});
            return walk;
        }
    }
    // Counted before the walk: a device that joins meanwhile makes the next extension refuse.
    const std::uint64_t everywhere = TypeSnapshot::InsertionsEverywhere();
    TypeSnapshotWalk walk = WalkAllTypes(start);
    std::size_t listed = 0;
    for (const auto& [type, entry] : walk.byType) listed += entry.list->size();
    if (kept == walks.end()) {
        if (listed < kKeptWalkLeast) return walk;
        if (walks.size() == kKeptWalks) walks.erase(walks.begin());
        kept = walks.emplace(walks.end());
        kept->start = start;
    }
    kept->everywhere = everywhere;
    kept->joined.clear();
    kept->overflowed = false;
    kept->byType.clear();
    for (const auto& [type, entry] : walk.byType) kept->byType.emplace(type, entry.list);
    return walk;
}

}  // namespace

void TypeSnapshot::CountInsertion(const Common::shared_ptr<Device>& device) {
    CountSubtreeTypes(*device);
    if (g_keptWalks != nullptr)
        for (KeptWalk& kept : *g_keptWalks) {
            if (kept.joined.size() < kKeptJoined)
                kept.joined.push_back(device);
            else
                kept.overflowed = true;
        }
    g_insertionsEverywhere.fetch_add(1, std::memory_order_release);
}

void TypeSnapshot::ForgetKeptWalks() {
    delete g_keptWalks;
    g_keptWalks = nullptr;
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

namespace {

// The devices of list that start still reaches, in address order.
std::vector<Device*> Reached(const TypeSnapshot::List& list, Device& start) {
    std::vector<Device*> reached;
    for (const Common::shared_ptr<Device>& device : list)
        if (device && TypeSnapshot::IsReachedFrom(*device, start)) reached.push_back(device.Get());
    std::sort(reached.begin(), reached.end());
    return reached;
}

// The ids of the devices of list that start still reaches, in order, as the verify mode compares
// a kept walk with a fresh one.
std::string ReachedText(const TypeSnapshot::List& list, Device& start) {
    std::vector<std::string> ids;
    for (Device* device : Reached(list, start)) ids.push_back(device->GetUniqueId());
    std::sort(ids.begin(), ids.end());
    std::string text;
    for (const std::string& id : ids) text += id + "\n";
    return text;
}

// A walk of a type as the verify mode compares a kept one with a fresh one: the devices of its
// list that its start still reaches. A test's stale value loses one of the list.
struct WalkOf {
    std::shared_ptr<const TypeSnapshot::List> list;
    Device* start;
};

const Common::Reuse::Fields<WalkOf, 1> kTypeWalkFields = {{
    {"devices reached",
     [](const WalkOf& kept, const WalkOf& fresh) {
         return Reached(*kept.list, *kept.start) == Reached(*fresh.list, *fresh.start);
     },
     [](const WalkOf& walk, std::string& text) { text += ReachedText(*walk.list, *walk.start); },
     [](WalkOf& kept, const Common::Reuse::Stale& stale) {
         if (kept.list->empty()) return false;
         auto lost = std::make_shared<TypeSnapshot::List>(*kept.list);
         lost->erase(lost->begin() + static_cast<std::ptrdiff_t>(stale.Lose(lost->size())));
         kept.list = std::move(lost);
         return true;
     }},
}};

}  // namespace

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
    const bool reusable = walkFresh || (entry != walk.byType.end() && fresh(entry->second));
    if (!reusable) {
        // Lists still fresh keep their identity (callers key indexes of their own on it).
        TypeSnapshotWalk made = WalkKeepingAllTypes(start);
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
    if (!reusable) return entry->second.list;
    // Made from the tree alone: nothing excuses a difference. The kept list, when it holds what a
    // walk finds, keeps serving in the mode too: callers key indexes of their own on it.
    Common::Reuse::Use use(Common::Reuse::Kind::TypeWalk, {},
                           [&] { return type + " below " + start->GetUniqueId(); });
    if (use.Serves()) return entry->second.list;
    std::shared_ptr<const List>& kept = entry->second.list;
    WalkOf keptWalk{kept, start.Get()};
    Common::Reuse::Plant(use, kTypeWalkFields, keptWalk);
    if (keptWalk.list != kept) kept = keptWalk.list;
    const WalkOf walked{FindTypeList(start, type), start.Get()};
    if (Common::Reuse::Judge(use, kTypeWalkFields, keptWalk, walked)) return kept;
    // The walk's list stands for the type from now on.
    kept = walked.list;
    return walked.list;
}

void PassMemo::Keep(const std::string& key, const Common::shared_ptr<Device>& owner,
                    std::shared_ptr<const void> value, std::uint64_t builtUnder) {
    if (g_typeSnapshots != nullptr)
        g_typeSnapshots->memos[{key, owner.Get()}] = {std::move(value), builtUnder, owner};
}

std::shared_ptr<const void> PassMemo::FindValue(const std::string& key, const Device* owner,
                                                std::uint64_t now) {
    if (g_typeSnapshots == nullptr) return nullptr;
    const auto found = g_typeSnapshots->memos.find({key, owner});
    if (found == g_typeSnapshots->memos.end() || found->second.builtUnder != now) return nullptr;
    return found->second.value;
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
