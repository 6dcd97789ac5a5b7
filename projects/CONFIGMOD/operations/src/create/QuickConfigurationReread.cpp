#include "CONFIGMOD/operations/src/create/QuickConfigurationReread.h"

#include <string_view>
#include <utility>

#include "STORAGEMOD/schema/src/array/Array.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/AttributeSource.h"
#include "VELDMOD/core/src/TreeGeneration.h"

namespace Operations {

namespace {

// As AttributeSource::AttributeEquals compares.
bool IsKind(const Core::AttributeValue& value, std::string_view text) {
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
    : drives_(std::move(drives)) {
    Schema::EachArrayOf(controller, [&](const Common::shared_ptr<Core::Device>& found) {
        arrays_.push_back(found);
    });
    before_.reserve(arrays_.size());
    for (const auto& found : arrays_)
        if (auto* array = dynamic_cast<Schema::Array*>(found.Get()))
            before_.emplace(found.Get(), Before{array, array->GetArrayNumber()});
}

bool QuickConfigurationRereadPredicate::ShouldReadChildren(Common::shared_ptr<Core::Device> device,
                                                           const std::string& operationName) {
    switch (KindOf(device)) {
        case Kind::Controller:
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
    return IsUntouched(KindOf(device));
}

QuickConfigurationRereadPredicate::Kind QuickConfigurationRereadPredicate::KindOf(
    const Common::shared_ptr<Core::Device>& device) const {
    if (!device) return Kind::Other;
    const std::uint64_t generation = Core::TreeGeneration();
    if (last_.device == device.Get() && last_.generation == generation) return last_.kind;
    const Kind kind = FindKind(*device);
    last_ = Known{device.Get(), generation, kind};
    return kind;
}

QuickConfigurationRereadPredicate::Kind QuickConfigurationRereadPredicate::FindKind(
    Core::Device& device) const {
    const auto before = before_.find(&device);
    // Read before the type: a change after it gives the next look another stamp.
    const std::uint64_t stamp = before != before_.end() ? device.ContentStamp() : 0;
    if (before != before_.end() && stamp == before->second.arrayStamp)
        return NamedArray(before->second) ? Kind::Array : Kind::UntouchedArray;
    const Core::AttributeValue* type = TypeOf(device);
    if (type == nullptr) return Kind::Other;
    if (IsKind(*type, ATTR_VALUE_TYPE_LOGICAL_DRIVE)) {
        // Untouched below an untouched array (or logical drive).
        const Common::shared_ptr<Core::Device> parent = device.GetParent();
        return parent && IsUntouched(FindKind(*parent)) ? Kind::UntouchedLogicalDrive
                                                        : Kind::LogicalDrive;
    }
    if (IsKind(*type, ATTR_VALUE_TYPE_ARRAY)) {
        // An array new since the pass began is named.
        if (before == before_.end()) return Kind::Array;
        before->second.arrayStamp = stamp;
        return NamedArray(before->second) ? Kind::Array : Kind::UntouchedArray;
    }
    if (IsKind(*type, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) return Kind::Controller;
    return Kind::Other;
}

// Named: it holds a named drive, or it is numbered again since the pass began (its label and
// everything else read from its number would be stale).
bool QuickConfigurationRereadPredicate::NamedArray(const Before& before) const {
    Schema::Array& array = *before.array;
    if (array.GetArrayNumber() != before.number) return true;
    const PhysicalDriveMap& data = array.GetDataDriveMap();
    for (const std::uint16_t drive : drives_)
        if (data.IsBitSet(drive)) return true;
    return false;
}

}  // namespace Operations
