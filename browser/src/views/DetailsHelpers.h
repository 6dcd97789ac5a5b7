// Helpers the controller, array and logical-drive pages share: the status overlay of a tree entry,
// chosen by the most severe message counted, and the devices of one type below a device.
//
// Thread-safety: stateless; the finder takes the tree's lock for its walk.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "COMMON/inc/SharedPtr.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceAssociation.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/TypeSnapshot.h"
#include "browser/src/views/DetailsPage.h"
#include "browser/src/views/StatusMessages.h"

namespace KVTSAL {

// "ICON_OVERLAY_STATUS_" + FATAL, FAIL, WARN or INFO for the most severe severity counted, else
// "ICON_OVERLAY_STATUS_OK".
inline std::string StatusOverlayIcon(const KVTSAL_PRIVATE::StatusMessageSet& set) {
    if (set.Count(STATUS_FATAL) > 0) return "ICON_OVERLAY_STATUS_FATAL";
    if (set.Count(STATUS_FAIL) > 0) return "ICON_OVERLAY_STATUS_FAIL";
    if (set.Count(STATUS_WARN) > 0) return "ICON_OVERLAY_STATUS_WARN";
    if (set.Count(STATUS_INFO) > 0) return "ICON_OVERLAY_STATUS_INFO";
    return "ICON_OVERLAY_STATUS_OK";
}

// The status overlay of a device and everything below it (the pass registers those devices with
// the device manager).
inline std::string SubtreeStatusOverlay(const Common::shared_ptr<Core::Device>& device,
                                        KVTSAL_PRIVATE::StatusMessageSet& set) {
    BuildStatusMessages(device->GetAttributeString(ATTR_NAME_UNIQUE_ID), device, set, true);
    return StatusOverlayIcon(set);
}

// Every device of that ATTR_NAME_TYPE at or below start, depth first (the finder's order). Inside
// a Core::TypeSnapshotScope (a details page holds one) one walk below start answers every type.
inline Core::DeviceList DevicesOfTypeBelow(const Common::shared_ptr<Core::Device>& start,
                                           const char* type) {
    Core::DeviceList found;
    if (!start) return found;
    const std::shared_ptr<const Core::TypeSnapshot::List> listed =
        Core::TypeSnapshot::Of(start, type);
    const Common::shared_ptr<Core::Device::TreeMutex> mutex = start->GetTreeMutex();
    Common::Synchronization::ScopedMutexLock<Core::Device::TreeMutex> lock(*mutex);
    for (const Common::shared_ptr<Core::Device>& device : *listed)
        if (device && Core::TypeSnapshot::IsReachedFrom(*device, *start)) found.PushBack(device);
    return found;
}

// The attribute's text after its value prefix of that length; a text no longer than the prefix
// (or none) reads as empty.
inline std::string TextAfterPrefix(const Common::shared_ptr<Core::Device>& device, const char* name,
                                   std::size_t prefixLength) {
    const std::string text = device->GetAttributeString(name);
    return text.size() > prefixLength ? text.substr(prefixLength) : std::string();
}

// The first row's value of a page's first section ("" for an empty page or section); index 1
// gives the second row's.
inline std::string EntryRowValue(const DetailsPage& page, std::size_t index) {
    if (page.Empty() || page[0].second.Size() <= index) return std::string();
    return page[0].second[index].second;
}

}  // namespace KVTSAL
