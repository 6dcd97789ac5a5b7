// Preconditions of deleting logical drives and arrays (FilterShape.h gives the common shape).
//
//   FilterDeleteableLogicalDrive  a logical drive can go now: the controller is not waiting for a
//       password or the master key, SSD-caching pairs leave from the end of the cache array, and a
//       drive that is not its array's last deletable one needs the controller to move the drives
//       above it (transformation, array status, move support, failed drives, stripe size).
//       The cache drive of a primary is tested one level deep only (followPartner false there),
//       so a pairing the device reports as a cycle cannot recurse.
//   DeleteableArrayFilter         an array can go with its logical drives: the controller is not
//       waiting, no write-back cache volume, and the cache volumes serving its primaries sit at the
//       highest offsets of the cache array.
//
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
