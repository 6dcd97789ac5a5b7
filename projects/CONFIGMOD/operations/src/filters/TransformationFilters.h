// Shared filters on transforming existing arrays and logical drives and on splitting mirrors
// (FilterShape.h gives their common shape).
//
//   FilterArrayLDStatus              no failed logical drive at or below the device, no logical
//       drive in an encryption state that locks the configuration or restoring its data keys, no
//       managed-SED array waiting on the master key, no abnormal volume on the controller.
//   FilterArrayLDTransformStatus,
//   FilterArrayTransformationCapable no logical drive at or below the device whose full stripe is
//       too large for the transformation memory (the same test, different comments).
//   FilterTransformationCapable      the owning array exists and is not transforming, its logical
//       drives are not busy with keys (controllers with encryption support), a logical drive is
//       not encrypted with encryption off nor unconfigured, the controller has transformation
//       memory (or powerless transformation), and no locked self-encrypting drive.
//   FilterSplitMirrorSupported       the owning controller can split a mirror (online unless the
//       offline capability switch is on); the scripted split-and-join switch makes it available
//       whatever it found. Reasons only.
// A device without the owning controller a test reads answers
// ATTR_VALUE_UNAVAILABLE_REASON_INTERNAL_ERROR.
//
// Thread-safety: stateless; FilterSplitMirrorSupported reads two process-wide atomic switches.
#pragma once

#include "VELDMOD/core/src/Filter.h"

class FilterArrayLDStatus : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};

class FilterArrayLDTransformStatus : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};

class FilterArrayTransformationCapable : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};

class FilterTransformationCapable : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};

class FilterSplitMirrorSupported : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};
