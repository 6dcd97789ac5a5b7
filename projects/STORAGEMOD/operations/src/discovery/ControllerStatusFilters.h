// The filters that look at the state of the array controller owning a device, shared by the
// discovery, read and write operations, and the discovery filters that chain them.
//
// Each shared filter first finds the owning controller (Schema::FindOwningController: for a
// controller, the controller itself; a failed array controller when no good one is above).
//   FilterControllerStatusNoEncryptionLockoutCheck  the controller's ATTR_NAME_STATUS must be
//       ATTR_VALUE_STATUS_OK (absent counts as not OK; so does a device without any controller).
//   FilterOFAStatus  no online firmware activation may be running: ATTR_NAME_OFA_STATUS present
//       and none of the not-running states (INITIATE_DELAYING counts as not running) blocks,
//       INITIATE_PENDING only when blockWhenPending is non-zero. No controller: available.
//   FilterControllerStatusHBAMode  the controller must not be in HBA mode
//   (ATTR_NAME_CONTROLLER_MODE
//       is ATTR_VALUE_CONTROLLER_MODE_HBA, or ATTR_NAME_HBA_MODE_ENABLED is true); on a controller
//       that supports mixed mode, no drive below it that is not failed may have a false
//       ATTR_NAME_DRIVE_PORTS_MATCH. No controller: available.
// An unavailable answer carries ATTR_NAME_UNAVAILABLE_REASON (an ATTR_VALUE_UNAVAILABLE_REASON_*
// key) and ATTR_NAME_UNAVAILABLE_REASON_COMMENT (the fixed English sentence of that reason).
//
// Chaining: a filter that runs another takes over that filter's whole answer (attributes and
// available flag); a chain stops at the first unavailable answer, which decides reason and comment.
//   DiscoverArrayFilter  controller status, then FilterOFAStatus(0), then HBA mode.
//   DiscoverExternalArrayControllerFilter, DiscoverLogicalDriveFilter, DiscoverParityGroupFilter,
//   DiscoverDriveCageFilter, DiscoverPhysicalDriveFilter, DiscoverTapeDriveFilter
//       FilterOFAStatus(0) alone.
//   DiscoverStorageEnclosureFilter  on an array controller: controller status, then
//       FilterOFAStatus(0); a CSMI host bus adapter is always available; any other device is not
//       applicable (ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE).
//   DiscoverExpanderFilter  FilterOFAStatus(1) on the nearest array controller at or above the
//       device; then only a controller or an enclosure with ATTR_NAME_BOX_INDEX applies.
//   DiscoverSEPFilter  as DiscoverExpanderFilter, and an enclosure whose parent is a host bus
//       adapter applies as well.
//   DiscoverPortsFilter  FilterOFAStatus(0) alone.
//   WriteDiscoverPhyFilter  a device with no array controller at or above it is not applicable,
//       with the comment "Parent controller not found - probably an HBA.".
//
// Thread-safety: filters keep no state but blockWhenPending; an answer belongs to the asking
// thread, which holds the device's tree mutex.
#pragma once

#include <cstdint>

#include "VELDMOD/core/src/Filter.h"

class FilterControllerStatusNoEncryptionLockoutCheck : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};

class FilterOFAStatus : public Core::Filter {
public:
    explicit FilterOFAStatus(std::int32_t blockWhenPendingValue = 0)
        : blockWhenPending(blockWhenPendingValue) {}
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
    // The same answer given the device's owning controller (null: none), for a caller that found
    // it already: the upward walk is not made twice.
    Core::FilterReturn ApplyToController(const Common::shared_ptr<Core::Device>& controller) const;

    // Non-zero: an activation that is only pending blocks as well.
    std::int32_t blockWhenPending;
};

class FilterControllerStatusHBAMode : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};

class DiscoverArrayFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};

class DiscoverExternalArrayControllerFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};

class DiscoverLogicalDriveFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};

class DiscoverParityGroupFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};

class DiscoverStorageEnclosureFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};

class DiscoverDriveCageFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};

class DiscoverPhysicalDriveFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};

class DiscoverExpanderFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};

class DiscoverTapeDriveFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};

class DiscoverSEPFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};

class DiscoverPortsFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};

class WriteDiscoverPhyFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};
