// Shared filters on the state of a device's owning controller and on the kind of an array or
// logical drive (FilterShape.h gives their shape). Their names say the test; the ones that need
// more: FilterConfiguredController starts unavailable and passes once the controller has logical
// drives and an OK (else predictive-failure) drive; FilterControllerStatus also refuses a
// controller locked by a missing boot password or waiting for the managed-SED adapter password,
// applied to it or below it; FilterCacheStatus with requireBackupPower also needs backup power and
// a good battery, and no transforming array; FilterIsDataLogicalDevice lets other devices pass (a
// cache array with cacheArray). A device without an owning controller answers
// ATTR_VALUE_UNAVAILABLE_REASON_INTERNAL_ERROR where a test reads it. Thread-safety: filters keep
// only their constructor flags; an answer belongs to the asking thread.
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
