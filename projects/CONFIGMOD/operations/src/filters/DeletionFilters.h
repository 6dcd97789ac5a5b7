// Preconditions of deleting logical drives and arrays (FilterShape.h gives the shape).
// - FilterDeleteableLogicalDrive: the controller waits for no password or master key, SSD-caching
//   pairs leave from the end of the cache array, and a drive that is not its array's last needs the
//   controller to move those above it. A primary's cache drive is tested one level deep only, so a
//   reported cycle cannot recurse.
// - DeleteableArrayFilter: the controller waits for nothing, no write-back cache volume, and the
//   cache volumes of its primaries sit at the cache array's highest offsets.
// Thread-safety: filters keep only their constructor flags; an answer belongs to the asking thread.
#pragma once

#include "VELDMOD/core/src/Filter.h"

class FilterDeleteableLogicalDrive : public Core::Filter {
public:
    explicit FilterDeleteableLogicalDrive(bool followPartnerValue = true)
        : followPartner(followPartnerValue) {}
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;

    bool followPartner;
};

class DeleteableArrayFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};
