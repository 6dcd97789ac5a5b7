/*
 * Turns the PHY children of one drive into rows of a details section, holding back the header row
 * until a first PHY turns up.
 */
#include "browser/src/views/DriveLabels.h"

#include "VELDMOD/core/src/Device.h"
#include "browser/src/views/ViewKeys.h"

namespace KVTSAL {

namespace {}  // namespace

void AddPhyRateRows(Core::DevicePtr device, DetailsSection& section, std::string attributeName) {
    if (!device) return;
    // The negotiated rate has a header key of its own; another attribute's name serves as its
    // header.
    const std::string header = attributeName == ATTR_NAME_NEGOTIATED_LINK_RATE
                                   ? std::string("GUI_NAME_TRANSFER_SPEED")
                                   : attributeName;
    int n = 1;
    for (auto it = device->ChildrenBegin(); it != device->ChildrenEnd(); ++it) {
        const Core::DevicePtr& phy = *it;
        if (!phy || !phy->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_PHY)) continue;
        const std::string value = phy->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK)
                                      ? phy->GetAttributeString(attributeName)
                                      : std::string(ATTR_VALUE_STATUS_DEVICE_NOT_ATTACHED);
        if (n == 1) AddRow(section, header, std::string());
        AddRow(section, "STR_TRANSFER_RATE_PHY_INDEX|" + std::to_string(n), value);
        // Counts PHYs only: children PHY, other, PHY give the rows 1 and 2.
        ++n;
    }
}

}  // namespace KVTSAL
