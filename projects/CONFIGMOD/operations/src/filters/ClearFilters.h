// Preconditions of the clear operations (FilterShape.h gives the common shape).
//
//   DeleteableConfigurationFilter         a configured controller, not waiting for the managed-SED
//       password or the master key of a secured array, no array transforming, not in HBA mode.
//   WriteClearRISFilter                    the controller can clear RIS, and the drive (or some
//       drive below the controller) has its RIS masked and is not owned by another key holder.
//   WriteClearControllerConfigBMICFilter   the controller can clear its configuration.
// A drive without an owning controller is unavailable (INTERNAL_ERROR).
//
// Thread-safety: stateless; an answer belongs to the asking thread.
#pragma once

#include "VELDMOD/core/src/Filter.h"

class DeleteableConfigurationFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};

class WriteClearRISFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};

class WriteClearControllerConfigBMICFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};
