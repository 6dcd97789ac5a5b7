// The details page and tree entry of a RAID controller.
//
// Device texts (names, firmware versions, port and sensor names) enter escaped (Param); unique ids
// and the keys the reads publish stay as they are.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "COMMON/src/ReuseFields.h"
#include "COMMON/src/Synchronization.h"
#include "COMMON/src/TextHelpers.h"
#include "LIBKVTCOMMON/src/services/ChangeCounters.h"
#include "LIBKVTCOMMON/src/services/MakerIdentity.h"
#include "STORAGEMOD/operations/src/discovery/ControllerIdentityTable.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/OperationReturn.h"
#include "VELDMOD/core/src/SubtreeText.h"
#include "VELDMOD/core/src/TreeGeneration.h"
#include "browser/src/SALConstants.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/views/DetailsBuilders.h"
#include "browser/src/views/DetailsHelpers.h"
#include "browser/src/views/DeviceTreeListing.h"
#include "browser/src/views/DisplayNames.h"
#include "browser/src/views/DisplayText.h"
#include "browser/src/views/StatusMessageKeys.h"
#include "browser/src/views/ViewKeys.h"

namespace KVTSAL {

namespace {

// Builds the details page of one controller as a list of sections, each a key with rows of names
// and values. BuildControllerDetails puts the entry section first and from level 3 passes the page
// to AppendControllerDetailSections, which fixes the order of the sections it adds and takes a
// conditional one only when its builder returns true. The builders read attributes of the
// controller and of the devices below it. The manufacturing section also runs a device operation,
// whose result is kept in a table shared by later calls. Values with parameters are written as a
// text key followed by parts separated by "|".
std::string ControllerText(const Core::DevicePtr& controller, const char* name) {
    return controller->GetAttributeString(name);
}

// Works out the values first and adds the rows afterwards, so the order of the rows does not
// depend on the order of the lookups. The names fall back to a generic text when their attribute
// is missing, whereas boot volumes, modes and adapter type simply get no row.
DetailsSection ControllerEntrySection(const Core::DevicePtr& controller) {
    // A failed controller has a device type of its own. Here it changes only the icon; the
    // DEVICE_TYPE row is the same for both.
    const bool failed =
        controller->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER);
    const std::string name = controller->HasAttribute(ATTR_NAME_CONTROLLER_NAME)
                                 ? Param(ControllerText(controller, ATTR_NAME_CONTROLLER_NAME))
                                 : std::string(ATTR_VALUE_CONTROLLER_NAME_GENERIC);
    const std::string marketingName =
        controller->HasAttribute(ATTR_NAME_MARKETING_NAME)
            ? Param(ControllerText(controller, ATTR_NAME_MARKETING_NAME))
            : std::string(ATTR_VALUE_CONTROLLER_NAME_GENERIC);
    // GetControllerName is given these four to fill. The starting values stand for whatever it
    // leaves unset, so the location row then shows the unknown text.
    bool embedded = false;
    std::string location = "STR_CONTROLLER_LOCATION_UNKNOWN";
    std::string label;
    std::string marketingLabel;
    GetControllerName(controller, embedded, location, label, marketingLabel);
    std::string icon;
    if (failed)
        icon = embedded ? "ICON_EMBEDDED_FAILED_ARRAY_CONTROLLER"
                        : "ICON_STANDUP_FAILED_ARRAY_CONTROLLER";
    else
        icon = embedded ? "ICON_EMBEDDED_ARRAY_CONTROLLER" : "ICON_STANDUP_ARRAY_CONTROLLER";
    // The call needs a message set to work with; only the overlay it returns goes into the entry.
    KVTSAL_PRIVATE::StatusMessageSet messages;
    const std::string overlay = SubtreeStatusOverlay(controller, messages);
    // These three are read without a presence check; an empty text is what leaves their rows out
    // further down.
    const std::string mode = Param(ControllerText(controller, ATTR_NAME_CONTROLLER_MODE));
    const std::string hbaEnabled = Param(ControllerText(controller, ATTR_NAME_HBA_MODE_ENABLED));
    const std::string mixed = Param(ControllerText(controller, ATTR_NAME_HBA_MIXED_MODE_SUPPORTED));
    const bool encrypted = controller->AttributeEquals(ATTR_NAME_ENCRYPTION_ENABLED,
                                                       ATTR_VALUE_ENCRYPTION_ENABLED_TRUE);
    // The maker's string table ("h") or the OEM one ("m"), by the controller's own vendor id.
    std::string vendor = "m";
    if (controller->HasAttribute(ATTR_NAME_CONTROLLER_VENDOR_ID)) {
        // The comparison below is exact, so an id padded with blanks would miss the maker's table
        // and keep "m" if it were not trimmed. A controller without a vendor id keeps "m" as well.
        const std::string id =
            Common::Trim(ControllerText(controller, ATTR_NAME_CONTROLLER_VENDOR_ID));
        for (const char* maker : KVTCOMMON::kMakerVendorIds)
            if (id == maker) vendor = "h";
    }

    DetailsSection entry = MakeSection(kSectionEntry);
    if (controller->HasAttribute(ATTR_NAME_BOOT_VOLUME_PRIMARY))
        AddRow(entry, "BOOT_VOLUME_PRIMARY",
               Param(ControllerText(controller, ATTR_NAME_BOOT_VOLUME_PRIMARY)));
    if (controller->HasAttribute(ATTR_NAME_BOOT_VOLUME_SECONDARY))
        AddRow(entry, "BOOT_VOLUME_SECONDARY",
               Param(ControllerText(controller, ATTR_NAME_BOOT_VOLUME_SECONDARY)));
    AddRow(entry, "NAME", name);
    AddRow(entry, "MARKETING_NAME", marketingName);
    AddRow(entry, "LOCATION", location);
    AddRow(entry, "LABEL", label);
    AddRow(entry, "MARKETING_LABEL", marketingLabel);
    AddRow(entry, "VENDOR", vendor);
    if (!mode.empty()) AddRow(entry, "CONTROLLER_MODE", mode);
    if (!hbaEnabled.empty()) AddRow(entry, "HBA_MODE_ENABLED", hbaEnabled);
    if (!mixed.empty()) AddRow(entry, "MIXED_MODE_SUPPORTED", mixed);
    // Written in both cases, as "Yes" or "No", unlike the mode rows above, which are absent when
    // empty.
    AddRow(entry, "HBA_MODE_ONLY", IsControllerInHBAMode(controller) ? "Yes" : "No");
    AddRow(entry, "ICON_OVERLAY_STATUS", overlay);
    // A second overlay beside the status one; there is no row for a controller whose encryption is
    // off.
    if (encrypted) AddRow(entry, "ICON_OVERLAY_STATE", "ICON_OVERLAY_STATE_ENCRYPTION");
    AddRow(entry, "ICON", icon);
    AddRow(entry, "DEVICE_TYPE", kTypeQuorvexController);
    if (controller->HasAttribute(ATTR_NAME_ADAPTER_TYPE))
        AddRow(entry, "ADAPTER_TYPE", Param(ControllerText(controller, ATTR_NAME_ADAPTER_TYPE)));
    return entry;
}

// bus:device.function in lower-case hexadecimal, with the domain in front when there is one.
void AddPciAddressRow(const Core::DevicePtr& controller, DetailsSection& section) {
    // With one of the three parts missing there is no row at all, rather than a partial address.
    if (!controller->HasAttribute(ATTR_NAME_PCI_BUS) ||
        !controller->HasAttribute(ATTR_NAME_PCI_DEVICE) ||
        !controller->HasAttribute(ATTR_NAME_PCI_FUNCTION))
        return;
    // Starting from zero gives each part a defined value even if a parse writes nothing.
    unsigned char bus = 0;
    unsigned char device = 0;
    unsigned char function = 0;
    Common::ParseUInt8(bus, ControllerText(controller, ATTR_NAME_PCI_BUS));
    Common::ParseUInt8(device, ControllerText(controller, ATTR_NAME_PCI_DEVICE));
    Common::ParseUInt8(function, ControllerText(controller, ATTR_NAME_PCI_FUNCTION));
    // The function takes a single digit; the mask keeps the index within the 16 characters of the
    // digit string. Bus 0x3B, device 0 and function 1 give "3b:00.1".
    const std::string address =
        Common::ToLower(Common::ByteToHex(bus) + ":" + Common::ByteToHex(device) + "." +
                        "0123456789ABCDEF"[function & 0x0F]);
    // The two forms have different row keys. The presence of the domain decides, not its value:
    // domain 0 still gives the long form, "0000:3b:00.1".
    if (controller->HasAttribute(ATTR_NAME_PCI_DOMAIN)) {
        unsigned short domain = 0;
        Common::ParseUInt16(domain, ControllerText(controller, ATTR_NAME_PCI_DOMAIN));
        AddRow(section, "STR_PCI_ADDRESS_WITH_DOMAIN",
               Common::ToLower(Common::WordToHex(domain)) + ":" + address);
    } else {
        AddRow(section, "STR_PCI_ADDRESS", address);
    }
}

// Multiplies the number of lanes by the rate of one lane for the generation. A third-generation
// link of width 8 gives 8 * 985 = 7880 and the text "STR_PCIE_DATA_RATE_EXPANDED|3|8|7880". There
// is no row when an attribute is missing or the generation is not in the table.
void AddPcieDataRateRow(const Core::DevicePtr& controller, DetailsSection& section) {
    if (!controller->HasAttribute(ATTR_NAME_PCIE_GEN) ||
        !controller->HasAttribute(ATTR_NAME_PCIE_WIDTH))
        return;
    struct Generation {
        const char* value;
        const char* digit;
        unsigned int megabytesPerLane;
    };
    // Megabytes per second for one lane in one direction. The third step is not a plain doubling
    // because PCIe changes there from 8b/10b to 128b/130b coding: 8 GT/s * 128 / 130 / 8 bits is
    // about 985. A further generation needs an entry here before its row can appear.
    static const Generation kGenerations[] = {{ATTR_VALUE_PCIE_GEN_GEN1, "1", 250},
                                              {ATTR_VALUE_PCIE_GEN_GEN2, "2", 500},
                                              {ATTR_VALUE_PCIE_GEN_GEN3, "3", 985},
                                              {ATTR_VALUE_PCIE_GEN_GEN4, "4", 1969}};
    const std::string generation = ControllerText(controller, ATTR_NAME_PCIE_GEN);
    const std::string widthText = ControllerText(controller, ATTR_NAME_PCIE_WIDTH);
    const int width = Common::StringToInt(widthText);
    // A width of zero would show a data rate of 0, so the row is dropped instead.
    if (width == 0) return;
    for (const Generation& g : kGenerations)
        if (generation == g.value) {
            AddRow(
                section, "STR_NEGOTIATED_PCIE_DATA_RATE",
                std::string("STR_PCIE_DATA_RATE_EXPANDED|") + g.digit + "|" + Param(widthText) +
                    "|" +
                    Common::UInt32ToString(static_cast<unsigned int>(width) * g.megabytesPerLane));
            return;
        }
}

// Text of name, then "-" and the build's text when there is one (both escaped).
std::string VersionWithBuild(const Core::DevicePtr& controller, const char* name,
                             const char* buildName) {
    std::string text = Param(ControllerText(controller, name));
    // Version "3.53" with build "0" gives "3.53-0"; without the build attribute the text stays
    // "3.53", with no trailing dash.
    if (controller->HasAttribute(buildName))
        text += "-" + Param(ControllerText(controller, buildName));
    return text;
}

// The order of the calls is the order of the rows. The PCI address and data rate helpers decide
// for themselves whether they have a row, so they are called without a check. The section is
// returned in any case, and the caller adds it unconditionally.
DetailsSection HardwareSection(const Core::DevicePtr& controller) {
    DetailsSection section = MakeSection("STR_CONTROLLER_HARDWARE_INFO");
    // The marketing name is shown under the row key of the controller name and takes its place, so
    // the page has one name row, not two.
    if (controller->HasAttribute(ATTR_NAME_MARKETING_NAME))
        AddRow(section, ATTR_NAME_CONTROLLER_NAME,
               Param(ControllerText(controller, ATTR_NAME_MARKETING_NAME)));
    else
        AddAttributeRow(ATTR_NAME_CONTROLLER_NAME, controller, section);
    AddAttributeRow(ATTR_NAME_SLOT, controller, section);
    AddPciAddressRow(controller, section);
    AddPcieDataRateRow(controller, section);
    AddAttributeRow(ATTR_NAME_HARDWARE_REVISION, controller, section);
    // The minor revision is tried only when the controller declares that it has the field.
    if (controller->IsAttributeTrue(ATTR_NAME_CONTROLLER_SUPPORTS_MARKETING_REV_MINOR_FIELD))
        AddAttributeRow(ATTR_NAME_HARDWARE_REVISION_MINOR, controller, section);
    AddAttributeRow(ATTR_NAME_CONTROLLER_SERIAL_NUMBER, controller, section);
    if (controller->HasAttribute(ATTR_NAME_FIRMWARE_VERSION)) {
        // One controller name and two firmware families show the same version attribute under the
        // RAID stack caption. The first test looks at the controller's name, the other two at its
        // firmware family; one match is enough.
        const bool raidStack =
            controller->AttributeEquals(ATTR_NAME_CONTROLLER_NAME,
                                        ATTR_VALUE_CONTROLLER_NAME_MORVALE) ||
            controller->AttributeEquals(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY,
                                        ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_QUELLAN) ||
            controller->AttributeEquals(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY,
                                        ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_DOSKER);
        AddRow(section, raidStack ? "STR_RAID_STACK_VERSION" : ATTR_NAME_FIRMWARE_VERSION,
               VersionWithBuild(controller, ATTR_NAME_FIRMWARE_VERSION, ATTR_NAME_FIRMWARE_BUILD));
    }
    AddAttributeRow(ATTR_NAME_QUELLAN_HBA_FIRMWARE_REV, controller, section);
    AddAttributeRow(ATTR_NAME_QUELLAN_HBA_MODE_OPTION_ROM_REV, controller, section);
    if (controller->HasAttribute(ATTR_NAME_QUELLAN_OPTION_ROM_FW_REVISION))
        AddRow(section, ATTR_NAME_QUELLAN_OPTION_ROM_FW_REVISION,
               VersionWithBuild(controller, ATTR_NAME_QUELLAN_OPTION_ROM_FW_REVISION,
                                ATTR_NAME_QUELLAN_OPTION_ROM_FW_BUILD));
    // The internal count tells whether the split is known; without it only the plain port count is
    // tried. With a total of 8, internal "0" gives "STR_PORT_INFO_TEMPLATE_EXTERNAL_ONLY|8",
    // external "0" gives "STR_PORT_INFO_TEMPLATE_INTERNAL_ONLY|8", and 4 and 4 give
    // "STR_PORT_INFO_TEMPLATE|8|4|4". If both are "0" the external form wins, being tested first.
    if (controller->HasAttribute(ATTR_NAME_PORTS_INTERNAL)) {
        const std::string internal = ControllerText(controller, ATTR_NAME_PORTS_INTERNAL);
        const std::string external = ControllerText(controller, ATTR_NAME_PORTS_EXTERNAL);
        const std::string total = Param(ControllerText(controller, ATTR_NAME_PORTS));
        std::string value;
        if (internal == "0")
            value = "STR_PORT_INFO_TEMPLATE_EXTERNAL_ONLY|" + total;
        else if (external == "0")
            value = "STR_PORT_INFO_TEMPLATE_INTERNAL_ONLY|" + total;
        else
            value =
                "STR_PORT_INFO_TEMPLATE|" + total + "|" + Param(internal) + "|" + Param(external);
        AddRow(section, ATTR_NAME_PORTS, value);
    } else {
        AddAttributeRow(ATTR_NAME_PORTS, controller, section);
    }
    for (const char* name : {ATTR_NAME_CONTROLLER_MEMORY_SIZE_KB, ATTR_NAME_BATTERY_PACK_COUNT,
                             ATTR_NAME_DRIVER_NAME, ATTR_NAME_DRIVER_VERSION, ATTR_NAME_WWN_PORT})
        AddAttributeRow(name, controller, section);
    return section;
}

// The manufacturing record is the board's own: one successful read per controller serves every
// page built while the trees stand still (Core::TreeGeneration) and this process sent the
// controller nothing but reads (its change counter), so that a page of the controller is not an
// operation run and the reply cache may keep it. Any change of a tree reads it again; so does the
// verify mode, which compares the two.
struct ManufacturingRead {
    // The tree generation at the time the entry was stored; once the current one differs, the
    // entry no longer answers.
    std::uint64_t generation = 0;
    // The controller's change count from before the read ran.
    std::uint64_t changes = 0;
    // Used only to compare addresses, not to reach the operation: another operation object for the
    // same controller counts as a miss.
    const Core::DeviceOperation* operation = nullptr;
    Core::OperationReturn result;
    // What the verify mode excuses in it: a planted fault's answer it was read from.
    Common::Reuse::Made made;
};

// Copies a matching entry out under the lock, answers from that copy if it may serve, and
// otherwise runs the operation. The operation runs outside the lock on both paths. In the verify
// mode it runs although an entry is known; Judge then compares the two results and the fresh one
// is returned.
Core::OperationReturn ReadManufacturingRecord(
    const Core::DevicePtr& controller, const Common::shared_ptr<Core::DeviceOperation>& operation) {
    // The table's lock is held for the table alone: the counter and the reads take the tree's.
    static Common::Synchronization::LeafMutex mutex;
    // Allocated once and not deleted, so no destructor takes the table away at process exit while
    // another thread may still use it. The key is the device's address, which identifies a
    // controller only together with the checks on operation, generation and change count below.
    static auto* reads = new std::map<const Core::Device*, ManufacturingRead>();
    // Taken before the operation runs: a change counted during the read then differs from the
    // stored number, and the next page reads again.
    const std::uint64_t changes = KVTCOMMON::ControllerChangeCount(*controller);
    // A copy and not a pointer into the table, because another thread may replace the entry as
    // soon as the lock is released.
    std::optional<ManufacturingRead> known;
    {
        std::lock_guard<Common::Synchronization::LeafMutex> lock(mutex);
        const auto found = reads->find(controller.Get());
        if (found != reads->end() && found->second.operation == operation.Get() &&
            found->second.generation == Core::TreeGeneration() && found->second.changes == changes)
            known = found->second;
    }
    if (known) {
        // A read of what the controller was made with, which no task of its own changes: only a
        // planted fault's answer excuses a difference.
        Common::Reuse::Use use(Common::Reuse::Kind::ManufacturingRecord, known->made,
                               [&] { return controller->GetAttributeString(ATTR_NAME_UNIQUE_ID); });
        // The short way out: the kept result is returned and the controller is not asked.
        if (use.Serves()) return known->result;
        Common::Reuse::Plant(use, Core::kResultAttributeFields,
                             static_cast<Core::AttributeSource&>(known->result));
        const Core::OperationReturn result = controller->PerformOperation(operation);
        Common::Reuse::Judge(use, Core::kResultAttributeFields,
                             static_cast<const Core::AttributeSource&>(known->result),
                             static_cast<const Core::AttributeSource&>(result));
        std::lock_guard<Common::Synchronization::LeafMutex> lock(mutex);
        const auto found = reads->find(controller.Get());
        if (found != reads->end()) found->second.result = result;
        return result;
    }
    const Common::Reuse::Making making;
    const Core::OperationReturn result = controller->PerformOperation(operation);
    // A failed read is tried again by the next page. A device that goes away is a change of its
    // tree: its entry is never answered again.
    if (result.IsSuccess()) {
        std::lock_guard<Common::Synchronization::LeafMutex> lock(mutex);
        (*reads)[controller.Get()] = ManufacturingRead{Core::TreeGeneration(), changes,
                                                       operation.Get(), result, making.Done()};
    }
    return result;
}

// Runs the manufacturing-data read; true and the section when it succeeded.
bool ManufacturingSection(const Core::DevicePtr& controller, DetailsSection& section) {
    // Whether the operation is missing, cannot be obtained or fails, the result is false and
    // section is left as it was; it is assigned only after a successful read.
    if (!controller->HasOperation(OPERATION_READ_ARRAY_CONTROLLER_MANUFACTURING_DATA)) return false;
    const auto operation =
        controller->GetOperation(OPERATION_READ_ARRAY_CONTROLLER_MANUFACTURING_DATA);
    if (!operation) return false;
    const Core::OperationReturn result = ReadManufacturingRecord(controller, operation);
    if (!result.IsSuccess()) return false;
    // The two tables hold the rows for the two data formats, in the order they have on the page.
    static const char* const kDefaultRows[] = {
        ATTR_NAME_MANUFACTURING_SERIAL_NUMBER,     ATTR_NAME_MANUFACTURING_WWID,
        ATTR_NAME_MANUFACTURING_SPARE_PART_NUMBER, ATTR_NAME_MANUFACTURING_BOARD_REVISION,
        ATTR_NAME_MANUFACTURING_WELLNESS_LOG,      ATTR_NAME_MANUFACTURING_PART_NUMBER};
    static const char* const kOemRows[] = {
        ATTR_NAME_MANUFACTURING_1_WWID,         ATTR_NAME_MANUFACTURING_1_CARD_NAME,
        ATTR_NAME_MANUFACTURING_1_MANUFACTURER, ATTR_NAME_MANUFACTURING_1_SERIAL_NUMBER,
        ATTR_NAME_MANUFACTURING_1_PART_NUMBER,  ATTR_NAME_MANUFACTURING_1_MODEL,
        ATTR_NAME_MANUFACTURING_1_CARD_SKU,     ATTR_NAME_MANUFACTURING_1_DATA_WIDTH};
    section = MakeSection("STR_LABEL_CONTROLLER_MANUFACTURING_DATA");
    // The controller only tells the format; the values come from the operation's result, which is
    // why the rows are added with AddPublishedAttributeRow. A format that is neither of the two
    // gives a section without rows, and the function still returns true.
    if (controller->AttributeEquals(ATTR_NAME_CONTROLLER_MANUFACTURING_DATA_FORMAT,
                                    ATTR_VALUE_CONTROLLER_MANUFACTURING_DATA_FORMAT_DEFAULT)) {
        for (const char* name : kDefaultRows) AddPublishedAttributeRow(name, result, section);
    } else if (controller->AttributeEquals(ATTR_NAME_CONTROLLER_MANUFACTURING_DATA_FORMAT,
                                           ATTR_VALUE_CONTROLLER_MANUFACTURING_DATA_FORMAT_OEM1)) {
        for (const char* name : kOemRows) AddPublishedAttributeRow(name, result, section);
    }
    return true;
}

// Adds up to two rows for the modes, one for each warning that is set, and at most one for a
// pending reboot. The reboot row comes from the list of reboot reasons or else from the single
// warning attribute, not from both.
void AddPowerModeRows(const Core::DevicePtr& controller, DetailsSection& section) {
    // Read before the presence check because the operational mode is compared with it below.
    // Without the attribute it is empty, so an operational mode with a text then counts as
    // different and is shown.
    const std::string configured = ControllerText(controller, ATTR_NAME_POWER_MODE_CONFIGURED);
    if (controller->HasAttribute(ATTR_NAME_POWER_MODE_CONFIGURED))
        AddRow(section, ATTR_NAME_POWER_MODE_CONFIGURED, Param(configured));
    if (controller->HasAttribute(ATTR_NAME_POWER_MODE_OPERATIONAL)) {
        const std::string operational =
            ControllerText(controller, ATTR_NAME_POWER_MODE_OPERATIONAL);
        // The operational mode has a row only while it differs from the configured one; equal
        // modes are shown once.
        if (operational != configured)
            AddRow(section, ATTR_NAME_POWER_MODE_OPERATIONAL, Param(operational));
    }
    // name serves both as the attribute to test and as the key of the row, trueValue is that
    // attribute's own text for true, and text is what the row shows.
    struct Warning {
        const char* name;
        const char* trueValue;
        const char* text;
    };
    static const Warning kWarnings[] = {
        {ATTR_NAME_POWER_MODE_WARNING_TEMPERATURE, ATTR_VALUE_POWER_MODE_WARNING_TEMPERATURE_TRUE,
         "STR_POWER_MODE_WARNING_TEMPERATURE"},
        {ATTR_NAME_POWER_MODE_WARNING_CHANGED_MODE, ATTR_VALUE_POWER_MODE_WARNING_CHANGED_MODE_TRUE,
         "STR_POWER_MODE_WARNING_CHANGED_MODE"},
        {ATTR_NAME_POWER_MODE_WARNING_CHANGED_DRIVE,
         ATTR_VALUE_POWER_MODE_WARNING_CHANGED_DRIVE_TRUE, "STR_POWER_MODE_WARNING_CHANGED_DRIVE"},
        {ATTR_NAME_POWER_MODE_WARNING_CHANGED_LOW_MODE,
         ATTR_VALUE_POWER_MODE_WARNING_CHANGED_LOW_MODE_TRUE,
         "STR_POWER_MODE_WARNING_CHANGED_LOW_MODE"},
    };
    // The warnings do not exclude each other, so each one that is set adds its row.
    for (const Warning& warning : kWarnings)
        if (controller->AttributeEquals(warning.name, warning.trueValue))
            AddRow(section, warning.name, warning.text);
    // The reboot status is a list and can hold several reasons at once, so each reason is looked
    // up by itself.
    const auto rebootFor = [&](const char* reason) {
        return controller->AttributeListContains(ATTR_NAME_CONTROLLER_REBOOT_STATUS, reason);
    };
    const bool savings = rebootFor(ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_POWER_MODE_SAVINGS);
    const bool performance =
        rebootFor(ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_POWER_MODE_PERFORMANCE);
    // The list counts only when the controller declares that it supports reboot reasons; otherwise
    // the branch below falls back on the single warning attribute. The general reason or either
    // specific one is enough.
    const bool pending =
        controller->IsAttributeTrue(ATTR_NAME_CONTROLLER_SUPPORTS_REBOOT_REASONS) &&
        (rebootFor(ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_POWER_MODE) || savings ||
         performance);
    if (pending) {
        // Savings goes before performance if both are listed, and the general text is left for
        // when neither is. These are keys of display texts ending in "2", not the attribute values
        // tested above.
        const std::string reason =
            savings       ? "ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_POWER_MODE_SAVINGS2"
            : performance ? "ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_POWER_MODE_PERFORMANCE2"
                          : "ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_POWER_MODE2";
        const std::string kind =
            controller->IsAttributeTrue(ATTR_NAME_CONTROLLER_COLD_REBOOT_REQUIRED)
                ? "STR_BOOT_TYPE_COLD"
                : "STR_BOOT_TYPE_WARM";
        // A cold reboot for the savings mode gives
        // "STR_BOOT_POWER_MODE_REBOOT_TEMPLATE|STR_BOOT_TYPE_COLD|" followed by the savings key.
        AddRow(section, ATTR_NAME_POWER_MODE_WARNING_REBOOT,
               "STR_BOOT_POWER_MODE_REBOOT_TEMPLATE|" + kind + "|" + reason);
    } else if (controller->HasAttribute(ATTR_NAME_POWER_MODE_WARNING_REBOOT)) {
        const std::string warning = ControllerText(controller, ATTR_NAME_POWER_MODE_WARNING_REBOOT);
        // An attribute that says no reboot is required is an ordinary answer and gets no row.
        if (warning != ATTR_VALUE_POWER_MODE_WARNING_REBOOT_NOT_REQUIRED)
            AddRow(section, ATTR_NAME_POWER_MODE_WARNING_REBOOT, Param(warning));
    }
}

// Either feature is enough for the section. Survival mode needs its enabled attribute besides the
// support flag, so on its own it does not open a section it has no value for. On false section is
// left untouched.
bool PowerSection(const Core::DevicePtr& controller, DetailsSection& section) {
    const bool powerMode = controller->AttributeEquals(ATTR_NAME_POWER_MODE_SUPPORTED,
                                                       ATTR_VALUE_POWER_MODE_SUPPORTED_TRUE);
    const bool survivalMode =
        controller->AttributeEquals(ATTR_NAME_SURVIVAL_MODE_SUPPORTED,
                                    ATTR_VALUE_SURVIVAL_MODE_SUPPORTED_TRUE) &&
        controller->HasAttribute(ATTR_NAME_SURVIVAL_MODE_ENABLED);
    if (!powerMode && !survivalMode) return false;
    section = MakeSection("STR_LABEL_CONTROLLER_POWER_SETTINGS");
    if (powerMode) AddPowerModeRows(controller, section);
    if (survivalMode) AddAttributeRow(ATTR_NAME_SURVIVAL_MODE_ENABLED, controller, section);
    return true;
}

// Two separate reasons open this section: logical drives on a controller outside HBA mode, or some
// form of sanitize support. With 0 logical drives but sanitize support, the priority and surface
// scan rows are left out and the sanitize rows come first. The rows on OFA and on the drive write
// cache policy do not open the section by themselves.
bool SettingsSection(const Core::DevicePtr& controller, bool hbaMode, int logicalDriveCount,
                     DetailsSection& section) {
    const bool freeze = controller->IsAttributeTrue(ATTR_NAME_SANITIZE_LOCK_FREEZE_SUPPORTED);
    const bool antifreeze =
        controller->IsAttributeTrue(ATTR_NAME_SANITIZE_LOCK_ANTIFREEZE_SUPPORTED);
    // For the sanitize attribute its presence counts, whatever the value; the two lock flags must
    // be true.
    const bool sanitize =
        controller->HasAttribute(ATTR_NAME_CONTROLLER_SANITIZE_SUPPORTED) || freeze || antifreeze;
    const bool configured = logicalDriveCount != 0 && !hbaMode;
    if (!configured && !sanitize) return false;
    section = MakeSection("STR_LABEL_CONTROLLER_SETTINGS");
    if (configured) {
        AddAttributeRow(ATTR_NAME_EXPAND_PRIORITY, controller, section);
        AddAttributeRow(ATTR_NAME_REBUILD_PRIORITY, controller, section);
        AddSurfaceAnalysisRows(controller, section);
        AddAttributeRow(ATTR_NAME_PARALLEL_SURFACE_SCAN_SUPPORTED, controller, section);
        // Both counts are tied to parallel scanning, so they are tried only when it is supported.
        if (controller->AttributeEquals(ATTR_NAME_PARALLEL_SURFACE_SCAN_SUPPORTED,
                                        ATTR_VALUE_PARALLEL_SURFACE_SCAN_SUPPORTED_TRUE)) {
            AddAttributeRow(ATTR_NAME_CURRENT_PARALLEL_SURFACE_SCAN_COUNT, controller, section);
            AddAttributeRow(ATTR_NAME_MAX_PARALLEL_SURFACE_SCAN_COUNT, controller, section);
        }
        AddAttributeRow(ATTR_NAME_DRIVE_WRITE_CACHE, controller, section);
        AddAttributeRow(ATTR_NAME_PREDICTIVE_SPARE_REBUILD, controller, section);
    }
    AddAttributeRow(ATTR_NAME_CONTROLLER_SANITIZE_SUPPORTED, controller, section);
    if (freeze || antifreeze) {
        AddAttributeRow(ATTR_NAME_SANITIZE_LOCK, controller, section);
        // The pending lock is shown only while it has been changed, next to the lock now in force.
        if (controller->IsAttributeTrue(ATTR_NAME_SANITIZE_LOCK_CHANGED))
            AddAttributeRow(ATTR_NAME_PENDING_SANITIZE_LOCK, controller, section);
    }
    AddAttributeRow(ATTR_NAME_CONTROLLER_OFA_SUPPORTED, controller, section);
    if (controller->IsAttributeTrue(ATTR_NAME_CONTROLLER_OFA_SUPPORTED))
        AddAttributeRow(ATTR_NAME_CONTROLLER_OFA_ENABLED, controller, section);
    if (controller->IsAttributeTrue(ATTR_NAME_DRIVE_WRITE_CACHE_POLICY_SUPPORT)) {
        // The empty value makes this row a caption for the three policy rows after it, so it has
        // to stay directly in front of them.
        AddRow(section, "STR_DRIVE_WRITE_CACHE_POLICY", std::string());
        for (const char* name :
             {ATTR_NAME_DWC_POLICY_SAS_HDD_CONFIGURED, ATTR_NAME_DWC_POLICY_SAS_HDD_UNCONFIGURED,
              ATTR_NAME_DWC_POLICY_SAS_HDD_HBA})
            AddAttributeRow(name, controller, section);
    }
    return true;
}

// Opens when either kind of encryption is supported. It then settles on one method, and the rows
// after the method row depend on that method alone.
bool EncryptionSection(const Core::DevicePtr& controller, DetailsSection& section) {
    if (!controller->IsAttributeTrue(ATTR_NAME_ENCRYPTION_SUPPORTED) &&
        !controller->IsAttributeTrue(ATTR_NAME_CONTROLLER_MANAGED_SED_SUPPORTED))
        return false;
    section = MakeSection("STR_ENCRYPTION_SETTINGS");
    AddAttributeRow(ATTR_NAME_ENCRYPTION_SUPPORTED, controller, section);
    AddAttributeRow(ATTR_NAME_CONTROLLER_MANAGED_SED_SUPPORTED, controller, section);
    // The order of the tests is a ranking: if the crypto officer password is set, that method is
    // shown even when managed SED is enabled too. With neither, the value stays "STR_NOT_SET" and
    // no rows for a method follow.
    std::string method = "STR_NOT_SET";
    if (controller->IsAttributeTrue(ATTR_NAME_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET))
        method = "STR_ENCRYPTION_METHOD_CBE";
    else if (controller->IsAttributeTrue(ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED))
        method = "STR_ENCRYPTION_METHOD_MANAGED_SED";
    AddRow(section, "STR_ENCRYPTION_METHOD", method);
    if (method == "STR_ENCRYPTION_METHOD_CBE") {
        // Shown under a text key of its own and not under the attribute's name, hence AddRow with
        // the escaped value instead of AddAttributeRow.
        if (controller->HasAttribute(ATTR_NAME_ENCRYPTION_ENABLED))
            AddRow(section, "STR_ENCRYPTION_ENABLED",
                   Param(ControllerText(controller, ATTR_NAME_ENCRYPTION_ENABLED)));
        AddAttributeRow(ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED, controller, section);
        // There is a row only while the controller is locked; the unlocked state shows by its
        // absence.
        if (controller->AttributeEquals(ATTR_NAME_ENCRYPTION_CONTROLLER_LOCKED,
                                        ATTR_VALUE_ENCRYPTION_CONTROLLER_LOCKED_TRUE))
            AddAttributeRow(ATTR_NAME_ENCRYPTION_CONTROLLER_LOCKED, controller, section);
        // One-button mode has a short list of its own, without the rows on passwords, keys and
        // locked volumes. The mixed volumes and physical drive count rows are in both lists, so a
        // change to either belongs in both.
        if (controller->AttributeEquals(ATTR_NAME_ENCRYPTION_ONE_BUTTON_MODE,
                                        ATTR_VALUE_ENCRYPTION_ONE_BUTTON_MODE_TRUE)) {
            for (const char* name :
                 {ATTR_NAME_ENCRYPTION_ONE_BUTTON_MODE, ATTR_NAME_ENCRYPTION_MIXED_VOLUMES_ENABLED,
                  ATTR_NAME_ENCRYPTION_PHYSICAL_DRIVE_COUNT})
                AddAttributeRow(name, controller, section);
        } else {
            for (const char* name :
                 {ATTR_NAME_ENCRYPTION_LOCAL_KEY_CACHE_ENABLED,
                  ATTR_NAME_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET,
                  ATTR_NAME_ENCRYPTION_USER_PASSWORD_SET, ATTR_NAME_ENCRYPTION_FW_LOCKED,
                  ATTR_NAME_ENCRYPTION_RECOVERY_PARAMS_SET, ATTR_NAME_ENCRYPTION_KEK_SET,
                  ATTR_NAME_ENCRYPTION_HAS_LOCKED_VOLUMES_MISSING_BOOT_PASSWORD,
                  ATTR_NAME_ENCRYPTION_MIXED_VOLUMES_ENABLED,
                  ATTR_NAME_ENCRYPTION_PHYSICAL_DRIVE_COUNT, ATTR_NAME_ENCRYPTION_BOOT_PASSWORD_SET,
                  ATTR_NAME_ENCRYPTION_HAS_LOCKED_VOLUMES,
                  ATTR_NAME_ENCRYPTION_HAS_SUSPENDED_VOLUMES})
                AddAttributeRow(name, controller, section);
        }
    } else if (method == "STR_ENCRYPTION_METHOD_MANAGED_SED") {
        AddRow(section, ATTR_NAME_MANAGED_SED_KEY_MANAGER_MODE,
               controller->IsAttributeTrue(ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED_LOCAL_MODE)
                   ? "STR_SED_LOCAL_KEY_MANAGEMENT_MODE"
                   : "STR_SED_REMOTE_KEY_MANAGEMENT_MODE");
        for (const char* name : {ATTR_NAME_MANAGED_SED_KEY_MANAGER_MODE,
                                 ATTR_NAME_CONTROLLER_MANAGED_SED_MASTER_KEY_IDENTIFIER,
                                 ATTR_NAME_CONTROLLER_MANAGED_SED_CONTROLLER_PASSWORD_ENABLED})
            AddAttributeRow(name, controller, section);
        // Waiting for the controller password is reported under the row key that the other method
        // uses for a locked controller, so both methods show a lock in the same way.
        if (controller->IsAttributeTrue(
                ATTR_NAME_CONTROLLER_MANAGED_SED_WAITING_ON_CONTROLLER_PASSWORD))
            AddRow(section, ATTR_NAME_ENCRYPTION_CONTROLLER_LOCKED, "STR_YES");
        // These rows belong to the remote mode; in local mode none of them is tried.
        if (controller->IsAttributeTrue(ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED_REMOTE_MODE))
            for (const char* name : {ATTR_NAME_CONTROLLER_MANAGED_SED_KMS_INACTIVE,
                                     ATTR_NAME_CONTROLLER_KMS_EXTRACTED_MASTER_KEY,
                                     ATTR_NAME_CONTROLLER_MANAGED_SED_KMS_ACTION})
                AddAttributeRow(name, controller, section);
    }
    return true;
}

// The caller adds this only in HBA mode with mixed mode support. Outside HBA mode
// ConfigurationSection has the same two boot volume rows, so the two sections do not meet on one
// page.
DetailsSection BootPrioritySection(const Core::DevicePtr& controller) {
    DetailsSection section = MakeSection("STR_CONTROLLER_BOOT_PRIORITY");
    AddBootVolumeRow(ATTR_NAME_BOOT_VOLUME_PRIMARY, controller, section);
    AddBootVolumeRow(ATTR_NAME_BOOT_VOLUME_SECONDARY, controller, section);
    return section;
}

// Turns the attribute's text into a byte, from which FormatPcieTransferSize makes the size to
// show. The callers check first that the attribute exists.
std::string PcieSizeText(const Core::DevicePtr& controller, const char* name) {
    return FormatPcieTransferSize(Common::StringToUInt8(ControllerText(controller, name)));
}

// Added only outside HBA mode. Settings that depend on an optional feature are tried only when the
// controller's support flag for that feature is true; the others go straight to AddAttributeRow.
DetailsSection AdvancedParametersSection(const Core::DevicePtr& controller) {
    DetailsSection section = MakeSection("OPERATION_WRITE_MANAGE_ADVANCED_CONTROLLER_PARAMETERS");
    if (controller->IsAttributeTrue(ATTR_NAME_DEGRADED_PERFORMANCE_OPTIMIZATION_SUPPORTED))
        AddAttributeRow(ATTR_NAME_DEGRADED_PERFORMANCE_OPTIMIZATION, controller, section);
    AddAttributeRow(ATTR_NAME_ELEVATOR_SORT, controller, section);
    if (controller->IsAttributeTrue(ATTR_NAME_INCONSISTENCY_REPAIR_POLICY_SUPPORTED))
        AddAttributeRow(ATTR_NAME_INCONSISTENCY_REPAIR_POLICY, controller, section);
    AddAttributeRow(ATTR_NAME_QUEUE_DEPTH, controller, section);
    // Zero means switched off and is shown as "STR_DISABLED"; a delay of 60 gives
    // "STR_UNITS_MINUTES|60".
    if (controller->HasAttribute(ATTR_NAME_MNP_DELAY)) {
        const std::string delay = ControllerText(controller, ATTR_NAME_MNP_DELAY);
        AddRow(section, ATTR_NAME_MNP_DELAY,
               delay == "0" ? std::string("STR_DISABLED") : "STR_UNITS_MINUTES|" + Param(delay));
    }
    for (const char* name :
         {ATTR_NAME_FLEXIBLE_LATENCY_SCHEDULER_SETTING, ATTR_NAME_PERSISTENT_EVENT_LOG_SUPPORTED,
          ATTR_NAME_PERSISTENT_EVENT_LOG_POLICY_CHANGE_SUPPORTED,
          ATTR_NAME_PERSISTENT_LOGGING_POLICY})
        AddAttributeRow(name, controller, section);
    if (controller->IsAttributeTrue(ATTR_NAME_PREBOOT_HEALTH_REPORTING_SUPPORTED))
        AddAttributeRow(ATTR_NAME_PREBOOT_HEALTH_REPORT_ERRORS, controller, section);
    if (controller->IsAttributeTrue(ATTR_NAME_MPS_MRRS_SUPPORTED)) {
        if (controller->HasAttribute(ATTR_NAME_PCIE_MAX_PAYLOAD_SIZE))
            AddRow(section, ATTR_NAME_PCIE_MAX_PAYLOAD_SIZE,
                   PcieSizeText(controller, ATTR_NAME_PCIE_MAX_PAYLOAD_SIZE));
        // The override is handled inside this block because it is shown only in comparison with
        // the read request size; without that size it has no row either.
        if (controller->HasAttribute(ATTR_NAME_PCIE_MAX_READ_REQUEST_SIZE)) {
            const std::string readRequest =
                PcieSizeText(controller, ATTR_NAME_PCIE_MAX_READ_REQUEST_SIZE);
            AddRow(section, ATTR_NAME_PCIE_MAX_READ_REQUEST_SIZE, readRequest);
            if (controller->HasAttribute(ATTR_NAME_PCIE_MRRS_OVERRIDE_SIZE)) {
                const std::string override =
                    PcieSizeText(controller, ATTR_NAME_PCIE_MRRS_OVERRIDE_SIZE);
                // Compares the formatted texts, which both come from PcieSizeText, so an override
                // equal to the size already shown does not add a second row.
                if (override != readRequest)
                    AddRow(section, ATTR_NAME_PCIE_MRRS_OVERRIDE_SIZE, override);
            }
        }
    }
    if (controller->IsAttributeTrue(ATTR_NAME_SPINDOWN_SPARES_SUPPORTED))
        AddAttributeRow(ATTR_NAME_SPINDOWN_SPARES_POLICY, controller, section);
    return section;
}

// Each cache count stands right after the data or total count it belongs to, which is why the
// caching flag is tested at three places and not once around a block.
DetailsSection ConfigurationSection(const Core::DevicePtr& controller) {
    DetailsSection section = MakeSection("STR_CONTROLLER_CONFIGURATION");
    const bool cache = controller->IsAttributeTrue(ATTR_NAME_SSD_CACHING_SUPPORTED);
    AddAttributeRow(ATTR_NAME_ARRAY_COUNT, controller, section);
    if (cache) AddAttributeRow(ATTR_NAME_CACHE_ARRAY_COUNT, controller, section);
    AddAttributeRow(ATTR_NAME_LOGICAL_DRIVE_COUNT, controller, section);
    AddAttributeRow(ATTR_NAME_DATA_LOGICAL_DRIVE_COUNT, controller, section);
    if (cache) AddAttributeRow(ATTR_NAME_CACHE_LOGICAL_DRIVE_COUNT, controller, section);
    AddAttributeRow(ATTR_NAME_PHYSICAL_DRIVE_COUNT, controller, section);
    AddAttributeRow(ATTR_NAME_DATA_PHYSICAL_DRIVE_COUNT, controller, section);
    if (cache) AddAttributeRow(ATTR_NAME_CACHE_PHYSICAL_DRIVE_COUNT, controller, section);
    for (const char* name :
         {ATTR_NAME_SPARE_PHYSICAL_DRIVE_COUNT, ATTR_NAME_HBA_MODE_PHYSICAL_DRIVE_COUNT,
          ATTR_NAME_UNASSIGNED_PHYSICAL_DRIVE_COUNT})
        AddAttributeRow(name, controller, section);
    AddBootVolumeRow(ATTR_NAME_BOOT_VOLUME_PRIMARY, controller, section);
    AddBootVolumeRow(ATTR_NAME_BOOT_VOLUME_SECONDARY, controller, section);
    // The offline flag is global state, so this row depends on how the program runs and not on the
    // controller alone.
    if (KVTSAL_PRIVATE::Globals().offline)
        AddAttributeRow(ATTR_NAME_IS_BOOT_CONTROLLER, controller, section);
    return section;
}

// Each port begins with a caption row that has an empty value, and the rows up to the next caption
// belong to that port, so the caption must stay first in the loop. A boot connector port named
// "1I" gets the caption "STR_PORT_NAME_BOOT|1I". Without ports the section is still returned, with
// no rows.
DetailsSection PortSection(const Core::DevicePtr& controller, bool mixedMode) {
    DetailsSection section = MakeSection("STR_CONTROLLER_PORT");
    // Lengths of "ATTR_VALUE_BP_CURRENT_" and "ATTR_VALUE_BP_NEXT_REBOOT_".
    constexpr std::size_t kCurrentPrefix = 22;
    constexpr std::size_t kNextPrefix = 26;
    for (const Core::DevicePtr& port : DevicesOfTypeBelow(controller, ATTR_VALUE_TYPE_PORT)) {
        const std::string name = Param(port->GetAttributeString(ATTR_NAME_PORT_NAME));
        AddRow(section,
               (port->IsAttributeTrue(ATTR_NAME_PORT_IS_BOOT_CONNECTOR) ? "STR_PORT_NAME_BOOT|"
                                                                        : "STR_PORT_NAME|") +
                   name,
               std::string());
        AddAttributeRow(ATTR_NAME_PORT_LOCATION, port, section);
        if (mixedMode) {
            AddAttributeRow(ATTR_NAME_PORT_MODE, port, section);
            // The pending mode and the changed flag are shown only while a change of the port's
            // mode is outstanding.
            if (port->AttributeEquals(ATTR_NAME_PORT_MODE_CHANGED,
                                      ATTR_VALUE_PORT_MODE_CHANGED_TRUE)) {
                AddAttributeRow(ATTR_NAME_PENDING_PORT_MODE, port, section);
                AddAttributeRow(ATTR_NAME_PORT_MODE_CHANGED, port, section);
            }
        }
        // Here the presence of the write operation decides, not an attribute: the limit is shown
        // on ports where it can be set.
        if (port->HasOperation(OPERATION_WRITE_SET_PORT_PHY_LIMIT))
            AddAttributeRow(ATTR_NAME_PORT_PHY_RATE_MAX_LIMIT, port, section);
        // Stays empty when the port has no current protocol, so a protocol named for the next
        // reboot then counts as different and is shown.
        std::string current;
        if (port->HasAttribute(ATTR_NAME_BP_CURRENT_DISCOVERY_PROTOCOL)) {
            AddAttributeRow(ATTR_NAME_BP_CURRENT_DISCOVERY_PROTOCOL, port, section);
            current =
                TextAfterPrefix(port, ATTR_NAME_BP_CURRENT_DISCOVERY_PROTOCOL, kCurrentPrefix);
        }
        // The two values have prefixes of different length, so they are compared by what follows
        // them. "ATTR_VALUE_BP_CURRENT_X" and "ATTR_VALUE_BP_NEXT_REBOOT_X" both leave "X", and
        // the second row is then left out because nothing changes at the reboot.
        if (port->HasAttribute(ATTR_NAME_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL) &&
            TextAfterPrefix(port, ATTR_NAME_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL, kNextPrefix) !=
                current)
            AddAttributeRow(ATTR_NAME_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL, port, section);
    }
    return section;
}

DetailsSection ControllerStatusSection(const Core::DevicePtr& controller) {
    DetailsSection section = MakeSection("STR_CONTROLLER_STATUS");
    // The controller's own state text is used only for a status of not OK; any other status is
    // shown as plain OK. Without a status attribute there is no state row.
    if (controller->HasAttribute(ATTR_NAME_STATUS)) {
        if (ControllerText(controller, ATTR_NAME_STATUS) == ATTR_VALUE_STATUS_NOT_OK)
            AddAttributeRow(ATTR_NAME_CONTROLLER_STATE, controller, section);
        else
            AddRow(section, ATTR_NAME_CONTROLLER_STATE, ATTR_VALUE_STATUS_OK);
    }
    for (const char* name :
         {ATTR_NAME_CACHE_STATUS, ATTR_NAME_CACHE_STATE, ATTR_NAME_BATTERY_STATUS})
        AddAttributeRow(name, controller, section);
    return section;
}

// Three firmware families have no such section at all. For the others the result is true only if
// at least one row came out. On false section may already have been replaced by an empty one, so
// the caller has to go by the return value.
bool TemperatureSection(const Core::DevicePtr& controller, DetailsSection& section) {
    const auto family = [&](const char* value) {
        return controller->AttributeEquals(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY, value);
    };
    if (family(ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_MORVALE) ||
        family(ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_VORTANE) ||
        family(ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_MIRTOK))
        return false;
    section = MakeSection("STR_TEMPERATURE_SENSORS");
    // These two families lack only the controller temperature row; the cache module, capacitor and
    // sensor rows are still tried.
    if (!family(ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_QUELLAN) &&
        !family(ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_DOSKER))
        AddTemperatureRow(ATTR_NAME_CONTROLLER_TEMPERATURE, controller, section);
    if (controller->AttributeEquals(ATTR_NAME_CACHE_BOARD_PRESENT,
                                    ATTR_VALUE_CACHE_BOARD_PRESENT_TRUE))
        AddTemperatureRow(ATTR_NAME_CACHE_MODULE_TEMPERATURE, controller, section);
    // The presence test is needed as well: a missing count would read as an empty text, which
    // differs from "0" and would pass for a battery being there.
    if (controller->HasAttribute(ATTR_NAME_BATTERY_PACK_COUNT) &&
        ControllerText(controller, ATTR_NAME_BATTERY_PACK_COUNT) != "0")
        AddTemperatureRow(ATTR_NAME_SUPERCAP_TEMPERATURE, controller, section);
    if (controller->IsAttributeTrue(ATTR_NAME_BMIC_SENSOR_SUPPORTED))
        for (const Core::DevicePtr& sensor :
             DevicesOfTypeBelow(controller, ATTR_VALUE_TYPE_SENSOR)) {
            // A caption row with an empty value, followed by the sensor's own rows.
            AddRow(section,
                   "STR_SENSOR_ID|" + Param(sensor->GetAttributeString(ATTR_NAME_SENSOR_ID)),
                   std::string());
            for (const char* name : {ATTR_NAME_SENSOR_LOCATION, ATTR_NAME_SENSOR_CURRENT_VALUE,
                                     ATTR_NAME_SENSOR_MAX_VALUE_SINCE_POWER_ON})
                AddAttributeRow(name, sensor, section);
        }
    // The rows depend on what the helpers find, so whether there is anything to show is known only
    // at the end. second holds the rows of the section.
    return !section.second.Empty();
}

// One row per child of that type: the child's list-entry row at index, "|", its unique id.
bool ChildEntriesSection(const Core::DevicePtr& controller, const char* type, const char* name,
                         DetailsPage (*build)(Core::DevicePtr, std::int32_t), std::size_t index,
                         DetailsSection& section) {
    const Core::DeviceList children = DevicesOfTypeBelow(controller, type);
    // Without such a child section is left untouched and the caller adds nothing.
    if (children.Empty()) return false;
    section = MakeSection(name);
    // The child's builder is asked for level 0, since a single row of its entry is all that is
    // used. index is a position in that entry, so a new order of rows in a child's builder changes
    // what is shown here.
    for (const Core::DevicePtr& child : children)
        AddRow(section,
               Common::AppendSeparator(EntryRowValue(build(child, 0), index)) +
                   child->GetAttributeString(ATTR_NAME_UNIQUE_ID),
               std::string());
    return true;
}

// The first test covers everything below the controller, so no section is opened when there is no
// backplane at all. The rows are then grouped: a caption for each SEP that has backplanes,
// followed by one row per backplane.
bool BackplaneSection(const Core::DevicePtr& controller, DetailsSection& section) {
    if (DevicesOfTypeBelow(controller, ATTR_VALUE_TYPE_UBM_BACKPLANE).Empty()) return false;
    section = MakeSection("STR_UBM_BACKPLANES");
    for (const Core::DevicePtr& sep : DevicesOfTypeBelow(controller, ATTR_VALUE_TYPE_SEP)) {
        // The search starts at the SEP this time, so a backplane is listed under the SEP it sits
        // below. A SEP without one is skipped before its caption is written.
        const Core::DeviceList backplanes = DevicesOfTypeBelow(sep, ATTR_VALUE_TYPE_UBM_BACKPLANE);
        if (backplanes.Empty()) continue;
        AddRow(section, GetSEPDisplayText(sep), std::string());
        // These rows use position 1 of the backplane's entry, where enclosures and tape drives use
        // position 0. The unique id is appended after the separator as it stands, without Param.
        for (const Core::DevicePtr& backplane : backplanes)
            AddRow(
                section,
                Common::AppendSeparator(EntryRowValue(BuildUBMBackplaneDetails(backplane, 0), 1)) +
                    backplane->GetAttributeString(ATTR_NAME_UNIQUE_ID),
                std::string());
    }
    return true;
}

// The order of the calls is the order of the sections on the page. One section variable serves all
// conditional builders: each of them assigns it afresh with MakeSection before returning true, so
// no rows carry over from the section before.
void AppendControllerDetailSections(const Core::DevicePtr& controller, DetailsPage& page) {
    // The mode the controller is in and its support for mixed mode are independent of each other.
    // Mixed mode support also decides whether PortSection shows the port modes.
    const bool hbaMode =
        controller->AttributeEquals(ATTR_NAME_CONTROLLER_MODE, ATTR_VALUE_CONTROLLER_MODE_HBA);
    const bool mixedMode = controller->IsAttributeTrue(ATTR_NAME_HBA_MIXED_MODE_SUPPORTED);
    const int logicalDriveCount =
        Common::StringToInt(ControllerText(controller, ATTR_NAME_LOGICAL_DRIVE_COUNT));

    page.PushBack(HardwareSection(controller));
    DetailsSection section;
    if (ManufacturingSection(controller, section)) page.PushBack(section);
    if (PowerSection(controller, section)) page.PushBack(section);
    if (SettingsSection(controller, hbaMode, logicalDriveCount, section)) page.PushBack(section);
    if (EncryptionSection(controller, section)) page.PushBack(section);
    // Outside HBA mode the page has the advanced parameters and the configuration. In HBA mode
    // both are left out, and the boot priority takes their place only with mixed mode support.
    if (!hbaMode) {
        page.PushBack(AdvancedParametersSection(controller));
        page.PushBack(ConfigurationSection(controller));
    } else if (mixedMode) {
        page.PushBack(BootPrioritySection(controller));
    }
    page.PushBack(PortSection(controller, mixedMode));
    page.PushBack(ControllerStatusSection(controller));
    if (TemperatureSection(controller, section)) page.PushBack(section);
    if (ChildEntriesSection(controller, ATTR_VALUE_TYPE_STORAGE_ENCLOSURE, "STR_STORAGE_ENCLOSURES",
                            &BuildStorageEnclosureDetails, 0, section))
        page.PushBack(section);
    if (ChildEntriesSection(controller, ATTR_VALUE_TYPE_TAPE_DRIVE, "STR_TAPE_DEVICES",
                            &BuildTapeDriveDetails, 0, section))
        page.PushBack(section);
}

}  // namespace

// Levels 0 to 2 give the entry section without the detail sections, which are added from level 3.
// A null controller gives an empty page; this is the one place where it is tested, and the
// builders called from here dereference it without a check.
DetailsPage BuildControllerDetails(Core::DevicePtr controller, std::int32_t level) {
    DetailsPage page;
    if (!controller) return page;
    if (level >= 0) page.PushBack(ControllerEntrySection(controller));
    if (level >= 3) AppendControllerDetailSections(controller, page);
    DetailsSection backplanes;
    if (BackplaneSection(controller, backplanes)) page.PushBack(backplanes);
    return page;
}

}  // namespace KVTSAL
