// The fixture of the controller-read tests: a simulated machine whose controller "ctl" has its
// ArrayController device below a root, named as discovery names it.
#pragma once

#include <string>

#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "VELDMOD/core/src/ModRoot.h"
#include "sim/tests/SimCommandFixture.h"

namespace storagetest {

class ControllerOnSimulator : public simtest::SimCommandTest {
protected:
    // Loads config (replacing the machine of an earlier start) and creates the device; name, when
    // given, is its ATTR_NAME_CONTROLLER_NAME.
    void StartController(const std::string& config, const char* name) {
        scope_.reset();
        machine_.reset();
        LoadConfig(config);
        root_ = Schema::ModRoot::Create();
        controller_ = Common::shared_ptr<Core::Device>(
            new Schema::ArrayController(AdapterAddress("ctl"), 32, 128, "ctl"));
        root_->ReceiveDevice(controller_);
        if (name) Controller().SetAttributeFromString(ATTR_NAME_CONTROLLER_NAME, name);
    }
    Schema::ArrayController& Controller() {
        return static_cast<Schema::ArrayController&>(*controller_);
    }

    Common::shared_ptr<Core::Device> root_;
    Common::shared_ptr<Core::Device> controller_;
};

}  // namespace storagetest
