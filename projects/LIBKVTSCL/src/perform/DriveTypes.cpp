/*
 * Translates between a drive, its type key and the word shown for that key, and checks a drive
 * type the user typed. The questions about a drive all start from GetDriveTypeKey, while typed
 * text first passes through AsDriveTypeKey so that it can be compared with such keys.
 * ParseDriveType tests it against the word table alone; ResolveDriveTypeOption tests it against
 * the types found below a controller, and answers "?" with a listing of them.
 */
#include "LIBKVTSCL/src/perform/DriveTypes.h"

#include <set>
#include <string_view>

#include "COMMON/src/CompilerQuirks.h"
#include "COMMON/src/TextHelpers.h"
#include "LIBKVTSCL/src/perform/AttributeKeyWords.h"
#include "LIBKVTSCL/src/perform/AttributeValueWords.h"
#include "LIBKVTSCL/src/perform/CMFacade.h"
#include "LIBKVTSCL/src/perform/Capabilities.h"
#include "LIBKVTSCL/src/perform/OptionKeys.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "STORAGEMOD/schema/src/controller/ControllerValueTexts.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFinder.h"

namespace KVTSCL_PRIVATE {

namespace {

constexpr char kDriveTypePrefix[] = "ATTR_VALUE_ARRAY_DRIVE_";

// The typed text as a key: "?" and texts holding the prefix's name (without its last "_") as
// they are, a word behind the key prefix in capitals.
std::string AsDriveTypeKey(const std::string& text) {
    // sizeof also counts the closing NUL, so taking off 2 removes that and the last "_": 24
    // becomes the 22 characters of "ATTR_VALUE_ARRAY_DRIVE".
    const std::string_view mark(kDriveTypePrefix, sizeof(kDriveTypePrefix) - 2);
    if (text == "?" || text.find(mark) != std::string::npos) return text;
    // "sas" becomes "ATTR_VALUE_ARRAY_DRIVE_SAS"; an empty text becomes the bare prefix.
    return kDriveTypePrefix + Common::ToUpper(text);
}

}  // namespace

// The empty key for a null drive is what lets IsSelfEncryptingDrive and GetSedKindKey take a null
// device.
std::string GetDriveTypeKey(Common::shared_ptr<Core::Device> drive, bool withSedPart) {
    if (!drive) return std::string();
    return DriveTypeKeyOf(*drive, withSedPart);
}

std::string GetDriveTypeWord(Common::shared_ptr<Core::Device> drive, bool withSedPart) {
    return AttributeKeyToCLIWord(drive, GetDriveTypeKey(drive, withSedPart));
}

bool HasNoDriveTypeWord(Common::shared_ptr<Core::Device> device) {
    if (!device || !device->AttributeEquals("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE") ||
        !device->HasAttribute("ATTR_NAME_INTERFACE"))
        return true;
    // An empty or one-character word counts as none. A key missing from the word table comes back
    // as itself, so it is long enough to count as a word.
    return GetDriveTypeWord(device, true).size() < 2;
}

bool IsSelfEncryptingDrive(Common::shared_ptr<Core::Device> device) {
    return GetDriveTypeKey(device, true).find("_SED") != std::string::npos;
}

// The enterprise test comes second and wins when both attributes are true. A self-encrypting drive
// with neither gives an empty text.
std::string GetSedKindKey(Common::shared_ptr<Core::Device> device) {
    if (!IsSelfEncryptingDrive(device)) return std::string();
    std::string kind;
    if (device->IsAttributeTrue("ATTR_NAME_DRIVE_MANAGED_SED_IS_OPAL"))
        kind = "ATTR_NAME_DRIVE_MANAGED_SED_IS_OPAL";
    if (device->IsAttributeTrue("ATTR_NAME_DRIVE_MANAGED_SED_IS_ENTERPRISE"))
        kind = "ATTR_NAME_DRIVE_MANAGED_SED_IS_ENTERPRISE";
    return kind;
}

// On success driveType is rewritten from the typed word to its key, on failure to "?", even when
// printError is false. Empty text and "?" pass unchanged.
bool ParseDriveType(const CMFacade& facade, std::string& driveType, bool printError) {
    if (driveType.empty() || driveType == "?") return true;
    const std::string key = AsDriveTypeKey(driveType);
    // The word table hands back a key it has no word for.
    if (AttributeKeyToCLIWord(Common::shared_ptr<Core::Device>(), key) != key) {
        driveType = key;
        return true;
    }
    if (printError) facade.printer.PrintLine(LookupText(STR_CLI_INVALID_DRIVE_TYPE));
    KVT_GCC12_BOGUS_RESTRICT(driveType = "?";)
    return false;
}

bool ResolveDriveTypeOption(const CMFacade& facade, Common::shared_ptr<Core::Device> controller,
                            const std::string& driveType, bool unassignedOnly, bool keepSedTypes) {
    const std::string key = AsDriveTypeKey(driveType);
    std::set<std::string> types;
    if (controller) {
        Core::DeviceFinder finder(controller);
        finder.AddAttribute("ATTR_NAME_TYPE",
                            Core::AttributeValue("ATTR_VALUE_TYPE_PHYSICAL_DRIVE"));
        if (unassignedOnly)
            finder.AddAttribute("ATTR_NAME_DRIVE_TYPE",
                                Core::AttributeValue("ATTR_VALUE_DRIVE_TYPE_UNASSIGNED"));
        Core::DeviceList drives;
        finder.FindAll(drives, Core::DeviceFinder::DIRECTION_DOWN);
        const bool managedSed =
            controller->IsAttributeTrue("ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED");
        for (const auto& drive : drives) {
            std::string type = GetDriveTypeKey(drive, true);
            // Unless SEDs are managed or their types are to be kept, the key is mapped to its
            // non-SED type, and the set then merges equal keys into one option.
            if (!managedSed && !keepSedTypes && type.find("_SED") != std::string::npos)
                type = CLIValueToAttributeValue("ATTR_NAME_NONSED_TYPE", type);
            types.insert(type);
        }
    }
    // With no controller or no matching drives there is nothing to test against, so any type
    // passes and just "?" goes on to the listing.
    if (types.empty() && key != "?") return true;
    std::string listing;
    if (types.empty()) {
        listing = "\n   " + LookupText(STR_CLI_NO_OPTIONS_AVAILABLE);
    } else {
        KVT_GCC12_BOGUS_RESTRICT(listing = "\n" + LookupText(STR_CLI_AVAILABLE_OPTIONS);)
        for (const std::string& type : types)
            listing += "\n   " + AttributeKeyToCLIWord(controller, type);
    }
    listing += "\n";
    // The question returns false although nothing went wrong, because it leaves the caller no type
    // to work with.
    if (driveType == "?") {
        facade.printer.PrintLine(listing);
        return false;
    }
    if (types.count(key) != 0) return true;
    facade.printer.PrintError(BuildInvalidValueMessage(controller, std::string(), driveType),
                              listing, 1);
    return false;
}

}  // namespace KVTSCL_PRIVATE
