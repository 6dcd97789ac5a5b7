// The device manager's copy of the tree at start-up leaves out what lies below controllers and host
// bus adapters: its top-level reenumeration drops it. A full copy and the shortened one, each put
// through that reenumeration on simulated machines, must end as the same tree after the same
// commands. The start itself copies the model root undiscovered (nothing reads below the
// controllers before a page asks), and its copy must still be that tree, but for what a discovery
// below an adapter leaves on the adapter.

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <fstream>
#include <sstream>
#include <string>

#include "LIBKVTCOMMON/src/ReenumeratePredicates.h"
#include "LIBKVTCOMMON/src/services/LibraryCaches.h"
#include "LIBKVTCOMMON/src/services/OperationSets.h"
#include "LIBKVTCOMMON/src/services/SupportedControllers.h"
#include "LIBKVTCOMMON/tests/ServicesTestSupport.h"
#include "STORAGEMOD/operations/src/RegisterOperations.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/DeviceFactory.h"
#include "browser/src/SALGlobals.h"
#include "platform/src/NamedLock.h"
#include "sim/tests/SimCommandFixture.h"

namespace {

using servicestest::InFreshProcess;

// What the identification of an NVMe drive publishes on its adapter: a tree whose adapters were
// never discovered below lacks it until the adapter is first read in full.
const std::string kSetFromBelow = "ATTR_NAME_NVME_DATA_EXTRACTION_METHOD";

// Every device in tree order, one line per attribute (but kSetFromBelow, unless withAll) and per
// field of its unavailable-operation records, children indented.
void DumpTree(Core::Device& device, const std::string& indent, std::string& out,
              bool withAll = true) {
    out += indent + "* " + device.GetAttributeString(ATTR_NAME_UNIQUE_ID) + "\n";
    for (auto it = device.AttributesBegin(); it != device.AttributesEnd(); ++it)
        if (withAll || it->first != kSetFromBelow)
            out += indent + "  " + it->first + " = " + it->second.ToString() + "\n";
    for (auto it = device.UnavailableOperationsBegin(); it != device.UnavailableOperationsEnd();
         ++it)
        if (*it)
            for (auto entry = (*it)->AttributesBegin(); entry != (*it)->AttributesEnd(); ++entry)
                out += indent + "  unavailable: " + entry->first + " = " +
                       entry->second.ToString() + "\n";
    for (auto child = device.ChildrenBegin(); child != device.ChildrenEnd(); ++child)
        if (*child) DumpTree(**child, indent + "  ", out, withAll);
}

bool CopiesChildrenOfOthers(Core::Device& device) {
    return !device.AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER) &&
           !device.AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_HBA);
}

std::string ConfigText(const std::string& name) {
    std::ifstream file(std::string(KVT_ROOT_DIR) + "/sim/tests/configs/" + name + ".json");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

struct Outcome {
    std::string tree;
    std::string treeFromAbove;  // without kSetFromBelow
    std::string commands;
};

// The start's steps on a copy of the model root: read the root, name the supported
// controllers, reenumerate the top level; what the tree is then and what was sent.
Outcome TopLevelOf(const Core::DevicePtr& copy, const sim::Machine& machine) {
    KVTCOMMON::ResetLibraryCaches(Core::DeviceFactory().CreateRoot());
    const std::uint64_t mark = machine.Log().Mark();
    copy->Refresh();
    KVTCOMMON::RegisterSupportedControllers(copy);
    KVTCOMMON::TopLevelReenumeratePredicate topLevel(copy);
    copy->Reenumerate(topLevel);
    Outcome outcome;
    for (const auto& record : machine.Log().Since(mark)) {
        // Without its sequence number ("#12 ...").
        const std::string line = record.Describe();
        outcome.commands += line.substr(line.find(' ') + 1) + "\n";
    }
    DumpTree(*copy, "", outcome.tree);
    DumpTree(*copy, "", outcome.treeFromAbove, false);
    return outcome;
}

std::size_t CountDevices(Core::Device& device) {
    std::size_t count = 1;
    for (auto child = device.ChildrenBegin(); child != device.ChildrenEnd(); ++child)
        if (*child) count += CountDevices(**child);
    return count;
}

class StartCopy : public simtest::SimCommandTest {
protected:
    Platform::MemoryNamedLock namedLock_;
};

void StartOnTheLibrary() {
    KVTCOMMON::StorageLibraryModules modules;
    modules.storage = &STORAGEMOD::RegisterOperations;
    KVTCOMMON::SetStorageLibraryModules(modules);
    KVTSAL::RegisterOperations("kvt", false, false, true);
}

TEST_F(StartCopy, TheShortCopyEndsAsTheFullOneOnEveryMachine) {
    const char* machines[] = {"default", "small", "status"};
    kvt::test::InFreshProcess([&] {
        for (const char* name : machines) {
            SCOPED_TRACE(name);
            if (std::string(name) == "default")
                LoadDefaultMachine(&namedLock_);
            else
                LoadConfig(ConfigText(name));
            kvt::test::InForkedProcess([this] {
                StartOnTheLibrary();
                EXPECT_EQ(1u, CountDevices(*Core::DeviceFactory().CreateRefreshedRoot()))
                    << "the start discovered nothing in the model root";
                const Core::DevicePtr model = Core::DeviceFactory().CreateRoot();
                ASSERT_TRUE(model);
                EXPECT_GT(CountDevices(*model), 10u)
                    << "discovered for the first caller needing it";
                const Core::DevicePtr managers =
                    KVTSAL_PRIVATE::Globals().deviceManager.GetRootDevice();
                ASSERT_TRUE(managers);
                ASSERT_NE(managers.Get(), model.Get());

                const Outcome full = TopLevelOf(model->CloneTree(), *machine_);
                const Outcome shortened =
                    TopLevelOf(model->CloneTree(&CopiesChildrenOfOthers), *machine_);
                EXPECT_NE(std::string::npos, full.tree.find("AC:")) << "controllers are kept";
                EXPECT_EQ(full.tree, shortened.tree);
                EXPECT_EQ(full.commands, shortened.commands);
                std::string manager;
                DumpTree(*managers, "", manager, false);
                EXPECT_EQ(full.treeFromAbove, manager);
            });
        }
    });
}

// A clock within the top-level interval of its epoch: the start's reenumeration is not due, so
// nothing would drop the drives and the copy keeps them.
TEST_F(StartCopy, WithoutTheTopLevelReenumerationTheCopyIsWhole) {
    LoadDefaultMachine(&namedLock_);
    clock_.SetNow(std::chrono::system_clock::time_point{} + std::chrono::seconds(1));
    InFreshProcess([] {
        StartOnTheLibrary();
        const Core::DevicePtr model = Core::DeviceFactory().CreateRoot();
        const Core::DevicePtr managers = KVTSAL_PRIVATE::Globals().deviceManager.GetRootDevice();
        ASSERT_TRUE(model && managers);
        EXPECT_GT(CountDevices(*model), 20u);
        EXPECT_EQ(CountDevices(*model), CountDevices(*managers));
    });
}

}  // namespace
