// The selectors below a controller (or an array) of TargetResolver: each reads the first target,
// replaces the target list with the devices its word selects, and prints why when none is left.

#include <array>
#include <cctype>
#include <cstddef>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "COMMON/src/TextHelpers.h"
#include "LIBKVTCOMMON/src/TextConversions.h"
#include "LIBKVTCOMMON/src/services/OwningController.h"
#include "LIBKVTSCL/src/base/Conversions.h"
#include "LIBKVTSCL/src/base/ErrorState.h"
#include "LIBKVTSCL/src/core/DriveListSyntax.h"
#include "LIBKVTSCL/src/core/SortKeys.h"
#include "LIBKVTSCL/src/core/TargetResolver.h"
#include "LIBKVTSCL/src/perform/CMFacade.h"
#include "LIBKVTSCL/src/perform/DeviceLookups.h"
#include "LIBKVTSCL/src/perform/DriveLists.h"
#include "LIBKVTSCL/src/perform/DriveTypes.h"
#include "LIBKVTSCL/src/text/CLIKeys.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace {

bool IsSolidStateDrive(const Core::DevicePtr& drive) {
    return KVTSCL_PRIVATE::GetDriveTypeKey(drive, true).find("SSD") != std::string::npos;
}

Core::DeviceList AssociatedDevices(const Core::DevicePtr& device, const char* name) {
    Core::DeviceList found;
    if (!device || !device->HasAssociation(name)) return found;
    const Common::shared_ptr<Core::DeviceAssociation> association = device->GetAssociation(name);
    if (!association) return found;
    for (auto it = association->DevicesBegin(); it != association->DevicesEnd(); ++it)
        found.PushBack(*it);
    return found;
}

Core::DevicePtr FirstAssociated(const Core::DevicePtr& device, const char* name) {
    const Core::DeviceList found = AssociatedDevices(device, name);
    return found.Empty() ? Core::DevicePtr() : *found.begin();
}

std::string NoDrivesIdentified(bool ssdOnly, const std::string& word) {
    return KVTSCL_PRIVATE::FormatString(ssdOnly ? KVTSCL_PRIVATE::STR_CLI_NO_SSD_DRIVES_IDENTIFIED
                                                : KVTSCL_PRIVATE::STR_CLI_NO_DRIVES_IDENTIFIED,
                                        {word});
}

void SelectorError(const CLIPrinter& printer, const std::string& text) {
    printer.PrintError(text, std::string(), 1);
}

}  // namespace

bool TargetResolver::SelectPhysicalDrives(const std::string& word, const std::string& label,
                                          bool ssdOnly) {
    KVTSCL_PRIVATE::AllPhysicalDrivesTargeted = false;
    bool failed = false;
    if (targets_.Empty() || !targets_[0].first) return false;
    const Core::DevicePtr first = targets_[0].first;
    if (word != "all" && KVTSCL_PRIVATE::IsDriveWildcard(word)) {
        const char* kind = word == "allunassigned" ? "ATTR_VALUE_DRIVE_TYPE_UNASSIGNED"
                           : word == "allspares"   ? "ATTR_VALUE_DRIVE_TYPE_SPARE"
                                                   : "ATTR_VALUE_DRIVE_TYPE_DATA";
        targets_.Clear();
        Core::DeviceList found = KVTSCL_PRIVATE::FindTargetDevices(
            first,
            {{ATTR_NAME_TYPE, ATTR_VALUE_TYPE_PHYSICAL_DRIVE}, {ATTR_NAME_DRIVE_TYPE, kind}});
        if (ssdOnly) KeepSSDDrives(found);
        KVTSCL_PRIVATE::ReplaceTargetList(found, targets_);
    } else if (word == "all") {
        Core::DevicePtr root = first;
        targets_.Clear();
        KVTSCL_PRIVATE::AllPhysicalDrivesTargeted = true;
        if ((root->AttributeEquals(ATTR_NAME_TYPE, "ATTR_VALUE_TYPE_ARRAY") ||
             root->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) &&
            root->HasParent() && root->GetParent() &&
            !root->GetParent()->AttributeEquals(ATTR_NAME_TYPE, "ATTR_VALUE_TYPE_MOD_ROOT"))
            root = root->GetParent();
        Core::DeviceList found;
        if (label.empty()) {
            for (auto child = root->ChildrenBegin(); child != root->ChildrenEnd(); ++child)
                if ((*child)->AttributeEquals(ATTR_NAME_TYPE, "ATTR_VALUE_TYPE_ARRAY"))
                    for (const Core::DevicePtr& spare :
                         AssociatedDevices(*child, "ASSOCIATION_SPARE_DRIVE"))
                        found.PushBack(spare);
            // One walk of the subtree; each group takes its drives from it in the walk's order.
            const Core::DeviceList drives = KVTSCL_PRIVATE::FindTargetDevices(
                root, {{ATTR_NAME_TYPE, ATTR_VALUE_TYPE_PHYSICAL_DRIVE}});
            // The association names made once: each is too long for a short string, and every
            // drive is asked.
            static const auto* const transient =
                new std::string("ASSOCIATION_TRANSIENT_DATA_DRIVE");
            static const auto* const data = new std::string("ASSOCIATION_DATA_DRIVE");
            constexpr const char* kinds[] = {"ATTR_VALUE_DRIVE_TYPE_UNASSIGNED",
                                             "ATTR_VALUE_DRIVE_TYPE_HBA_MODE",
                                             "ATTR_VALUE_DRIVE_TYPE_HBA_MODE_PENDING",
                                             "ATTR_VALUE_DRIVE_TYPE_UNSUPPORTED_FOR_RAID"};
            // Each drive's type read once, for the group of its kind.
            std::array<std::vector<const Core::DevicePtr*>, std::size(kinds)> ofKind;
            std::vector<const Core::DevicePtr*> dataDrives;
            std::string made;
            for (const Core::DevicePtr& drive : drives) {
                if (drive->HasAssociation(*transient)) found.PushBack(drive);
                const std::string_view type =
                    KVTSCL_PRIVATE::KnownTextOf(*drive, ATTR_NAME_DRIVE_TYPE, made);
                for (std::size_t kind = 0; kind < std::size(kinds); ++kind)
                    if (type == kinds[kind]) {
                        ofKind[kind].push_back(&drive);
                        break;
                    }
                if (drive->HasAssociation(*data)) dataDrives.push_back(&drive);
            }
            for (const std::vector<const Core::DevicePtr*>& group : ofKind)
                for (const Core::DevicePtr* drive : group) found.PushBack(*drive);
            for (const Core::DevicePtr* drive : dataDrives) found.PushBack(*drive);
        } else {
            found = KVTSCL_PRIVATE::FindTargetDevices(
                root, {{ATTR_NAME_TYPE, ATTR_VALUE_TYPE_PHYSICAL_DRIVE}});
        }
        if (ssdOnly) KeepSSDDrives(found);
        KVTSCL_PRIVATE::ReplaceTargetList(found, targets_);
        arrayLabel_ = label;
        if (!label.empty()) FilterDrivesByArrayLabel(label);
    } else if (word.find('=') != std::string::npos) {
        SelectByNamedValue(word, ATTR_VALUE_TYPE_PHYSICAL_DRIVE);
        if (ssdOnly) {
            KVTSCL_PRIVATE::TargetList kept;
            for (const KVTSCL_PRIVATE::TargetEntry& entry : targets_)
                if (IsSolidStateDrive(entry.first)) kept.PushBack(entry);
            targets_ = kept;
        }
    } else {
        KVTSCL_PRIVATE::StringMap aliases;
        const std::string parsed =
            KVTSCL_PRIVATE::ParseDriveListSyntax(word, aliases, printer_, true);
        if (KVTSCL_PRIVATE::g_cliErrorCode != 0) return false;
        Core::DeviceList drives;
        std::string error;
        bool allUnassigned = false;
        bool rangeUnassigned = false;
        KVTSCL_PRIVATE::ResolveDriveList(CMFacade(printer_), drives,
                                         KVTCOMMON::FindOwningController(first), error, parsed,
                                         std::string(), allUnassigned, rangeUnassigned, aliases);
        targets_.Clear();
        for (const Core::DevicePtr& drive : drives)
            if (!ssdOnly || IsSolidStateDrive(drive))
                targets_.PushBack(KVTSCL_PRIVATE::TargetEntry(drive, false));
        if (!error.empty()) {
            failed = true;
            SelectorError(printer_, error == KVTSCL_PRIVATE::LookupText(
                                                 KVTSCL_PRIVATE::STR_CLI_MULTI_ACTUATOR_LUN)
                                        ? error
                                        : NoDrivesIdentified(ssdOnly, word));
        }
    }
    if (failed) return false;
    if (targets_.Empty()) {
        if (word == "all")
            SelectorError(printer_, KVTSCL_PRIVATE::LookupText(
                                        ssdOnly ? KVTSCL_PRIVATE::STR_CLI_NO_SSD_DRIVES_ON_IT
                                                : KVTSCL_PRIVATE::STR_CLI_NO_DRIVES_ON_IT));
        else
            SelectorError(printer_, NoDrivesIdentified(ssdOnly, word));
        return false;
    }
    return true;
}

bool TargetResolver::SelectByNamedValue(const std::string& word, const std::string& type) {
    if (targets_.Empty() || !targets_[0].first) return false;
    const Core::DevicePtr root = targets_[0].first;
    targets_.Clear();
    const Common::vector<std::string> fields = KVTSCL_PRIVATE::SplitString(word, false, '=');
    const std::string name = fields.Size() > 0 ? fields[0] : std::string();
    const std::string value = fields.Size() > 1 ? fields[1] : std::string();
    const std::string invalid =
        KVTSCL_PRIVATE::FormatString(KVTSCL_PRIVATE::STR_CLI_INVALID_PARAMETERS_WORD, {word});
    if (name == "port") {
        KVTSCL_PRIVATE::ReplaceTargetList(
            KVTSCL_PRIVATE::FindTargetDevices(
                root, {{ATTR_NAME_TYPE, type}, {"ATTR_NAME_PORT", KVTSCL_PRIVATE::ToUpper(value)}}),
            targets_);
        return true;
    }
    if (name == "status") {
        const std::string typed = KVTSCL_PRIVATE::ToUpper(value);
        const char* status = nullptr;
        if (typed ==
            KVTSCL_PRIVATE::ToUpper(KVTSCL_PRIVATE::LookupText("ATTR_VALUE_STATUS_FAILED")))
            status = "ATTR_VALUE_STATUS_FAILED";
        else if (typed ==
                 KVTSCL_PRIVATE::ToUpper(KVTSCL_PRIVATE::LookupText("ATTR_VALUE_STATUS_OK")))
            status = "ATTR_VALUE_STATUS_OK";
        else if (typed == "PREDICTIVEFAILURE")
            status = "ATTR_VALUE_STATUS_PREDICTIVE_FAILURE";
        if (status != nullptr) {
            KVTSCL_PRIVATE::ReplaceTargetList(
                KVTSCL_PRIVATE::FindTargetDevices(
                    root, {{ATTR_NAME_TYPE, type}, {"ATTR_NAME_STATUS", status}}),
                targets_);
            return true;
        }
        if (value == "?")
            printer_.PrintLine(KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_STATUS_OPTIONS));
        else
            SelectorError(printer_, invalid);
        return false;
    }
    if (name == "osname") {
        Core::DeviceList kept;
        for (const Core::DevicePtr& device :
             KVTSCL_PRIVATE::FindTargetDevices(root, {{ATTR_NAME_TYPE, type}}))
            for (const Core::DevicePtr& volume :
                 AssociatedDevices(device, "ASSOCIATION_STORAGE_VOLUME_DEVICE"))
                if (volume->HasAttribute("ATTR_NAME_DRIVE_ACCESS_NAME") &&
                    volume->GetAttributeString("ATTR_NAME_DRIVE_ACCESS_NAME") == value)
                    kept.PushBack(device);
        KVTSCL_PRIVATE::ReplaceTargetList(kept, targets_);
        return true;
    }
    SelectorError(printer_, invalid);
    return false;
}

bool TargetResolver::SelectBackplanes(const std::string& word) {
    if (targets_.Empty() || !targets_[0].first) return false;
    std::string box = word;
    std::string port;
    if (word.find(':') == std::string::npos) {
        if (word == "all") box.clear();
    } else {
        const Common::vector<std::string> fields = KVTSCL_PRIVATE::SplitString(word, true, ':');
        if (fields.Size() == 2) {
            port = KVTSCL_PRIVATE::ToUpper(fields[0]);
            box = KVTSCL_PRIVATE::ToUpper(fields[1]);
        }
    }
    const Core::DevicePtr root = targets_[0].first;
    targets_.Clear();
    std::set<std::string> boxes;
    for (const Core::DevicePtr& backplane : KVTSCL_PRIVATE::FindTargetDevices(
             root, {{ATTR_NAME_TYPE, ATTR_VALUE_TYPE_STORAGE_ENCLOSURE},
                    {"ATTR_NAME_BACKPLANE_PIC_PRESENT", "ATTR_VALUE_BACKPLANE_PIC_PRESENT_TRUE"},
                    {"ATTR_NAME_BACKPLANE_PIC_TYPE", "ATTR_VALUE_BACKPLANE_PIC_TYPE_UBM"}})) {
        const std::string itsBox = backplane->GetAttributeString("ATTR_NAME_BOX");
        if (!box.empty() && itsBox != box) continue;
        if (!port.empty() && backplane->GetAttributeString("ATTR_NAME_PORT") != port) continue;
        if (!boxes.insert(itsBox).second) continue;
        targets_.PushBack(KVTSCL_PRIVATE::TargetEntry(backplane, false));
        if (!box.empty()) break;
    }
    if (!targets_.Empty()) return true;
    SelectorError(printer_, KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_NO_BACKPLANES));
    return false;
}

bool TargetResolver::SelectSEPs(const std::string& word) {
    if (targets_.Empty() || !targets_[0].first) return false;
    const Core::DevicePtr root = targets_[0].first;
    // The enclosure processors become known to the tree before the search.
    for (const Core::DevicePtr& enclosure : KVTSCL_PRIVATE::FindTargetDevices(
             root, {{ATTR_NAME_TYPE, ATTR_VALUE_TYPE_STORAGE_ENCLOSURE}})) {
        if (!enclosure->HasOperation("OPERATION_DISCOVER_SEPS")) continue;
        const Common::shared_ptr<Core::DeviceOperation> discover =
            enclosure->GetOperation("OPERATION_DISCOVER_SEPS");
        if (discover) enclosure->PerformOperation(discover);
    }
    targets_.Clear();
    std::vector<std::pair<std::string, std::string>> criteria = {
        {ATTR_NAME_TYPE, "ATTR_VALUE_TYPE_SEP"}};
    if (word != "all") {
        std::string number;
        for (const char c : word)
            if (c != '-') number += c;
        criteria.emplace_back("ATTR_NAME_DEVICE_NUMBER", KVTSCL_PRIVATE::ToUpper(number));
    }
    for (const Core::DevicePtr& sep : KVTSCL_PRIVATE::FindTargetDevices(root, criteria)) {
        sep->Refresh();
        targets_.PushBack(KVTSCL_PRIVATE::TargetEntry(sep, false));
    }
    if (!targets_.Empty()) return true;
    if (word == "all")
        SelectorError(printer_, KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_NO_SEPS));
    else
        SelectorError(printer_, KVTSCL_PRIVATE::FormatString(KVTSCL_PRIVATE::STR_CLI_NO_SUCH_SEP,
                                                             {KVTSCL_PRIVATE::ToUpper(word)}));
    return false;
}

bool TargetResolver::SelectEnclosures(const std::string& word) {
    if (targets_.Empty() || !targets_[0].first) return false;
    const Core::DevicePtr root = targets_[0].first;
    targets_.Clear();
    Core::DeviceList candidates;
    const Common::vector<std::string> named = KVTCOMMON::SplitString(word, "=");
    if (word == "all") {
        candidates = KVTSCL_PRIVATE::FindTargetDevices(
            root, {{ATTR_NAME_TYPE, ATTR_VALUE_TYPE_STORAGE_ENCLOSURE}});
    } else if (named.Size() > 0 && named[0] == "serialnumber") {
        // The serial number as typed, compared whole (stored ones may carry blanks); an empty
        // one names no enclosure.
        const std::string serial =
            Common::Trim(KVTSCL_PRIVATE::ToUpper(named.Size() > 1 ? named[1] : std::string()));
        if (!serial.empty())
            for (const Core::DevicePtr& enclosure : KVTSCL_PRIVATE::FindTargetDevices(
                     root, {{ATTR_NAME_TYPE, ATTR_VALUE_TYPE_STORAGE_ENCLOSURE}})) {
                if (!enclosure->HasAttribute("ATTR_NAME_SERIAL_NUMBER")) continue;
                if (Common::Trim(Common::ToUpper(
                        enclosure->GetAttributeString("ATTR_NAME_SERIAL_NUMBER"))) != serial)
                    continue;
                candidates.PushBack(enclosure);
                break;
            }
    } else {
        const Common::vector<std::string> fields = KVTSCL_PRIVATE::SplitString(word, true, ':');
        if (fields.Size() == 2) {
            candidates = KVTSCL_PRIVATE::FindTargetDevices(
                root, {{ATTR_NAME_TYPE, ATTR_VALUE_TYPE_STORAGE_ENCLOSURE},
                       {"ATTR_NAME_PORT", KVTSCL_PRIVATE::ToUpper(fields[0])},
                       {"ATTR_NAME_BOX", KVTSCL_PRIVATE::ToUpper(fields[1])}});
        } else if (fields.Size() == 1) {
            for (const Core::DevicePtr& enclosure : KVTSCL_PRIVATE::FindTargetDevices(
                     root, {{ATTR_NAME_TYPE, ATTR_VALUE_TYPE_STORAGE_ENCLOSURE},
                            {"ATTR_NAME_BOX", KVTSCL_PRIVATE::ToUpper(fields[0])}}))
                if (!enclosure->HasAttribute("ATTR_NAME_PORT")) candidates.PushBack(enclosure);
        }
    }
    KVTSCL_PRIVATE::ReplaceTargetList(candidates, targets_);
    if (!targets_.Empty()) return true;
    if (word == "all")
        SelectorError(printer_, KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_NO_ENCLOSURES));
    else
        SelectorError(printer_,
                      KVTSCL_PRIVATE::FormatString(KVTSCL_PRIVATE::STR_CLI_NO_SUCH_ENCLOSURE,
                                                   {KVTSCL_PRIVATE::ToUpper(word)}));
    return false;
}

bool TargetResolver::SelectTapeDrives(const std::string& word) {
    if (targets_.Empty() || !targets_[0].first) return false;
    if (word != "all") {
        SelectorError(printer_,
                      KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_TAPE_DRIVE_SYNTAX));
        return false;
    }
    Core::DevicePtr root = targets_[0].first;
    if (root->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER) &&
        root->HasParent() && root->GetParent() &&
        root->GetParent()->AttributeEquals(ATTR_NAME_TYPE, "ATTR_VALUE_TYPE_STORAGE_SYSTEM"))
        root = root->GetParent();
    targets_.Clear();
    KVTSCL_PRIVATE::ReplaceTargetList(
        KVTSCL_PRIVATE::FindTargetDevices(root, {{ATTR_NAME_TYPE, "ATTR_VALUE_TYPE_TAPE_DRIVE"}}),
        targets_);
    if (!targets_.Empty()) return true;
    SelectorError(printer_,
                  KVTSCL_PRIVATE::FormatString(KVTSCL_PRIVATE::STR_CLI_NO_TAPE_DRIVES, {word}));
    return false;
}

bool TargetResolver::SelectPorts(const std::string& word) {
    if (targets_.Empty() || !targets_[0].first) return false;
    const Core::DevicePtr root = targets_[0].first;
    targets_.Clear();
    Core::DeviceList candidates;
    for (const Core::DevicePtr& port :
         KVTSCL_PRIVATE::FindTargetDevices(root, {{ATTR_NAME_TYPE, "ATTR_VALUE_TYPE_PORT"}})) {
        if (word == "all") {
            candidates.PushBack(port);
        } else if (port->HasAttribute("ATTR_NAME_PORT_NAME") &&
                   Common::ToLower(port->GetAttributeString("ATTR_NAME_PORT_NAME")) == word) {
            candidates.PushBack(port);
            break;
        }
    }
    KVTSCL_PRIVATE::ReplaceTargetList(candidates, targets_);
    if (!targets_.Empty()) return true;
    SelectorError(printer_, KVTSCL_PRIVATE::FormatString(KVTSCL_PRIVATE::STR_CLI_NO_PORTS, {word}));
    return false;
}

bool TargetResolver::SelectLogicalDrives(const std::string& word) {
    if (targets_.Empty() || !targets_[0].first) return false;
    const Core::DevicePtr parent = targets_[0].first;
    const auto volumeId = [](const Core::DevicePtr& device) {
        return device->GetAttributeString("ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER");
    };
    bool reported = false;
    if (word == "all") {
        targets_.Clear();
        // Drives without a volume id are all kept; ids that repeat (a remote copy) once.
        Core::DeviceList kept;
        std::set<std::string> ids;
        for (const Core::DevicePtr& drive : KVTSCL_PRIVATE::FindTargetDevices(
                 parent, {{ATTR_NAME_TYPE, "ATTR_VALUE_TYPE_LOGICAL_DRIVE"}})) {
            const std::string id = volumeId(drive);
            if (id.empty() || ids.insert(id).second) kept.PushBack(drive);
        }
        KVTSCL_PRIVATE::ReplaceTargetList(kept, targets_);
    } else if (word.find('=') != std::string::npos) {
        SelectByNamedValue(word, "ATTR_VALUE_TYPE_LOGICAL_DRIVE");
    } else {
        if (!word.empty() && KVTSCL_PRIVATE::AllCharsMatch(std::isdigit, word)) {
            targets_.Clear();
            const std::string number = std::to_string(std::stoll(word.substr(0, 18)) - 1);
            KVTSCL_PRIVATE::ReplaceTargetList(
                KVTSCL_PRIVATE::FindTargetDevices(
                    parent, {{ATTR_NAME_TYPE, "ATTR_VALUE_TYPE_LOGICAL_DRIVE"},
                             {"ATTR_NAME_DRIVE_NUMBER", number}}),
                targets_);
        } else {
            SelectorError(printer_, KVTSCL_PRIVATE::FormatString(
                                        KVTSCL_PRIVATE::STR_CLI_TARGET_INVALID_LD, {word}));
            reported = true;
        }
        if (targets_.Empty()) {
            // A remote volume answers to its own volume number.
            for (const Core::DevicePtr& volume : KVTSCL_PRIVATE::FindTargetDevices(
                     parent, {{ATTR_NAME_TYPE, "ATTR_VALUE_TYPE_REMOTE_VOLUME"}}))
                if (volume->GetAttributeString("ATTR_NAME_VOLUME_NUMBER") == word) {
                    Core::DeviceList one;
                    one.PushBack(volume);
                    KVTSCL_PRIVATE::ReplaceTargetList(one, targets_);
                    break;
                }
        }
    }
    if (!targets_.Empty()) return !reported;
    if (word != "all") {
        SelectorError(printer_, KVTSCL_PRIVATE::FormatString(
                                    KVTSCL_PRIVATE::STR_CLI_TARGET_NO_SUCH_LD, {word}));
    } else if (parent->AttributeEquals(
                   "ATTR_NAME_ENCRYPTION_HAS_LOCKED_VOLUMES_MISSING_BOOT_PASSWORD",
                   "ATTR_VALUE_ENCRYPTION_HAS_LOCKED_VOLUMES_MISSING_BOOT_PASSWORD_TRUE")) {
        SelectorError(printer_,
                      KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_TARGET_LOCKED_VOLUMES));
    } else {
        SelectorError(printer_, KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_TARGET_NO_LDS));
    }
    return false;
}

void TargetResolver::FilterDrivesByArrayLabel(const std::string& label) {
    Core::DeviceList kept;
    for (const KVTSCL_PRIVATE::TargetEntry& entry : targets_) {
        const Core::DevicePtr& drive = entry.first;
        Core::DevicePtr deciding = FirstAssociated(drive, "ASSOCIATION_DATA_DRIVE");
        if (!deciding) deciding = FirstAssociated(drive, "ASSOCIATION_TRANSIENT_DATA_DRIVE");
        if (!deciding)
            for (const Core::DevicePtr& array :
                 AssociatedDevices(drive, "ASSOCIATION_SPARE_DRIVE")) {
                if (array->AttributeEquals("ATTR_NAME_ARRAY_LABEL", label))
                    deciding = array;
                else
                    KVTSCL_PRIVATE::RecordSparePlacement(drive, array);
            }
        if (deciding && deciding->AttributeEquals("ATTR_NAME_ARRAY_LABEL", label))
            kept.PushBack(drive);
    }
    targets_.Clear();
    for (const Core::DevicePtr& drive : kept)
        targets_.PushBack(KVTSCL_PRIVATE::TargetEntry(drive, false));
}

void TargetResolver::KeepSSDDrives(Core::DeviceList& devices) const {
    Core::DeviceList kept;
    for (const Core::DevicePtr& device : devices)
        if (IsSolidStateDrive(device)) kept.PushBack(device);
    devices = kept;
}
