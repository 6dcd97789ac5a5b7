// Shared filters on creating new storage (FilterShape.h gives their common shape).
//
//   FilterCreateArray(bootConnector)   a new array on the device's controller: no abnormal volume,
//       boot-connector support (with the flag), not in HBA mode, encryption allows volume
//       creation, controller status, no firmware activation, fewer arrays and fewer logical drives
//       than the adapter's maximum logical-drive count, and an unassigned candidate drive (OK, or
//       in predictive failure while predictive spare rebuild is off; on the requested side of the
//       boot connector on controllers that have one; no unusable self-encrypting drive).
//   FilterCreateLogicalDrive(skipCountLimit, cachingVolume)  a new logical drive in the array:
//       volume kind, controller state, array status, encryption and managed-SED state, space
//       published, the logical-drive maximum (unless skipped), the 2 TiB offset limit without
//       large-drive support, and a minimum size (MinimumCreationBlocks).
//   FilterConfigureUnassignedPhysicalDrive  FilterCreateArray on the drive's owning adapter.
//   FilterConfigureUnusedSpace   starts SPACE_FOR_CREATION_NOT_AVAILABLE; the first array at or
//       below the device that allows a new logical drive makes it available, else the last
//       array's answer stands.
//   FilterSEDIssues              an array (or a logical drive's array) holds no locked or foreign
//       self-encrypting drive, a physical drive is not locked; the device does not wait for the
//       managed-SED adapter password.
// A device without the owning controller, adapter or array a test reads answers
// ATTR_VALUE_UNAVAILABLE_REASON_INTERNAL_ERROR.
//
// Thread-safety: filters keep only their constructor flags; an answer belongs to the asking thread.
#pragma once

#include <cstdint>

#include "VELDMOD/core/src/Filter.h"

class FilterCreateArray : public Core::Filter {
public:
    explicit FilterCreateArray(bool bootConnectorValue = false)
        : bootConnector(bootConnectorValue) {}
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;

    bool bootConnector;
};

class FilterCreateLogicalDrive : public Core::Filter {
public:
    explicit FilterCreateLogicalDrive(bool skipCountLimitValue = false,
                                      bool cachingVolumeValue = false)
        : skipCountLimit(skipCountLimitValue), cachingVolume(cachingVolumeValue) {}
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;

    // The smallest new logical drive in blocks: 33,554,432 for a caching volume, else 32,130
    // (2 x 255 x 63).
    static std::uint64_t MinimumCreationBlocks(bool cachingVolume);
    // The largest data offset a new logical drive may start at: 4,294,967,295 blocks without
    // large-drive support, no limit with it.
    static std::uint64_t MaximumCreationOffset(bool largeDriveSupport);

    bool skipCountLimit;
    bool cachingVolume;
};

class FilterConfigureUnassignedPhysicalDrive : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};

class FilterConfigureUnusedSpace : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};

class FilterSEDIssues : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};
