// Shared filters on the state of the controller that owns a device, and on the kind of an array
// or logical drive (FilterShape.h gives their common shape).
//
//   FilterAbnormalVolumeState     the owning controller has no logical drive in an abnormal state.
//   FilterConfiguredController    starts unavailable (CONTROLLER_NOT_CONFIGURED); available once
//       the owning controller has a non-zero ATTR_NAME_LOGICAL_DRIVE_COUNT and a physical drive
//       below it is OK (else one in predictive failure).
//   FilterControllerStatus        the owning controller's status is OK (chained
//       FilterControllerStatusNoEncryptionLockoutCheck), it is not locked by a missing boot
//       password and not waiting for the managed-SED adapter password, whether the filter is
//       applied to the controller or to an array or logical drive below it.
//   FilterIsNotCaching            the owning controller has no caching array or caching volume.
//   FilterCacheStatus             the owning controller's cache allows a transformation; with
//       requireBackupPower also a backup power source and a good battery; no array of the
//       controller (the device's own first) is transforming.
//   FilterIsCacheVolumeStatusOK   the cache volume named by the device's ATTR_NAME_CACHE_LUN is OK.
//   FilterIsDataLogicalDevice     an array is a data array (a cache array with cacheArray), a
//       logical drive a data volume; other devices pass.
//   FilterIsNotBackupLogicalDevice  an array or logical drive is not a split-mirror backup.
//   FilterIsNotBackupSet          a logical drive, or any logical drive of an array, is not a
//       split-mirror backup.
// A device without an owning controller answers ATTR_VALUE_UNAVAILABLE_REASON_INTERNAL_ERROR where
// a test reads the controller.
//
// Thread-safety: filters keep only their constructor flags; an answer belongs to the asking thread.
#pragma once

#include "VELDMOD/core/src/Filter.h"

class FilterAbnormalVolumeState : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};

class FilterConfiguredController : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};

class FilterControllerStatus : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};

class FilterIsNotCaching : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};

class FilterCacheStatus : public Core::Filter {
public:
    explicit FilterCacheStatus(bool requireBackupPowerValue = false)
        : requireBackupPower(requireBackupPowerValue) {}
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;

    bool requireBackupPower;
};

class FilterIsCacheVolumeStatusOK : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};

class FilterIsDataLogicalDevice : public Core::Filter {
public:
    explicit FilterIsDataLogicalDevice(bool cacheArrayValue = false)
        : cacheArray(cacheArrayValue) {}
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;

    bool cacheArray;
};

class FilterIsNotBackupLogicalDevice : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};

class FilterIsNotBackupSet : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};
