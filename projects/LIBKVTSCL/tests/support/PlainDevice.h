// A device of no particular class for the command line's tests: attributes only, no operations.
#pragma once

#include <string>

#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/OperationReturn.h"

namespace kvt_test {

class PlainDevice : public Core::Device {
public:
    Core::OperationReturn accept(Core::VisitorDevice&) override { return Core::OperationReturn(); }
    std::string GetIdText() override { return "plain"; }
    Common::shared_ptr<Core::Device> Clone() override {
        return Common::shared_ptr<Core::Device>(new PlainDevice(*this));
    }
};

// A new plain device.
inline Common::shared_ptr<Core::Device> NewPlainDevice() {
    return Common::shared_ptr<Core::Device>(new PlainDevice());
}

}  // namespace kvt_test
