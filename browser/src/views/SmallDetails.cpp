// SSD cache statistics rows; partition, storage enclosure, UBM backplane and tape drive pages.

#include "browser/src/views/SmallDetails.h"
#include "COMMON/src/CompilerQuirks.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceAssociation.h"
#include "VELDMOD/core/src/OperationReturn.h"
#include "browser/src/BrowserKeys.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/views/DetailsBuilders.h"
#include "browser/src/views/DetailsHelpers.h"
#include "browser/src/views/DisplayNames.h"
#include "browser/src/views/DisplayText.h"
#include "browser/src/views/ViewKeys.h"

namespace KVTSAL {

namespace {

// Adding 0.5 and taking the floor rounds halves up: "12.4" becomes 12.9 and shows as "12%". Text
// that does not start with a number makes atof return 0 and shows as "0%", so the percent sign
// tells it apart from an absent attribute.
std::string HitRate(const Core::AttributeSource& set, const char* name) {
    if (!set.HasAttribute(name)) return "0";
    const int rate =
        static_cast<int>(std::floor(std::atof(set.GetAttributeString(name).c_str()) + 0.5));
    return Common::Int32ToDecimal(rate) + "%";
}

// Takes an attribute source rather than a device, so an operation's result can be passed. An
// absent counter adds no row, unlike the hit rates, which get a row either way.
void AddRaw(const Core::AttributeSource& set, const char* name, DetailsSection& section) {
    if (set.HasAttribute(name)) AddRow(section, name, Param(set.GetAttributeString(name)));
}

// The order here is the order of the rows in the firmware revision section of a storage
// enclosure's page. The attributes are read from a SEP device below the enclosure, not from the
// enclosure itself.
const char* const kSubcomponentVersions[] = {
    ATTR_NAME_SEP_VERSION,
    ATTR_NAME_BPM_VERSION,
    ATTR_NAME_FCM_VERSION,
    ATTR_NAME_HMM_VERSION,
    ATTR_NAME_7_SEGMENT_LED_DISPLAY_VERSION,
    ATTR_NAME_KORLIX_VERSION,
    ATTR_NAME_POWER_SUPPLY_VERSION,
    ATTR_NAME_DRIVE_BAY_VERSION,
    ATTR_NAME_DRIVE_BAY_CONNECTOR_VERSION,
    ATTR_NAME_ENCLOSURE_VERSION,
    ATTR_NAME_FAN_MODULE_1_VERSION,
    ATTR_NAME_FAN_MODULE_2_VERSION,
    ATTR_NAME_PORT_A_ENCLOSURE_LINK_MODULE_VERSION,
    ATTR_NAME_PORT_A1_SAS_EXTERNAL_CONNECTOR_VERSION,
    ATTR_NAME_PORT_A2_SAS_EXTERNAL_CONNECTOR_VERSION,
    ATTR_NAME_PORT_A_SAS_EXPANDER_VERSION,
    ATTR_NAME_PORT_A_ALPHANUMERIC_DISPLAY_VERSION,
    ATTR_NAME_PORT_A_TEMPERATURE_SENSOR_VERSION,
    ATTR_NAME_PORT_B_ENCLOSURE_LINK_MODULE_VERSION,
    ATTR_NAME_PORT_B1_SAS_EXTERNAL_CONNECTOR_VERSION,
    ATTR_NAME_PORT_B2_SAS_EXTERNAL_CONNECTOR_VERSION,
    ATTR_NAME_PORT_B_SAS_EXPANDER_VERSION,
    ATTR_NAME_PORT_B_ALPHANUMERIC_DISPLAY_VERSION,
    ATTR_NAME_PORT_B_TEMPERATURE_SENSOR_VERSION,
    ATTR_NAME_MIDPLANE_LOGIC_VERSION,
    ATTR_NAME_LED_CONTROL_PSOC_VERSION,
    ATTR_NAME_MIDPLANE_TEMPERATURE_SENSOR_VERSION,
    ATTR_NAME_POWER_CONVERTER_BOX_VERSION,
};

// The location of an enclosure on its port, "boot" when the master device's port of that name
// is the boot connector.
std::string EnclosureLocation(const Core::DevicePtr& enclosure) {
    const std::string port = enclosure->GetAttributeString(ATTR_NAME_PORT);
    // Without a port there is no location text, even when the box is known. The caller still adds
    // its LOCATION row, with an empty value.
    if (port.empty()) return std::string();
    const std::string box = enclosure->GetAttributeString(ATTR_NAME_BOX);
    bool boot = false;
    // The ports are searched below the master device, not below the enclosure. The first port with
    // the matching name decides, and without a match the location counts as not boot.
    for (const Core::DevicePtr& candidate : DevicesOfTypeBelow(
             KVTSAL_PRIVATE::Globals().deviceManager.GetMasterDevice(), ATTR_VALUE_TYPE_PORT))
        if (candidate->GetAttributeString(ATTR_NAME_PORT_NAME) == port) {
            boot = candidate->IsAttributeTrue(ATTR_NAME_PORT_IS_BOOT_CONNECTOR);
            break;
        }
    // The key has to fit the number of arguments that follow, so the box decides both the "_BOX"
    // part here and the second argument below. Port "1" and box "2" on a boot connector give
    // "STR_STORAGE_ENCLOSURE_PORT_BOX_BOOT|1|2"; without a box and off the boot connector the text
    // is "STR_STORAGE_ENCLOSURE_PORT|1".
    const std::string key =
        box.empty() ? "STR_STORAGE_ENCLOSURE_PORT" : "STR_STORAGE_ENCLOSURE_PORT_BOX";
    std::string text = key + (boot ? "_BOOT|" : "|") + Param(port);
    KVT_GCC12_BOGUS_RESTRICT(if (!box.empty()) text += "|" + Param(box);)
    return text;
}

// Adds one row for each path that names a box, in the order of the attribute's list. The first
// active and the first redundant path carry a label; later ones of the same kind have an empty
// label and read as a continuation.
void AddPathRows(const Core::DevicePtr& enclosure, DetailsSection& section) {
    if (!enclosure->HasAttribute(ATTR_NAME_MULTI_DOMAIN_PATHS)) return;
    const Core::AttributeValue paths = enclosure->GetAttribute(ATTR_NAME_MULTI_DOMAIN_PATHS);
    bool activeSeen = false;
    bool redundantSeen = false;
    for (const Core::AttributeValue& path : paths.ToAttributeList()) {
        const Core::AttributeMap map = path.ToAttributeMap();
        // A field missing from the path's map reads as empty text, so the tests below treat absent
        // and empty alike.
        const auto text = [&](const char* name) {
            const auto found = map.Find(name);
            return found == map.End() ? std::string() : found->second.ToString();
        };
        const std::string box = text(ATTR_NAME_BOX);
        // Skipping comes before either flag is touched, so a path without a box does not use up
        // the label of its kind.
        if (box.empty()) continue;
        const std::string port = text(ATTR_NAME_PORT);
        const std::string status = text(ATTR_NAME_MULTI_DOMAIN_STATUS);
        const std::string key = port.empty() ? "STR_STORAGE_ENCLOSURE_BOX" : "STR_PORT_BOX_NOBAY";
        std::string params = FormatAttributeForDisplay(ATTR_NAME_BOX, box);
        // The port goes in front of the box, the argument order that the port and box key is
        // given.
        if (!port.empty()) params = FormatAttributeForDisplay(ATTR_NAME_PORT, port) + "|" + params;
        // Port "1", box "2" and status "OK" give "STR_PORT_BOX_NOBAY_STATUS|1|2|OK" when
        // formatting leaves the values as they are. The "_STATUS" suffix and the third argument
        // come and go together.
        const std::string value =
            status.empty() ? key + "|" + params : key + "_STATUS|" + params + "|" + Param(status);
        // Anything but the exact active value counts as redundant, a missing field included.
        const bool active = text(ATTR_NAME_IS_PATH_ACTIVE) == ATTR_VALUE_IS_PATH_ACTIVE_TRUE;
        // Bound by reference so that setting it after the row marks the flag of this path's own
        // kind. Paths that are active, redundant, redundant get the active label, the redundant
        // label and then an empty one.
        bool& seen = active ? activeSeen : redundantSeen;
        AddRow(section, seen ? "" : (active ? "GUI_NAME_ACTIVE_PATH" : "GUI_NAME_REDUNDANT_PATH"),
               value);
        seen = true;
    }
}

}  // namespace

bool AddSsdCacheStatisticsRows(Common::shared_ptr<Core::Device> logicalDrive,
                               DetailsSection& section) {
    // On false the section is left untouched, so a caller can tell that no statistics rows were
    // added.
    if (!logicalDrive || !logicalDrive->HasOperation(OPERATION_READ_SSD_CACHE_STATS)) return false;
    const Core::OperationReturn result =
        logicalDrive->PerformOperation(logicalDrive->GetOperation(OPERATION_READ_SSD_CACHE_STATS));
    AddRaw(result, ATTR_NAME_READ_CACHE_HITS, section);
    AddRaw(result, ATTR_NAME_READ_CACHE_MISSES_TOTAL, section);
    // Added without a presence test, so the rate row stands even when the result holds no
    // counters.
    AddRow(section, ATTR_NAME_READ_CACHE_HIT_RATE, HitRate(result, ATTR_NAME_READ_CACHE_HIT_RATE));
    AddRaw(result, ATTR_NAME_WRITE_CACHE_HITS, section);
    AddRaw(result, ATTR_NAME_WRITE_CACHE_MISSES_TOTAL, section);
    AddRow(section, ATTR_NAME_WRITE_CACHE_HIT_RATE,
           HitRate(result, ATTR_NAME_WRITE_CACHE_HIT_RATE));
    return true;
}

// A negative level, a null device or a missing volume association gives a page without sections.
// Otherwise the level makes no difference, and the page has one section even if no volume adds a
// row.
DetailsPage BuildPartitionDetails(Core::DevicePtr device, std::int32_t level) {
    DetailsPage page;
    if (level < 0 || !device) return page;
    const Common::shared_ptr<Core::DeviceAssociation> volumes =
        device->GetAssociation(ASSOCIATION_STORAGE_VOLUME_DEVICE);
    if (!volumes) return page;
    DetailsSection section = MakeSection("STR_PARTITION_INFORMATION");
    // Each volume's partitions follow its own access name (not those of the volumes before).
    for (auto it = volumes->DevicesBegin(); it != volumes->DevicesEnd(); ++it) {
        const Core::DevicePtr volume = *it;
        if (!volume) continue;
        if (volume->HasAttribute(ATTR_NAME_DRIVE_ACCESS_NAME))
            AddRow(section, ATTR_NAME_DRIVE_ACCESS_NAME,
                   Param(volume->GetAttributeString(ATTR_NAME_DRIVE_ACCESS_NAME)));
        AddPartitionRows(volume, "STR_PARTITION_INFORMATION", section, true);
    }
    page.PushBack(section);
    return page;
}

// Levels 0 to 2 give just the entry section, and a negative level gives an empty page. From level
// 3 on, the hardware, subcomponent version and location sections follow, the versions only when a
// SEP device exists.
DetailsPage BuildStorageEnclosureDetails(Core::DevicePtr enclosure, std::int32_t level) {
    DetailsPage page;
    if (!enclosure) return page;
    // The text is tested rather than the attribute's presence, so a serial number that is present
    // but empty counts as none.
    const bool hasSerial = !enclosure->GetAttributeString(ATTR_NAME_SERIAL_NUMBER).empty();
    std::string name = "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE";
    bool named = false;
    // The marketing name "Storage Enclosure" is the generic one and does not count as a name; the
    // product id is tried next. If that is absent too, the type key stays as the label and named
    // stays false.
    if (enclosure->HasAttribute(ATTR_NAME_MARKETING_NAME) &&
        enclosure->GetAttributeString(ATTR_NAME_MARKETING_NAME) != "Storage Enclosure") {
        name = Param(enclosure->GetAttributeString(ATTR_NAME_MARKETING_NAME));
        named = true;
    } else if (enclosure->HasAttribute(ATTR_NAME_PRODUCT_ID)) {
        name = Param(enclosure->GetAttributeString(ATTR_NAME_PRODUCT_ID));
        named = true;
    }
    const bool locatedInside =
        enclosure->AttributeEquals(ATTR_NAME_LOCATION, ATTR_VALUE_LOCATION_INTERNAL);
    // An internal enclosure is shown as a drive cage unless it has both a name and a serial
    // number. With a product id but no serial it gets the cage label and backplane icon; with both
    // it appears under its own name.
    const bool internal = locatedInside && !(named && hasSerial);
    if (level >= 0) {
        DetailsSection entry = MakeSection(kSectionEntry);
        AddRow(entry, "LABEL", internal ? "STR_INTERNAL_DRIVE_CAGE" : name);
        AddRow(entry, "LOCATION", EnclosureLocation(enclosure));
        AddRow(entry, "ICON",
               internal ? "ICON_STORAGE_ENCLOSURE_BACKPLANE" : "ICON_STORAGE_ENCLOSURE_EXTERNAL");
        AddRow(entry, "DEVICE_TYPE", "TypeStorageEnclosure");
        page.PushBack(entry);
    }
    if (level < 3) return page;

    // The heading goes by locatedInside, not by internal, and here a name or a serial alone is
    // enough for the hardware heading. An internal enclosure with a product id and no serial is
    // thus labelled a drive cage but headed "STR_HARDWARE_INFORMATION".
    DetailsSection hardware =
        MakeSection(!locatedInside ? "STR_STORAGE_ENCLOSURE_DETAILS"
                                   : (named || hasSerial ? "STR_HARDWARE_INFORMATION"
                                                         : "STR_INTERNAL_DRIVE_CAGE_DETAILS"));
    for (const char* attribute :
         {ATTR_NAME_FAN_STATUS, ATTR_NAME_TEMPERATURE_STATUS, ATTR_NAME_POWER_SUPPLY_STATUS,
          ATTR_NAME_VENDOR_ID, ATTR_NAME_PRODUCT_ID})
        AddAttributeRow(attribute, enclosure, hardware);
    if (hasSerial) AddAttributeRow(ATTR_NAME_SERIAL_NUMBER, enclosure, hardware);
    AddAttributeRow(ATTR_NAME_FIRMWARE_REVISION, enclosure, hardware);
    // The sum over the drive cages is made only when the enclosure has no bay count attribute.
    // Cages of 8 and 4 bays give 12, and a sum of 0 adds no row.
    if (!enclosure->HasAttribute(ATTR_NAME_DRIVE_BAYS)) {
        unsigned int bays = 0;
        for (const Core::DevicePtr& cage :
             DevicesOfTypeBelow(enclosure, ATTR_VALUE_TYPE_DRIVE_CAGE)) {
            // Reset for each cage, so one cage's count cannot carry over into the next.
            unsigned int count = 0;
            Common::ParseUInt32(count, cage->GetAttributeString(ATTR_NAME_DRIVE_BAYS));
            bays += count;
        }
        if (bays != 0) AddRow(hardware, ATTR_NAME_DRIVE_BAYS, Common::UInt32ToDecimal(bays));
    }
    for (const char* attribute :
         {ATTR_NAME_BACKPLANE_PIC_PRODUCT_NAME, ATTR_NAME_BACKPLANE_PIC_PART_NUMBER,
          ATTR_NAME_BACKPLANE_PIC_IMAGE_VERSION})
        AddAttributeRow(attribute, enclosure, hardware);
    page.PushBack(hardware);

    const Core::DeviceList seps = DevicesOfTypeBelow(enclosure, ATTR_VALUE_TYPE_SEP);
    // The versions come from the first SEP found; further ones are not read. Without a SEP the
    // whole section is left out.
    if (!seps.Empty()) {
        DetailsSection versions = MakeSection("STR_SUBCOMPONENT_FIRMWARE_REVISION_LEVELS");
        for (const char* attribute : kSubcomponentVersions)
            AddAttributeRow(attribute, seps.Front(), versions);
        page.PushBack(versions);
    }

    DetailsSection location = MakeSection(ATTR_NAME_LOCATION);
    // An enclosure with a box is located by port and box, one without by SCSI bus and id. The
    // multi-domain paths come last in the same section in both cases.
    if (enclosure->HasAttribute(ATTR_NAME_BOX)) {
        AddAttributeRow(ATTR_NAME_PORT, enclosure, location);
        AddAttributeRow(ATTR_NAME_BOX, enclosure, location);
    } else {
        AddAttributeRow(ATTR_NAME_SCSI_BUS, enclosure, location);
        AddAttributeRow(ATTR_NAME_SCSI_ID, enclosure, location);
    }
    AddAttributeRow(ATTR_NAME_LOCATION, enclosure, location);
    AddPathRows(enclosure, location);
    page.PushBack(location);
    return page;
}

DetailsPage BuildUBMBackplaneDetails(Core::DevicePtr backplane, std::int32_t level) {
    DetailsPage page;
    if (!backplane) return page;
    // A missing instance becomes a single space rather than empty text, so the keys that take it
    // as an argument still get one.
    const std::string instance = backplane->HasAttribute(ATTR_NAME_UBM_INSTANCE)
                                     ? Param(backplane->GetAttributeString(ATTR_NAME_UBM_INSTANCE))
                                     : std::string(" ");
    if (level >= 0) {
        DetailsSection entry = MakeSection(kSectionEntry);
        AddRow(entry, "LABEL", "STR_UBM_BACKPLANE");
        AddRow(entry, "LABEL_INSTANCE", "STR_UBM_BACKPLANE_LABEL|" + instance);
        AddRow(entry, "LOCATION", "STR_INSTANCE|" + instance);
        AddRow(entry, "ICON", "ICON_STORAGE_ENCLOSURE_BACKPLANE");
        page.PushBack(entry);
    }
    // Below level 3 the page ends with the entry section, before the parent's SEP text is looked
    // up.
    if (level < 3) return page;
    DetailsSection details = MakeSection("STR_UBM_BACKPLANE_DETAILS");
    for (const char* attribute :
         {ATTR_NAME_UBM_INSTANCE, ATTR_NAME_VERSION_MAJOR, ATTR_NAME_VERSION_MINOR,
          ATTR_NAME_BACKPLANE_UBM_PROGRAMMING_CAPS, ATTR_NAME_BOX_NUMBER, ATTR_NAME_BAY_COUNT,
          ATTR_NAME_PCI_VENDOR_ID, ATTR_NAME_DEVICE_CODE, ATTR_NAME_PRODUCT_ID,
          ATTR_NAME_PRODUCT_PART_NUMBER, ATTR_NAME_BOARD_PART_NUMBER, ATTR_NAME_FLASH_STATUS})
        AddAttributeRow(attribute, backplane, details);
    page.PushBack(details);
    DetailsSection sep = MakeSection(ATTR_VALUE_TYPE_SEP);
    // The SEP text stands in the name column with an empty value. It is made from the backplane's
    // parent, not from the backplane.
    AddRow(sep, GetSEPDisplayText(backplane->GetParent()), std::string());
    page.PushBack(sep);
    return page;
}

DetailsPage BuildTapeDriveDetails(Core::DevicePtr drive, std::int32_t level) {
    DetailsPage page;
    if (!drive) return page;
    const bool hasBox = drive->HasAttribute(ATTR_NAME_BOX);
    const bool hasPort = drive->HasAttribute(ATTR_NAME_PORT);
    if (level >= 0) {
        // These are read before their presence is known. Absent ones give empty text; port and box
        // are used only in branches that have tested them, while an absent bay leaves an empty
        // last argument.
        const std::string port = Param(drive->GetAttributeString(ATTR_NAME_PORT));
        const std::string box = Param(drive->GetAttributeString(ATTR_NAME_BOX));
        const std::string bay = Param(drive->GetAttributeString(ATTR_NAME_BAY));
        std::string label = "STR_TAPE_DRIVE";
        // The box decides whether the label has a location. Port "1", box "2" and bay "3" give
        // "STR_TAPE_DRIVE_PORT_BOX_BAY|1|2|3", box and bay alone give
        // "STR_TAPE_DRIVE_BOX_BAY|2|3", and a port without a box leaves the plain label.
        if (hasBox && hasPort)
            label = "STR_TAPE_DRIVE_PORT_BOX_BAY|" + port + "|" + box + "|" + bay;
        else if (hasBox)
            label = "STR_TAPE_DRIVE_BOX_BAY|" + box + "|" + bay;
        DetailsSection entry = MakeSection(kSectionEntry);
        AddRow(entry, "LABEL", label);
        AddRow(entry, "ICON", "ICON_TAPE_DRIVE");
        AddRow(entry, "DEVICE_TYPE", "TypeTapeDrive");
        page.PushBack(entry);
    }
    if (level < 3) return page;
    DetailsSection details = MakeSection("STR_TAPE_DRIVE");
    AddAttributeRow(GUI_NAME_STATUS_TYPE, drive, details);
    // As in the label, the box stands for the whole location: without it, port and bay get no rows
    // either.
    if (hasBox) {
        AddAttributeRow(ATTR_NAME_PORT, drive, details);
        AddAttributeRow(ATTR_NAME_BOX, drive, details);
        AddAttributeRow(ATTR_NAME_BAY, drive, details);
    }
    for (const char* attribute : {ATTR_NAME_PRODUCT_ID, ATTR_NAME_SERIAL_NUMBER,
                                  ATTR_NAME_ZEKTRA_PRODUCT_ID, ATTR_NAME_VENDOR_ID})
        AddAttributeRow(attribute, drive, details);
    page.PushBack(details);
    return page;
}

}  // namespace KVTSAL
