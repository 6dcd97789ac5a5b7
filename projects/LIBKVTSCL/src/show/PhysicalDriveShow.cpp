// CShowOp::ShowPhysicalDrive: a physical drive of a Quorvex controller under its controller,
// drive-group and (physical view) enclosure headings, as its one-line entry or, with detail, its
// full listing (PhysicalDriveDetail.cpp), then the sanitize-lock warnings both forms share.
//
// The entry: "      physicaldrive " + port:box:bay (":lun" one-based for a multi-actuator
// drive) + " (port P:box B:bay N" + ", protocol" + " 4Kn" / " SMR-.." / " SED" + " media" +
// ", size" + ", status" + the spare and boot-volume parts + ")". Drives addressed by SCSI bus
// and target print bus:id instead.
#include <cstdint>
#include <string>
#include <string_view>

#include "LIBKVTCOMMON/src/services/DisplayNames.h"
#include "LIBKVTCOMMON/src/services/OwningController.h"
#include "LIBKVTSCL/src/base/TextWrap.h"
#include "LIBKVTSCL/src/perform/AttributeKeyWords.h"
#include "LIBKVTSCL/src/perform/DeviceHeadings.h"
#include "LIBKVTSCL/src/perform/DeviceLookups.h"
#include "LIBKVTSCL/src/perform/KeptDriveTexts.h"
#include "LIBKVTSCL/src/show/ShowKeys.h"
#include "LIBKVTSCL/src/show/ShowOperation.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "LIBKVTSCL/src/text/ValueFormatting.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/AttributeSource.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceAssociation.h"
#include "VELDMOD/core/src/DeviceFinder.h"

namespace {

std::string SpareText(const Core::DevicePtr& drive) {
    if (drive->IsAttributeTrue("ATTR_NAME_IS_ACTIVE_SPARE")) {
        std::string text = ", active spare";
        if (const Core::DevicePtr replaced =
                KVTSCL_PRIVATE::FirstAssociatedDevice(drive, "ASSOCIATION_ACTIVE_SPARE"))
            text += " for " + KVTSCL_PRIVATE::GetPhysicalDriveTitle(replaced, 0, false);
        return text;
    }
    const Common::shared_ptr<Core::DeviceAssociation> arrays =
        drive->GetAssociation("ASSOCIATION_SPARE_DRIVE");
    if (!arrays || arrays->DevicesBegin() == arrays->DevicesEnd()) return ", spare";
    auto it = arrays->DevicesBegin();
    const Core::DevicePtr first = *it;
    if (!first) return ", spare";
    if (first->AttributeEquals("ATTR_NAME_SPARE_REBUILD_MODE",
                               "ATTR_VALUE_SPARE_REBUILD_MODE_ROAMING"))
        return ", auto replace spare";
    ++it;
    if (it != arrays->DevicesEnd() && *it &&
        (*it)->GetAttributeString("ATTR_NAME_UNIQUE_ID") !=
            first->GetAttributeString("ATTR_NAME_UNIQUE_ID"))
        return ", shared spare";
    return ", spare";
}

// idValue: the drive's ATTR_NAME_DRIVE_UNIQUE_ID_LONG.
std::string BootVolumeText(const Core::DevicePtr& drive, const Core::DevicePtr& owner,
                           const Core::AttributeValue* idValue) {
    // The owner's boot volumes first: most drives are neither, and the controller search that
    // follows costs more than this.
    if (!owner) return std::string();
    // The texts compared in place (an absent one as the empty text).
    std::string idMade;
    std::string bootMade;
    const std::string_view id = KVTSCL_PRIVATE::ValueTextOf(idValue, idMade);
    std::string text;
    if (KVTSCL_PRIVATE::KnownTextOf(*owner, "ATTR_NAME_BOOT_VOLUME_PRIMARY", bootMade) == id)
        text = ", primary";
    if (KVTSCL_PRIVATE::KnownTextOf(*owner, "ATTR_NAME_BOOT_VOLUME_SECONDARY", bootMade) == id)
        text += text.empty() ? ", secondary" : " and secondary";
    if (text.empty()) return text;
    Core::DeviceFinder finder(drive);
    finder.AddAttribute("ATTR_NAME_TYPE", Core::AttributeValue(ATTR_VALUE_TYPE_ARRAY_CONTROLLER));
    const Core::DevicePtr controller = finder.FindFirst(Core::DeviceFinder::DIRECTION_UP);
    if (!controller || !controller->IsAttributeTrue("ATTR_NAME_BOOT_VOLUME_SUPPORTED"))
        return std::string();
    return text + " bootvolume";
}

// The parent whose owning controller a device shares: none for a controller (or a device
// without a parent), which is its own.
Core::DevicePtr OwnerSharingParent(const Core::DevicePtr& device) {
    // GetParent is empty without a parent.
    static constexpr KVTSCL_PRIVATE::KnownName kControllerName = "ATTR_NAME_CONTROLLER_NAME";
    return device->FindAttribute(kControllerName.text, kControllerName.key) ? Core::DevicePtr()
                                                                            : device->GetParent();
}

}  // namespace

void CShowOp::ShowPhysicalDrive(Common::shared_ptr<Core::Device> device, bool printGroupHeading,
                                bool printControllerHeading) {
    if (!device) return;
    const Common::shared_ptr<Core::Device>& owner = DriveOwner(device);
    // The headings are mostly the last ones, so empty: nothing to print.
    const auto printHeading = [this](const std::string& heading) {
        if (!heading.empty()) showPrinter.Print(heading);
    };
    if (printControllerHeading && !ssdInfo) printHeading(NewControllerHeading(OwnerName(owner)));
    if (configView && !pdBlankLineDone) {
        showPrinter.PrintLine(std::string());
        pdBlankLineDone = true;
        arrayBlankLineDone = false;
    }
    // Asked for every drive, so the remembered group follows the drives shown.
    const std::string groupHeading = PhysicalDriveGroupHeading(device);
    if (printGroupHeading) printHeading(groupHeading);
    if (physicalView) printHeading(NewEnclosureHeading(device));

    if (detail)
        ShowPhysicalDriveDetail(device);
    else
        ShowPhysicalDriveSummary(device, owner);

    if (device->IsAttributeTrue("ATTR_NAME_SANITIZE_LOCK_FREEZE_ERROR"))
        showPrinter.PrintLine(KVTSCL_PRIVATE::WrapText(
            KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_SANITIZE_FREEZE_LOCK_ERROR),
            std::string(), 79));
    if (device->IsAttributeTrue("ATTR_NAME_SANITIZE_LOCK_ANTIFREEZE_ERROR"))
        showPrinter.PrintLine(KVTSCL_PRIVATE::WrapText(
            KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_SANITIZE_ANTIFREEZE_LOCK_ERROR),
            std::string(), 79));
}

const Common::shared_ptr<Core::Device>& CShowOp::DriveOwner(
    const Common::shared_ptr<Core::Device>& drive) {
    const Common::shared_ptr<Core::Device> parent = OwnerSharingParent(drive);
    if (!parent) {
        ownedParent = parent;
        parentOwner = KVTCOMMON::FindOwningController(drive);
    } else if (parent != ownedParent) {
        ownedParent = parent;
        parentOwner = KVTCOMMON::FindOwningController(parent);
    }
    return parentOwner;
}

const std::string& CShowOp::OwnerName(const Common::shared_ptr<Core::Device>& owner) {
    if (!ownerNamed || owner != namedOwner) {
        ownerNamed = true;
        namedOwner = owner;
        ownerName = KVTCOMMON::GetControllerDisplayName(owner);
    }
    return ownerName;
}

void CShowOp::ShowPhysicalDriveSummary(const Common::shared_ptr<Core::Device>& drive,
                                       const Common::shared_ptr<Core::Device>& owner) const {
    // The entry is built whole and printed once. Port, box and bay each appear twice (address and
    // parenthesis): formatted once.
    std::string line;
    line.reserve(128);
    // A valid drive's head is kept for the next show (KeptDriveTexts.h); another device's depends
    // on what UsesBoxBayAddressing finds around it.
    if (!KVTSCL_PRIVATE::IsValidPhysicalDrive(*drive))
        MakeDriveEntryHead(line, drive, false);
    else
        KVTSCL_PRIVATE::AppendDriveText(
            line, *drive, KVTSCL_PRIVATE::KeptDriveText::kEntryHead,
            [&](std::string& out) { MakeDriveEntryHead(out, drive, true); });
    // Made once: the name is too long for a short string.
    static const auto* const spareAssociation = new std::string("ASSOCIATION_SPARE_DRIVE");
    if (drive->HasAssociation(*spareAssociation)) line += SpareText(drive);
    if (const Core::AttributeValue* id = drive->FindAttribute("ATTR_NAME_DRIVE_UNIQUE_ID_LONG"))
        line += BootVolumeText(drive, owner, id);
    line += ")\n";
    showPrinter.Print(line);
}

void CShowOp::MakeDriveEntryHead(std::string& line, const Common::shared_ptr<Core::Device>& drive,
                                 bool valid) const {
    // Views made at the calls, from the literals' known lengths.
    const auto part = [&](const std::string& text, std::string_view label, std::string_view suffix,
                          std::int32_t width) {
        if (!text.empty()) CLIPrinter::AppendIndentedLines(line, text, label, suffix, width);
    };
    // Each attribute is looked up once, for its tests and its text, by a key the compiler made.
    const auto value = [&](KVTSCL_PRIVATE::KnownName name) {
        return drive->FindAttribute(name.text, name.key);
    };
    const auto display = [&](const char* name,
                             const Core::AttributeValue* held) -> const std::string& {
        return driveTexts.Of(drive, name, held);
    };
    const auto piece = [&](const char* name, const Core::AttributeValue* held,
                           std::string_view label, std::string_view suffix,
                           std::int32_t width) { part(display(name, held), label, suffix, width); };
    std::string made;
    std::string lun;
    const bool multiActuator = drive->IsAttributeTrue("ATTR_NAME_IS_MULTI_ACTUATOR_DRIVE");
    if (multiActuator)
        lun =
            KVTSCL_PRIVATE::IncrementNumberText(drive->GetAttributeString("ATTR_NAME_LUN_NUMBER"));

    const Core::AttributeValue* boxValue = value("ATTR_NAME_BOX");
    const Core::AttributeValue* bayValue = value("ATTR_NAME_BAY");
    // A drive asked of itself answers UsesBoxBayAddressing by the box and bay looked up here.
    if (valid ? boxValue && bayValue : KVTSCL_PRIVATE::UsesBoxBayAddressing(drive, false)) {
        const Core::AttributeValue* portValue = value("ATTR_NAME_PORT");
        const std::string port = display("ATTR_NAME_PORT", portValue);
        const std::string box = display("ATTR_NAME_BOX", boxValue);
        const std::string bay = display("ATTR_NAME_BAY", bayValue);
        line += "      physicaldrive ";
        part(port, "", ":", 0);
        part(box, "", ":", 0);
        part(bay, "", "", 0);
        if (multiActuator) {
            line += ':';
            line += lun;
        }
        if (portValue) {
            part(port, " (port ", "", 0);
            part(box, ":box ", "", 6);
            part(bay, ":bay ", "", 6);
            if (multiActuator) {
                line += ":lun ";
                line += lun;
            }
        } else {
            part(box, " (box ", "", 0);
            part(bay, ":bay ", "", 6);
        }
    } else {
        const std::string bus = display("ATTR_NAME_SCSI_BUS", value("ATTR_NAME_SCSI_BUS"));
        const std::string id = display("ATTR_NAME_SCSI_ID", value("ATTR_NAME_SCSI_ID"));
        part(bus, "      physicaldrive ", ":", 0);
        part(id, "", "", 3);
        part(bus, " (port ", "", 0);
        part(id, ":id ", "", 6);
    }

    const Core::AttributeValue* protocol = value("ATTR_NAME_PROTOCOL");
    if (protocol && KVTSCL_PRIVATE::ValueTextOf(protocol, made) == "ATTR_VALUE_PROTOCOL_OTHER")
        line += ',';
    else
        piece("ATTR_NAME_PROTOCOL", protocol, ", ", "", 0);
    // A held number compared as one, without its text printed.
    if (const Core::AttributeValue* size = value("ATTR_NAME_BLOCK_SIZE")) {
        const std::uint64_t* number = size->Get<std::uint64_t>();
        if (number ? *number == 4096 : KVTSCL_PRIVATE::ValueTextOf(size, made) == "4096")
            line += " 4Kn";
    }
    if (const Core::AttributeValue* recording =
            value("ATTR_NAME_SHINGLED_MAGNETIC_RECORDING_SUPPORT")) {
        // Compared in place: most drives have none, a name too long for a short string.
        const std::string_view text = KVTSCL_PRIVATE::ValueTextOf(recording, made);
        if (text != "ATTR_VALUE_SHINGLED_MAGNETIC_RECORDING_SUPPORT_NONE")
            line += " " + KVTSCL_PRIVATE::AttributeKeyToCLIWord(drive, std::string(text));
    }
    if (drive->IsAttributeTrue("ATTR_NAME_DRIVE_FEATURE_SED")) line += " SED";
    piece("ATTR_NAME_MEDIA_TYPE", value("ATTR_NAME_MEDIA_TYPE"), " ", "", 0);
    if (const Core::AttributeValue* blocks = value("ATTR_NAME_TOTAL_BLOCKS"))
        piece("ATTR_NAME_TOTAL_BLOCKS", blocks, ", ", "", 0);
    else
        line += ", 0 GB";
    piece("ATTR_NAME_STATUS", value("ATTR_NAME_STATUS"), ", ", "", 0);
}
