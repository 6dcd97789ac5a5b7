// The publishers that turn a controller's Sense Bus Parameters record of one box (BMIC 65h,
// SENSE_BUS_PARAMETERS) into attributes of the box's storage enclosure. The enclosure read
// (ReadStorageEnclosureInfo) runs them all; enclosure discovery shares the path list, the
// backplane attributes and the model name.
//
//   PublishEnclosureStatus  removes, then sets the fan, power-supply and temperature texts from
//       the alarm bytes (each only when its valid bit says so; the power supply also from a first
//       SEP type of 3, not redundant) and ATTR_NAME_STATUS: DEGRADED before CRITICAL before OK, so
//       a failed fan with a temperature warning reads DEGRADED.
//   PublishEnclosureLocation  port (the active path's long connector name when the controller
//       supports them, else sPhysicalPort), box number, internal or external.
//   PublishMultiDomainPaths  ATTR_NAME_MULTI_DOMAIN_STATUS when a path is present or failed; with
//       dual domain enabled, ATTR_NAME_MULTI_DOMAIN_PATHS when two or more paths are listed.
//   BuildMultiDomainPaths  the path list itself: active paths first, each group by path number;
//       an active path number of 8 or more names no path (never a shift count).
//   PublishEnclosureIdentity  product id, vendor id and revision when bInquiryValid is set; the
//       chassis serial number (first 24 characters) always, also when empty.
//   PublishBackplaneInfo  SEP count and the first SEP's backplane type, and the PIC (type 5) or
//       UBM (types 6 and 7) backplane attributes; the UBM version and programming capabilities
//       only when the controller's ATTR_NAME_UBM_CAPS_FIELD_SUPPORTED is true. At most the 16
//       type entries the field holds are walked.
//   PublishEnclosureModelName  ATTR_NAME_MARKETING_NAME from the enclosure model table, keyed by
//       the padded product id or by its canonical id (EnclosureModelName); "Storage Enclosure"
//       when neither is a key or the enclosure has no product id.
//
// Every field is read within the bytes of the reply (BusParameters.h). None removes what it does
// not own; the caller removes what must not survive a reread.
//
// Thread-safety: no state but the model table, which is built once under a thread-safe static;
// the publishers run on the reenumeration thread under its locks.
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
