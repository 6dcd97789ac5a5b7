// CShowOp::ShowArray and CShowOp::ShowRemoteVolume.
//
// An array opens with an empty line (two in the "show config" tree after physical drives) and
// its controller heading, then prints "   Array A (SAS, Unused Space: 0  MB)" or, with detail, its
// interface, free and used space, status, type with the split-mirror partner, SED, spare,
// I/O bypass and boot-port state and a warning explaining a status that is not OK. A cache
// array carries the SSD caching brand ("Vantor Lumbrel Array" on a controller of the maker, else
// "Tessivo 4.0 Array") in place of "Array". In the tree each array resets the blank-line markers
// of the logical and physical drives that follow it.
//
// A split-mirror array's partner is the array holding the logical drive whose signature its first
// logical drive names as the other's, searched in the whole tree the array belongs to.
//
// A remote volume (another storage array's volume the controller lists) prints its number, the
// product of its enclosure and its unique identifier, with detail also the enclosure's WWID.
#include <string>

#include "LIBKVTCOMMON/src/services/MakerIdentity.h"
#include "LIBKVTCOMMON/src/services/OwningController.h"
#include "LIBKVTSCL/src/perform/ArrayState.h"
#include "LIBKVTSCL/src/show/ShowKeys.h"
#include "LIBKVTSCL/src/show/ShowOperation.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "LIBKVTSCL/src/text/ValueFormatting.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFinder.h"

namespace {

std::string CacheArrayBrand(const Core::DevicePtr& array) {
    return KVTSCL_PRIVATE::LookupText(KVTCOMMON::IsVantorVendorDevice(array)
                                          ? KVTSCL_PRIVATE::STR_CLI_SSD_CACHE_ARRAY_VANTOR
                                          : KVTSCL_PRIVATE::STR_CLI_SSD_CACHE_ARRAY_OEM);
}

bool OwnerIsTrue(const Core::DevicePtr& array, const char* name) {
    const Core::DevicePtr controller = KVTCOMMON::FindOwningController(array);
    return controller && controller->IsAttributeTrue(name);
}

// The key of the warning that explains an array status; null for OK and the statuses without
// one.
const char* ArrayStatusWarning(const Core::DevicePtr& array) {
    struct Row {
        const char* status;
        const char* key;
    };
    static constexpr Row kRows[] = {
        {"ATTR_VALUE_STATUS_SPARE_DRIVE_SIZE_TOO_SMALL",
         KVTSCL_PRIVATE::STR_CLI_ARRAY_WARNING_SPARE_TOO_SMALL},
        {"ATTR_VALUE_STATUS_LOGICAL_DRIVES_NOT_CONTIGUOUS",
         KVTSCL_PRIVATE::STR_CLI_ARRAY_WARNING_NOT_CONTIGUOUS},
        {"ATTR_VALUE_STATUS_HAS_ERASING_DRIVE",
         KVTSCL_PRIVATE::STR_CLI_ARRAY_WARNING_ERASING_DRIVE},
        {"ATTR_VALUE_STATUS_FAILED", KVTSCL_PRIVATE::STR_CLI_ARRAY_WARNING_FAILED},
        {"ATTR_VALUE_STATUS_HAS_FAILED_PHYSICAL_DRIVE",
         KVTSCL_PRIVATE::STR_CLI_ARRAY_WARNING_FAILED_DRIVE},
        {"ATTR_VALUE_STATUS_MANAGED_SED_WAITING_ON_CONTROLLER_PASSWORD",
         KVTSCL_PRIVATE::STR_CLI_ARRAY_WARNING_SED_WAITING_PASSWORD},
        {"ATTR_VALUE_STATUS_CBE_WAITING_ON_CONTROLLER_PASSWORD",
         KVTSCL_PRIVATE::STR_CLI_ARRAY_WARNING_CBE_WAITING_PASSWORD},
        {"ATTR_VALUE_STATUS_SED_LOCKED", KVTSCL_PRIVATE::STR_CLI_ARRAY_WARNING_SED_LOCKED},
        {"ATTR_VALUE_STATUS_ENCRYPTED_VOLUME_ENCRYPTION_OFF",
         KVTSCL_PRIVATE::STR_CLI_ARRAY_WARNING_ENCRYPTION_OFF},
    };
    for (const Row& row : kRows)
        if (array->AttributeEquals("ATTR_NAME_STATUS", row.status)) return row.key;
    return nullptr;
}

// The array holding the logical drive whose signature the array's first logical drive names as
// its partner's; empty when the array has no logical drive, that drive names no partner or no
// logical drive of the tree carries the signature.
Core::DevicePtr SplitMirrorPartner(const Core::DevicePtr& array) {
    if (array->ChildrenBegin() == array->ChildrenEnd()) return Core::DevicePtr();
    const Core::DevicePtr first = *array->ChildrenBegin();
    if (!first || !first->HasAttribute("ATTR_NAME_SIGNATURE_OTHER")) return Core::DevicePtr();
    // The top of the array's tree: the storage model's root the command line works on.
    Core::DevicePtr root = array;
    while (const Core::DevicePtr parent = root->GetParent()) root = parent;
    Core::DeviceFinder finder(root);
    finder.AddAttribute("ATTR_NAME_TYPE", Core::AttributeValue("ATTR_VALUE_TYPE_LOGICAL_DRIVE"));
    finder.AddAttribute(
        "ATTR_NAME_SIGNATURE",
        Core::AttributeValue(first->GetAttributeString("ATTR_NAME_SIGNATURE_OTHER")));
    const Core::DevicePtr partnerDrive = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
    return partnerDrive ? partnerDrive->GetParent() : Core::DevicePtr();
}

}  // namespace

void CShowOp::ShowArray(Common::shared_ptr<Core::Device> device) {
    if (!device) return;
    if (configView && !arrayBlankLineDone) {
        showPrinter.PrintLine(std::string());
        arrayBlankLineDone = true;
    }
    showPrinter.PrintLine(std::string());
    showPrinter.Print(NewControllerHeading(KVTSCL_PRIVATE::GetControllerDisplayName(device)));
    if (detail)
        ShowArrayDetail(device);
    else
        ShowArraySummary(device);
    if (configView) {
        ldBlankLineDone = false;
        pdBlankLineDone = false;
    }
}

void CShowOp::ShowArraySummary(const Common::shared_ptr<Core::Device>& array) const {
    PrintAttributeLine(
        array, "ATTR_NAME_ARRAY_LABEL",
        Schema::IsCacheArray(array) ? "   " + CacheArrayBrand(array) + " " : "   Array ", "", 0, 0);
    PrintAttributeLine(array, "ATTR_NAME_INTERFACE", " (", ", ", 0, 0);
    PrintAttributeLine(array, "ATTR_NAME_FREE_KB", "Unused Space: ", ")\n", 0, 0);
}

void CShowOp::ShowArrayDetail(const Common::shared_ptr<Core::Device>& array) const {
    const bool cache = Schema::IsCacheArray(array);
    const auto line = [&](const char* name, const std::string& label, std::uint32_t levels) {
        PrintAttributeLine(array, name, label, "\n", levels, 0);
    };
    if (cache)
        line("ATTR_NAME_ARRAY_LABEL", CacheArrayBrand(array) + ": ", 1);
    else
        line("ATTR_NAME_ARRAY_LABEL", "Array: ", 1);
    line("ATTR_NAME_INTERFACE", "Interface Type: ", 2);
    showPrinter.PrintLine("      Unused Space: " + KVTSCL_PRIVATE::GetFreeSpaceMB(array) + " MB (" +
                          KVTSCL_PRIVATE::GetPercentFree(array) + "%)");
    showPrinter.PrintLine("      Used Space: " + KVTSCL_PRIVATE::GetUsedSpace(array) + " (" +
                          KVTSCL_PRIVATE::GetPercentUsed(array) + "%)");
    line("ATTR_NAME_STATUS", "Status: ", 2);
    line("ATTR_NAME_MULTI_DOMAIN_STATUS", "MultiDomain Status: ", 2);
    if (cache)
        showPrinter.PrintLine("      Array Type: " + CacheArrayBrand(array));
    else
        PrintAttributeLine(array, "ATTR_NAME_ARRAY_TYPE", "Array Type: ", " ", 2, 0);
    PrintSplitMirrorRelation(array);
    if (OwnerIsTrue(array, "ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED")) {
        showPrinter.Print("      " +
                          KVTSCL_PRIVATE::LookupText("ATTR_NAME_MANAGED_SED_VOLUME_HEADING") +
                          "...\n");
        line("ATTR_NAME_MANAGED_SED_ARRAY_SECURED",
             KVTSCL_PRIVATE::CatalogueLabel("ATTR_NAME_MANAGED_SED_ARRAY_SECURED"), 3);
    }
    if (array->HasAssociation("ASSOCIATION_SPARE_DRIVE"))
        line("ATTR_NAME_SPARE_REBUILD_MODE",
             KVTSCL_PRIVATE::CatalogueLabel("ATTR_NAME_SPARE_REBUILD_MODE"), 2);
    if (!cache)
        line("ATTR_NAME_ACCELERATION_MODE",
             KVTSCL_PRIVATE::LookupText(KVTCOMMON::IsVantorVendorDevice(array)
                                            ? KVTSCL_PRIVATE::STR_CLI_IO_BYPASS_VANTOR
                                            : KVTSCL_PRIVATE::STR_CLI_IO_BYPASS_OEM) +
                 ": ",
             2);
    if (OwnerIsTrue(array, "ATTR_NAME_BOOT_CONNECTOR_SUPPORTED"))
        line("ATTR_NAME_ARRAY_ON_BOOT_CONNECTOR",
             KVTSCL_PRIVATE::CatalogueLabel("ATTR_NAME_ARRAY_ON_BOOT_CONNECTOR"), 2);
    showPrinter.PrintLine(std::string());
    if (const char* warning = ArrayStatusWarning(array))
        showPrinter.PrintLine("      Warning: " + KVTSCL_PRIVATE::LookupText(warning));
}

void CShowOp::PrintSplitMirrorRelation(const Common::shared_ptr<Core::Device>& array) const {
    const bool primary = array->AttributeEquals("ATTR_NAME_ARRAY_TYPE",
                                                "ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_PRIMARY");
    const bool backup = array->AttributeEquals("ATTR_NAME_ARRAY_TYPE",
                                               "ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP");
    const Core::DevicePtr partner =
        primary || backup ? SplitMirrorPartner(array) : Core::DevicePtr();
    if (!partner) {
        showPrinter.PrintLine(std::string());
        return;
    }
    showPrinter.PrintLine("in a split mirror backup set with Array " +
                          partner->GetAttributeString("ATTR_NAME_ARRAY_LABEL") +
                          (primary ? " as its backup." : " as its primary."));
}

void CShowOp::ShowRemoteVolume(Common::shared_ptr<Core::Device> device) {
    if (!device) return;
    showPrinter.Print(NewControllerHeading(KVTSCL_PRIVATE::GetControllerDisplayName(device)));
    const std::string location = KVTSCL_PRIVATE::LookupText("ATTR_VALUE_LOCATION_REMOTE") + " - ";
    if (detail) {
        PrintAttributeLine(device, "ATTR_NAME_VOLUME_NUMBER", "Logical Drive: ", "\n", 2, 0);
        PrintAttributeLine(device, "ATTR_NAME_VOLUME_ENCLOSURE_PRODUCT_ID", location, "\n", 3, 0);
        PrintAttributeLine(device, "ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER",
                           "Unique Identifier: ", "\n", 3, 0);
        PrintAttributeLine(device, "ATTR_NAME_VOLUME_ENCLOSURE_WWID", "Enclosure WWID: ", "\n", 3,
                           0);
        return;
    }
    PrintAttributeLine(device, "ATTR_NAME_VOLUME_NUMBER", "Logical Drive: ", " ", 2, 0);
    PrintAttributeLine(device, "ATTR_NAME_VOLUME_ENCLOSURE_PRODUCT_ID", location, " ", 0, 0);
    PrintAttributeLine(device, "ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER", "Unique Identifier: ", "\n", 0,
                       0);
}
