#include "COMMANDMOD/core/src/transport/BMICForwardDevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/transport/ConcreteTransports.h"
#include "COMMON/src/ByteOrder.h"
#include "CommandTestSupport.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/DeviceComposite.h"
#include "VELDMOD/core/src/ModRoot.h"

namespace {

using cmdtest::Answer;
using cmdtest::Bytes;

// A cacheable controller read (the controller parameters, 64h, are never cached).
struct SubsystemTrait : BmicTrait<0x66, 512> {};
struct ForwardIdentifyTrait : SelfSizingBmicTrait<0x11, 1024, 196> {};

// Test-only device classes in the shape of the schema's: a controller that is its own BMIC
// transport, an array and a drive that forward, and a shelf with no BMIC transport at all.
template <class Self>
class Node : public Common::CloneableInherit<Core::DeviceComposite,
                                             Common::shared_ptr<Core::Device>, Self> {
public:
    std::string GetIdText() override { return std::string(); }
    bool IsSameDevice(Core::Device& other) override { return &other == this; }
    Core::OperationReturn accept(Core::VisitorDevice&) override {
        return Core::OperationReturn(std::string(ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE));
    }
};

class Controller : public Node<Controller>, public ConcreteBMICDevice {
public:
    explicit Controller(const std::string& path) : ConcreteBMICDevice(path, 48, 200) {}
};
class Array : public Node<Array>, public BMICForwardDevice {};
class Drive : public Node<Drive>, public BMICForwardDevice {};
class Shelf : public Node<Shelf> {};

template <class T>
Common::shared_ptr<T> Make(T* device) {
    return Common::shared_ptr<T>(device);
}

Bytes WithLength(std::size_t size, std::uint32_t claimed) {
    Bytes reply(size, 0);
    Common::PutLe32(reply, 196, claimed);
    return reply;
}

// root - controller - array - drive, and a second drive straight below the controller.
class BMICForwardDeviceTest : public cmdtest::CommandTest {
protected:
    BMICForwardDeviceTest() {
        root->ReceiveDevice(controller);
        controller->ReceiveDevice(array);
        array->ReceiveDevice(drive);
        controller->ReceiveDevice(directDrive);
    }

    const std::string path = cmdtest::Address("ctl");
    Common::shared_ptr<Core::Device> root = Schema::ModRoot::Create();
    Common::shared_ptr<Controller> controller = Make(new Controller(path));
    Common::shared_ptr<Array> array = Make(new Array());
    Common::shared_ptr<Drive> drive = Make(new Drive());
    Common::shared_ptr<Drive> directDrive = Make(new Drive());
};

TEST_F(BMICForwardDeviceTest, CommandsAndCountsComeFromTheControllersTransport) {
    Bytes reply(512, 0);
    reply[14] = 72;
    sys.Push(Answer::Data(reply));
    SenseControllerCommand<SubsystemTrait> parameters;
    ASSERT_TRUE(parameters.Execute(*drive));
    EXPECT_EQ(72, parameters.GetBytes()[14]);
    SenseControllerCommand<SubsystemTrait> again;
    ASSERT_TRUE(again.Execute(*array));

    const auto sent = sys.Bmic();
    ASSERT_EQ(2u, sent.size());
    for (const auto& call : sent) {
        EXPECT_EQ(path, call.path);
        EXPECT_EQ(0x66, call.opcode);
        EXPECT_EQ(512u, call.length);
    }
    for (BMICDevice* below :
         std::vector<BMICDevice*>{drive.Get(), array.Get(), directDrive.Get()}) {
        EXPECT_EQ(48, below->GetMaxLogicalDrives());
        EXPECT_EQ(200, below->GetMaxPhysicalDrives());
    }
}

TEST_F(BMICForwardDeviceTest, TransferSizesLearnedBelowAreTheControllers) {
    // The probe through the drive learns 2048 bytes; the resend uses them.
    sys.Push(Answer::Data(WithLength(1024, 2048)));
    sys.Push(Answer::Data(WithLength(2048, 2048)));
    SenseControllerCommand<ForwardIdentifyTrait> probed;
    ASSERT_TRUE(probed.Execute(*drive));
    EXPECT_EQ(2048u, controller->GetTransferSize(ForwardIdentifyTrait::kOpcode));

    // Everyone below the controller, and the controller itself, sends the learned size at once.
    for (BMICDevice* sender :
         std::vector<BMICDevice*>{directDrive.Get(), array.Get(), controller.Get()}) {
        SenseControllerCommand<ForwardIdentifyTrait> identify;
        ASSERT_TRUE(identify.Execute(*sender));
        EXPECT_EQ(2048u, identify.GetBufferSize());
    }
    const auto sent = sys.Bmic();
    ASSERT_EQ(5u, sent.size());
    EXPECT_EQ(1024u, sent[0].length);
    for (std::size_t i = 1; i < sent.size(); ++i) EXPECT_EQ(2048u, sent[i].length) << "send " << i;

    // A size set below lands in the controller's table.
    drive->SetTransferSize(0x64, 700);
    EXPECT_EQ(700u, controller->GetTransferSize(0x64));
    EXPECT_EQ(700u, directDrive->GetTransferSize(0x64));
}

TEST_F(BMICForwardDeviceTest, OneCacheServesTheWholeController) {
    EnableCacheFor(path);
    for (BMICDevice* sender :
         std::vector<BMICDevice*>{drive.Get(), array.Get(), controller.Get(), directDrive.Get()}) {
        SenseControllerCommand<SubsystemTrait> parameters;
        EXPECT_TRUE(parameters.Execute(*sender));
    }
    EXPECT_EQ(1u, sys.Bmic().size());
}

// Every operation of a forwarding device that reaches no BMIC transport: zeros, false, no send.
void ExpectNoTransport(BMICDevice& device, cmdtest::ScriptedSysMod& sys) {
    EXPECT_EQ(0, device.GetMaxLogicalDrives());
    EXPECT_EQ(0, device.GetMaxPhysicalDrives());
    device.SetTransferSize(0x64, 700);
    EXPECT_EQ(0u, device.GetTransferSize(0x64));
    SenseControllerCommand<SubsystemTrait> parameters;
    EXPECT_FALSE(parameters.Execute(device));
    SenseControllerCommand<ForwardIdentifyTrait> identify;
    identify.SetRetryCount(0);
    EXPECT_FALSE(identify.Execute(device));
    EXPECT_TRUE(sys.Bmic().empty());
}

TEST_F(BMICForwardDeviceTest, WithoutABmicAncestorEverythingFailsCleanly) {
    // A drive never put into a tree.
    auto detached = Make(new Drive());
    // A drive straight below the root, which is no BMIC transport.
    auto belowRoot = Make(new Drive());
    root->ReceiveDevice(belowRoot);
    // A drive below an array below a shelf: the chain of forwards ends at a device without one.
    auto shelf = Make(new Shelf());
    auto shelfArray = Make(new Array());
    auto shelfDrive = Make(new Drive());
    root->ReceiveDevice(shelf);
    shelf->ReceiveDevice(shelfArray);
    shelfArray->ReceiveDevice(shelfDrive);
    // A drive below a controller that is in no tree: the tree hands out no handle on it.
    auto looseController = Make(new Controller(path));
    auto looseDrive = Make(new Drive());
    looseController->ReceiveDevice(looseDrive);
    // A forwarder that is no device at all.
    BMICForwardDevice bare;

    struct Row {
        const char* name;
        BMICDevice* device;
    };
    for (const Row& row :
         {Row{"detached", detached.Get()}, Row{"below the root", belowRoot.Get()},
          Row{"below a shelf", shelfDrive.Get()}, Row{"below a loose controller", looseDrive.Get()},
          Row{"no device", &bare}}) {
        SCOPED_TRACE(row.name);
        ExpectNoTransport(*row.device, sys);
    }
}

TEST_F(BMICForwardDeviceTest, RemovedDevicesFailCleanly) {
    // The array leaves the tree: it and the drive below it reach nothing any more.
    controller->RemoveDevice(array);
    EXPECT_FALSE(array->HasParent());
    for (BMICDevice* removed : std::vector<BMICDevice*>{array.Get(), drive.Get()})
        ExpectNoTransport(*removed, sys);
    // The rest of the controller is unaffected.
    SenseControllerCommand<SubsystemTrait> parameters;
    EXPECT_TRUE(parameters.Execute(*directDrive));

    // The whole tree goes while a drive handle is still held.
    controller = Common::shared_ptr<Controller>();
    root = Common::shared_ptr<Core::Device>();
    EXPECT_FALSE(directDrive->HasParent());
    SenseControllerCommand<SubsystemTrait> orphaned;
    EXPECT_FALSE(orphaned.Execute(*directDrive));
    EXPECT_EQ(1u, sys.Bmic().size());
}

TEST_F(BMICForwardDeviceTest, AControllerRemovedDuringASendLivesUntilTheSendReturns) {
    // The send is in flight at the controller when every other handle on it goes.
    bool removed = false;
    sys.onSend = [this, &removed] {
        if (removed) return;
        removed = true;
        root->RemoveDevice(controller);
        controller = Common::shared_ptr<Controller>();
        array = Common::shared_ptr<Array>();
    };
    SenseControllerCommand<SubsystemTrait> parameters;
    EXPECT_TRUE(parameters.Execute(*drive));
    ASSERT_EQ(1u, sys.Bmic().size());
    EXPECT_EQ(path, sys.Bmic()[0].path);
    // Afterwards the drive is out of the tree with the rest.
    EXPECT_FALSE(drive->HasParent());
}

}  // namespace
