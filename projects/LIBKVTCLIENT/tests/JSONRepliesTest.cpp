// The JSON forms of the browser layer's values: member order, control numbering, number forms,
// section forms and the dashboard.

#include <gtest/gtest.h>

#include <string>

#include "LIBKVTCLIENT/src/replies/JSONReplies.h"

namespace {

using namespace KVTCLIENT_PRIVATE;

// Builds a control whose label is its name plus "L" ("first" gives "firstL"), so the expected text
// shows which of the two was written. A removed control is one the JSON must leave out.
KVTSAL::OperationControl Control(const std::string& name, bool removed = false) {
    KVTSAL::OperationControl control;
    control.Name = name;
    control.Label = name + "L";
    control.Removed = removed;
    return control;
}

// Compares the whole text, so member order, spacing and the form of each value are all fixed: the
// phase 2 comes out as "2", empty lists are still written as [], and the quote inside x"y is
// escaped.
TEST(OperationPageJSON, TwelveMembersInOrderAndThePhaseAsText) {
    KVTSAL::OperationDetailsHandle page(new KVTSAL::OperationDetails("OP", 2));
    page->Status = "OK";
    page->ReturnAttributes.PushBack({"A", "1"});
    page->GUIParams.PushBack({"G", "x\"y"});
    page->InvalidateTypes.PushBack("TypeController");
    KVTSAL::OperationButton plain;
    plain.Action = "Execute";
    plain.Operation = "OP";
    plain.Label = "STR_OK";
    // The flag is written as "YES" or "NO", unlike a control's ValueOptional, which is written as
    // "TRUE" or "FALSE".
    plain.DefaultButton = true;
    page->Buttons.PushBack(plain);
    KVTSAL::OperationButton noted = plain;
    noted.DefaultButton = false;
    // One default message is enough to make the ButtonNotes member appear; the plain button, with
    // no notes, has no such member at all. The message itself is written with an empty type and an
    // empty content list.
    noted.ButtonNotes.PushBack(KVTSAL::OperationMessage());
    page->Buttons.PushBack(noted);
    EXPECT_EQ(
        R"({"DisplayType" : "NORMAL","Name" : "OP","Status" : "OK","Phase" : "2","Notes" : [],)"
        R"("ValidationNotes" : [],"Controls" : [],"Buttons" : [{"Action" : "Execute",)"
        R"("Operation" : "OP","Label" : "STR_OK","DefaultButton" : "YES"},{"Action" : "Execute",)"
        R"("Operation" : "OP","Label" : "STR_OK","DefaultButton" : "NO","ButtonNotes" : )"
        R"([{"NoteType" : "","NoteContent" : []}]}],"ReturnDevice" : "",)"
        R"("ReturnAttributes" : {"A" : "1"},"GUIParams" : {"G" : "x\"y"},)"
        R"("InvalidateTypes" : ["TypeController"]})",
        OperationDetailsToJSON(page).ToString());
    // No page: the same twelve members, empty.
    EXPECT_EQ(0u,
              OperationDetailsToJSON(KVTSAL::OperationDetailsHandle())
                  .ToString()
                  .find(R"({"DisplayType" : "NORMAL","Name" : "","Status" : "","Phase" : "0")"));
}

// Ids follow the order of writing: "first" takes 0, its child 1 and "second" 2, because a
// control's children are numbered before its next sibling. Neither "hiddenChild" nor "hidden" is
// written or uses up a number, so the ids have no gaps.
TEST(OperationControlJSON, DepthFirstIdsWithoutHiddenControls) {
    KVTSAL::OperationControl first = Control("first");
    first.ValueOptional = true;
    first.OperationAttributes.PushBack({"DEFAULT_VALUE", "v"});
    first.Values.PushBack("v");
    KVTSAL::OperationControlList children;
    children.PushBack(Control("hiddenChild", true));
    children.PushBack(Control("child"));
    first.AddValueWithChildren("v", children);
    KVTSAL::OperationControl second = Control("second");
    // Naming the filter makes the Filter member appear, even with no values; "first" leaves its
    // filter untouched and gets no such member. The same goes for DynamicNotes, where the key "k"
    // is kept although its list of notes is empty.
    second.Filter.NAME = KVTSAL::kEmptyFilter;
    second.DynamicNotes.PushBack({"k", Common::vector<KVTSAL::OperationMessage>()});
    KVTSAL::OperationControlList controls;
    controls.PushBack(first);
    controls.PushBack(Control("hidden", true));
    controls.PushBack(second);

    // Passed by reference and advanced for each control written, so it ends at the next free id: 3
    // after the ids 0, 1 and 2.
    std::int32_t counter = 0;
    EXPECT_EQ(
        R"([{"Name" : "first","Label" : "firstL","ControlID" : "0","DisplayType" : "NORMAL",)"
        R"("ValueOptional" : "TRUE","OperationAttributes" : {"DEFAULT_VALUE" : "v"},)"
        R"("Values" : ["v"],"ValuesAndChildren" : {"v" : [{"Name" : "child","Label" : "childL",)"
        R"("ControlID" : "1","DisplayType" : "NORMAL","ValueOptional" : "FALSE",)"
        R"("OperationAttributes" : {},"Values" : []}]}},{"Name" : "second","Label" : "secondL",)"
        R"("ControlID" : "2","DisplayType" : "NORMAL","ValueOptional" : "FALSE",)"
        R"("OperationAttributes" : {},"Values" : [],"DynamicNotes" : {"k" : []},)"
        R"("Filter" : {"NAME" : "EMPTY_FILTER","FILTER_VALUES" : []}}])",
        OperationControlToJSON(controls, counter).ToString());
    EXPECT_EQ(3, counter);
}

// A name given twice (a drive selector's default drives, one pair each) is written once, its
// values joined by "|" in order at the first place: a reader keeps them all.
TEST(OperationControlJSON, RepeatedAttributeNamesJoinTheirValues) {
    // The two DEFAULT_VALUE pairs are appended with CARDINALITY between them, so the test can tell
    // joining at the first place from joining at the last. Each text is split at its first "=",
    // and the commas and colons inside the values must come through unchanged.
    KVTSAL::OperationControl selector = Control("drives");
    for (const char* pair : {"CONTROL_TYPE=DriveSelector", "DEFAULT_VALUE=AC:1,PD:0.0",
                             "CARDINALITY=Multiple", "DEFAULT_VALUE=AC:1,PD:2.0"}) {
        const std::string text(pair);
        selector.AppendOperationAttribute(text.substr(0, text.find('=')),
                                          text.substr(text.find('=') + 1));
    }
    KVTSAL::OperationControlList controls;
    controls.PushBack(selector);
    std::int32_t counter = 0;
    const std::string json = OperationControlToJSON(controls, counter).ToString();
    EXPECT_NE(
        std::string::npos,
        json.find(R"("OperationAttributes" : {"CONTROL_TYPE" : "DriveSelector",)"
                  R"("DEFAULT_VALUE" : "AC:1,PD:0.0|AC:1,PD:2.0","CARDINALITY" : "Multiple"})"))
        << json;
}

TEST(SortListJSON, NestingAndTheLow32BitsOfEntries) {
    KVTSAL::SortList list;
    list.NAME = "BY_SIZE";
    // This is 2 to the power 32, plus 1, so its low 32 bits are 1. The entries are written as bare
    // numbers, [1,0], not as quoted text.
    list.SORTLIST.PushBack(4294967297ULL);
    list.SORTLIST.PushBack(0);
    KVTSAL::Group group("ENCLOSURE");
    group.GROUP_VALUES.PushBack({"E1", Common::vector<KVTSAL::SortList>{list}});
    // A group value without sort lists is kept, with an empty SORT_LISTS array.
    group.GROUP_VALUES.PushBack({"E2", Common::vector<KVTSAL::SortList>()});
    KVTSAL::DeviceFilter filter;
    filter.NAME = "INTERFACE";
    filter.FILTER_VALUES.PushBack({"SAS", Common::vector<KVTSAL::Group>{group}});
    EXPECT_EQ(
        R"({"NAME" : "INTERFACE","FILTER_VALUES" : [{"NAME" : "SAS","GROUPS" : )"
        R"([{"NAME" : "ENCLOSURE","GROUP_VALUES" : [{"NAME" : "E1","SORT_LISTS" : )"
        R"([{"NAME" : "BY_SIZE","SORTLIST" : [1,0]}]},{"NAME" : "E2","SORT_LISTS" : []}]}]}]})",
        SortListsToJSON(filter).ToString());

    KVTSAL::OperationGroup menu;
    menu.GroupName = "Default Group";
    KVTSAL::Operation operation;
    operation.Name = "N";
    operation.Label = "L";
    // Set before Param here, yet Param comes first in the JSON: the writer fixes the order, not
    // the caller.
    operation.Hint = "H";
    operation.Param = "0";
    menu.OperationList.PushBack(operation);
    EXPECT_EQ(R"([{"GroupName" : "Default Group","OperationList" : [{"Name" : "N","Label" : "L",)"
              R"("Param" : "0","Hint" : "H"}]}])",
              OperationGroupsToJSON(Common::vector<KVTSAL::OperationGroup>{menu}).ToString());
}

TEST(DetailsJSON, RowSectionsAndParallelArrays) {
    KVTSAL::DetailsPage page;
    // Only the exact lower-case name "status" gives the parallel SectionLabels and SectionValues
    // arrays; "STATUS" is written like "L0", one member per row. In both forms the repeated NAME
    // row stays in its place, with neither value dropped nor joined, unlike repeated operation
    // attributes.
    for (const char* name : {"L0", "status", "STATUS"}) {
        KVTSAL::DetailsSection section = KVTSAL::MakeSection(name);
        KVTSAL::AddRow(section, "NAME", "x");
        KVTSAL::AddRow(section, "LABEL", "y");
        KVTSAL::AddRow(section, "NAME", "z");
        page.PushBack(section);
    }
    EXPECT_EQ(R"([{"SectionName" : "L0","NAME" : "x","LABEL" : "y","NAME" : "z"},)"
              R"({"SectionName" : "status","SectionLabels" : ["NAME","LABEL","NAME"],)"
              R"("SectionValues" : ["x","y","z"]},)"
              R"({"SectionName" : "STATUS","NAME" : "x","LABEL" : "y","NAME" : "z"}])",
              DetailsSectionsToJSON(page).ToString());

    // The two tasks differ in both type name and flag. The first keeps its percentage and gets an
    // overlay icon, of which only the start of the name is checked. The second gets the NONE icon,
    // and its "9" is left out: the expected text runs to the closing brace, so an extra member
    // would fail the search.
    KVTSAL::ActiveTask known{"AC:1", "SALTaskTypeRebuild", true, "45.67"};
    KVTSAL::ActiveTask unknown{"AC:2", "SALTaskTypeWhatever", false, "9"};
    const std::string tasks =
        ActiveTasksToJSON(Common::vector<KVTSAL::ActiveTask>{known, unknown}).ToString();
    EXPECT_NE(std::string::npos,
              tasks.find(R"({"DEVICE_ID" : "AC:1","COMPLETION_PERCENTAGE" : "45.67",)"
                         R"("ICON_OVERLAY_ACTIVITY" : "ICON_OVERLAY_ACTIVITY_)"));
    EXPECT_NE(std::string::npos, tasks.find(R"({"DEVICE_ID" : "AC:2","ICON_OVERLAY_ACTIVITY" : )"
                                            R"("ICON_OVERLAY_ACTIVITY_NONE"})"));
}

// Each section type writes its own members: a table its column count, as text, and its rows, a
// message only its text.
TEST(DashboardJSON, TablesMessagesAndNothingElse) {
    Common::vector<KVTSAL::DashboardSection> dashboard;
    KVTSAL::DashboardSection table("STR_T", "TABLE");
    table.ColumnCount = 3;
    KVTSAL::DashboardRow row("0px");
    KVTSAL::DashboardCell cell("ACTION");
    cell.Elements.PushBack(KVTSAL::DashboardElement("EMPTY"));
    row.Cells.PushBack(cell);
    table.Rows.PushBack(row);
    dashboard.PushBack(table);
    KVTSAL::DashboardSection message("STR_M", "MESSAGE");
    message.Message = "STR_TEXT";
    dashboard.PushBack(message);
    // A type that is neither TABLE nor MESSAGE leaves no trace, not even an empty object after the
    // message.
    dashboard.PushBack(KVTSAL::DashboardSection("STR_X", "CHART"));
    EXPECT_EQ(R"({"Sections" : [{"SectionName" : "STR_T","SectionType" : "TABLE",)"
              R"("ColumnCount" : "3","Rows" : [{"RowBorderSize" : "0px","Cells" : )"
              R"([{"CellType" : "ACTION","Elements" : [{"ElementType" : "EMPTY",)"
              R"("DisplayType" : "NORMAL","ElementAttributes" : {}}]}]}]},)"
              R"({"SectionName" : "STR_M","SectionType" : "MESSAGE","Message" : "STR_TEXT"}]})",
              DashboardToJSON(dashboard).ToString());
    // The type is matched by case, so "table" is dropped too; Sections is still written, as an
    // empty array.
    EXPECT_EQ(R"({"Sections" : []})", DashboardToJSON(Common::vector<KVTSAL::DashboardSection>{
                                                          KVTSAL::DashboardSection("S", "table")})
                                          .ToString());
}

}  // namespace
