/*
 * Implements the array controller as a node of the device tree: its identity, its RAID capability
 * flags, the refresh from a rediscovered copy and the order of its children. Children that are not
 * arrays are inserted before the first array and arrays at the end, with firstArray_ and arrays_
 * remembering what is where. While an ArrayMatching scope is open, FindSameChild looks arrays up
 * by their data drives in an ArrayIndex instead of walking the children. AddChild, RemoveChild and
 * ChildUpdated keep these caches in step with the child list, so changes to the children have to
 * pass through them.
 */
#include "STORAGEMOD/schema/src/controller/ArrayController.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include "COMMON/src/CrossCast.h"
#include "STORAGEMOD/schema/src/array/Array.h"
#include "STORAGEMOD/schema/src/array/DriveHolders.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/ControllerFeatures.h"

namespace Schema {

// The array children in child order (holder n is the n-th), with their data drives. Built on the
// first lookup; a child placed anywhere but last, or removed, makes the next lookup build it
// again.
class ArrayController::ArrayIndex {
public:
    explicit ArrayIndex(ArrayController& controller) : controller_(controller) {}

    // Nothing for an array without data drives (only an equal, empty map matches it: the walk
    // over the children decides).
    std::optional<Core::DeviceList::iterator> Find(Array& array) {
        const PhysicalDriveMap& data = array.GetDataDriveMap();
        // An empty optional means "not decided here" and sends FindSameChild to the walk.
        // ChildrenEnd() below is a final answer: no child matches.
        if (data.IsEmpty()) return std::nullopt;
        if (!built_) Build();
        // Sharing drives only makes a holder a candidate; IsSameDevice decides. Children that
        // share no data drive with the array are not compared at all.
        for (const std::size_t holder : drives_.Sharing(data)) {
            const Core::DeviceList::iterator entry = entries_[holder];
            if (*entry && array.IsSameDevice(**entry)) return entry;
        }
        return controller_.ChildrenEnd();
    }

    void Placed(Core::DeviceList::iterator entry) {
        // Nothing needs to be kept before the first lookup, since Build reads the whole child list
        // anyway.
        if (!built_) return;
        auto* array = dynamic_cast<Array*>(entry->Get());
        // A child that is no array takes no holder number, and the arrays around it keep their
        // relative order, so the index stays valid.
        if (array == nullptr) return;
        // Holder numbers follow child order, and a new array gets the next number. That is right
        // only at the end of the list; anywhere else the later arrays would need new numbers.
        if (std::next(entry) != controller_.ChildrenEnd()) {
            built_ = false;
            return;
        }
        Enter(entry, *array);
    }

    void Updated(Core::Device& child) {
        if (!built_) return;
        auto* array = dynamic_cast<Array*>(&child);
        if (array == nullptr) return;
        // HolderOf gives the first address not below the child's, which may belong to another
        // device, hence the second test. An array the index does not know forces a rebuild; a
        // known one keeps its number and only its drives are replaced.
        const auto found = HolderOf(&child);
        if (found == holderOf_.end() || found->first != &child)
            built_ = false;
        else
            drives_.Rehold(found->second, array->GetDataDriveMap());
    }

    // Only the flag is cleared. entries_ may then hold iterators of erased children, so built_ has
    // to be tested before they are used; Build empties the list first.
    void Forget() { built_ = false; }

private:
    void Build() {
        entries_.clear();
        holderOf_.clear();
        drives_.Clear();
        // Sorted once at the end: a child stands once in the list. The children are of a few
        // classes (drive cages, arrays, logical drives): the cast is the cached one.
        for (auto it = controller_.ChildrenBegin(); it != controller_.ChildrenEnd(); ++it)
            if (auto* array = *it ? Common::CachedCrossCast<Array>(**it) : nullptr) {
                // The number is taken before Hold appends the entry, so it equals the entry's
                // index: the first array gets 0, the second 1.
                holderOf_.emplace_back(it->Get(), entries_.size());
                Hold(it, *array);
            }
        std::sort(holderOf_.begin(), holderOf_.end(),
                  [](const HolderList::value_type& a, const HolderList::value_type& b) {
                      // std::less gives a total order for unrelated pointers, which the plain
                      // operator does not promise. HolderOf has to search with the same order.
                      return std::less<const Core::Device*>()(a.first, b.first);
                  });
        built_ = true;
    }

    using HolderList = std::vector<std::pair<const Core::Device*, std::size_t>>;

    // The first entry of holderOf_ not below device.
    HolderList::iterator HolderOf(const Core::Device* device) {
        return std::lower_bound(holderOf_.begin(), holderOf_.end(), device,
                                [](const HolderList::value_type& entry, const Core::Device* key) {
                                    return std::less<const Core::Device*>()(entry.first, key);
                                });
    }

    void Enter(Core::DeviceList::iterator entry, Array& array) {
        const Core::Device* device = entry->Get();
        const auto place = HolderOf(device);
        // An address has one number. If the device is already listed, the later entry's number
        // replaces the earlier; otherwise inserting at place keeps the vector sorted for the
        // binary search.
        if (place != holderOf_.end() && place->first == device)
            place->second = entries_.size();
        else
            holderOf_.emplace(place, device, entries_.size());
        Hold(entry, array);
    }

    void Hold(Core::DeviceList::iterator entry, Array& array) {
        // The size before push_back is the new holder's number, so these two lines cannot be
        // swapped.
        drives_.Hold(entries_.size(), array.GetDataDriveMap());
        entries_.push_back(entry);
    }

    ArrayController& controller_;
    bool built_ = false;
    std::vector<Core::DeviceList::iterator> entries_;
    // By address, each entry's holder number.
    HolderList holderOf_;
    DriveHolders drives_;
};

// Scopes may nest: only the one that finds no index installs it, and only that one removes it. An
// inner scope ending early leaves the index to the outer one. The controller has to outlive the
// scope, which keeps a reference to it.
ArrayController::ArrayMatching::ArrayMatching(ArrayController& controller)
    : controller_(controller), installed_(!controller.arrayIndex_) {
    if (installed_) controller_.arrayIndex_ = std::make_unique<ArrayIndex>(controller_);
}

ArrayController::ArrayMatching::~ArrayMatching() {
    if (installed_) controller_.arrayIndex_.reset();
}

ArrayController::ArrayController(const std::string& devicePath, std::uint16_t maxLogicalDrives,
                                 std::uint16_t maxPhysicalDrives, const std::string& identityKey)
    : ConcreteBMICDevice(devicePath, maxLogicalDrives, maxPhysicalDrives),
      ConcreteSCSIDevice(devicePath),
      identityKey_(identityKey) {
    SetAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_ARRAY_CONTROLLER));
}

// firstArray_, arrays_ and arrayIndex_ are left out on purpose of the list, as they refer to
// children of the other controller. A new capability member has to be added here by hand.
ArrayController::ArrayController(const ArrayController& other)
    : CloneableInherit(other),
      ConcreteBMICDevice(other),
      ConcreteSCSIDevice(other),
      DeviceOperationRegistry<ArrayController>(),
      identityKey_(other.identityKey_),
      parityRaidSupported_(other.parityRaidSupported_),
      raid1TvlSupported_(other.raid1TvlSupported_),
      raid5Supported_(other.raid5Supported_),
      extendedDriveMapSupported_(other.extendedDriveMapSupported_),
      largeVolumeSupported_(other.largeVolumeSupported_),
      splitMirrorSupported_(other.splitMirrorSupported_),
      transformationCacheSize_(other.transformationCacheSize_),
      powerlessTransformationSupported_(other.powerlessTransformationSupported_),
      raidModeActive_(other.raidModeActive_) {}

// Defaulted here, where ArrayIndex is a complete type, because destroying arrayIndex_ needs its
// definition.
ArrayController::~ArrayController() = default;

bool ArrayController::ReadsBesideSiblings() {
    return true;
}

bool ArrayController::IsSameDevice(Core::Device& other) {
    auto* controller = dynamic_cast<ArrayController*>(&other);
    return controller != nullptr && controller->identityKey_ == identityKey_;
}

// Has to agree with IsSameDevice: equal keys for the same identityKey_. The "AC\n" prefix stands
// for the class test made there; identityKey_ "X1" gives "AC\nX1".
bool ArrayController::GetIdentityKey(std::string& key) {
    key = "AC\n" + identityKey_;
    return true;
}

void ArrayController::UpdateFrom(Common::shared_ptr<Core::Device> rediscovered) {
    auto* other = dynamic_cast<ArrayController*>(rediscovered.Get());
    if (other == nullptr) return;
    // The read operations publish the attributes again.
    ClearAttributes();
    // The flags are members, not attributes, so clearing the attributes leaves the old values
    // standing until they are copied here. identityKey_ is not copied.
    SetRaidCapabilities(other->GetRaidCapabilities());
    transformationCacheSize_ = other->transformationCacheSize_;
    powerlessTransformationSupported_ = other->powerlessTransformationSupported_;
    raidModeActive_ = other->raidModeActive_;
}

std::string ArrayController::GetIdText() {
    return "AC:" + identityKey_;
}

bool ArrayController::AddChild(Common::shared_ptr<Core::Device> child) {
    if (!firstArrayKnown_) {
        firstArray_.reset();
        // Runs before the insertion, so the new child is not part of the search. Afterwards an
        // empty firstArray_ means that there is no array.
        for (auto it = ChildrenBegin(); it != ChildrenEnd() && !firstArray_; ++it)
            if (IsArrayDevice(*it)) firstArray_ = it;
        firstArrayKnown_ = true;
    }
    Core::DeviceList::iterator entry;
    if (IsArrayDevice(child)) {
        entry = InsertChild(ChildrenEnd(), child);
        if (!firstArray_) firstArray_ = entry;
        arrays_.insert(child.Get());
    } else {
        // With children cage, A1, A2, a new cage goes between cage and A1. firstArray_ still
        // points at A1, which stays the first array.
        entry = InsertChild(firstArray_ ? *firstArray_ : ChildrenEnd(), child);
    }
    if (arrayIndex_) arrayIndex_->Placed(entry);
    return true;
}

Core::DeviceList::iterator ArrayController::RemoveChild(Common::shared_ptr<Core::Device> child) {
    const Core::DeviceList::iterator entry = FindChildEntry(child.Get());
    if (entry == ChildrenEnd()) return entry;
    // firstArrayKnown_ is tested first because firstArray_ may be out of date while it is false.
    // The move to the next array has to happen before the base class removes the entry, or
    // firstArray_ would point at a removed one.
    if (firstArrayKnown_ && firstArray_ && entry == *firstArray_) {
        // Every child before it is no array: the first array after it is the first now.
        firstArray_.reset();
        for (auto it = std::next(entry); it != ChildrenEnd() && !firstArray_; ++it)
            if (IsArrayDevice(*it)) firstArray_ = it;
    }
    // A stale address could later belong to a different device, which ChildUpdated would then take
    // for a known array.
    arrays_.erase(child.Get());
    if (arrayIndex_) arrayIndex_->Forget();
    return DeviceComposite::RemoveChild(child);
}

void ArrayController::ChildUpdated(Core::Device& child) {
    // Told before the type check, since an array's data drives can change while its type stays the
    // same.
    if (arrayIndex_) arrayIndex_->Updated(child);
    const bool array = child.AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY);
    // arrays_ holds the type as last seen. The child is not moved when it changes; only the
    // insertion point for later children does.
    if (array == (arrays_.count(&child) != 0)) return;
    // Its type changed: the first array is looked for again at the next insertion.
    if (array)
        arrays_.insert(&child);
    else
        arrays_.erase(&child);
    firstArrayKnown_ = false;
}

Core::DeviceList::iterator ArrayController::FindSameChild(Core::Device& device) {
    if (arrayIndex_)
        if (auto* array = dynamic_cast<Array*>(&device))
            if (const auto found = arrayIndex_->Find(*array)) return *found;
    return DeviceComposite::FindSameChild(device);
}

Core::OperationReturn ArrayController::accept(Core::VisitorDevice& visitor) {
    return Core::AcceptVisitor<VisitorArrayController>(*this, visitor);
}

ArrayController::RaidCapabilities ArrayController::GetRaidCapabilities() const {
    RaidCapabilities values;
    values.parityRaid = parityRaidSupported_;
    values.raid1Tvl = raid1TvlSupported_;
    values.raid5 = raid5Supported_;
    values.extendedDriveMaps = extendedDriveMapSupported_;
    values.largeVolume = largeVolumeSupported_;
    values.splitMirror = splitMirrorSupported_;
    return values;
}

// Counterpart of GetRaidCapabilities; UpdateFrom passes the flags through both. A flag missing
// from either would not carry over from a rediscovered controller.
void ArrayController::SetRaidCapabilities(const RaidCapabilities& values) {
    parityRaidSupported_ = values.parityRaid;
    raid1TvlSupported_ = values.raid1Tvl;
    raid5Supported_ = values.raid5;
    extendedDriveMapSupported_ = values.extendedDriveMaps;
    largeVolumeSupported_ = values.largeVolume;
    splitMirrorSupported_ = values.splitMirror;
}

void ArrayController::SetFailedControllerState(const std::string& state) {
    SetAttribute(ATTR_NAME_STATUS, Core::AttributeValue(ATTR_VALUE_STATUS_NOT_OK));
    SetAttribute(ATTR_NAME_CONTROLLER_STATE, Core::AttributeValue(state));
}

// Read from an attribute, so after UpdateFrom the answer depends on the attribute being published
// again.
bool ArrayController::IsAllRaidRpiSupported() const {
    return IsAttributeTrue(ATTR_NAME_ALL_RAID_RPI_SUPPORTED);
}

std::uint16_t ArrayController::GetMaxStripeSizeKB(Common::shared_ptr<Core::Device> device) {
    std::uint16_t largest = 0;
    if (const auto controller = FindOwningController(device)) {
        // Only a value held as an unsigned 16-bit number counts.
        largest = std::max(controller->GetAttribute(ATTR_NAME_RAID_45_STRIPE_SIZE).HeldUInt16(),
                           controller->GetAttribute(ATTR_NAME_RAID_6_STRIPE_SIZE).HeldUInt16());
    }
    // 512 stands in only when there is no controller or neither value counts. Sizes 256 and 1024
    // give 1024, while 0 and 64 give 64, below the default.
    return largest == 0 ? 512 : largest;
}

}  // namespace Schema
