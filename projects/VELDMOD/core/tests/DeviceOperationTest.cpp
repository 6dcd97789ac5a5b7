/*
 * Pins down the value types and dispatch rules that device operations rest on. An operation
 * carries an ordered list of tagged arguments, offers a filter that says whether it applies to a
 * device, and is run by visiting the device, which yields an OperationReturn whose status
 * attribute decides success. Two small operations serve as subjects: one without any class
 * interface and one that handles shelves only. The remaining tests cover how filter answers and
 * results store their attributes, and the phase and settings of a ReenumerateContext.
 */
#include "VELDMOD/core/src/DeviceOperation.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/AttributeSource.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/Filter.h"
#include "VELDMOD/core/src/OperationReturn.h"
#include "VELDMOD/core/src/ReenumerateContext.h"
#include "VELDMOD/core/src/SharedFilter.h"
#include "VELDMOD/core/tests/TestDevices.h"

namespace {

using Core::AttributeValue;
using Core::DeviceOperation;
using testdevices::Shelf;
using testdevices::Tray;

// An operation that serves no class of its own.
class PlainOperation : public DeviceOperation {
public:
    explicit PlainOperation(EnAction action = 7) : DeviceOperation(action) {}
    const char* GetName() const override { return "OPERATION_TEST_PLAIN"; }
    int GetKind() const override { return KIND_ON_REQUEST; }
};

// Serves shelves only; reports the argument it saw.
class ShelfOperation : public testdevices::VisitorShelf, public DeviceOperation {
public:
    ShelfOperation() : DeviceOperation(15) {}
    const char* GetName() const override { return "OPERATION_TEST_SHELF"; }
    int GetKind() const override { return KIND_READ; }
    // Reached through visit(Device&) when the device is a Shelf. The shelf supplies the type and
    // the operation its own argument, so the result proves that both arrived. Declaring this
    // overload would hide visit(Device&) for callers of the class, which is why the base overloads
    // are brought back by the using declaration below.
    Core::OperationReturn visit(Shelf& shelf) override {
        Core::OperationReturn result;
        result.SetAttribute("ATTR_NAME_SEEN_TYPE",
                            AttributeValue(shelf.GetAttributeString(ATTR_NAME_TYPE)));
        result.SetAttribute("ATTR_NAME_SEEN_ARGUMENT",
                            AttributeValue(GetAttributeString("ATTR_NAME_ARG")));
        return result;
    }
    using DeviceOperation::visit;
};

std::vector<DeviceOperation::EnAction> Tags(const DeviceOperation& operation) {
    std::vector<DeviceOperation::EnAction> tags;
    for (auto it = operation.AttributesBegin(); it != operation.AttributesEnd(); ++it)
        tags.push_back(it->first);
    return tags;
}

TEST(DeviceOperation, ArgumentEntriesAreUniqueInTagNameAndValue) {
    PlainOperation operation;
    const std::string n = "ATTR_NAME_ARG";
    operation.SetAttribute(8, n, AttributeValue("A"));
    operation.SetAttribute(8, n, AttributeValue("A"));
    EXPECT_EQ(1u, operation.ArgumentCount()) << "the same entry twice is one entry";

    // Same tag and name with another value is a new entry. The list is now 8/A, 8/B, 1/A, 4/C,
    // 2/D, in order of insertion and not sorted by tag.
    operation.SetAttribute(8, n, AttributeValue("B"));
    operation.SetAttribute(1, n, AttributeValue("A"));
    operation.SetAttribute(4, n, AttributeValue("C"));
    operation.SetAttribute(2, n, AttributeValue("D"));
    EXPECT_EQ((std::vector<DeviceOperation::EnAction>{8, 8, 1, 4, 2}), Tags(operation));
    EXPECT_EQ("A", operation.GetAttributeString(n))
        << "lookups see the first entry whatever its tag";

    // Setting an existing entry again moves it to the end.
    operation.SetAttribute(8, n, AttributeValue("A"));
    // The entry 8/A went from the front to the end, leaving 8/B first, so a lookup by name now
    // gives "B". Setting a value again can therefore change what lookups return.
    EXPECT_EQ((std::vector<DeviceOperation::EnAction>{8, 1, 4, 2, 8}), Tags(operation));
    EXPECT_EQ("B", operation.GetAttributeString(n));

    // Removal needs tag, name and value to match, and takes one entry.
    operation.RemoveAttribute(
        DeviceOperation::Argument(1, Core::Attribute(n, AttributeValue("A"))));
    EXPECT_EQ((std::vector<DeviceOperation::EnAction>{8, 4, 2, 8}), Tags(operation));
    operation.RemoveAttribute(
        DeviceOperation::Argument(2, Core::Attribute(n, AttributeValue("A"))));
    // Tag 2 is present, but with the value "D", so nothing matches and the four entries stay.
    EXPECT_EQ(4u, operation.ArgumentCount());

    operation.ClearAttributes();
    EXPECT_EQ(0u, operation.ArgumentCount());
    EXPECT_FALSE(operation.HasAttribute(n));
    // A missing argument reads as a value with empty text, so only HasAttribute tells absent from
    // empty.
    EXPECT_EQ("", operation.GetAttribute(n).ToString());
}

TEST(DeviceOperation, NumberAndTextAreDifferentEntries) {
    PlainOperation operation;
    operation.SetAttribute(8, "ATTR_NAME_COUNT", AttributeValue(std::uint64_t{5}));
    operation.SetAttribute(8, "ATTR_NAME_COUNT", AttributeValue("5"));
    EXPECT_EQ(2u, operation.ArgumentCount());
    // The first entry is the number 5, and this comparison goes by text, so "5" matches it. The
    // next check confirms that the lookup returned the number.
    EXPECT_TRUE(operation.AttributeEquals("ATTR_NAME_COUNT", "5"));
    EXPECT_TRUE(operation.GetAttribute("ATTR_NAME_COUNT").Equals(AttributeValue(std::uint64_t{5})));
    // An absent name does not equal the empty text, although reading it would give one.
    EXPECT_FALSE(operation.AttributeEquals("ATTR_NAME_OTHER", ""));
}

TEST(DeviceOperation, ConstructionAndBaseSlots) {
    for (DeviceOperation::EnAction mask : {0u, 7u, 15u}) {
        SCOPED_TRACE(mask);
        EXPECT_EQ(mask, PlainOperation(mask).GetAction());
    }
    PlainOperation operation;
    EXPECT_EQ("OPERATION_TEST_PLAIN", operation.GetNameText());
    EXPECT_FALSE(operation.GetReenumerateContext());

    // The base version must cope with a null device and still return a capability object, one
    // without children or attributes.
    Common::shared_ptr<Core::Capability> capability =
        operation.GetCapability(Common::shared_ptr<Core::Device>());
    ASSERT_TRUE(capability);
    EXPECT_EQ(ATTR_NAME_CAPABILITY, capability->GetKind());
    EXPECT_EQ(0u, capability->ChildCount());
    EXPECT_EQ(0u, capability->AttributeCount());

    Common::shared_ptr<Core::ReenumerateContext> context(new Core::ReenumerateContext(1));
    operation.SetReenumerateContext(context);
    EXPECT_EQ(context.Get(), operation.GetReenumerateContext().Get()) << "shared, not copied";
}

TEST(Filter, NullFilterAnswersAvailableWithoutAttributes) {
    PlainOperation operation;
    Common::shared_ptr<Core::Filter> filter = operation.pFilterImpl();
    ASSERT_TRUE(filter);
    Common::shared_ptr<Core::Device> device(new Shelf());
    const Core::FilterReturn answer = filter->Apply(device);
    EXPECT_TRUE(answer.IsAvailable());
    EXPECT_EQ(0u, answer.AttributeCount());
    // The null filter does not look at the device, so even a null pointer is answered with
    // available.
    EXPECT_TRUE(filter->Apply(Common::shared_ptr<Core::Device>()).IsAvailable());
}

// Answers from the device alone: shelves only.
class ShelvesOnlyFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        // The pointer is tested first because the list of devices below contains a null one; it
        // gets the same refusal as a tray.
        if (device && device->AttributeEquals(ATTR_NAME_TYPE, "ATTR_VALUE_TYPE_TEST_SHELF"))
            return Core::FilterReturn();
        return Core::FilterReturn("ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE");
    }
};

TEST(Filter, SharedFilterIsOneObjectAnsweringEachDeviceAsAFreshOne) {
    const Common::shared_ptr<Core::Filter> shared = Core::SharedFilter<ShelvesOnlyFilter>();
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared.Get(), Core::SharedFilter<ShelvesOnlyFilter>().Get());
    EXPECT_NE(shared.Get(), Core::SharedFilter<Core::NullFilter>().Get()) << "one per class";

    // Devices that answer differently, asked in turn: nothing of one answer reaches the next.
    const std::vector<Common::shared_ptr<Core::Device>> devices{
        Common::shared_ptr<Core::Device>(new Shelf()), Common::shared_ptr<Core::Device>(new Tray()),
        Common::shared_ptr<Core::Device>(), Common::shared_ptr<Core::Device>(new Shelf())};
    // The answers run available, refused, refused, available. The last shelf follows two refusals,
    // so a reason left over in the shared object would show up there.
    for (const auto& device : devices) {
        const Core::FilterReturn answer = shared->Apply(device);
        const Core::FilterReturn fresh = ShelvesOnlyFilter().Apply(device);
        EXPECT_EQ(fresh.IsAvailable(), answer.IsAvailable());
        EXPECT_TRUE(fresh.SameAttributes(answer));
    }
    EXPECT_TRUE(shared->Apply(devices[0]).IsAvailable());
    EXPECT_FALSE(shared->Apply(devices[1]).IsAvailable());

    // The default filter of an operation is the shared null filter.
    EXPECT_EQ(Core::SharedFilter<Core::NullFilter>().Get(), PlainOperation().pFilterImpl().Get());
}

TEST(Filter, FilterReturnSetters) {
    Core::FilterReturn answer;
    EXPECT_TRUE(answer.IsAvailable());

    // Giving a reason is enough to make the answer unavailable; no separate call to
    // SetAvailability is needed.
    answer.SetUnavailableReason("ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE");
    answer.SetUnavailableComment("Parent controller not found - probably an HBA.");
    answer.SetFixAdvice("Attach the drive to a controller.");
    EXPECT_FALSE(answer.IsAvailable());
    EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE",
              answer.GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON));
    EXPECT_EQ("Parent controller not found - probably an HBA.",
              answer.GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON_COMMENT));
    EXPECT_EQ("Attach the drive to a controller.", answer.GetAttributeString(ATTR_NAME_FIX_ADVICE));

    Core::FilterReturn copy;
    // Built first and assigned afterwards, so that assignment is tested and not copy construction.
    // The three attributes are reason, comment and advice.
    copy = answer;
    EXPECT_FALSE(copy.IsAvailable());
    EXPECT_EQ(3u, copy.AttributeCount());

    // Becoming available removes the reason but leaves the comment, so a comment alone does not
    // mean that the answer is a refusal.
    answer.SetAvailability(true);
    EXPECT_TRUE(answer.IsAvailable());
    EXPECT_FALSE(answer.HasAttribute(ATTR_NAME_UNAVAILABLE_REASON));
    EXPECT_TRUE(answer.HasAttribute(ATTR_NAME_UNAVAILABLE_REASON_COMMENT));
    // With the earlier reason gone, the unknown reason is filled in, so that an unavailable answer
    // has one.
    answer.SetAvailability(false);
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_UNKNOWN,
              answer.GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON));
}

TEST(OperationReturn, StatusAndArgumentStatus) {
    EXPECT_TRUE(Core::OperationReturn().IsSuccess());
    EXPECT_EQ(ATTR_VALUE_STATUS_SUCCESS, Core::OperationReturn().GetStatus());
    EXPECT_FALSE(Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE).IsSuccess());

    // Braces are needed: with parentheses this line would declare a function. An empty status is
    // stored as an attribute of its own and is not replaced by the default success.
    Core::OperationReturn emptyStatus{std::string()};
    EXPECT_TRUE(emptyStatus.HasAttribute(ATTR_NAME_STATUS));
    EXPECT_FALSE(emptyStatus.IsSuccess());
    Core::OperationReturn noStatus;
    noStatus.RemoveAttribute(ATTR_NAME_STATUS);
    // Having no status at all counts as not successful, just like an empty one.
    EXPECT_FALSE(noStatus.IsSuccess());

    Core::OperationReturn result;
    // An empty parameter means "leave this one alone": the first call sets only the status, and
    // the second adds the argument name without clearing that status.
    result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, "");
    EXPECT_EQ(ATTR_VALUE_STATUS_ARGUMENT_MISSING, result.GetStatus());
    EXPECT_FALSE(result.HasAttribute(ATTR_NAME_ARGUMENT_NAME));
    result.SetArgumentStatus("", "ATTR_NAME_RAID");
    EXPECT_EQ(ATTR_VALUE_STATUS_ARGUMENT_MISSING, result.GetStatus());
    EXPECT_EQ("ATTR_NAME_RAID", result.GetAttributeString(ATTR_NAME_ARGUMENT_NAME));
    // The text of a result is empty even though it holds a status and an argument name.
    EXPECT_EQ("", result.ToString());
}

// A result starts as the entry a source given its status would hold: the same interned name and
// stored value, found and replaced by name like any other, and a success exactly when the status
// text is the success key.
TEST(OperationReturn, AResultStartsAsTheEntryASourceWouldHold) {
    const struct {
        const char* what;
        Core::OperationReturn result;
        std::string status;
        bool success;
    } rows[] = {
        {"made empty", Core::OperationReturn(), ATTR_VALUE_STATUS_SUCCESS, true},
        {"success", Core::OperationReturn(std::string(ATTR_VALUE_STATUS_SUCCESS)),
         ATTR_VALUE_STATUS_SUCCESS, true},
        {"failure", Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE), ATTR_VALUE_STATUS_FAILURE,
         false},
        {"no value key", Core::OperationReturn("ATTR_VALUE_STATUS_success"),
         "ATTR_VALUE_STATUS_success", false},
        {"the key and more", Core::OperationReturn("ATTR_VALUE_STATUS_SUCCESSFUL"),
         "ATTR_VALUE_STATUS_SUCCESSFUL", false},
        {"empty", Core::OperationReturn(std::string()), "", false},
        {"null", Core::OperationReturn(static_cast<const char*>(nullptr)), "", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Core::AttributeSource set;
        // Builds the same entry the ordinary way, so that SameAttributes can compare it with what
        // the constructor made, including the rows with empty and null status.
        set.SetAttribute(std::string(ATTR_NAME_STATUS), AttributeValue(row.status));
        EXPECT_TRUE(row.result.SameAttributes(set));
        EXPECT_EQ(row.success, row.result.IsSuccess());
        EXPECT_EQ(row.status, row.result.GetStatus());

        // Works on a copy because the rows are const.
        Core::OperationReturn changed = row.result;
        changed.SetAttribute(ATTR_NAME_STATUS, AttributeValue(ATTR_VALUE_STATUS_FAILURE));
        changed.SetAttribute(ATTR_NAME_ARGUMENT_NAME, AttributeValue("ATTR_NAME_RAID"));
        changed.SetAttribute(ATTR_NAME_UNIQUE_ID, AttributeValue("id"));
        // Status, argument name and unique id make three. Had setting the status appended a second
        // entry instead of replacing the constructed one, the count would be four.
        EXPECT_EQ(3u, changed.AttributeCount());
        EXPECT_FALSE(changed.IsSuccess());
        changed.SetAttribute(ATTR_NAME_STATUS, AttributeValue(ATTR_VALUE_STATUS_SUCCESS));
        EXPECT_TRUE(changed.IsSuccess());
    }
    // A status held as a number is tested by its text.
    Core::OperationReturn number;
    number.SetAttribute(ATTR_NAME_STATUS, AttributeValue(5u));
    // The text of the number is "5", which is not the success key.
    EXPECT_FALSE(number.IsSuccess());
}

TEST(OperationReturn, NamedFactoriesHoldOnlyTheirStatusAndName) {
    // Every attribute of a result as "name=value" lines, in name order.
    const auto lines = [](const Core::OperationReturn& result) {
        std::string text;
        for (auto it = result.AttributesBegin(); it != result.AttributesEnd(); ++it)
            text += it->first + "=" + it->second.ToString() + "\n";
        return text;
    };
    // An empty reason must give the same result as no reason, with no empty attribute left behind.
    // The expected lines follow name order, so ARGUMENT_NAME and OPERATION_FAILURE_REASON stand
    // before STATUS.
    const struct {
        const char* name;
        Core::OperationReturn result;
        std::string expected;
    } rows[] = {
        {"failure with reason", Core::OperationReturn::Failure("ATTR_VALUE_REASON_X"),
         "ATTR_NAME_OPERATION_FAILURE_REASON=ATTR_VALUE_REASON_X\n"
         "ATTR_NAME_STATUS=ATTR_VALUE_STATUS_FAILURE\n"},
        {"bare failure", Core::OperationReturn::Failure(),
         "ATTR_NAME_STATUS=ATTR_VALUE_STATUS_FAILURE\n"},
        {"empty reason", Core::OperationReturn::Failure(""),
         "ATTR_NAME_STATUS=ATTR_VALUE_STATUS_FAILURE\n"},
        {"own status", Core::OperationReturn::WithReason("ATTR_VALUE_STATUS_FAILED", "R"),
         "ATTR_NAME_OPERATION_FAILURE_REASON=R\nATTR_NAME_STATUS=ATTR_VALUE_STATUS_FAILED\n"},
        {"invalid", Core::OperationReturn::ArgumentInvalid("ATTR_NAME_RAID"),
         "ATTR_NAME_ARGUMENT_NAME=ATTR_NAME_RAID\nATTR_NAME_STATUS=ATTR_VALUE_STATUS_ARGUMENT_"
         "INVALID\n"},
        {"missing", Core::OperationReturn::ArgumentMissing("ATTR_NAME_RAID"),
         "ATTR_NAME_ARGUMENT_NAME=ATTR_NAME_RAID\nATTR_NAME_STATUS=ATTR_VALUE_STATUS_ARGUMENT_"
         "MISSING\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Comparing the whole text also catches an attribute that should not be there, which
        // single lookups would miss.
        EXPECT_EQ(row.expected, lines(row.result));
        EXPECT_FALSE(row.result.IsSuccess());
    }
}

TEST(OperationReturn, ListsAreValuesComparedBySuccessState) {
    Core::OperationReturnList a;
    a.PushBack(Core::OperationReturn());
    a.PushBack(Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE));
    Core::OperationReturnList b;
    b.PushBack(Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE));
    b.PushBack(Core::OperationReturn());
    Core::OperationReturnList c;
    c.PushBack(Core::OperationReturn());
    c.PushBack(Core::OperationReturn());

    // List a holds success then failure and b holds failure then success, yet they compare equal.
    // List c has two successes and differs from a.
    EXPECT_TRUE(AttributeValue(a).Equals(AttributeValue(b)));
    EXPECT_FALSE(AttributeValue(a).Equals(AttributeValue(c)));
    EXPECT_EQ(" ", AttributeValue(a).ToString()) << "two elements of empty text, one blank between";
}

TEST(DoubleDispatch, VisitorWithoutTheClassInterfaceIsNotReachable) {
    Shelf shelf;
    Tray tray;
    PlainOperation plain;
    ShelfOperation shelfOperation;

    // The plain operation implements no class interface, so both devices must give the same
    // refusal.
    for (Core::Device* device :
         {static_cast<Core::Device*>(&shelf), static_cast<Core::Device*>(&tray)}) {
        const Core::OperationReturn result = plain.visit(*device);
        EXPECT_FALSE(result.IsSuccess());
        ASSERT_EQ(1u, result.AttributeCount()) << "the status is the only attribute";
        EXPECT_EQ(ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE,
                  result.GetAttributeString(ATTR_NAME_STATUS));
    }
    // The operation does have an interface for shelves, but a tray does not match it, so the call
    // ends as not reachable and does not run the shelf code.
    const Core::OperationReturn onTray = shelfOperation.visit(static_cast<Core::Device&>(tray));
    ASSERT_EQ(1u, onTray.AttributeCount());
    EXPECT_EQ(ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE, onTray.GetAttributeString(ATTR_NAME_STATUS));
}

TEST(DoubleDispatch, ClassInterfaceReceivesTheDevice) {
    Shelf shelf;
    ShelfOperation operation;
    operation.SetAttribute(8, "ATTR_NAME_ARG", AttributeValue("given"));
    // Through this reference only the general visit is visible. The call lands in the operation's
    // visit(Device&), which must find out that the device is a shelf and pass it on to
    // visit(Shelf&); the seen type and argument prove that it got there.
    Core::VisitorDevice& visitor = operation;
    const Core::OperationReturn result = visitor.visit(static_cast<Core::Device&>(shelf));
    EXPECT_TRUE(result.IsSuccess());
    EXPECT_EQ("ATTR_VALUE_TYPE_TEST_SHELF", result.GetAttributeString("ATTR_NAME_SEEN_TYPE"));
    EXPECT_EQ("given", result.GetAttributeString("ATTR_NAME_SEEN_ARGUMENT"));
}

TEST(ReenumerateContext, PhaseAndSettings) {
    Core::ReenumerateContext context;
    // A context starts in phase 1; of the two phases tried here, 2 is the one for register writes.
    EXPECT_EQ(1, context.GetPhase());
    EXPECT_FALSE(context.IsRegisterWritePhase());
    context.SetPhase(2);
    EXPECT_TRUE(context.IsRegisterWritePhase());

    EXPECT_FALSE(context.HasSetting("ATTR_NAME_REENUMERATE_SOURCE_DEVICE_ID"));
    // A setting that was not made reads as empty text, so HasSetting is the way to tell it from
    // one set to empty.
    EXPECT_EQ("", context.GetSetting("ATTR_NAME_REENUMERATE_SOURCE_DEVICE_ID"));
    context.SetSetting("ATTR_NAME_REENUMERATE_SOURCE_DEVICE_ID", "MR:0");
    context.SetSetting("ATTR_NAME_REENUMERATE_SOURCE_DEVICE_ID", "MR:1");
    // Settings hold one value per name: the second call replaced "MR:0". Operation arguments
    // differ, as they keep several values under one name.
    EXPECT_EQ("MR:1", context.GetSetting("ATTR_NAME_REENUMERATE_SOURCE_DEVICE_ID"));
}

}  // namespace
