// The publishers that turn a controller's Sense Bus Parameters record of one box (BMIC 65h) into
// attributes of the box's storage enclosure; ReadStorageEnclosureInfo runs them all, enclosure
// discovery shares the path list, backplane attributes and model name. Status is DEGRADED before
// CRITICAL before OK (a failed fan with a temperature warning reads DEGRADED); an active path
// number of 8 or more names no path; inquiry texts only when bInquiryValid, the chassis serial
// always; UBM version and capabilities only with ATTR_NAME_UBM_CAPS_FIELD_SUPPORTED, at most 16
// backplane type entries; the model name falls back to "Storage Enclosure".
// Every field is read within the reply (BusParameters.h). None removes what it does not own; the
// caller removes what must not survive a reread. The model table is built once; the publishers run
// on the reenumeration thread under its locks.
#pragma once

#include "COMMON/inc/SharedPtr.h"
#include "COMMON/src/AttributeValue.h"
#include "STORAGEMOD/operations/src/discovery/BusParameters.h"

namespace Core {
class Device;
}

namespace Operations {

void PublishEnclosureStatus(Core::Device& enclosure, const BusParametersReply& reply);
void PublishEnclosureLocation(Core::Device& enclosure, const BusParametersReply& reply);
void PublishMultiDomainPaths(Core::Device& enclosure, const BusParametersReply& reply);
void PublishEnclosureIdentity(Core::Device& enclosure, const BusParametersReply& reply);
void PublishBackplaneInfo(Core::Device& enclosure, const BusParametersReply& reply,
                          Common::shared_ptr<Core::Device> controller);
void PublishEnclosureModelName(const Common::shared_ptr<Core::Device>& enclosure);

Core::AttributeList BuildMultiDomainPaths(const BusParametersReply& reply, bool longNames);

}  // namespace Operations
