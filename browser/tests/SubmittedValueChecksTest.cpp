// The value checks of the create, spare, erase, transformation, caching and encryption pages over
// test nodes registered with the device manager: which notes a first submission raises and with
// what status, and what reaches the operation once confirmed.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "OperationTestDevices.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/DeviceAssociation.h"
#include "browser/src/operations/OperationHandler.h"

namespace {

using namespace optest;
using Pairs = std::vector<std::pair<std::string, std::string>>;
using Note = std::pair<std::string, std::string>;  // type, first line

// Appends in the given order and keeps repeated names as separate pairs. Both matter later,
// because several drives travel as several ATTR_NAME_UNIQUE_ID pairs and the comparisons are made
// pair by pair.
KVTSAL::NameValueList ToList(const Pairs& pairs) {
    KVTSAL::NameValueList list;
    for (const auto& [name, value] : pairs)
        list.PushBack(Common::pair<std::string, std::string>(name, value));
    return list;
}

// Copies into standard pairs so that EXPECT_EQ can compare whole vectors. The comparison covers
// order, repeats and length, so an extra pair reaching the operation fails a test just as a
// missing one does.
Pairs FromList(const KVTSAL::NameValueList& list) {
    Pairs pairs;
    for (const auto& pair : list) pairs.emplace_back(pair.first, pair.second);
    return pairs;
}

// A page with one plain control per submitted name.
KVTSAL::OperationDetailsHandle PageOf(const std::string& operation, const Pairs& pairs) {
    KVTSAL::OperationDetailsHandle page(new KVTSAL::OperationDetails(operation));
    for (const auto& pair : pairs) {
        // A name submitted twice still gets one control. The controls carry a name only, with no
        // type or values, and no row of the table built on such pages expects the refusal for a
        // value that is not offered.
        if (page->HasControl(pair.first, true)) continue;
        KVTSAL::OperationControl control;
        control.Name = pair.first;
        page->Controls.PushBack(control);
    }
    return page;
}

// Reduces each note to its type and first line, in page order. A parameter joined to that line is
// compared too, as in "STR_CONFIRM_CREATE_ARRAY_AND_RAID0|4", while further lines are dropped. A
// note without content gives an empty string instead of reading element 0 of an empty list.
std::vector<Note> NotesOf(const KVTSAL::OperationDetails& page) {
    std::vector<Note> notes;
    for (const KVTSAL::OperationMessage& note : page.ValidationNotes)
        notes.emplace_back(note.NoteType, note.NoteContent.Empty() ? "" : note.NoteContent[0]);
    return notes;
}

// Builds the small device tree the tests submit against: one root, three controllers that differ
// in their parity attributes, and helpers that hang drives and arrays below them. Controllers
// exist before any helper is called, because each helper takes its parent node as an argument.
class SubmittedValueChecks : public ::testing::Test {
protected:
    void SetUp() override {
        top_ = AddMenuNode(Core::DevicePtr(), "TOP", ATTR_VALUE_TYPE_MOD_ROOT);
        // The controllers are told apart by attributes alone: AC:1 supports parity, AC:2 adds the
        // KPW attribute, AC:3 has neither. The same expansion of a two-drive RAID 1 by an odd
        // number of drives therefore gives a RAID 5 question, a RAIDKPW question or an error,
        // depending on which controller holds the array.
        parity_ = AddMenuNode(
            top_, "AC:1", ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
            {{"ATTR_NAME_PARITY_RAID_SUPPORTED", "ATTR_VALUE_PARITY_RAID_SUPPORTED_TRUE"}});
        dualParity_ = AddMenuNode(
            top_, "AC:2", ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
            {{"ATTR_NAME_PARITY_RAID_SUPPORTED", "ATTR_VALUE_PARITY_RAID_SUPPORTED_TRUE"},
             {"ATTR_NAME_IS_KPW_SUPPORTED", "ATTR_VALUE_IS_KPW_SUPPORTED_TRUE"}});
        noParity_ = AddMenuNode(top_, "AC:3", ATTR_VALUE_TYPE_ARRAY_CONTROLLER);
    }
    // The selected ids live in global state that outlives the fixture object, so they are emptied
    // after each test to keep a selection from reaching the next one.
    void TearDown() override { KVTSAL_PRIVATE::Globals().SelectedDeviceIds.Clear(); }

    // A drive whose key is its unique id (so unique in the tree), of 1000 blocks unless given.
    Core::DevicePtr Drive(const Core::DevicePtr& controller, const std::string& key,
                          std::map<std::string, std::string> attributes = {}) {
        // emplace leaves an existing key alone, so a size given by the caller wins: "S" keeps its
        // 500 blocks while a drive without the attribute gets 1000. The map is taken by value, so
        // the caller's copy is not changed.
        attributes.emplace("ATTR_NAME_MARKETING_BLOCKS", "1000");
        return AddMenuNode(controller, key, ATTR_VALUE_TYPE_PHYSICAL_DRIVE, attributes);
    }
    // An array of the drives, holding a logical drive of that level unless it is empty.
    Core::DevicePtr ArrayOf(const Core::DevicePtr& controller, const std::string& key,
                            const std::vector<Core::DevicePtr>& drives,
                            const std::string& raid = "") {
        const Core::DevicePtr array = AddMenuNode(controller, key, ATTR_VALUE_TYPE_ARRAY);
        // Drives are tied to the array through a data drive association and were already added
        // under their controller. They are received in the order of the vector, which the shrink
        // row relies on when it expects the kept drives in array order. An empty vector still
        // attaches an association, just without drives.
        Common::shared_ptr<Core::DeviceAssociation> data(
            new Core::DeviceAssociation(ASSOCIATION_DATA_DRIVE));
        for (const Core::DevicePtr& drive : drives) data->ReceiveDevice(drive);
        array->AddAssociation(data);
        // The logical drive takes its key from the array's, so "A:M" gives "A:MLD" and keys stay
        // distinct as long as the array keys are. Without a level the array has no logical drive
        // at all, as with the six-drive array used for shrinking.
        if (!raid.empty())
            AddMenuNode(array, key + "LD", ATTR_VALUE_TYPE_LOGICAL_DRIVE,
                        {{"ATTR_NAME_RAID", raid}});
        return array;
    }
    // Numbers the keys from 0, so prefix "R" and count 4 give R0 to R3. The key doubles as the
    // unique id, so each call within a test needs a prefix whose numbered keys collide with no
    // other drive.
    std::vector<Core::DevicePtr> Drives(const Core::DevicePtr& controller,
                                        const std::string& prefix, int count) {
        std::vector<Core::DevicePtr> drives;
        for (int i = 0; i < count; ++i)
            drives.push_back(Drive(controller, prefix + std::to_string(i)));
        return drives;
    }

    Core::DevicePtr top_, parity_, dualParity_, noParity_;
};

// One submission and its expected outcome. An empty notes list also means ApplySubmittedValues
// must return true, and those rows expect an empty status. With checkValues false, passed is not
// looked at and no confirmation is sent, which is how rows ending in an error must be set up.
struct CheckRow {
    const char* what;
    std::string operation;
    Core::DevicePtr device;
    Pairs submitted;
    std::vector<Note> notes;  // of the first submission; none: it runs at once
    std::string status;
    bool checkValues;  // compare what reaches the operation (after the confirmation, if asked)
    Pairs passed;
};

TEST_F(SubmittedValueChecks, FirstSubmissionsAndWhatReachesTheOperation) {
    // Submitted together with the predicted-to-fail drive of the default 1000 blocks, this
    // 500-block drive makes the sizes differ. One submission thus raises both the mixed capacity
    // and the failure question, in that order, followed by a single closing CONFIRMNOTE.
    const Core::DevicePtr small = Drive(parity_, "S", {{"ATTR_NAME_MARKETING_BLOCKS", "500"}});
    const Core::DevicePtr failing =
        Drive(parity_, "P", {{ATTR_NAME_STATUS, "ATTR_VALUE_STATUS_PREDICTIVE_FAILURE"}});
    // Offered as a spare along with the boot drive below. The error for the failed drive is the
    // only note that row expects; the boot drive adds none.
    const Core::DevicePtr failed =
        Drive(parity_, "F", {{ATTR_NAME_STATUS, "ATTR_VALUE_STATUS_FAILED"}});
    const Core::DevicePtr boot =
        Drive(parity_, "B", {{"ATTR_NAME_BOOT_TARGET", "ATTR_VALUE_BOOT_TARGET_TRUE"}});
    // Sits on the controller without parity support so that one expansion meets two rules: 2 + 1 =
    // 3 drives is odd, which is an error for RAID 1 there, and a boot drive joining an array is a
    // question.
    const Core::DevicePtr noParityBoot =
        Drive(noParity_, "NB", {{"ATTR_NAME_BOOT_TARGET", "ATTR_VALUE_BOOT_TARGET_TRUE"}});
    const std::vector<Core::DevicePtr> four = Drives(parity_, "R", 4);
    // For the shrink row the submitted ids name the drives to remove, while the operation receives
    // those that stay. Removing indexes 4 and 1 from 0 to 5 leaves 0, 2, 3, 5, each as its own
    // pair, whatever order the removals were submitted in.
    const std::vector<Core::DevicePtr> six = Drives(parity_, "K", 6);
    const Core::DevicePtr wide = ArrayOf(parity_, "A:6", six);
    // Two mirrored drives plus one extra make three, an odd count that RAID 1 cannot use. With
    // parity support the page therefore asks about migrating to RAID 5 instead of refusing.
    const Core::DevicePtr mirror =
        ArrayOf(parity_, "A:M", Drives(parity_, "PM", 2), "ATTR_VALUE_RAID_1");
    // Offered to three arrays in turn: the mirror and both RAID 5 arrays. The devices are created
    // once for the whole table, so a row must leave the tree as it found it or later rows would
    // start from a different drive count.
    const Core::DevicePtr extra = Drive(parity_, "PX");
    // Two drives plus the three below make five, again odd, but on the controller with the KPW
    // attribute, so the question names RAIDKPW and not RAID 5.
    const Core::DevicePtr dualMirror =
        ArrayOf(dualParity_, "A:D", Drives(dualParity_, "DM", 2), "ATTR_VALUE_RAID_1");
    const std::vector<Core::DevicePtr> three = Drives(dualParity_, "DX", 3);
    const Core::DevicePtr plainMirror =
        ArrayOf(noParity_, "A:N", Drives(noParity_, "NM", 2), "ATTR_VALUE_RAID_1");
    // This array and the next pin both sides of a limit: 14 + 1 = 15 drives raises the question
    // about many drives, while 13 + 1 = 14 raises nothing. The count that matters is the one after
    // the expansion.
    const Core::DevicePtr raid5Of14 =
        ArrayOf(parity_, "A:14", Drives(parity_, "W", 14), "ATTR_VALUE_RAID_5");
    const Core::DevicePtr raid5Of13 =
        ArrayOf(parity_, "A:13", Drives(parity_, "T", 13), "ATTR_VALUE_RAID_5");
    const Core::DevicePtr dataDrive =
        Drive(parity_, "D", {{ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_DATA}});
    // An array without drives is enough for the caching rows, which look only at how the submitted
    // values are split and renamed.
    const Core::DevicePtr cacheArray = ArrayOf(parity_, "A:C", {});
    // Joins ids the way one control submits several choices, with "|" between them and none in
    // front, since the text is still empty at the first drive. The create and spare pages take
    // such a joined value, and the array pages are expected to hand it on as one pair per drive.
    const auto ids = [](std::initializer_list<Core::DevicePtr> drives) {
        std::string text;
        for (const Core::DevicePtr& drive : drives) text += (text.empty() ? "" : "|") + IdOf(drive);
        return text;
    };
    const char* kTransformType = "ATTR_NAME_TRANSFORMATION_TYPE";
    const char* kExpand = "ATTR_VALUE_TRANSFORMATION_TYPE_EXPAND_ARRAY";

    // Notes are compared in order. The expected status follows from their mix: questions alone
    // give ConfirmNeeded and end with a CONFIRMNOTE, an error alone gives ResubmitNeeded, and an
    // error beside a question gives ExecutedWithError with no CONFIRMNOTE. A new row should be
    // checked against this pattern.
    const std::vector<CheckRow> rows = {
        {"create array over drives of two sizes, one predicted to fail",
         "OPERATION_WRITE_CREATE_ARRAY",
         parity_,
         {{"STR_MSG_SEL_PDRIVES_FOR_ARRAY", ids({small, failing})}},
         {{"CONFIRM", "STR_WARNING_MIXED_CAP_CREATE"},
          {"CONFIRM", "STR_WARNING_SMART_DRIVE_EXPAND_MOVE"},
          {"CONFIRMNOTE", "STR_CONFIRM_CONTINUE"}},
         "ConfirmNeeded",
         true,
         {{ATTR_NAME_UNIQUE_ID, IdOf(small)},
          {ATTR_NAME_UNIQUE_ID, IdOf(failing)},
          {ATTR_NAME_INTERFACE, ""}}},
        {"array with RAID 0 logical drives over four drives",
         "OPERATION_WRITE_CREATE_ARRAY_AND_RAID0",
         parity_,
         {{"STR_MSG_SEL_PDRIVES_FOR_ARRAY_AND_RAID0", ids({four[0], four[1], four[2], four[3]})}},
         {{"CONFIRM", "STR_CONFIRM_CREATE_ARRAY_AND_RAID0|4"},
          {"CONFIRMNOTE", "STR_CONFIRM_CONTINUE"}},
         "ConfirmNeeded",
         true,
         {{ATTR_NAME_UNIQUE_ID, IdOf(four[0])},
          {ATTR_NAME_UNIQUE_ID, IdOf(four[1])},
          {ATTR_NAME_UNIQUE_ID, IdOf(four[2])},
          {ATTR_NAME_UNIQUE_ID, IdOf(four[3])}}},
        {"spares with a failed and a boot drive",
         "OPERATION_WRITE_MANAGE_SPARE_DRIVE",
         wide,
         {{ATTR_NAME_UNIQUE_ID, ids({failed, boot})}},
         {{"ERROR", "STR_WARNING_FAILED_SPARE"}},
         "ResubmitNeeded",
         false,
         {}},
        {"shrink six data drives by two: the kept drives, in the array's order",
         "OPERATION_WRITE_SHRINK_ARRAY",
         wide,
         {{kTransformType, "ATTR_VALUE_TRANSFORMATION_TYPE_SHRINK_ARRAY"},
          {ATTR_NAME_UNIQUE_ID, ids({six[4], six[1]})}},
         {},
         "",
         true,
         {{kTransformType, "ATTR_VALUE_TRANSFORMATION_TYPE_SHRINK_ARRAY"},
          {ATTR_NAME_UNIQUE_ID, IdOf(six[0])},
          {ATTR_NAME_UNIQUE_ID, IdOf(six[2])},
          {ATTR_NAME_UNIQUE_ID, IdOf(six[3])},
          {ATTR_NAME_UNIQUE_ID, IdOf(six[5])}}},
        {"expand a two-drive RAID 1 by one with parity support",
         "OPERATION_WRITE_EXPAND_ARRAY",
         mirror,
         {{kTransformType, kExpand}, {ATTR_NAME_UNIQUE_ID, IdOf(extra)}},
         {{"CONFIRM", "STR_EXPAND_ARRAY_MIGRATE_RAID5"}, {"CONFIRMNOTE", "STR_CONFIRM_CONTINUE"}},
         "ConfirmNeeded",
         true,
         {{kTransformType, kExpand}, {ATTR_NAME_UNIQUE_ID, IdOf(extra)}}},
        {"expand a two-drive RAID 1 by three with dual parity",
         "OPERATION_WRITE_MANAGE_DATA_DRIVES",
         dualMirror,
         {{kTransformType, kExpand}, {ATTR_NAME_UNIQUE_ID, ids({three[0], three[1], three[2]})}},
         {{"CONFIRM", "STR_EXPAND_ARRAY_MIGRATE_RAIDKPW"}, {"CONFIRMNOTE", "STR_CONFIRM_CONTINUE"}},
         "ConfirmNeeded",
         false,
         {}},
        {"expand a 14-drive RAID 5 by one: the risk of many drives asked about",
         "OPERATION_WRITE_EXPAND_ARRAY",
         raid5Of14,
         {{kTransformType, kExpand}, {ATTR_NAME_UNIQUE_ID, IdOf(extra)}},
         {{"CONFIRM", "STR_WARNING_MAX_PDRIVES"}, {"CONFIRMNOTE", "STR_CONFIRM_CONTINUE"}},
         "ConfirmNeeded",
         true,
         {{kTransformType, kExpand}, {ATTR_NAME_UNIQUE_ID, IdOf(extra)}}},
        {"expand a 13-drive RAID 5 to 14 drives: nothing to ask",
         "OPERATION_WRITE_EXPAND_ARRAY",
         raid5Of13,
         {{kTransformType, kExpand}, {ATTR_NAME_UNIQUE_ID, IdOf(extra)}},
         {},
         "",
         true,
         {{kTransformType, kExpand}, {ATTR_NAME_UNIQUE_ID, IdOf(extra)}}},
        // A confirmation would run the expansion the error refuses: the error stands.
        {"expand a RAID 1 by one boot drive without parity support",
         "OPERATION_WRITE_EXPAND_ARRAY",
         plainMirror,
         {{kTransformType, kExpand}, {ATTR_NAME_UNIQUE_ID, IdOf(noParityBoot)}},
         {{"ERROR", "STR_EXPAND_ARRAY_EVEN_REQUIRED"},
          {"CONFIRM", "STR_WARNING_BOOT_DRIVE_IN_ARRAY"}},
         "ExecutedWithError",
         false,
         {}},
        {"erase a data drive with a pattern that is no sanitize",
         "OPERATION_WRITE_ERASE_DRIVE",
         dataDrive,
         {{"ATTR_NAME_ERASE_PATTERN", "ATTR_VALUE_ERASE_PATTERN_ZERO"}},
         {{"CONFIRMCRITICAL", "STR_WARNING_ERASE_APD"}, {"CONFIRMNOTE", "STR_CONFIRM_CONTINUE"}},
         "ConfirmNeeded",
         true,
         {{"ATTR_NAME_ERASE_PATTERN", "ATTR_VALUE_ERASE_PATTERN_ZERO"}}},
        {"logical drive: a stripe choice, a non-parity method",
         "OPERATION_WRITE_CREATE_LOGICAL_DRIVE",
         wide,
         {{"ATTR_NAME_RAID", "ATTR_VALUE_RAID_1"},
          {"ATTR_NAME_STRIPE_SIZE_KB", "64"},
          {"ATTR_NAME_PARITY_INITIALIZATION_METHOD",
           "ATTR_VALUE_PARITY_INITIALIZATION_METHOD_DEFAULT_NON_PARITY"}},
         {},
         "",
         true,
         {{"ATTR_NAME_RAID", "ATTR_VALUE_RAID_1"},
          {"ATTR_NAME_STRIPE_SIZE_KB", "64"},
          {"ATTR_NAME_PARITY_INITIALIZATION_METHOD",
           "ATTR_VALUE_PARITY_INITIALIZATION_METHOD_DEFAULT"}}},
        {"caching logical drive: policy and level split, the cache line passed as it is",
         "OPERATION_WRITE_CREATE_CACHING_LOGICAL_DRIVE",
         cacheArray,
         {{"STR_RAID_AND_CACHE_WRITE_POLICY",
           "ATTR_VALUE_CACHE_WRITE_POLICY_WRITETHROUGH_WITH_ATTR_VALUE_RAID_1"},
          {"ATTR_NAME_CACHE_LINE_SIZE_KB", "64"}},
         {},
         "",
         true,
         {{"ATTR_NAME_RAID", "ATTR_VALUE_RAID_1"},
          {"ATTR_NAME_CACHE_WRITE_POLICY", "ATTR_VALUE_CACHE_WRITE_POLICY_WRITETHROUGH"},
          {"ATTR_NAME_CACHE_LINE_SIZE_KB", "64"}}},
        // Values the page never offers would be cut at the wrong place.
        {"caching logical drive: a policy without its level",
         "OPERATION_WRITE_CREATE_CACHING_LOGICAL_DRIVE",
         cacheArray,
         {{"STR_RAID_AND_CACHE_WRITE_POLICY", "ATTR_VALUE_RAID_1"}},
         {{"ERROR", "STR_ERROR_INVALID_PARAMS"}},
         "ResubmitNeeded",
         false,
         {}},
        {"a fixed pair replaces what was submitted",
         "OPERATION_WRITE_SET_ENCRYPTION_LOCK_FIRMWARE",
         parity_,
         {{"ATTR_NAME_ENCRYPTION_FWLOCK_ACTION", "ATTR_VALUE_ENCRYPTION_FWLOCK_ACTION_UNLOCK"}},
         {},
         "",
         true,
         {{"ATTR_NAME_ENCRYPTION_FWLOCK_ACTION", "ATTR_VALUE_ENCRYPTION_FWLOCK_ACTION_LOCK"}}},
        {"encryption setup: the enabled setting becomes its two flags",
         "OPERATION_WRITE_SET_ENCRYPTION_MODE",
         parity_,
         {{"ATTR_NAME_ENCRYPTION_ENABLED", "STR_ENCRYPTION_ENABLED_WITHOUT_PLAINTEXT"},
          {"ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED",
           "ATTR_VALUE_ENCRYPTION_STANDALONE_MODE_ENABLED_FALSE"}},
         {},
         "",
         true,
         {{"ATTR_NAME_ENCRYPTION_ENABLED", "ATTR_VALUE_ENCRYPTION_ENABLED_TRUE"},
          {"ATTR_NAME_ENCRYPTION_MIXED_VOLUMES_ENABLED",
           "ATTR_VALUE_ENCRYPTION_MIXED_VOLUMES_ENABLED_FALSE"},
          {"ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED",
           "ATTR_VALUE_ENCRYPTION_STANDALONE_MODE_ENABLED_FALSE"}}},
    };

    // Each row gets its own handler and page, so notes, status and submitted values cannot carry
    // over. The checks are EXPECT rather than ASSERT, so a failing row does not stop the rest, and
    // the trace names the row it belongs to.
    for (const CheckRow& row : rows) {
        SCOPED_TRACE(row.what);
        KVTSAL::SALOperationHandler handler(row.operation);
        handler.Device = row.device;
        const KVTSAL::OperationDetailsHandle page = PageOf(row.operation, row.submitted);
        KVTSAL::NameValueList values = ToList(row.submitted);
        const bool runs = handler.ApplySubmittedValues(values, page);
        EXPECT_EQ(row.notes.empty(), runs);
        EXPECT_EQ(row.notes, NotesOf(*page));
        EXPECT_EQ(row.status, page->Status);
        // Only a refused first submission is repeated, on the same handler and page. The pairs are
        // stored in the page before "Confirmed" is added, so what the page remembers is the
        // unconfirmed submission.
        if (!runs && row.checkValues) {
            // The browser sends the same pairs again, confirmed.
            page->GUIParams = values;
            values.PushBack(Common::pair<std::string, std::string>("Confirmed", "Yes"));
            EXPECT_TRUE(handler.ApplySubmittedValues(values, page));
        }
        // Holds for rows that ran at once and for confirmed ones. After two calls the values must
        // still appear only once, and the "Confirmed" pair must not be among them, since no row
        // lists it.
        if (row.checkValues) {
            EXPECT_EQ(row.passed, FromList(handler.SubmittedValues));
        }
    }
}

// A key record repeats the settings the user must write down, escaped as a note parameter, but
// never a secret: neither the new master key nor the new controller password.
TEST_F(SubmittedValueChecks, KeyRecordsCarryNoSecret) {
    // Gives the record a known controller name, which the expected tail below starts with.
    parity_->SetAttribute(ATTR_NAME_CONTROLLER_NAME, Core::AttributeValue("Ctl"));
    // The key and the identifier both contain "|", the character that separates note parameters.
    // Unescaped, "ident|2" would read as two parameters and shift the ones after it.
    const Pairs submitted = {
        {"ATTR_NAME_MANAGED_SED_KEY_MANAGER_MODE", "ATTR_VALUE_MANAGED_SED_KEY_MANAGER_MODE_LOCAL"},
        {"ATTR_NAME_MANAGED_SED_NEW_MASTER_KEY", "key|one"},
        {"ATTR_NAME_MANAGED_SED_MASTER_KEY_IDENTIFIER", "ident|2"},
        {"ATTR_NAME_MANAGED_SED_NEW_CONTROLLER_PASSWORD", "Secret-Pw1"}};
    KVTSAL::SALOperationHandler handler("OPERATION_MANAGED_SED_ENABLE");
    handler.Device = parity_;
    const KVTSAL::OperationDetailsHandle page = PageOf("OPERATION_MANAGED_SED_ENABLE", submitted);
    KVTSAL::NameValueList values = ToList(submitted);
    ASSERT_FALSE(handler.ApplySubmittedValues(values, page));
    // Stops the test here if the count is off, because the next lines index the first note. The
    // two notes are the critical record and one more, which the search for secrets below covers as
    // well.
    ASSERT_EQ(2u, page->ValidationNotes.Size());
    EXPECT_EQ("CONFIRMCRITICAL", page->ValidationNotes[0].NoteType);
    const std::string record = page->ValidationNotes[0].NoteContent[0];
    // System, controller, slot, serial number, identifier (escaped), mode in words; no more.
    EXPECT_EQ(0u, record.find("STR_NOTE_SET_ENCRYPTION_KEY_RECORD_SED|")) << record;
    // Read from the left: the controller name, an empty slot and an empty serial number, which
    // give the three bars in a row, then the escaped identifier and the mode. The system part
    // before it is left out of the comparison.
    const std::string tail = "|Ctl|||ident&#x7C;2|[ATTR_VALUE_MANAGED_SED_KEY_MANAGER_MODE_LOCAL]";
    // Must stop the test on failure: with a record shorter than the tail, the unsigned subtraction
    // below would wrap round and substr would throw.
    ASSERT_GE(record.size(), tail.size());
    EXPECT_EQ(tail, record.substr(record.size() - tail.size())) << record;
    // Searches each line of each note, not just the record. The key is looked for in both
    // spellings, because a leaked key would have its bar escaped like the identifier's and a
    // search for the raw text would miss it.
    for (const KVTSAL::OperationMessage& note : page->ValidationNotes)
        for (const std::string& line : note.NoteContent)
            for (const char* secret : {"key|one", "key&#x7C;one", "Secret-Pw1"})
                EXPECT_EQ(std::string::npos, line.find(secret)) << line;
}

// A choice control of the page: its type, values and, when given, its label.
KVTSAL::OperationControl ChoiceControl(const std::string& name, const std::string& type,
                                       std::vector<std::string> values, bool optional = false) {
    KVTSAL::OperationControl control;
    control.Name = name;
    control.Label = name + "_LABEL";
    control.AppendOperationAttribute("CONTROL_TYPE", type);
    for (const std::string& value : values) control.Values.PushBack(value);
    control.ValueOptional = optional;
    return control;
}

// A value no control of its name offers is refused before any rule runs: nothing reaches the
// operation and the note names the control. A name that stands under several branches is
// checked against all of them (the strip sizes of RAID 0 and RAID 5 differ).
TEST_F(SubmittedValueChecks, ChoicesOnlyAmongTheValuesTheirControlOffers) {
    KVTSAL::OperationDetailsHandle page(new KVTSAL::OperationDetails("OPERATION_WRITE_ANY"));
    // The strip size control exists twice, under R0 with 8 and 256 and under R5 with 16 and 512. A
    // submitted strip is good if either offers it, so 8 passes even with no level submitted, while
    // 999 is in neither list.
    KVTSAL::OperationControl raid = ChoiceControl("ATTR_NAME_RAID", "Radio", {"R0", "R5"});
    KVTSAL::OperationControlList r0;
    r0.PushBack(ChoiceControl("ATTR_NAME_STRIPE_SIZE_KB", "SelectTable", {"8", "256"}));
    KVTSAL::OperationControlList r5;
    r5.PushBack(ChoiceControl("ATTR_NAME_STRIPE_SIZE_KB", "SelectTable", {"16", "512"}));
    raid.AddValueWithChildren("R0", r0);
    raid.AddValueWithChildren("R5", r5);
    page->Controls.PushBack(raid);
    // Check boxes submit their choices joined by "|", and each part is looked up by itself: "a|c"
    // passes, "a|z" is refused as a whole because of z.
    page->Controls.PushBack(ChoiceControl("KINDS", "CheckBox", {"a", "b", "c"}));
    // The optional flag is what lets an empty value through here; the same empty value for the
    // level control is refused. Matching is case sensitive, so "high" is not HIGH.
    page->Controls.PushBack(ChoiceControl("MODE", "VertSlider", {"HIGH", "LOW"}, true));
    // The control's type decides whether its values bind: this text box lists "old" yet accepts
    // other text.
    page->Controls.PushBack(ChoiceControl("NAME", "TextBox", {"old"}));

    struct Row {
        const char* what;
        Pairs submitted;
        std::string refusal;  // empty: accepted
    };
    const Row rows[] = {
        {"offered values", {{"ATTR_NAME_RAID", "R5"}, {"ATTR_NAME_STRIPE_SIZE_KB", "512"}}, ""},
        {"a strip of another branch's control", {{"ATTR_NAME_STRIPE_SIZE_KB", "8"}}, ""},
        {"free text is no choice", {{"NAME", "anything"}}, ""},
        {"several check boxes", {{"KINDS", "a|c"}}, ""},
        {"an optional choice left empty", {{"MODE", ""}}, ""},
        {"a level not offered", {{"ATTR_NAME_RAID", "R6"}}, "ATTR_NAME_RAID_LABEL"},
        {"a strip no branch offers",
         {{"ATTR_NAME_STRIPE_SIZE_KB", "999"}},
         "ATTR_NAME_STRIPE_SIZE_KB_LABEL"},
        {"a check box not offered", {{"KINDS", "a|z"}}, "KINDS_LABEL"},
        {"an empty required choice", {{"ATTR_NAME_RAID", ""}}, "ATTR_NAME_RAID_LABEL"},
        {"a value of the right name in another case", {{"MODE", "high"}}, "MODE_LABEL"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        KVTSAL::SALOperationHandler handler("OPERATION_WRITE_ANY");
        handler.Device = parity_;
        // The page is shared by all rows, so a ResubmitNeeded left by an earlier row could satisfy
        // the status check of a later one. The notes are not cleared here, and the exact
        // comparison below therefore also requires each submission to start with a fresh list.
        page->Status.clear();
        KVTSAL::NameValueList values = ToList(row.submitted);
        const bool runs = handler.ApplySubmittedValues(values, page);
        if (row.refusal.empty()) {
            EXPECT_TRUE(runs);
            // Accepted values arrive unchanged for this operation name: "a|c" stays one pair and
            // is not split as the drive ids of the array pages are.
            EXPECT_EQ(row.submitted, FromList(handler.SubmittedValues));
            continue;
        }
        EXPECT_FALSE(runs);
        // A refusal must leave nothing behind for the operation, not even the pairs that were
        // valid.
        EXPECT_TRUE(handler.SubmittedValues.Empty());
        EXPECT_EQ("ResubmitNeeded", page->Status);
        // The label follows the message key as a bracketed parameter, so submitting R6 gives
        // "STR_ERROR_VALUE_NOT_OFFERED|[ATTR_NAME_RAID_LABEL]". It must be the only note, as no
        // later rule may add its own.
        EXPECT_EQ(
            (std::vector<Note>{{"ERROR", "STR_ERROR_VALUE_NOT_OFFERED|[" + row.refusal + "]"}}),
            NotesOf(*page));
    }
}

}  // namespace
