#include "LIBKVTSCL/src/show/ShowOperation.h"

#include "VELDMOD/core/src/Device.h"

void CShowOp::ShowPhysicalDrive(Common::shared_ptr<Core::Device> /*device*/,
                                bool /*printGroupHeading*/, bool /*printControllerHeading*/) {}
void CShowOp::ShowPhysicalDriveSummary(const Common::shared_ptr<Core::Device>& /*drive*/) const {}
void CShowOp::PrintSanitizeLockWarnings(const Common::shared_ptr<Core::Device>& /*drive*/) const {}
