/*
 * Decides, for each device a reread pass reaches, whether it is read, visited, marked or left
 * alone. NextStep walks the controller's children and records each valid array with its current
 * number. During the pass the answers reduce a device to a Kind through KindOf, which caches the
 * last result, and FindKind, which consults that record and the chosen drives. NextStep has to run
 * before each reread, while the tree still shows the old numbering. The const lookups still move a
 * cursor, stamps and the cached answer, so they must not run concurrently.
 */
#include "CONFIGMOD/operations/src/create/QuickConfigurationReread.h"

#include <string_view>
#include <utility>

#include "STORAGEMOD/schema/src/array/Array.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/AttributeSource.h"
#include "VELDMOD/core/src/TreeGeneration.h"

namespace Operations {

namespace {

// As AttributeSource::AttributeEquals compares.
bool IsKind(const Core::AttributeValue& value, std::string_view text) {
    // A held string is compared in place; any other held type is compared by its text form, at the
    // cost of a conversion.
    if (const std::string* held = value.Get<std::string>()) return *held == text;
    return value.ToString() == text;
}

// The type is looked up once by its key.
const Core::AttributeValue* TypeOf(const Core::Device& device) {
    static const std::uint64_t typeKey = Core::AttributeNameKey(ATTR_NAME_TYPE);
    return device.FindAttribute(ATTR_NAME_TYPE, typeKey);
}

}  // namespace

QuickConfigurationRereadPredicate::QuickConfigurationRereadPredicate(
    const Common::shared_ptr<Core::Device>& controller, std::vector<std::uint16_t> drives)
    : controller_(controller) {
    NextStep(std::move(drives));
}

// Entries survive from step to step and only lose their counted flag, so an array that has left or
// turned invalid is later treated like a new one. Without a valid controller the walk is skipped
// and nothing is counted, so FindKind answers Array for each array it is asked about.
void QuickConfigurationRereadPredicate::NextStep(std::vector<std::uint16_t> drives) {
    drives_ = std::move(drives);
    last_ = Known{};
    // A child is reached from the controller when neither is marked deleted.
    const bool reached = controller_ && controller_->IsValid();
    for (auto& [device, before] : before_) before.counted = false;
    order_.clear();
    next_ = 0;
    if (!reached) return;
    for (auto it = controller_->ChildrenBegin(); it != controller_->ChildrenEnd(); ++it) {
        Core::Device* const child = it->Get();
        if (child == nullptr || !child->IsValid()) continue;
        const auto known = before_.find(child);
        if (known != before_.end()) {
            // Known as an array: its type is looked at again only when its attributes changed.
            Before& before = known->second;
            const std::uint64_t stamp = child->ContentStamp();
            if (stamp != before.arrayStamp) {
                const Core::AttributeValue* type = TypeOf(*child);
                // A child that is no longer an array stays uncounted and keeps its old stamp.
                if (type == nullptr || !IsKind(*type, ATTR_VALUE_TYPE_ARRAY)) continue;
                before.arrayStamp = stamp;
            }
            before.counted = true;
            // Refreshed each step, so NamedArray sees only a renumbering since this call: an array
            // moved from 3 to 2 by the last reread now starts at 2.
            before.number = before.array->GetArrayNumber();
            Count(child, before);
            continue;
        }
        const Core::AttributeValue* type = TypeOf(*child);
        if (type == nullptr || !IsKind(*type, ATTR_VALUE_TYPE_ARRAY)) continue;
        if (auto* array = dynamic_cast<Schema::Array*>(child)) {
            arrays_.push_back(*it);
            // Count stores the address of the map entry. It stays valid as the table grows,
            // because unordered_map does not move its elements on a rehash.
            Count(child,
                  before_.emplace(child, Before{array, array->GetArrayNumber()}).first->second);
        }
    }
}

void QuickConfigurationRereadPredicate::Count(const Core::Device* device, Before& before) {
    // A child listed twice keeps its first place.
    if (before.place < order_.size() && order_[before.place].device == device) return;
    before.place = order_.size();
    order_.push_back(Counted{device, &before});
}

const QuickConfigurationRereadPredicate::Before* QuickConfigurationRereadPredicate::CountedBefore(
    const Core::Device& device) const {
    // With three arrays counted, finding the one at place 0 sets the cursor to 1, so the next
    // array is matched without hashing. After place 2 the cursor is 3, past the end, and the next
    // question goes to the table, which sets the cursor again.
    if (next_ < order_.size() && order_[next_].device == &device) return order_[next_++].before;
    const auto known = before_.find(&device);
    if (known == before_.end() || !known->second.counted) return nullptr;
    next_ = known->second.place + 1;
    return &known->second;
}

bool QuickConfigurationRereadPredicate::ShouldReadChildren(Common::shared_ptr<Core::Device> device,
                                                           const std::string& operationName) {
    switch (KindOf(device)) {
        case Kind::Controller:
            // Of the controller's operations only the array discovery may read children.
            return operationName == OPERATION_DISCOVER_ARRAYS;
        case Kind::Array:
        case Kind::LogicalDrive:
            return true;
        default:
            return false;
    }
}

bool QuickConfigurationRereadPredicate::ShouldReadDevice(Common::shared_ptr<Core::Device> device,
                                                         const std::string& operationName) {
    // The base predicate is asked only about devices that are not untouched, so it can narrow this
    // answer but never bring an untouched array back in.
    return !IsUntouched(KindOf(device)) &&
           LogicalReenumeratePredicate::ShouldReadDevice(device, operationName);
}

bool QuickConfigurationRereadPredicate::VisitDevice(Common::shared_ptr<Core::Device> device, bool) {
    const Kind kind = KindOf(device);
    return kind == Kind::Controller || kind == Kind::Array || kind == Kind::LogicalDrive;
}

bool QuickConfigurationRereadPredicate::ShouldMarkChildren(
    Common::shared_ptr<Core::Device> device) {
    const Kind kind = KindOf(device);
    return kind == Kind::Array || kind == Kind::LogicalDrive;
}

bool QuickConfigurationRereadPredicate::KeepsAssociations(Common::shared_ptr<Core::Device> device) {
    const Kind kind = KindOf(device);
    // Ports appear here but not in LeavesAsIs or PassesOver: they keep their associations and are
    // still read.
    return IsUntouched(kind) || kind == Kind::Enclosure || kind == Kind::Port;
}

bool QuickConfigurationRereadPredicate::LeavesAsIs(const Common::shared_ptr<Core::Device>& device) {
    const Kind kind = KindOf(device);
    return IsUntouched(kind) || kind == Kind::Enclosure;
}

bool QuickConfigurationRereadPredicate::PassesOver(Core::Device& child) {
    const Kind kind = KindOf(child);
    return IsUntouched(kind) || kind == Kind::Enclosure;
}

QuickConfigurationRereadPredicate::Kind QuickConfigurationRereadPredicate::KindOf(
    const Common::shared_ptr<Core::Device>& device) const {
    return device ? KindOf(*device) : Kind::Other;
}

QuickConfigurationRereadPredicate::Kind QuickConfigurationRereadPredicate::KindOf(
    Core::Device& device) const {
    // Taken before FindKind runs, so a change during the lookup leaves the answer stored under an
    // older generation and the next question looks again.
    const std::uint64_t generation = Core::TreeGeneration();
    if (last_.device == &device && last_.generation == generation) return last_.kind;
    const Kind kind = FindKind(device);
    last_ = Known{&device, generation, kind};
    return kind;
}

QuickConfigurationRereadPredicate::Kind QuickConfigurationRereadPredicate::FindKind(
    Core::Device& device) const {
    const Before* const before = CountedBefore(device);
    // Read before the type: a change after it gives the next look another stamp.
    const std::uint64_t stamp = before != nullptr ? device.ContentStamp() : 0;
    // Its number and drives are looked at each time: the array discovery may change them.
    if (before != nullptr && stamp == before->arrayStamp)
        return NamedArray(*before) ? Kind::Array : Kind::UntouchedArray;
    const Core::AttributeValue* type = TypeOf(device);
    if (type == nullptr) return Kind::Other;
    if (IsKind(*type, ATTR_VALUE_TYPE_LOGICAL_DRIVE)) {
        // Untouched below an untouched array (or logical drive).
        const Common::shared_ptr<Core::Device> parent = device.GetParent();
        // The recursion climbs through nested logical drives until it meets an array or another
        // kind of device. A logical drive without a parent counts as touched.
        return parent && IsUntouched(FindKind(*parent)) ? Kind::UntouchedLogicalDrive
                                                        : Kind::LogicalDrive;
    }
    if (IsKind(*type, ATTR_VALUE_TYPE_ARRAY)) {
        // An array new since the pass began is named.
        if (before == nullptr) return Kind::Array;
        // Remembering the stamp lets the next question about this array skip the type lookup until
        // its attributes change.
        before->arrayStamp = stamp;
        return NamedArray(*before) ? Kind::Array : Kind::UntouchedArray;
    }
    if (IsKind(*type, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) return Kind::Controller;
    // Only the controller's own: the passes reach no other.
    if (IsKind(*type, ATTR_VALUE_TYPE_STORAGE_ENCLOSURE)) return Kind::Enclosure;
    if (IsKind(*type, ATTR_VALUE_TYPE_PORT)) return Kind::Port;
    return Kind::Other;
}

// Named: it holds a named drive, or it is numbered again since the pass began (its label and
// everything else read from its number would be stale).
bool QuickConfigurationRereadPredicate::NamedArray(const Before& before) const {
    Schema::Array& array = *before.array;
    if (array.GetArrayNumber() != before.number) return true;
    const PhysicalDriveMap& data = array.GetDataDriveMap();
    // One shared drive is enough. With an empty drive list, only renumbered or new arrays are
    // named.
    for (const std::uint16_t drive : drives_)
        if (data.IsBitSet(drive)) return true;
    return false;
}

}  // namespace Operations
