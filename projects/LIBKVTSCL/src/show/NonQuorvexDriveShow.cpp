#include "LIBKVTSCL/src/show/ShowOperation.h"

#include "VELDMOD/core/src/Device.h"

void CShowOp::ShowNonQuorvexPhysicalDrive(Common::shared_ptr<Core::Device> /*device*/) {}
