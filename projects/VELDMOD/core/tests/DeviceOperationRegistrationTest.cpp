/*
 * Checks the process-wide tables that bind device type names to prototype lists and operation
 * names to creators. The tests declare pairs with AddCreator, enable them with EnableOperation,
 * and read the outcome from the prototype list of a registry made for one DeviceClass number. The
 * tables outlive a test, so their counts are compared with a value taken beforehand. The last test
 * puts such lists to work: numbered devices are reenumerated under one root, and their reads log
 * themselves in a shared vector that must match the expected sequence.
 */
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/ModRoot.h"
#include "VELDMOD/core/tests/TestDevices.h"

namespace {

using Common::shared_ptr;
using Core::DeviceOperation;
using Core::DeviceOperationRegistration;
using Core::OperationList;

// The registry is process-wide: every test uses type and operation names of its own, and device
// classes of its own (one prototype list per class).
template <int N>
struct DeviceClass {};

// Each Id is a class of its own, so a test can tell which creator built an object. An Id without a
// specialization of Name() compiles but fails to link once its name is used.
template <int Id>
class Op : public DeviceOperation {
public:
    Op() : DeviceOperation(7) {}
    const char* GetName() const override { return Name(); }
    // Op<5> answers 5 % 4 = 1 and Op<6> answers 6 % 4 = 2. Ids that differ by a multiple of four
    // could not be told apart this way.
    int GetKind() const override { return Id % 4; }
    static const char* Name();
};

// Specializes Name() for one Id. The uses of this macro must stand ahead of the code that
// instantiates Op<id>, because a specialization has to be declared before its first implicit use.
#define TEST_OP(id, text)        \
    template <>                  \
    const char* Op<id>::Name() { \
        return text;             \
    }
TEST_OP(1, "OPERATION_REG_ORDER_P1")
TEST_OP(2, "OPERATION_REG_ORDER_P2")
TEST_OP(3, "OPERATION_REG_ORDER_LATER")
TEST_OP(4, "OPERATION_REG_ORDER_OTHER")
TEST_OP(5, "OPERATION_REG_SHARED")
TEST_OP(6, "OPERATION_REG_SHARED")  // same name, another class: Id % 4 tells them apart
TEST_OP(7, "OPERATION_REG_EARLY")
TEST_OP(8, "OPERATION_REG_FRESH")
#undef TEST_OP

template <int Id>
shared_ptr<DeviceOperationCreatorBase> Creator() {
    return shared_ptr<DeviceOperationCreatorBase>(new DeviceOperationCreator<Op<Id>>());
}

// Keeps list order, so one comparison with a literal vector checks content, order and the absence
// of extra entries.
std::vector<std::string> NamesOf(const OperationList& list) {
    std::vector<std::string> names;
    for (const auto& operation : list) names.push_back(operation->GetNameText());
    return names;
}

TEST(DeviceOperationRegistration, TypeNamesAreFoundExactly) {
    EXPECT_EQ(-1, DeviceOperationRegistration::FindTypeName("ATTR_VALUE_TYPE_REG_ARRAY"));
    DeviceOperationRegistration::RegisterTypeName(
        "ATTR_VALUE_TYPE_REG_ARRAY", &DeviceOperationRegistry<DeviceClass<1>>::PrototypeList());
    // Rows count from 0 and a new name takes the last one: with n types afterwards, its row is n -
    // 1.
    const int row = DeviceOperationRegistration::FindTypeName("ATTR_VALUE_TYPE_REG_ARRAY");
    EXPECT_EQ(static_cast<int>(DeviceOperationRegistration::TypeCount()) - 1, row);
    // The registered name is a prefix of this one, so a lookup that compared only the shorter
    // length would find it. The next check does the same for a lookup that ignores case.
    EXPECT_EQ(-1,
              DeviceOperationRegistration::FindTypeName("ATTR_VALUE_TYPE_REG_ARRAY_CONTROLLER"));
    EXPECT_EQ(-1, DeviceOperationRegistration::FindTypeName("attr_value_type_reg_array"));

    // A second registration of the name keeps the first binding.
    const std::size_t types = DeviceOperationRegistration::TypeCount();
    DeviceOperationRegistration::RegisterTypeName(
        "ATTR_VALUE_TYPE_REG_ARRAY", &DeviceOperationRegistry<DeviceClass<2>>::PrototypeList());
    EXPECT_EQ(types, DeviceOperationRegistration::TypeCount());
    // Addresses tell which list is bound; both lists are empty, so their contents could not.
    EXPECT_EQ(&DeviceOperationRegistry<DeviceClass<1>>::PrototypeList(),
              DeviceOperationRegistration::FindPrototypeList("ATTR_VALUE_TYPE_REG_ARRAY"));
}

TEST(DeviceOperationRegistration, PairsAreAddedOnce) {
    const std::size_t pairs = DeviceOperationRegistration::PairCount();
    // A pair needs neither a bound type nor a creator. The return value says whether the pair was
    // new.
    EXPECT_TRUE(
        DeviceOperationRegistration::AddPair("ATTR_VALUE_TYPE_REG_PAIR", "OPERATION_REG_PAIR"));
    EXPECT_FALSE(
        DeviceOperationRegistration::AddPair("ATTR_VALUE_TYPE_REG_PAIR", "OPERATION_REG_PAIR"));
    EXPECT_EQ(pairs + 1, DeviceOperationRegistration::PairCount());
    EXPECT_TRUE(
        DeviceOperationRegistration::IsDeclared("ATTR_VALUE_TYPE_REG_PAIR", "OPERATION_REG_PAIR"));
}

// A list grows in two ways: a flagged declaration appends its prototype at once when the type is
// bound, while an unflagged one only records pair and creator until EnableOperation asks for them.
TEST(DeviceOperationRegistration, PrototypeOrderIsFlaggedDeclarationsThenEnablings) {
    const std::string type = "ATTR_VALUE_TYPE_REG_ORDER";
    using Registry = DeviceOperationRegistry<DeviceClass<3>>;
    DeviceOperationRegistration::RegisterTypeName(type, &Registry::PrototypeList());
    DeviceOperationRegistration::AddCreator(type, Creator<1>(), true);
    DeviceOperationRegistration::AddCreator(type, Creator<4>(), false);
    DeviceOperationRegistration::AddCreator(type, Creator<3>(), false);
    DeviceOperationRegistration::AddCreator(type, Creator<2>(), true);
    // The declarations come in the order 1, 4, 3, 2, but only 1 and 2 carry the flag, so the list
    // holds P1 and P2.
    EXPECT_EQ((std::vector<std::string>{"OPERATION_REG_ORDER_P1", "OPERATION_REG_ORDER_P2"}),
              NamesOf(Registry::PrototypeList()));

    // OTHER was declared before LATER and is enabled after it, so the result shows that the order
    // of enabling decides.
    DeviceOperationRegistration::EnableOperation(type, "OPERATION_REG_ORDER_LATER");
    DeviceOperationRegistration::EnableOperation(type, "OPERATION_REG_ORDER_OTHER");
    DeviceOperationRegistration::EnableOperation(type,
                                                 "OPERATION_REG_ORDER_LATER");  // twice: nothing
    DeviceOperationRegistration::EnableOperation(type,
                                                 "OPERATION_REG_ORDER_P1");  // a prototype already
    // Nothing was declared under this name, and the call after it uses a type that is not bound.
    // Both must leave the list as it is.
    DeviceOperationRegistration::EnableOperation(type, "OPERATION_REG_NEVER_DECLARED");
    DeviceOperationRegistration::EnableOperation("ATTR_VALUE_TYPE_REG_UNKNOWN",
                                                 "OPERATION_REG_ORDER_LATER");
    EXPECT_EQ((std::vector<std::string>{"OPERATION_REG_ORDER_P1", "OPERATION_REG_ORDER_P2",
                                        "OPERATION_REG_ORDER_LATER", "OPERATION_REG_ORDER_OTHER"}),
              NamesOf(Registry::PrototypeList()));

    // A repeated declaration changes nothing, whatever its flag.
    DeviceOperationRegistration::AddCreator(type, Creator<1>(), true);
    EXPECT_EQ(4u, Registry::PrototypeList().Size());

    // The list is what a device of the class sees through its registry.
    Registry registry;
    // Iterating through the base reference must reach the same per-class list, since code that
    // handles devices in general does not know the template argument.
    Core::OperationRegistry& seen = registry;
    EXPECT_EQ(4, std::distance(seen.begin(), seen.end()));
}

TEST(DeviceOperationRegistration, UndeclaredPairsNeverAppear) {
    const std::string type = "ATTR_VALUE_TYPE_REG_UNDECLARED";
    using Registry = DeviceOperationRegistry<DeviceClass<4>>;
    DeviceOperationRegistration::RegisterTypeName(type, &Registry::PrototypeList());
    // The operation's creator is retained for another type only.
    DeviceOperationRegistration::AddCreator("ATTR_VALUE_TYPE_REG_ELSEWHERE", Creator<8>(), false);
    // A creator for this name exists, but enabling goes by the pair of type and name, and that
    // pair was declared for the other type only.
    DeviceOperationRegistration::EnableOperation(type, "OPERATION_REG_FRESH");
    EXPECT_EQ(0u, Registry::PrototypeList().Size());
}

TEST(DeviceOperationRegistration, FlaggedDeclarationForUnregisteredTypeAddsNoPrototype) {
    const std::size_t creators = DeviceOperationRegistration::CreatorCount();
    // Pair and creator are kept although the type has no list yet; only the prototype is skipped,
    // as there is nowhere to put it.
    DeviceOperationRegistration::AddCreator("ATTR_VALUE_TYPE_REG_LATE", Creator<7>(), true);
    EXPECT_TRUE(
        DeviceOperationRegistration::IsDeclared("ATTR_VALUE_TYPE_REG_LATE", "OPERATION_REG_EARLY"));
    EXPECT_EQ(creators + 1, DeviceOperationRegistration::CreatorCount());
    EXPECT_EQ(nullptr, DeviceOperationRegistration::FindPrototypeList("ATTR_VALUE_TYPE_REG_LATE"));

    // Once the type is bound, enabling the declared pair fills the list.
    using Registry = DeviceOperationRegistry<DeviceClass<5>>;
    DeviceOperationRegistration::RegisterTypeName("ATTR_VALUE_TYPE_REG_LATE",
                                                  &Registry::PrototypeList());
    // Binding a type does not replay earlier flagged declarations, so the list starts empty and
    // the pair has to be enabled explicitly.
    EXPECT_EQ(0u, Registry::PrototypeList().Size());
    DeviceOperationRegistration::EnableOperation("ATTR_VALUE_TYPE_REG_LATE", "OPERATION_REG_EARLY");
    EXPECT_EQ((std::vector<std::string>{"OPERATION_REG_EARLY"}),
              NamesOf(Registry::PrototypeList()));
}

TEST(DeviceOperationRegistration, FirstCreatorForANameWins) {
    using First = DeviceOperationRegistry<DeviceClass<6>>;
    using Second = DeviceOperationRegistry<DeviceClass<7>>;
    using Flagged = DeviceOperationRegistry<DeviceClass<8>>;
    DeviceOperationRegistration::RegisterTypeName("ATTR_VALUE_TYPE_REG_FIRST",
                                                  &First::PrototypeList());
    DeviceOperationRegistration::RegisterTypeName("ATTR_VALUE_TYPE_REG_SECOND",
                                                  &Second::PrototypeList());
    DeviceOperationRegistration::RegisterTypeName("ATTR_VALUE_TYPE_REG_FLAGGED",
                                                  &Flagged::PrototypeList());
    // Three declarations follow under one operation name, with Op<5>, Op<6> and Op<6>. The count
    // rises by one because creators are retained by operation name, not by type.
    const std::size_t creators = DeviceOperationRegistration::CreatorCount();
    DeviceOperationRegistration::AddCreator("ATTR_VALUE_TYPE_REG_FIRST", Creator<5>(), false);
    DeviceOperationRegistration::AddCreator("ATTR_VALUE_TYPE_REG_SECOND", Creator<6>(), false);
    DeviceOperationRegistration::AddCreator("ATTR_VALUE_TYPE_REG_FLAGGED", Creator<6>(), true);
    EXPECT_EQ(creators + 1, DeviceOperationRegistration::CreatorCount());
    EXPECT_TRUE(DeviceOperationRegistration::IsDeclared("ATTR_VALUE_TYPE_REG_SECOND",
                                                        "OPERATION_REG_SHARED"));

    DeviceOperationRegistration::EnableOperation("ATTR_VALUE_TYPE_REG_SECOND",
                                                 "OPERATION_REG_SHARED");
    ASSERT_EQ(1u, Second::PrototypeList().Size());
    // Kind 1 is expected although this type was declared with Op<6>, whose kind is 2.
    EXPECT_EQ(Op<5>().GetKind(), Second::PrototypeList().Front()->GetKind())
        << "built by the first creator";
    EXPECT_EQ(Op<5>().GetKind(),
              DeviceOperationRegistration::CreateOperation("OPERATION_REG_SHARED")->GetKind());

    // A flagged declaration builds its prototype with its own creator, and copies follow it.
    ASSERT_EQ(1u, Flagged::PrototypeList().Size());
    // This prototype has kind 2 while CreateOperation gives kind 1 for the same name, so
    // CreateLike must follow the object it is handed and not look up its name.
    const shared_ptr<DeviceOperation> prototype = Flagged::PrototypeList().Front();
    EXPECT_EQ(Op<6>().GetKind(), prototype->GetKind());
    EXPECT_EQ(Op<6>().GetKind(), DeviceOperationRegistration::CreateLike(prototype)->GetKind());
}

TEST(DeviceOperationRegistration, NoTableLimitsAndNoTruncatedNames) {
    using Registry = DeviceOperationRegistry<DeviceClass<9>>;
    // With the 25-character prefix the type names share 175 characters before the number, so
    // cutting them at a shorter length would make them equal.
    const std::string stem(150, 'T');
    std::vector<std::string> types;
    for (int i = 0; i < 40; ++i) {
        types.push_back("ATTR_VALUE_TYPE_REG_MANY_" + stem + std::to_string(i));
        DeviceOperationRegistration::RegisterTypeName(types.back(), &Registry::PrototypeList());
    }
    for (int i = 0; i < 40; ++i)
        EXPECT_GE(DeviceOperationRegistration::FindTypeName(types[i]), 0) << i;
    // Names that differ only past the old 99/103-character limits stay distinct.
    EXPECT_EQ(-1, DeviceOperationRegistration::FindTypeName("ATTR_VALUE_TYPE_REG_MANY_" + stem));

    const std::size_t pairs = DeviceOperationRegistration::PairCount();
    for (int i = 0; i < 1200; ++i)
        EXPECT_TRUE(DeviceOperationRegistration::AddPair(
            types[0], "OPERATION_REG_MANY_" + stem + std::to_string(i)));
    EXPECT_EQ(pairs + 1200, DeviceOperationRegistration::PairCount());
}

TEST(DeviceOperationRegistration, CreatorsGiveEachCallerItsOwnOperation) {
    using Registry = DeviceOperationRegistry<DeviceClass<10>>;
    DeviceOperationRegistration::RegisterTypeName("ATTR_VALUE_TYPE_REG_FRESH",
                                                  &Registry::PrototypeList());
    DeviceOperationRegistration::AddCreator("ATTR_VALUE_TYPE_REG_FRESH", Creator<8>(), true);
    const shared_ptr<DeviceOperation> prototype = Registry::PrototypeList().Front();

    // Several threads, each with an object of its own, set and read their arguments.
    std::vector<std::string> seen(8);
    std::vector<std::thread> threads;
    // Each thread writes only its own element of seen, which already has its full size, so no lock
    // is needed. The index is captured by value because the loop changes it while threads run.
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            shared_ptr<DeviceOperation> mine = DeviceOperationRegistration::CreateLike(prototype);
            mine->SetAttribute(8, "ATTR_NAME_OWNER", Core::AttributeValue(std::to_string(i)));
            // Gives other threads a chance to run between the write and the read; storage shared
            // between copies could then show up as a foreign value or a count above 1.
            std::this_thread::yield();
            seen[i] = mine->GetAttributeString("ATTR_NAME_OWNER") + "/" +
                      std::to_string(mine->ArgumentCount());
        });
    for (auto& thread : threads) thread.join();
    // Thread 3 must leave "3/1": its own value and exactly one argument.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(std::to_string(i) + "/1", seen[i]);
    EXPECT_EQ(0u, prototype->ArgumentCount());

    const shared_ptr<DeviceOperation> a = DeviceOperationRegistration::CreateLike(prototype);
    const shared_ptr<DeviceOperation> b =
        DeviceOperationRegistration::CreateOperation("OPERATION_REG_FRESH");
    EXPECT_NE(a.Get(), b.Get());
    EXPECT_NE(a.Get(), prototype.Get());
    // An unknown name and a null prototype both give a null pointer, so a caller has to test the
    // result before using it.
    EXPECT_FALSE(DeviceOperationRegistration::CreateOperation("OPERATION_REG_NO_SUCH"));
    EXPECT_FALSE(DeviceOperationRegistration::CreateLike(shared_ptr<DeviceOperation>()));
}

// Devices of many classes read in turn, more classes than a thread keeps the registries of: each
// device runs the reads of its own class and no other.
// "operation@device type" of each run, in order.
std::vector<std::string>& NumberedRuns() {
    static std::vector<std::string> runs;
    return runs;
}

// One read class per N. It overrides visit(Device&) itself and so accepts a device of any class,
// which lets a mix-up show in the log instead of ending as an unreachable visit.
template <int N>
class NumberedRead : public DeviceOperation {
public:
    NumberedRead() : DeviceOperation(7) {}
    const char* GetName() const override {
        // Static so that the pointer from c_str() stays valid after the return; each N has its own
        // string.
        static const std::string name = "OPERATION_REG_NUMBERED_" + std::to_string(N);
        return name.c_str();
    }
    int GetKind() const override { return KIND_READ; }
    Core::OperationReturn visit(Core::Device& device) override {
        NumberedRuns().push_back(std::string(GetName()) + "@" +
                                 device.GetAttributeString(ATTR_NAME_TYPE));
        return Core::OperationReturn(ATTR_VALUE_STATUS_SUCCESS);
    }
};

// Bytes between the device and its registry, so that the classes lay their registries out at
// different places.
template <int N>
struct Padding {
    // Gives 1, 9, 17, 25 or 33 bytes; N = 7 gives 2 * 8 + 1 = 17. The added 1 keeps the array from
    // having size zero when N is a multiple of 5.
    char bytes[N % 5 * 8 + 1] = {};
};

template <int N>
class NumberedDevice : public testdevices::TestDevice,
                       public Padding<N>,
                       public DeviceOperationRegistry<NumberedDevice<N>> {
public:
    NumberedDevice() : TestDevice("ATTR_VALUE_TYPE_REG_NUMBERED_" + std::to_string(N)) {}
    shared_ptr<Core::Device> Clone() override {
        return shared_ptr<Core::Device>(new NumberedDevice(*this));
    }
    // The reads take the device as it is: no visitor of their own.
    Core::OperationReturn accept(Core::VisitorDevice&) override { return Core::OperationReturn(); }
};

// A class without registry of its own.
class PlainDevice : public testdevices::TestDevice {
public:
    PlainDevice() : TestDevice("ATTR_VALUE_TYPE_REG_PLAIN") {}
    shared_ptr<Core::Device> Clone() override {
        return shared_ptr<Core::Device>(new PlainDevice(*this));
    }
    Core::OperationReturn accept(Core::VisitorDevice&) override { return Core::OperationReturn(); }
};

// Reads the devices themselves: no discovery, the children stay.
class ReadsOnly : public Core::Device::ReenumeratePredicate {
public:
    bool ShouldReadChildren(shared_ptr<Core::Device>, const std::string&) override { return false; }
    bool ShouldMarkChildren(shared_ptr<Core::Device>) override { return false; }
};

// Comma folds run left to right, so all prototypes are in place before the first device is added.
// The devices then arrive as plain, 0, plain, 1 and so on; 80 classes give 160 numbered devices
// over the two rounds.
template <int... N>
void AddNumberedDevices(const shared_ptr<Core::Device>& root, std::integer_sequence<int, N...>) {
    (DeviceOperationRegistry<NumberedDevice<N>>::PrototypeList().PushBack(
         shared_ptr<DeviceOperation>(new NumberedRead<N>())),
     ...);
    // Twice over, interleaved, each after a device of a class without registry: each class is
    // asked again after all the others.
    for (int round = 0; round < 2; ++round)
        ((root->ReceiveDevice(shared_ptr<Core::Device>(new PlainDevice())),
          root->ReceiveDevice(shared_ptr<Core::Device>(new NumberedDevice<N>()))),
         ...);
}

TEST(DeviceOperationRegistration, EachDeviceRunsTheOperationsOfItsOwnClass) {
    const shared_ptr<Core::Device> root = Schema::ModRoot::Create();
    constexpr int kClasses = 80;
    AddNumberedDevices(root, std::make_integer_sequence<int, kClasses>());
    // The second pass adds no devices and must log the same sequence again.
    for (int pass = 0; pass < 2; ++pass) {
        NumberedRuns().clear();
        ReadsOnly policy;
        root->Reenumerate(policy);
        std::vector<std::string> ran;
        ran.swap(NumberedRuns());
        // Two rounds of 80 classes make 160 entries. The plain devices have no operations and
        // leave none.
        std::vector<std::string> expected;
        for (int round = 0; round < 2; ++round)
            for (int n = 0; n < kClasses; ++n)
                expected.push_back("OPERATION_REG_NUMBERED_" + std::to_string(n) +
                                   "@ATTR_VALUE_TYPE_REG_NUMBERED_" + std::to_string(n));
        EXPECT_EQ(expected, ran) << "pass " << pass;
    }
}

}  // namespace
