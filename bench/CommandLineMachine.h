// What the command line's write benchmarks share: sim/tests/configs/report-1000.json (1,000
// drives in 44 boxes, eight logical drives) installed as the process's platform services, edited
// first when asked, the storage reads and write operations registered, and a tree of its own read
// whole by one reenumeration, with its first array controller; and one handler run of a command
// line on a target, as the dispatcher hands it over.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "COMMON/src/Streams.h"
#include "LIBKVTCOMMON/src/services/OperationSets.h"
#include "LIBKVTSCL/src/base/CLIContainers.h"
#include "LIBKVTSCL/src/base/ErrorState.h"
#include "LIBKVTSCL/src/core/StorageCLI.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "STORAGEMOD/operations/src/RegisterOperations.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/ModRoot.h"
#include "platform/src/FakeClock.h"
#include "platform/src/Services.h"
#include "sim/src/Machine.h"
#include "sim/src/Model.h"

namespace benchmachine {

struct CommandLineMachine {
    std::string error;
    Platform::FakeClock clock;
    std::unique_ptr<sim::Machine> machine;
    std::unique_ptr<Platform::ScopedServices> scope;
    Common::shared_ptr<Core::Device> root, controller;
};

// The devices of an ATTR_VALUE_TYPE_* below under, in tree order.
inline Core::DeviceList DevicesBelow(const Common::shared_ptr<Core::Device>& under,
                                     const std::string& name, const std::string& value) {
    Core::DeviceFinder finder(under);
    finder.AddAttribute(name, Core::AttributeValue(value));
    Core::DeviceList found;
    finder.FindAll(found, Core::DeviceFinder::DIRECTION_DOWN);
    return found;
}

// prepare (may be empty) edits the hardware before anything reads it; error says what failed.
inline void LoadCommandLineMachine(CommandLineMachine& m,
                                   const std::function<void(sim::Hardware&)>& prepare) {
    sim::LoadResult loaded =
        sim::Machine::FromFile(std::string(KVT_ROOT_DIR) + "/sim/tests/configs/report-1000.json");
    m.error = loaded.error;
    m.machine = std::move(loaded.machine);
    if (!m.machine) return;
    if (prepare) m.machine->Modify(prepare);
    Platform::ServiceSet services = m.machine->Services();
    services.clock = &m.clock;
    m.scope = std::make_unique<Platform::ScopedServices>(services);
    STORAGEMOD::RegisterOperations();
    KVTCOMMON::RegisterWriteOperations();
    m.root = Schema::ModRoot::Create();
    Core::Device::ReenumeratePredicate everything;
    m.root->Reenumerate(everything);
    const Core::DeviceList controllers =
        DevicesBelow(m.root, "ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER");
    if (controllers.Empty())
        m.error = "no controller found";
    else
        m.controller = *controllers.Begin();
}

// The handler of line run once on target with the parameters (name, value) after the verb, its
// output in out (emptied first) and the command's code cleared before.
inline void RunHandlerOnce(Common::OutputStreamToBuffer& out,
                           const Common::shared_ptr<Core::Device>& target,
                           const std::vector<std::pair<std::string, std::string>>& parameters,
                           const std::string& line, void (StorageCLI::*handler)()) {
    out.Clear();
    KVTSCL_PRIVATE::g_cliErrorCode = 0;
    const CLIPrinter printer(&out, true);
    StorageUTILS context(printer);
    context.targets.PushBack(KVTSCL_PRIVATE::TargetEntry(target, false));
    for (const auto& [name, value] : parameters)
        context.parameters.PushBack(KVTSCL_PRIVATE::ParameterEntry(name, value));
    context.commandLine = line;
    StorageCLI parser(printer, &context);
    (parser.*handler)();
}

}  // namespace benchmachine
