// Tree entries and details pages of host bus adapters (NVMe controllers), ports and NVMe slots.

#include "COMMON/src/TextHelpers.h"
#include "VELDMOD/core/src/Device.h"
#include "browser/src/SALConstants.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/views/DetailsBuilders.h"
#include "browser/src/views/DetailsHelpers.h"
#include "browser/src/views/DisplayText.h"
#include "browser/src/views/ViewKeys.h"

namespace KVTSAL {

namespace {

// Key attribute name, value the attribute's raw text; nothing without the attribute.
void AddLiteralRow(const char* name, const Core::DevicePtr& device, DetailsSection& section) {
    // The presence test keeps rows without a value off the page. The attribute name doubles as the
    // row's key.
    if (device->HasAttribute(name)) AddRow(section, name, device->GetAttributeString(name));
}

// The text without its first count characters; empty when not longer.
std::string WithoutPrefix(const std::string& text, std::size_t count) {
    // The length test also protects substr, which throws when the start lies beyond the end. With
    // a count of 22, a text of 25 characters gives its last 3, and one of 22 or fewer gives an
    // empty text.
    return text.size() > count ? text.substr(count) : std::string();
}

}  // namespace

// One entry section whatever the level; a null adapter or a negative level gives an empty page.
// Name, label and icon start with generic values that the steps below replace.
DetailsPage BuildNVMeControllerDetails(Core::DevicePtr adapter, std::int32_t level) {
    DetailsPage page;
    if (!adapter || level < 0) return page;
    std::string name = "ATTR_VALUE_TYPE_HBA";
    std::string label = name;
    std::string icon = "ICON_STANDUP_NONQV_ARRAY_CONTROLLER";
    const bool nvme =
        adapter->AttributeEquals(ATTR_NAME_ADAPTER_TYPE, ATTR_VALUE_ADAPTER_TYPE_NVME);
    const std::string marketing = adapter->GetAttributeString(ATTR_NAME_MARKETING_NAME);
    if (!marketing.empty()) {
        // The marketing name replaces both texts, and the NVMe icon is set only along with it: an
        // NVMe adapter without a marketing name keeps the generic icon.
        name = label = Param(marketing);
        if (nvme) icon = "ICON_NVME_CONTROLLER";
    }
    // Must follow the marketing name step, because an NVMe adapter carries this fixed label in
    // either case; its marketing name then remains in NAME only.
    if (nvme) label = "Standard NVM Express Controller";
    DetailsSection entry = MakeSection(kSectionEntry);
    AddRow(entry, "NAME", name);
    AddRow(entry, "LABEL", label);
    AddRow(entry, "ICON", icon);
    AddRow(entry, "DEVICE_TYPE", kTypeHostBusAdapter);
    // A controller the system does not manage: the tree marks it, its status says why.
    if (adapter->AttributeEquals(ATTR_NAME_CONTROLLER_SUPPORTED,
                                 ATTR_VALUE_CONTROLLER_SUPPORTED_FALSE)) {
        // The overlay call needs a message set to work with; the page uses just the returned
        // overlay and drops the set.
        KVTSAL_PRIVATE::StatusMessageSet set;
        AddRow(entry, "ICON_OVERLAY_STATUS", SubtreeStatusOverlay(adapter, set));
    }
    page.PushBack(entry);
    return page;
}

// Gives the entry section at levels 0 to 2 and adds the details section from level 3 on. A null
// port or a negative level gives an empty page.
DetailsPage BuildPortDetails(Core::DevicePtr port, std::int32_t level) {
    DetailsPage page;
    if (!port || level < 0) return page;
    const bool modeChanged =
        port->AttributeEquals(ATTR_NAME_PORT_MODE_CHANGED, ATTR_VALUE_PORT_MODE_CHANGED_TRUE);

    DetailsSection entry = MakeSection(kSectionEntry);
    AddRow(
        entry, "LABEL",
        std::string(port->IsAttributeTrue(ATTR_NAME_PORT_IS_BOOT_CONNECTOR) ? "STR_PORT_NAME_BOOT|"
                                                                            : "STR_PORT_NAME|") +
            Param(port->GetAttributeString(ATTR_NAME_PORT_NAME)));
    AddRow(entry, "ICON", "ICON_PORT");
    AddRow(entry, "DEVICE_TYPE", kTypePort);
    AddLiteralRow(ATTR_NAME_PORT_LOCATION, port, entry);
    if (port->HasAttribute(ATTR_NAME_PORT_MODE)) {
        // The suffix selects the short form of the mode text for the entry; the details section
        // below shows the attribute without it.
        const std::string current = port->GetAttributeString(ATTR_NAME_PORT_MODE) + "_SHORT";
        std::string value = current;
        // Both modes are shown only if the port reports a change and a pending mode exists. The
        // text is then the key, the current mode and the pending mode, separated by bars.
        if (modeChanged && port->HasAttribute(ATTR_NAME_PENDING_PORT_MODE))
            value = "STR_PORT_MODE_CURRENT_PENDING|" + current + "|" +
                    port->GetAttributeString(ATTR_NAME_PENDING_PORT_MODE) + "_SHORT";
        AddRow(entry, ATTR_NAME_PORT_MODE, value);
    }
    page.PushBack(entry);
    if (level < 3) return page;

    DetailsSection details = MakeSection("STR_PORT_DETAILS");
    AddLiteralRow(ATTR_NAME_PORT_LOCATION, port, details);
    AddLiteralRow(ATTR_NAME_PORT_CONNECTION_NUMBER, port, details);
    AddLiteralRow(ATTR_NAME_MANAGED_CABLE_CONNECTED, port, details);
    AddLiteralRow(ATTR_NAME_PORT_MODE, port, details);
    // Without a change the pending mode adds nothing to the current one, so both rows are left
    // out.
    if (modeChanged) {
        AddLiteralRow(ATTR_NAME_PENDING_PORT_MODE, port, details);
        AddLiteralRow(ATTR_NAME_PORT_MODE_CHANGED, port, details);
    }
    // The rate limit is of interest only where it can be set, so the row depends on the operation
    // that sets it.
    if (port->HasOperation(OPERATION_WRITE_SET_PORT_PHY_LIMIT))
        AddAttributeRow(ATTR_NAME_PORT_PHY_RATE_MAX_LIMIT, port, details);
    // Support for boot connectors is a property of the controller, not of the port, so the master
    // device is asked. Without a master the row is left out.
    const Core::DevicePtr master = KVTSAL_PRIVATE::Globals().deviceManager.GetMasterDevice();
    if (master && master->IsAttributeTrue(ATTR_NAME_BOOT_CONNECTOR_SUPPORTED))
        AddAttributeRow(ATTR_NAME_PORT_IS_BOOT_CONNECTOR, port, details);
    AddAttributeRow(ATTR_NAME_PORT_PHY_COUNT, port, details);

    // The protocol values share a 22- (current) and 26-character (next reboot) prefix, the target
    // counts a 32-character one: what follows names the protocol or count.
    std::string currentProtocol;
    if (port->HasAttribute(ATTR_NAME_BP_CURRENT_DISCOVERY_PROTOCOL)) {
        const std::string value = port->GetAttributeString(ATTR_NAME_BP_CURRENT_DISCOVERY_PROTOCOL);
        AddAttributeRow(ATTR_NAME_BP_CURRENT_DISCOVERY_PROTOCOL, port, details);
        // Kept for the comparison with the next reboot's protocol. It stays empty when the port
        // reports no current protocol.
        currentProtocol = WithoutPrefix(value, 22);
        if (value == ATTR_VALUE_BP_CURRENT_DISCOVERY_PROTOCOL_DIRECT_ATTACH)
            AddAttributeRow(ATTR_NAME_CURRENT_TARGET_COUNT, port, details);
    }
    if (port->HasAttribute(ATTR_NAME_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL)) {
        const std::string value =
            port->GetAttributeString(ATTR_NAME_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL);
        // Full values would always differ because of their prefixes, so only the remainders are
        // compared, and the row appears when the protocol will change. With no current protocol,
        // any next value longer than 26 characters counts as a change.
        if (WithoutPrefix(value, 26) != currentProtocol)
            AddAttributeRow(ATTR_NAME_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL, port, details);
        // The pending target count matters only for direct attach, and only when it differs from
        // the current count. This is independent of the protocol row above, so the count can
        // appear without it.
        if (value == ATTR_VALUE_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL_DIRECT_ATTACH &&
            WithoutPrefix(port->GetAttributeString(ATTR_NAME_CURRENT_TARGET_COUNT), 32) !=
                WithoutPrefix(port->GetAttributeString(ATTR_NAME_PENDING_TARGET_COUNT), 32))
            AddAttributeRow(ATTR_NAME_PENDING_TARGET_COUNT, port, details);
    }
    page.PushBack(details);
    return page;
}

// At level 3 and above the whole tree is reenumerated first, so the rows show fresh values.
DetailsPage BuildNVMeSlotDetails(Core::DevicePtr slot, std::int32_t level) {
    DetailsPage page;
    if (!slot || level < 0) return page;
    // Filled before the reenumeration below, so a request under level 3 stays cheap and does not
    // touch the device tree.
    DetailsSection entry = MakeSection(kSectionEntry);
    AddRow(entry, "LABEL", Param(slot->GetAttributeString(ATTR_NAME_UNIQUE_ID)));
    AddRow(entry, "ICON", "ICON_NVME_SLOT");
    AddRow(entry, "DEVICE_TYPE", kTypeNvmeSlotDevice);
    page.PushBack(entry);
    if (level < 3) return page;

    // Must run before the details rows are read. Without a root device the step is skipped and the
    // rows show the values already held.
    if (const Core::DevicePtr root = KVTSAL_PRIVATE::Globals().deviceManager.GetRootDevice()) {
        Core::Device::ReenumeratePredicate everything;
        root->Reenumerate(everything);
    }
    DetailsSection details = MakeSection("STR_NVME_SLOT_DETAILS");
    // The order of the names is the order of the rows on the page.
    for (const char* name : {ATTR_NAME_NVME_SLOT, ATTR_NAME_NVME_SEGMENT, ATTR_NAME_NVME_BUS,
                             ATTR_NAME_NVME_DEVICE, ATTR_NAME_NVME_FUNCTION, ATTR_NAME_BMIC_INDEX,
                             ATTR_NAME_PORT_BOX_BAY, ATTR_NAME_CONTROLLER_SLOT})
        AddAttributeRow(name, slot, details);
    page.PushBack(details);
    return page;
}

}  // namespace KVTSAL
