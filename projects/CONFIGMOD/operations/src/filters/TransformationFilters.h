// Shared filters on transforming arrays and logical drives and on splitting mirrors (FilterShape.h
// gives their shape); a device without the controller a test reads answers _INTERNAL_ERROR.
// - FilterArrayLDStatus: no failed logical drive at or below, none locked or restoring keys by
//   encryption, no managed-SED array waiting on the master key, no abnormal volume.
// - FilterArrayLDTransformStatus, FilterArrayTransformationCapable: no full stripe too large for
//   the transformation memory.
// - FilterTransformationCapable: the array is not transforming, no drive busy with keys or
//   encrypted with encryption off, transformation memory present, no locked SED.
// - FilterSplitMirrorSupported: the controller can split (offline with its switch; the scripted
//   switch always). Reasons only; reads two atomic switches.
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
