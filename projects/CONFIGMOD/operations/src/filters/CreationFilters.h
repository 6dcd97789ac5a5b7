// Shared filters on creating new storage (FilterShape.h gives their shape); a device lacking what a
// test reads answers _INTERNAL_ERROR; filters keep only their flags.
// - FilterCreateArray(bootConnector): no abnormal volume, not HBA mode, encryption allows it,
//   controller status, no activation, below the maximum counts, an unassigned usable drive on the
//   asked side of the boot connector.
// - FilterCreateLogicalDrive(skipCountLimit, cachingVolume): volume kind, controller, array,
//   encryption and managed-SED state, space, the maximum (unless skipped), the 2 TiB offset limit,
//   MinimumCreationBlocks.
// - FilterConfigureUnusedSpace: the first array allowing a logical drive, else the last one's.
// - FilterSEDIssues: no locked or foreign SED, no wait for the adapter password.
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
