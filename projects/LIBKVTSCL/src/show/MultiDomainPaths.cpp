#include "LIBKVTSCL/src/show/ShowOperation.h"

#include "VELDMOD/core/src/Device.h"

void CShowOp::PrintMultiDomainPaths(Common::shared_ptr<Core::Device> /*device*/) const {}
