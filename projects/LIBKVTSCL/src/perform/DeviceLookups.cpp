/*
 * Answers where a device sits in the tree and what it counts as: its enclosure, array or port, its
 * addressing, its effective drive type, its related devices and the drive at a typed location.
 * Questions that climb or follow an association mostly answer the device itself when they find
 * nothing better, so the type of the answer must be tested. Questions that look down run a
 * DeviceFinder, often after testing the asked device first. DriveLocator lists the drives of one
 * tree once and filters that list at each Find, while FindDriveByLocation walks the tree each
 * time.
 */
#include "LIBKVTSCL/src/perform/DeviceLookups.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

#include "COMMON/src/Synchronization.h"
#include "COMMON/src/TextHelpers.h"
#include "LIBKVTCOMMON/src/services/OwningController.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/AttributeSource.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/CapabilityFinder.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceAssociation.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace KVTSCL_PRIVATE {

namespace {

constexpr char kStorageSystem[] = "ATTR_VALUE_TYPE_STORAGE_SYSTEM";

// (device type, related device type, association) of GetRelatedDevices.
struct RelatedTriple {
    const char* deviceType;
    const char* relatedType;
    const char* association;
};
// An associated device counts as related only when the association and both types stand together
// in one row. Children need no row, as GetRelatedDevices takes them separately.
constexpr RelatedTriple kRelatedTriples[] = {
    {"ATTR_VALUE_TYPE_STORAGE_SYSTEM", "ATTR_VALUE_TYPE_INITIATOR",
     "ASSOCIATION_INITIATOR_WITH_ACCESS"},
    {"ATTR_VALUE_TYPE_STORAGE_SYSTEM", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE",
     "ASSOCIATION_UNASSIGNED_PHYSICAL_DRIVE"},
    {ATTR_VALUE_TYPE_ARRAY_CONTROLLER, "ATTR_VALUE_TYPE_PHYSICAL_DRIVE",
     "ASSOCIATION_UNASSIGNED_PHYSICAL_DRIVE"},
    {"ATTR_VALUE_TYPE_ARRAY", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE", "ASSOCIATION_SPARE_DRIVE"},
    {"ATTR_VALUE_TYPE_ARRAY", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE", "ASSOCIATION_DATA_DRIVE"},
    {"ATTR_VALUE_TYPE_ARRAY", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE", "ASSOCIATION_TRANSIENT_DATA_DRIVE"},
    {"ATTR_VALUE_TYPE_LOGICAL_DRIVE", "ATTR_VALUE_TYPE_INITIATOR",
     "ASSOCIATION_INITIATOR_WITH_ACCESS"},
};

bool IsRelatedTriple(const std::string& deviceType, const std::string& relatedType,
                     const std::string& association) {
    for (const RelatedTriple& triple : kRelatedTriples)
        if (deviceType == triple.deviceType && relatedType == triple.relatedType &&
            association == triple.association)
            return true;
    return false;
}

// Answers the root itself when it is valid and of the type, else the first such device the
// downward search meets, or an empty pointer. An empty root is handed straight back.
Core::DevicePtr FindFirstOfType(const Core::DevicePtr& root, const char* type) {
    if (!root) return root;
    {
        // The search's first step, under the tree mutex as the search takes it, without a finder:
        // the callers mostly ask a device of the type.
        const Common::shared_ptr<Core::Device::TreeMutex> mutex = root->GetTreeMutex();
        // The lock is held only for this block and is released before the finder below starts its
        // own search. The local mutex pointer keeps the mutex alive for as long as the lock uses
        // it.
        const Common::Synchronization::ScopedMutexLock<Core::Device::TreeMutex> lock(*mutex);
        if (root->IsValid() && root->AttributeEquals(ATTR_NAME_TYPE, type)) return root;
    }
    Core::DeviceFinder finder(root);
    finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(type));
    return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
}

// The cast is needed because isdigit is undefined for a negative char other than EOF.
bool IsDecimalDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// The two-character rule of LocationLess for port texts that differ.
bool TwoCharacterPortLess(const std::string& a, const std::string& b) {
    // Both texts must have exactly two characters, which LocationLess checks. Two digits at the
    // end compare as text, and a letter comes before a digit, so "1I" precedes "10". With the same
    // letter the first character decides, "1I" before "2I"; between an E and another letter the E
    // comes last, "1I" before "1E".
    const bool aDigit = IsDecimalDigit(a[1]);
    const bool bDigit = IsDecimalDigit(b[1]);
    if (aDigit && bDigit) return a < b;
    if (aDigit) return false;
    if (bDigit) return true;
    // Compared as signed characters so that the order is the same whether the platform's char is
    // signed or not.
    if (a[1] == b[1]) return static_cast<signed char>(a[0]) < static_cast<signed char>(b[0]);
    return a[1] != 'E';
}

// The decimal number at the start of text: blanks, an optional sign, digits, an optional
// fraction; no exponent and no other notation. 0 when there is none.
double ReadDecimalNumber(const std::string& text) {
    // The scan picks out the characters strtod may see, as strtod alone would also take exponents,
    // hexadecimal, "inf" and "nan". So "12e3" reads as 12, "0x1F" as 0 and " -4.5 GB" as -4.5.
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    const std::size_t start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < text.size() && IsDecimalDigit(text[i])) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDecimalDigit(text[i])) ++i, ++digits;
    }
    // Digits on both sides of the point are counted together: ".5" and "3." are numbers, while
    // "-." and a lone sign read as 0.
    if (digits == 0) return 0;
    const std::string number = text.substr(start, i - start);
    return std::strtod(number.c_str(), nullptr);
}

// value truncated toward zero, held to the 32-bit range.
std::int32_t SaturatedInt32(double value) {
    // The range is tested before the cast, because converting a double outside the 32-bit range is
    // undefined. Written as negations, the tests also catch a NaN, which fails every comparison
    // and so takes the lower limit here.
    if (!(value > std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    if (!(value < std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::trunc(value));
}

// The step is added while the number is still a double, so "2147483647" plus 1 is held at the
// limit and does not overflow. A fraction is cut off after the step: "2.7" plus 1 gives "3".
std::string ShiftedNumberText(const std::string& text, double step) {
    return Common::Int32ToDecimal(SaturatedInt32(ReadDecimalNumber(text) + step));
}

}  // namespace

// A missing device, a missing association and an association with no devices all give the same
// empty pointer, so a caller has one test to make.
Core::DevicePtr FirstAssociatedDevice(const Core::DevicePtr& device, const char* association) {
    if (!device || !device->HasAssociation(association)) return Core::DevicePtr();
    const Common::shared_ptr<Core::DeviceAssociation> found = device->GetAssociation(association);
    if (!found || found->DevicesBegin() == found->DevicesEnd()) return Core::DevicePtr();
    return *found->DevicesBegin();
}

// False for an empty pointer and for a device without a type, so callers can pass the result of a
// lookup or GetParent() without testing it first.
bool IsDeviceType(const Core::DevicePtr& device, const std::string& type) {
    return device && device->HasAttribute(ATTR_NAME_TYPE) &&
           device->AttributeEquals(ATTR_NAME_TYPE, type);
}

// Climbs the parents to the nearest storage enclosure, starting with the device itself. The climb
// also stops at a device without a type.
Core::DevicePtr FindOwningEnclosure(Core::DevicePtr device) {
    if (!device) return device;
    Core::DevicePtr current = device;
    while (current->HasParent() && current->HasAttribute(ATTR_NAME_TYPE) &&
           !current->AttributeEquals(ATTR_NAME_TYPE, "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE")) {
        const Core::DevicePtr parent = current->GetParent();
        if (!parent) break;
        current = parent;
    }
    // A climb that ended on some other typed device gives back the one asked about, not the top of
    // the tree. Since the answer need not be an enclosure, callers test its type, as
    // StorageEnclosureOf does.
    if (current->HasAttribute(ATTR_NAME_TYPE) &&
        !current->AttributeEquals(ATTR_NAME_TYPE, "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE"))
        return device;
    return current;
}

// Follows a drive's association to its array, answers a logical drive with its parent and gives
// everything else back unchanged. The answer is empty only for an empty device, so the caller must
// test whether it really is an array.
Core::DevicePtr FindArrayOfDevice(Core::DevicePtr device) {
    if (!device) return device;
    // The names made once, not per call: each is too long for a short string, and a sort asks this
    // for every drive it meets.
    static const auto* const associations = new std::array<std::string, 3>{
        "ASSOCIATION_DATA_DRIVE", "ASSOCIATION_TRANSIENT_DATA_DRIVE", "ASSOCIATION_SPARE_DRIVE"};
    Core::DevicePtr taken = device;
    {
        // One walk over the associations, under the tree mutex as GetAssociation takes it: the
        // first of the names in their order above that the device has, not three searches.
        const Common::shared_ptr<Core::Device::TreeMutex> mutex = device->GetTreeMutex();
        const Common::Synchronization::ScopedMutexLock<Core::Device::TreeMutex> lock(*mutex);
        const Core::DeviceAssociation* found = nullptr;
        // rank is the place of the best name found so far, and only names before it are still
        // tried. A device listing its spare association before its data association first gets
        // rank 2, then 0, and rank 0 ends the walk as nothing can precede it.
        std::size_t rank = associations->size();
        const auto end = device->AssociationsEnd();
        for (auto it = device->AssociationsBegin(); it != end && rank != 0; ++it) {
            if (!*it) continue;
            const std::string& name = (*it)->GetName();
            for (std::size_t i = 0; i < rank; ++i) {
                if (name != (*associations)[i]) continue;
                // This plain pointer is used only while the lock is held; what leaves the block is
                // taken, a shared pointer that keeps its device alive.
                found = it->Get();
                rank = i;
                break;
            }
        }
        // An association without a device leaves the device itself.
        if (found && found->DevicesBegin() != found->DevicesEnd() && *found->DevicesBegin())
            taken = *found->DevicesBegin();
    }
    // The type looked up once for both tests.
    static constexpr KnownName kType = ATTR_NAME_TYPE;
    const Core::AttributeValue* type = taken->FindAttribute(kType.text, kType.key);
    if (!type) return taken;
    const std::string* held = type->Get<std::string>();
    const std::string made = held ? std::string() : type->ToString();
    const std::string_view text = held ? std::string_view(*held) : std::string_view(made);
    // With no association to follow, taken is still the device, so a logical drive arrives here as
    // itself and its parent is the answer. One without a parent answers itself.
    if (text == "ATTR_VALUE_TYPE_LOGICAL_DRIVE") {
        const Core::DevicePtr parent = device->GetParent();
        return parent ? parent : device;
    }
    // An association that led to something other than an array is dropped, and the device asked
    // about is the answer.
    return text == "ATTR_VALUE_TYPE_ARRAY" ? taken : device;
}

// Falls back to the device itself, so for a given device the answer is never empty and
// GetEffectiveDriveType can read the port mode from it without a test.
Core::DevicePtr FindPortOfDevice(Core::DevicePtr device) {
    if (!device) return device;
    const Core::DevicePtr port = FirstAssociatedDevice(device, "ASSOCIATION_PORT_DEVICE");
    return port ? port : device;
}

// Hands out another pointer to the same device; the device itself is not copied.
Core::DevicePtr CopyDevicePointer(const Core::DevicePtr& device) {
    return device;
}

bool IsValidPhysicalDrive(Core::Device& device) {
    static constexpr KnownName kType = ATTR_NAME_TYPE;
    return device.AttributeEquals(kType.text, kType.key, ATTR_VALUE_TYPE_PHYSICAL_DRIVE) &&
           device.IsValid();
}

// For a device that is not itself the drive, the first drive found below speaks for the whole
// tree: if that one lacks a box or a bay the answer is false, whatever later drives have.
bool UsesBoxBayAddressing(const Core::DevicePtr& device, bool tape) {
    if (!device) return false;
    const auto boxBay = [](Core::Device& drive) {
        return drive.HasAttribute("ATTR_NAME_BOX") && drive.HasAttribute("ATTR_NAME_BAY");
    };
    // A drive asked of itself (the usual question) is the search's first find.
    if (!tape && IsValidPhysicalDrive(*device)) return boxBay(*device);
    const Core::DevicePtr drive =
        FindFirstOfType(device, tape ? ATTR_VALUE_TYPE_TAPE_DRIVE : ATTR_VALUE_TYPE_PHYSICAL_DRIVE);
    return drive && boxBay(*drive);
}

// Follows the same rule as UsesBoxBayAddressing with the port alone: a valid physical drive
// answers for itself, anything else by the first drive below it.
bool UsesPortAddressing(const Core::DevicePtr& device) {
    if (!device) return false;
    if (IsValidPhysicalDrive(*device)) return device->HasAttribute("ATTR_NAME_PORT");
    const Core::DevicePtr drive = FindFirstOfType(device, ATTR_VALUE_TYPE_PHYSICAL_DRIVE);
    return drive && drive->HasAttribute("ATTR_NAME_PORT");
}

// Gives the drive's stored type unless that is unsupported for RAID, in which case the
// controller's and port's modes decide what the drive counts as. Anything but a physical drive
// answers an empty text.
std::string GetEffectiveDriveType(const Core::DevicePtr& device) {
    if (!IsDeviceType(device, ATTR_VALUE_TYPE_PHYSICAL_DRIVE)) return std::string();
    std::string type = device->GetAttributeString("ATTR_NAME_DRIVE_TYPE");
    if (type != "ATTR_VALUE_DRIVE_TYPE_UNSUPPORTED_FOR_RAID") return type;
    const bool exposed = device->IsAttributeTrue("ATTR_NAME_DRIVE_EXPOSED_TO_OS");
    const Core::DevicePtr controller = KVTCOMMON::FindOwningController(device);
    const Core::DevicePtr port = FindPortOfDevice(device);
    const bool controllerHba =
        controller->AttributeEquals("ATTR_NAME_CONTROLLER_MODE", "ATTR_VALUE_CONTROLLER_MODE_HBA");
    const bool portHba = port->AttributeEquals("ATTR_NAME_PORT_MODE", "ATTR_VALUE_PORT_MODE_HBA");
    const bool portMixed =
        port->AttributeEquals("ATTR_NAME_PORT_MODE", "ATTR_VALUE_PORT_MODE_MIXED");
    const bool noMixedMode = controller->IsAttributeFalse("ATTR_NAME_HBA_MIXED_MODE_SUPPORTED");
    // The order of these three tests matters, as each may overwrite the one before. Here an
    // exposed drive becomes HBA mode and a drive not exposed becomes hidden; when none of the
    // conditions holds, the stored type stays.
    if (controllerHba || portHba || noMixedMode)
        type =
            exposed ? "ATTR_VALUE_DRIVE_TYPE_HBA_MODE" : "ATTR_VALUE_DRIVE_TYPE_UNSUPPORTED_HIDDEN";
    // A port in mixed mode hides a drive that is not exposed, even when neither the controller nor
    // the port is in HBA mode. An exposed drive is left as the test above decided.
    if (portMixed && !exposed) type = "ATTR_VALUE_DRIVE_TYPE_UNSUPPORTED_HIDDEN";
    // Tested last so that a pending change to HBA mode on a controller without mixed mode wins
    // over both results above, exposed or not.
    if (noMixedMode && controller->AttributeEquals("ATTR_NAME_PENDING_CONTROLLER_MODE",
                                                   "ATTR_VALUE_PENDING_CONTROLLER_MODE_HBA"))
        type = "ATTR_VALUE_DRIVE_TYPE_HBA_MODE_PENDING";
    return type;
}

// Gives the same answer as GetEffectiveDriveType but copies no text in the usual case. The view
// points into the device's attribute or into made, so it lasts only while both stay unchanged.
std::string_view EffectiveDriveTypeText(const Core::DevicePtr& device, std::string& made) {
    if (!device || KnownTextOf(*device, ATTR_NAME_TYPE, made) != ATTR_VALUE_TYPE_PHYSICAL_DRIVE)
        return std::string_view();
    // made can be used again here because the comparison with the first text is already over.
    const std::string_view type = KnownTextOf(*device, "ATTR_NAME_DRIVE_TYPE", made);
    // Only a drive unsupported for RAID has an effective type other than its own.
    if (type != "ATTR_VALUE_DRIVE_TYPE_UNSUPPORTED_FOR_RAID") return type;
    made = GetEffectiveDriveType(device);
    return made;
}

std::string_view AttributeTextOf(const Core::Device& device, std::string_view name,
                                 std::string& made) {
    // The name is the caller's: its key is made by the call, not by code inlined here.
    return ValueTextOf(device.FindAttribute(name, Core::AttributeNameKey(name)), made);
}

std::string_view KnownTextOf(const Core::Device& device, KnownName name, std::string& made) {
    return ValueTextOf(device.FindAttribute(name.text, name.key), made);
}

// A held text is answered in place and made is left untouched, so a caller must read the returned
// view and never made itself. An absent value gives an empty view, the same as an empty text.
std::string_view ValueTextOf(const Core::AttributeValue* value, std::string& made) {
    if (!value) return std::string_view();
    if (const std::string* held = value->Get<std::string>()) return *held;
    made = value->ToString();
    return made;
}

// Two devices that both lack the attribute do not count as having the same interface; it must be
// present on both sides and equal.
bool HaveSameInterface(const Core::DevicePtr& a, const Core::DevicePtr& b) {
    return a && b && a->HasAttribute("ATTR_NAME_INTERFACE") &&
           b->HasAttribute("ATTR_NAME_INTERFACE") &&
           a->GetAttributeString("ATTR_NAME_INTERFACE") ==
               b->GetAttributeString("ATTR_NAME_INTERFACE");
}

// Both attributes must match on one device. The list is in the order of the downward walk, not
// sorted by location.
Core::DeviceList UnassignedDrives(const Core::DevicePtr& under) {
    Core::DeviceFinder finder(under);
    finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_PHYSICAL_DRIVE));
    finder.AddAttribute("ATTR_NAME_DRIVE_TYPE",
                        Core::AttributeValue("ATTR_VALUE_DRIVE_TYPE_UNASSIGNED"));
    Core::DeviceList found;
    finder.FindAll(found, Core::DeviceFinder::DIRECTION_DOWN);
    return found;
}

// Cuts at the first star: "3*" gives "3". Without a star find answers npos, and substr then takes
// the whole text.
std::string StripStarSuffix(const std::string& text) {
    return text.substr(0, text.find('*'));
}

// Takes its list of drives once, so a drive added to the tree afterwards is not found through it.
// With an empty root there is no list, and each search walks the tree.
DriveLocator::DriveLocator(const Core::DevicePtr& root) : root_(root) {
    if (!root) return;
    Core::DeviceFinder finder(root);
    finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_PHYSICAL_DRIVE));
    finder.FindAll(drives_, Core::DeviceFinder::DIRECTION_DOWN);
}

// The finder must ask for physical drives, as Find's does, because the kept list holds nothing
// else.
void DriveLocator::FindAll(Core::DeviceFinder& finder, const Core::DevicePtr& root,
                           Core::DeviceList& found) const {
    // The list stands only for the tree it was taken from. A search below any other device, such
    // as a data drive reached through an array, needs the finder's own walk.
    if (!root_ || root != root_) {
        finder.FindAll(found, Core::DeviceFinder::DIRECTION_DOWN);
        return;
    }
    // The listing walked the tree in the finder's order, skipping what it skips: the drives that
    // pass the finder's test are what its own walk would find.
    const Common::shared_ptr<Core::Device::TreeMutex> mutex = root->GetTreeMutex();
    const Common::Synchronization::ScopedMutexLock<Core::Device::TreeMutex> lock(*mutex);
    // Validity is tested again because a drive may have lost it since the list was taken.
    for (const Core::DevicePtr& drive : drives_)
        if (drive->IsValid() && finder.Matches(drive)) found.PushBack(drive);
}

// An empty locator has no list, so this searches the tree as it is at the call. It suits a single
// question; a run of them is cheaper through one DriveLocator.
Core::DevicePtr FindDriveByLocation(Core::DevicePtr root, const std::vector<std::string>& parts,
                                    bool unassignedOnly) {
    return DriveLocator(Core::DevicePtr()).Find(root, parts, unassignedOnly);
}

// Reads two parts as box and bay, three as port, box and bay, and four as those with a logical
// unit after them: "1I:1:3" arrives as "1I", "1", "3". The answer is the first drive that matches
// in the search's order, or an empty pointer.
Core::DevicePtr DriveLocator::Find(Core::DevicePtr root, const std::vector<std::string>& parts,
                                   bool unassignedOnly) const {
    if (!root) return root;
    // An array reaches its drives by association, so each data drive is searched as a root of its
    // own. The first that matches becomes the root for the steps below, which then run again on
    // that drive; when none matches, the array stays the root.
    if (IsDeviceType(root, "ATTR_VALUE_TYPE_ARRAY") &&
        root->HasAssociation("ASSOCIATION_DATA_DRIVE")) {
        const Common::shared_ptr<Core::DeviceAssociation> data =
            root->GetAssociation("ASSOCIATION_DATA_DRIVE");
        for (auto it = data->DevicesBegin(); it != data->DevicesEnd(); ++it) {
            if (Core::DevicePtr drive = Find(*it, parts, unassignedOnly)) {
                root = drive;
                break;
            }
        }
    }
    const std::size_t count = parts.size();
    if (count < 2) return Core::DevicePtr();
    if (UsesPortAddressing(root) && count > 4) return Core::DevicePtr();
    // Without box and bay on the first drive below the root there is nothing to compare the typed
    // parts with.
    if (!UsesBoxBayAddressing(root, false)) return Core::DevicePtr();

    const bool withPort = count == 3 || count == 4;
    // Builds a new finder for each port text, as the attributes to match are added to it. The root
    // is captured by reference and is the one the array step may have replaced.
    auto search = [&](const std::string& port) {
        Core::DeviceFinder finder(root);
        finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_PHYSICAL_DRIVE));
        if (unassignedOnly)
            finder.AddAttribute("ATTR_NAME_DRIVE_TYPE",
                                Core::AttributeValue("ATTR_VALUE_DRIVE_TYPE_UNASSIGNED"));
        if (withPort) {
            finder.AddAttribute("ATTR_NAME_PORT", Core::AttributeValue(port));
            finder.AddAttribute("ATTR_NAME_BOX", Core::AttributeValue(parts[1]));
            finder.AddAttribute("ATTR_NAME_BAY", Core::AttributeValue(StripStarSuffix(parts[2])));
        } else {
            finder.AddAttribute("ATTR_NAME_BOX", Core::AttributeValue(parts[0]));
            finder.AddAttribute("ATTR_NAME_BAY", Core::AttributeValue(StripStarSuffix(parts[1])));
        }
        Core::DeviceList found;
        FindAll(finder, root, found);
        return found;
    };
    Core::DeviceList found = search(withPort ? parts[0] : std::string());
    // The port is tried as typed first and then in lower case, so "1I" also finds a drive that
    // holds "1i". The reverse does not work: "1i" typed never finds "1I".
    if (found.Size() == 0 && withPort) found = search(Common::ToLower(parts[0]));
    if (found.Size() == 0) return Core::DevicePtr();
    const Core::DevicePtr first = *found.Begin();
    // With fewer than four parts, or for a drive without separate logical units, the first match
    // is the answer, and a fourth part is then ignored.
    if (count != 4 || !first->IsAttributeTrue("ATTR_NAME_IS_MULTI_ACTUATOR_DRIVE") ||
        !first->HasAttribute("ATTR_NAME_LUN_NUMBER"))
        return first;
    // The fourth part names one logical unit of the drive, counted from 1.
    const std::string typed = IncrementNumberText(DecrementNumberText(parts[3]));
    // Units are held from 0 and typed from 1, so the held number is raised by one before
    // comparing: typed "2" finds LUN 1. Sending the typed text down and up again brings it to the
    // same plain form, so "02" matches as well.
    for (const Core::DevicePtr& drive : found)
        if (drive->HasAttribute("ATTR_NAME_LUN_NUMBER") &&
            IncrementNumberText(drive->GetAttributeString("ATTR_NAME_LUN_NUMBER")) == typed)
            return drive;
    // A unit that does not exist gives no drive, not the first one found, so a wrong number cannot
    // pick a neighbouring unit.
    return Core::DevicePtr();
}

// Finds the capability node that names the argument, then looks among its children for one holding
// the value under the argument's own name. An argument the operation does not list for this device
// answers false, the same as a value it does not allow.
bool IsAllowedArgumentValue(const Core::DevicePtr& device,
                            const Common::shared_ptr<Core::DeviceOperation>& operation,
                            const std::string& argument, const std::string& value) {
    if (!device || !operation) return false;
    Core::CapabilityFinder finder(operation->GetCapability(device));
    finder.AddAttribute("ATTR_NAME_ATTRIBUTE_NAME", Core::AttributeValue(argument));
    const Common::shared_ptr<Core::Capability> found = finder.FindFirst();
    if (!found) return false;
    for (auto it = found->ChildrenBegin(); it != found->ChildrenEnd(); ++it)
        if (*it && (*it)->AttributeEquals(argument, value)) return true;
    return false;
}

// Gathers from the associations, then the children and, for a controller or storage system, the
// tape drives at any depth. An empty filter lets every type through; otherwise only devices of
// that type are taken.
Core::DeviceList GetRelatedDevices(const Core::DevicePtr& device, const std::string& filter) {
    Core::DeviceList related;
    if (!device) return related;
    auto passes = [&](const Core::DevicePtr& candidate) {
        return filter.empty() || IsDeviceType(candidate, filter);
    };
    const std::string type = device->GetAttributeString(ATTR_NAME_TYPE);
    for (auto a = device->AssociationsBegin(); a != device->AssociationsEnd(); ++a) {
        if (!*a) continue;
        for (auto d = (*a)->DevicesBegin(); d != (*a)->DevicesEnd(); ++d)
            if (*d && passes(*d) &&
                IsRelatedTriple(type, (*d)->GetAttributeString(ATTR_NAME_TYPE), (*a)->GetName()))
                related.PushBack(*d);
    }
    const bool controller = type == ATTR_VALUE_TYPE_ARRAY_CONTROLLER || type == kStorageSystem;
    for (auto c = device->ChildrenBegin(); c != device->ChildrenEnd(); ++c) {
        if (!*c || !passes(*c)) continue;
        // A controller's drives are not taken as children: the unassigned ones come in through
        // their association above and tape drives through the search below, so taking them here
        // would list them twice.
        if (controller && (IsDeviceType(*c, ATTR_VALUE_TYPE_PHYSICAL_DRIVE) ||
                           IsDeviceType(*c, ATTR_VALUE_TYPE_TAPE_DRIVE)))
            continue;
        related.PushBack(*c);
    }
    // The finder ignores the filter, so it runs only when tape drives are wanted.
    if (controller && (filter.empty() || filter == ATTR_VALUE_TYPE_TAPE_DRIVE)) {
        Core::DeviceFinder finder(device);
        finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_TAPE_DRIVE));
        finder.FindAll(related, Core::DeviceFinder::DIRECTION_DOWN);
    }
    // Each source adds devices in an order of its own, so the list is sorted as a whole once it is
    // complete.
    SortDeviceListByLocation(related.Begin(), related.End());
    return related;
}

bool LocationLess(const Core::DevicePtr& a, const Core::DevicePtr& b) {
    if (!a || !b || !a->HasAttribute("ATTR_NAME_PORT") || !b->HasAttribute("ATTR_NAME_PORT"))
        return true;
    const std::string portA = a->GetAttributeString("ATTR_NAME_PORT");
    const std::string portB = b->GetAttributeString("ATTR_NAME_PORT");
    // Ports decide before boxes, and boxes before bays. Except for two texts of two characters,
    // ports of one length compare as text and a shorter one comes first, so "9" precedes "10".
    if (portA != portB) {
        if (portA.size() == 2 && portB.size() == 2) return TwoCharacterPortLess(portA, portB);
        if (portA.size() == portB.size()) return portA < portB;
        return portA.size() < portB.size();
    }
    if (!a->HasAttribute("ATTR_NAME_BOX") || !b->HasAttribute("ATTR_NAME_BOX")) return true;
    const std::string boxA = a->GetAttributeString("ATTR_NAME_BOX");
    const std::string boxB = b->GetAttributeString("ATTR_NAME_BOX");
    // Boxes are compared as numbers, because as text "10" would come before "2". Bays are compared
    // the same way below.
    if (boxA != boxB) return Common::StringToInt(boxA) < Common::StringToInt(boxB);
    if (!a->HasAttribute("ATTR_NAME_BAY") || !b->HasAttribute("ATTR_NAME_BAY")) return true;
    return Common::StringToInt(a->GetAttributeString("ATTR_NAME_BAY")) <
           Common::StringToInt(b->GetAttributeString("ATTR_NAME_BAY"));
}

// A text without a number at its start counts as 0 and gives "1"; "7" gives "8".
std::string IncrementNumberText(const std::string& text) {
    return ShiftedNumberText(text, 1);
}

// Goes below zero without stopping: "1" gives "0" and "0" gives "-1". Only the lower 32-bit limit
// holds it.
std::string DecrementNumberText(const std::string& text) {
    return ShiftedNumberText(text, -1);
}

}  // namespace KVTSCL_PRIVATE
