// Core::SubtreeText: a device and everything below it as text, for comparing what a reuse kept
// with what reading afresh gives (the verify mode, Common::Reuse) and in tests: the device's
// attributes, the operations it offers and refuses with the refusal records' attributes, its
// associations by member id, then its children's texts. The write operations of the whole subtree
// are evaluated first (their filters may send and publish attributes). Members and children stand
// in the order of their texts, so only what the subtree holds counts, not the order a reread added
// it in. The verify mode compares a subtree field by field (kSubtreeFields, SubtreeFieldTexts), a
// tree kept for a while as it stands (SubtreeView::AsEvaluated, EvaluatedAs: no write operation
// waiting for its evaluation evaluated), and a set of attributes by its names and values
// (kAttributeFields). Call under the tree mutex.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "COMMON/src/AttributeValue.h"
#include "COMMON/src/ReuseFields.h"
#include "VELDMOD/core/src/DevicePtr.h"

namespace Core {

class AttributeSource;
class Device;

std::string SubtreeText(const DevicePtr& device);

// The devices of a subtree whose write operations a view shows (SubtreeView::Operations), each by
// the unique ids of the path to it from the subtree's device.
using EvaluatedDevices = std::set<std::string>;

// A set of attributes (a decoding, a merge, a read's result) as the verify mode compares a kept one
// with a fresh one: its names (one gained or lost) and the values of the names both hold. A test's
// stale value loses a name and changes the first value.
extern const Common::Reuse::Fields<AttributeSource, 2> kAttributeFields;
// The same of a read's result: its attributes but the time it took (ATTR_NAME_PERFORM_TIME).
extern const Common::Reuse::Fields<AttributeSource, 2> kResultAttributeFields;

// A list of devices as a field of a kept value (Common::Reuse::FieldOf names it in T): compared by
// the devices' ids in order, shown a line each; a test's stale value loses one.
bool SameDeviceIds(const std::vector<DevicePtr>& kept, const std::vector<DevicePtr>& fresh);
void DeviceIdsText(const std::vector<DevicePtr>& devices, std::string& text);
template <class T, auto Get>
constexpr Common::Reuse::Field<T> DeviceListField(std::string_view name) {
    return {name,
            [](const T& kept, const T& fresh) {
                return SameDeviceIds(Common::Reuse::FieldOf<Get>(kept),
                                     Common::Reuse::FieldOf<Get>(fresh));
            },
            [](const T& value, std::string& text) {
                DeviceIdsText(Common::Reuse::FieldOf<Get>(value), text);
            },
            [](T& kept, const Common::Reuse::Stale& stale) {
                std::vector<DevicePtr>& devices = Common::Reuse::FieldOf<Get>(kept);
                if (devices.empty()) return false;
                devices.erase(devices.begin() +
                              static_cast<std::ptrdiff_t>(stale.Lose(devices.size())));
                return true;
            }};
}

// A subtree as the verify mode renders it, field by field (kSubtreeFields): what it shows of the
// device (everything SubtreeText shows; the attributes alone, no operation evaluated, offered or
// refused, no association: what a tree kept for a while shows of the machine, whatever the lists
// of operations a lookup evaluates then; or the device's own attributes alone), and what a test's
// stale value changed in it.
struct SubtreeView {
    enum class Shows : std::uint8_t { Everything, Attributes, Own };
    explicit SubtreeView(DevicePtr top, Shows what = Shows::Everything, std::string_view own = {})
        : device(std::move(top)), shows(what), ownAttribute(own) {}
    DevicePtr device;
    Shows shows = Shows::Everything;
    // The attribute of the device itself a read sets again, which a test's stale value changes
    // where the subtree holds no physical drive (whose status it changes then).
    std::string_view ownAttribute;
    // Whose write operations a view showing everything shows. All: every device's, evaluated first
    // (SubtreeText). AsEvaluated, a tree as it stands, nothing evaluated: a device whose write
    // operations wait for their evaluation (which a lookup makes afresh, so nothing of them is
    // kept) shows its lists without them, and "write operations pending"; the others are added to
    // found, when given. EvaluatedAs, a subtree read afresh beside one shown so: the devices of
    // shown are evaluated first and shown, every other device shown pending.
    enum class Operations : std::uint8_t { All, AsEvaluated, EvaluatedAs };
    Operations operations = Operations::All;
    EvaluatedDevices* found = nullptr;
    const EvaluatedDevices* shown = nullptr;
    SubtreeView& AsEvaluated(EvaluatedDevices* evaluated) {
        operations = Operations::AsEvaluated;
        found = evaluated;
        return *this;
    }
    SubtreeView& EvaluatedAs(const EvaluatedDevices& evaluated) {
        operations = Operations::EvaluatedAs;
        shown = &evaluated;
        return *this;
    }
    // Planted: the attribute changed in place and what it held (PutBack), and per field shown as
    // a list (offers, refusals, associations, devices) the device whose list lost an element and
    // the element's place in it, as the subtree is rendered.
    DevicePtr changed;
    std::string changedName;
    std::optional<AttributeValue> was;
    struct Lost {
        const Device* at = nullptr;
        std::size_t index = 0;
    };
    std::array<Lost, 4> lost{};
};

// A test's stale value in place, the attributes' (kSubtreeFields): the status of the subtree's
// first physical drive, else the device's own attribute a read sets again (ownAttribute), given a
// text no read gives it.
bool ChangeInPlace(SubtreeView& view, const Common::Reuse::Stale& stale);

// Attributes (changed in place), offers, refusals, associations, devices.
extern const Common::Reuse::Fields<SubtreeView, 5> kSubtreeFields;
Common::Reuse::FieldTexts<5> SubtreeFieldTexts(const SubtreeView& view);
// Puts back in the tree the attribute a test's stale value changed in it (a tree the mode only
// looks at, which no read sets again).
void PutBack(SubtreeView& view);

}  // namespace Core
