/*
 * Checks when a device makes its operation objects and that it shares them with no other device.
 * Stub device kinds are declared with test operations, and the tests attach such devices to a
 * fresh root, let a refusal attribute or a filter decide what is offered, and call
 * CreateOperations or reenumerate to have the offer worked out again. A counter moved by the
 * constructor and destructor of the operations shows how many objects are held, and pointer
 * comparisons show whose they are.
 */
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/ModRoot.h"
#include "VELDMOD/core/src/TypeSnapshot.h"
#include "VELDMOD/core/tests/StubTree.h"

namespace {

using Common::shared_ptr;
using Core::AttributeValue;
using Core::Device;
using Core::DeviceOperation;

// Objects of the counted operations alive now (prototypes included).
std::atomic<int> g_liveLazyOperations{0};

// Type makes these devices physical drives, so they are also the drives that DriveCountFilter
// counts further down.
struct LazyKind {
    static constexpr const char* Type = ATTR_VALUE_TYPE_PHYSICAL_DRIVE;
    static constexpr const char* Tag = "LAZY";
    static constexpr const char* IdPrefix = "LZ:";
};
using LazyDevice = stubtree::StubDevice<LazyKind>;

// Has to match the name the stub puts together from the operation's word and the kind's Tag: READ
// and LAZY give OPERATION_STUB_READ_LAZY.
constexpr char kLazyRead[] = "OPERATION_STUB_READ_LAZY";
constexpr char kLazyWrite[] = "OPERATION_STUB_WRITE_LAZY";

// Each Kind is a class of its own with its own registration; the two differ in kind and in the
// word that goes into the name.
template <int Kind>
class CountedOperation : public stubtree::StubOperation<LazyKind> {
public:
    CountedOperation()
        : StubOperation<LazyKind>(7, Kind, Kind == DeviceOperation::KIND_READ ? "READ" : "WRITE") {
        ++g_liveLazyOperations;
    }
    ~CountedOperation() override { --g_liveLazyOperations; }
    Core::OperationReturn Run(LazyDevice&) override { return Core::OperationReturn(); }
};

class LazyOperations : public ::testing::Test {
protected:
    void SetUp() override {
        static std::once_flag once;
        // SetUp runs for each test of the fixture, while the registrations last for the process,
        // so they are made on the first run alone.
        std::call_once(once, [] {
            const std::string type = "ATTR_VALUE_TYPE_STUB_LAZY";
            Core::DeviceOperationRegistration::Declare<
                LazyDevice, CountedOperation<DeviceOperation::KIND_READ>>(type, true);
            Core::DeviceOperationRegistration::Declare<
                LazyDevice, CountedOperation<DeviceOperation::KIND_ON_REQUEST>>(type, true);
        });
        stubtree::Hardware::Get().Clear();
        root_ = Schema::ModRoot::Create();
    }
    void TearDown() override { stubtree::Hardware::Get().Clear(); }

    // A device of root's refusing what refused names, reenumerated.
    static shared_ptr<Device> Add(const shared_ptr<Device>& root, const std::string& key,
                                  const std::string& refused) {
        shared_ptr<Device> device(new LazyDevice(key));
        // Set before the reenumeration, which reads it. A later change shows only after another
        // CreateOperations or Reenumerate.
        device->SetAttribute(stubtree::ATTR_NAME_STUB_REFUSE, AttributeValue(refused));
        root->ReceiveDevice(device);
        Reenumerate(*device);
        return device;
    }
    static void Reenumerate(Device& device) {
        Device::ReenumeratePredicate everything;
        device.Reenumerate(everything);
    }
    // Subtracting the count taken at the start of a test leaves out the prototypes, which are
    // alive by then and belong to no device.
    static int OwnObjects(int before) { return g_liveLazyOperations - before; }

    shared_ptr<Device> root_;
};

TEST_F(LazyOperations, ARefusedOperationKeepsNoObjectOnTheDevice) {
    const int before = g_liveLazyOperations;
    const std::string both = std::string(kLazyRead) + " " + kLazyWrite;
    std::vector<shared_ptr<Device>> refusing;
    for (const char* key : {"r0", "r1", "r2"}) refusing.push_back(Add(root_, key, both));
    const shared_ptr<Device> offering = Add(root_, "o0", "");
    EXPECT_EQ(2, OwnObjects(before)) << "only the offering device's read and write";
    for (const shared_ptr<Device>& device : refusing) {
        // A refused operation is still known to the device as unavailable, while its list of
        // offered operations stays empty.
        EXPECT_TRUE(device->HasUnavailableOperation(kLazyRead));
        EXPECT_TRUE(device->HasUnavailableOperation(kLazyWrite));
        EXPECT_EQ(device->OperationsBegin(), device->OperationsEnd());
    }

    // Offered later: made then, the device's own.
    refusing[0]->SetAttribute(stubtree::ATTR_NAME_STUB_REFUSE, AttributeValue(kLazyRead));
    // r0 now refuses the read alone, so its write is made: 2 + 1 = 3 objects.
    refusing[0]->CreateOperations();
    EXPECT_EQ(3, OwnObjects(before));
    ASSERT_TRUE(refusing[0]->GetOperation(kLazyWrite));
    EXPECT_NE(offering->GetOperation(kLazyWrite).Get(),
              refusing[0]->GetOperation(kLazyWrite).Get());
    refusing[0]->SetAttribute(stubtree::ATTR_NAME_STUB_REFUSE, AttributeValue(""));
    // With no refusal left the read is made too, 3 + 1 = 4.
    Reenumerate(*refusing[0]);
    EXPECT_EQ(4, OwnObjects(before));

    // Refused again: the object goes with the listing.
    refusing[0]->SetAttribute(stubtree::ATTR_NAME_STUB_REFUSE, AttributeValue(both));
    // Both objects of r0 go, 4 - 2 = 2, which leaves the pair of o0.
    Reenumerate(*refusing[0]);
    EXPECT_EQ(2, OwnObjects(before));
    EXPECT_FALSE(refusing[0]->GetOperation(kLazyWrite));
}

TEST_F(LazyOperations, ArgumentsSetOnOneDeviceNeverMeetAnotherDeviceOrTree) {
    // Refuses the write at first, so its object is made by the later CreateOperations, while the
    // other devices get theirs as they are added.
    const shared_ptr<Device> first = Add(root_, "d0", kLazyWrite);
    const shared_ptr<Device> second = Add(root_, "d1", "");
    const shared_ptr<Device> otherRoot = Schema::ModRoot::Create();
    // Has the same key as first but another root, so objects mixed up by key would show here.
    const shared_ptr<Device> elsewhere = Add(otherRoot, "d0", "");
    first->SetAttribute(stubtree::ATTR_NAME_STUB_REFUSE, AttributeValue(""));
    first->CreateOperations();

    const shared_ptr<DeviceOperation> mine = first->GetOperation(kLazyWrite);
    ASSERT_TRUE(mine) << "made on the first listing";
    // Leaves one argument on this object; a shared object would show it in the counts of zero
    // checked below.
    mine->SetAttribute(DeviceOperation::ACTION_ABSOLUTE, stubtree::ATTR_NAME_STUB_MODE,
                       AttributeValue(stubtree::ATTR_VALUE_STUB_MODE_SLOW));
    // Answers an object apart from the listed one, and without the argument just set on that.
    const shared_ptr<DeviceOperation> fresh = first->NewOperation(kLazyWrite);
    ASSERT_TRUE(fresh);
    const std::vector<shared_ptr<DeviceOperation>> others = {
        second->GetOperation(kLazyWrite), elsewhere->GetOperation(kLazyWrite), fresh};
    for (const shared_ptr<DeviceOperation>& other : others) {
        ASSERT_TRUE(other);
        EXPECT_NE(mine.Get(), other.Get());
        EXPECT_EQ(0u, other->ArgumentCount());
    }
    EXPECT_EQ(mine.Get(), first->GetOperation(kLazyWrite).Get()) << "kept while listed";
}

// A device whose two write operations are offered only while the tree below the root holds
// exactly the number of drives its ATTR_NAME_STUB_WANTED_DRIVES names: their filters search the
// tree as the schema's searches do.
struct CountingKind {
    // A controller and not a drive, so the device being filtered does not count itself.
    static constexpr const char* Type = ATTR_VALUE_TYPE_ARRAY_CONTROLLER;
    static constexpr const char* Tag = "COUNTING";
    static constexpr const char* IdPrefix = "CT:";
};
using CountingDevice = stubtree::StubDevice<CountingKind>;
constexpr char kWantedDrives[] = "ATTR_NAME_STUB_WANTED_DRIVES";

class DriveCountFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(shared_ptr<Device> device) override {
        // The drives sit beside the device and not below it, so the count has to start from the
        // topmost parent.
        shared_ptr<Device> root = device;
        while (root->GetParent()) root = root->GetParent();
        std::size_t drives = 0;
        for (const auto& found : *Core::TypeSnapshot::Of(root, ATTR_VALUE_TYPE_PHYSICAL_DRIVE))
            if (Core::TypeSnapshot::IsReachedFrom(*found, *root)) ++drives;
        Core::FilterReturn answer;
        // The wanted number is held as text, so the count is turned into text too: 2 drives fit
        // "2". An answer without a reason leaves the operation offered.
        if (std::to_string(drives) != device->GetAttributeString(kWantedDrives))
            answer.SetUnavailableReason(stubtree::ATTR_VALUE_UNAVAILABLE_REASON_STUB_REFUSED);
        return answer;
    }
};

// Which serves to make two classes with different names; the filter is the same for both.
template <int Which>
class DriveCountWrite : public stubtree::StubOperation<CountingKind> {
public:
    DriveCountWrite()
        : StubOperation<CountingKind>(7, DeviceOperation::KIND_ON_REQUEST,
                                      Which == 0 ? "WRITE_FIRST" : "WRITE_SECOND") {}
    shared_ptr<Core::Filter> pFilterImpl() const override {
        // A new filter for each call, and one without fields, so no count is carried over in it.
        return shared_ptr<Core::Filter>(new DriveCountFilter());
    }
    Core::OperationReturn Run(CountingDevice&) override { return Core::OperationReturn(); }
};

TEST_F(LazyOperations, EachEvaluationsFiltersSeeTheTreeAsItIsThen) {
    static std::once_flag once;
    std::call_once(once, [] {
        const std::string type = "ATTR_VALUE_TYPE_STUB_COUNTING";
        Core::DeviceOperationRegistration::Declare<CountingDevice, DriveCountWrite<0>>(type, true);
        Core::DeviceOperationRegistration::Declare<CountingDevice, DriveCountWrite<1>>(type, true);
    });
    const shared_ptr<Device> counting(new CountingDevice("c0"));
    counting->SetAttribute(kWantedDrives, AttributeValue("2"));
    root_->ReceiveDevice(counting);
    Add(root_, "d0", "");
    // CreateOperations has to come first, as it works out the offer that the two HasOperation
    // calls then ask about.
    const auto offered = [&] {
        counting->CreateOperations();
        const bool first = counting->HasOperation("OPERATION_STUB_WRITE_FIRST_COUNTING");
        EXPECT_EQ(first, counting->HasOperation("OPERATION_STUB_WRITE_SECOND_COUNTING"))
            << "both filters of one evaluation count the same drives";
        return first;
    };
    // The count of drives goes 1, 2, 1, 2 against the 2 wanted, so a count remembered from the
    // evaluation before would give the wrong answer at the next step. Add reenumerates the new
    // drive alone; the offer of the counting device is renewed by the call inside offered.
    EXPECT_FALSE(offered()) << "one drive";
    const shared_ptr<Device> second = Add(root_, "d1", "");
    EXPECT_TRUE(offered()) << "a drive joined since the last evaluation";
    root_->RemoveChild(second);
    EXPECT_FALSE(offered()) << "a drive left since the last evaluation";
    Add(root_, "d2", "");
    EXPECT_TRUE(offered());
}

}  // namespace
