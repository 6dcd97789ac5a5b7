#include "LIBKVTSCL/src/show/ShowOperation.h"

#include "VELDMOD/core/src/Device.h"

void CShowOp::ShowPhysicalDriveDetail(const Common::shared_ptr<Core::Device>& /*drive*/) const {}
void CShowOp::PrintPhysicalDriveSecurity(
    const Common::shared_ptr<Core::Device>& /*drive*/,
    const Common::shared_ptr<Core::Device>& /*controller*/) const {}
