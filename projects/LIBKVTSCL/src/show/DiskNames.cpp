#include "LIBKVTSCL/src/show/ShowOperation.h"

#include "VELDMOD/core/src/Device.h"

void CShowOp::PrintDiskNames(Common::shared_ptr<Core::Device> /*device*/,
                             std::uint32_t /*indentLevels*/, const std::string& /*indent*/) const {}
