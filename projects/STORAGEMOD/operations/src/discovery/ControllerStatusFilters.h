// The filters that look at the state of the array controller owning a device, shared by the
// discovery, read and write operations, and the discovery filters that chain them. Each shared
// filter first finds the owning controller (Schema::FindOwningController: the controller itself, or
// a failed array controller when no good one is above). An unavailable answer carries
// ATTR_NAME_UNAVAILABLE_REASON and ATTR_NAME_UNAVAILABLE_REASON_COMMENT (the reason's fixed English
// sentence).
// Chaining: a filter that runs another takes over its whole answer and stops at the first
// unavailable one. The discovery filters not described at their class are FilterOFAStatus(0) alone.
// Thread-safety: filters keep no state but blockWhenPending; an answer belongs to the asking
// thread, which holds the device's tree mutex.
#pragma once

#include <cstdint>

#include "VELDMOD/core/src/Filter.h"

// The owning controller's ATTR_NAME_STATUS is ATTR_VALUE_STATUS_OK (absent, or no controller, is
// not OK).
class FilterControllerStatusNoEncryptionLockoutCheck : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};

// No online firmware activation running: ATTR_NAME_OFA_STATUS present and in none of the running
// states (INITIATE_DELAYING counts as not running); INITIATE_PENDING blocks only with
// blockWhenPending. No controller: available.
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

// The controller is not in HBA mode (ATTR_NAME_CONTROLLER_MODE HBA or ATTR_NAME_HBA_MODE_ENABLED
// true) and, with mixed mode, no drive below that is not failed has a false
// ATTR_NAME_DRIVE_PORTS_MATCH. No controller: available.
class FilterControllerStatusHBAMode : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};

// Controller status, then FilterOFAStatus(0), then HBA mode.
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

// On an array controller controller status, then FilterOFAStatus(0); a CSMI host bus adapter
// always; any other device not applicable.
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

// FilterOFAStatus(1) on the nearest array controller at or above; then only a controller or an
// enclosure with ATTR_NAME_BOX_INDEX applies.
class DiscoverExpanderFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};

class DiscoverTapeDriveFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};

// As DiscoverExpanderFilter, and an enclosure whose parent is a host bus adapter applies as well.
class DiscoverSEPFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};

class DiscoverPortsFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};

// No array controller at or above: not applicable, "Parent controller not found - probably an
// HBA.".
class WriteDiscoverPhyFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};
