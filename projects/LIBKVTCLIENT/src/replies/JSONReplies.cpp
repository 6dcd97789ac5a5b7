/*
 * Builds the JSON trees of the replies from the browser layer's structures, without changing those
 * structures. Small helpers turn texts, name-value lists, messages and buttons into JSON, and the
 * public functions nest them into pages, operation lists, details, tasks and the dashboard. Lists
 * are filled before they are put into their parent, and array order follows the source order. The
 * only state passed between calls is the control counter, which OperationDetailsToJSON starts and
 * OperationControlToJSON carries through its recursion.
 */
#include "LIBKVTCLIENT/src/replies/JSONReplies.h"

#include <string>

#include "browser/src/views/Activities.h"

namespace KVTCLIENT_PRIVATE {

using KVTCOMMON::JSONArray;
using KVTCOMMON::JSONConstant;
using KVTCOMMON::JSONObject;
using KVTCOMMON::MakeJSONMember;

namespace {

// Gives one member per pair, the name as the key, so names given here should differ;
// MergedNameValueObject sees to that for control attributes.
JSONObject NameValueObject(const KVTSAL::NameValueList& pairs) {
    JSONObject object;
    for (const auto& pair : pairs) object.Add(MakeJSONMember(pair.first, QuotedText(pair.second)));
    return object;
}

// A control's attributes with each name once: a name given again (a drive selector's default
// drives, one pair each) joins its values with "|" at the first place, as a reader of the JSON
// would otherwise keep only the last.
JSONObject MergedNameValueObject(const KVTSAL::NameValueList& pairs) {
    // The pairs (Drive, A), (Size, 1), (Drive, B) become Drive "A|B" and Size "1". The linear
    // search keeps the order of first appearance, and the caller's list stays unchanged.
    KVTSAL::NameValueList merged;
    for (const auto& pair : pairs) {
        bool found = false;
        for (auto& entry : merged) {
            if (entry.first != pair.first) continue;
            entry.second += "|" + pair.second;
            found = true;
            break;
        }
        if (!found) merged.PushBack(pair);
    }
    return NameValueObject(merged);
}

JSONObject OperationEntryToJSON(const KVTSAL::Operation& operation) {
    JSONObject object;
    object.Add(MakeJSONMember("Name", QuotedText(operation.Name)));
    object.Add(MakeJSONMember("Label", QuotedText(operation.Label)));
    object.Add(MakeJSONMember("Param", QuotedText(operation.Param)));
    object.Add(MakeJSONMember("Hint", QuotedText(operation.Hint)));
    return object;
}

JSONArray MessagesToJSON(const Common::vector<KVTSAL::OperationMessage>& messages) {
    JSONArray array;
    for (const KVTSAL::OperationMessage& message : messages) {
        JSONObject object;
        // A message's content is a list of texts and stays an array, even when it holds one text
        // or none.
        object.Add(MakeJSONMember("NoteType", QuotedText(message.NoteType)));
        object.Add(MakeJSONMember("NoteContent", TextArray(message.NoteContent)));
        array.Add(object);
    }
    return array;
}

JSONArray ButtonsToJSON(const Common::vector<KVTSAL::OperationButton>& buttons) {
    JSONArray array;
    for (const KVTSAL::OperationButton& button : buttons) {
        JSONObject object;
        object.Add(MakeJSONMember("Action", QuotedText(button.Action)));
        object.Add(MakeJSONMember("Operation", QuotedText(button.Operation)));
        // The flag goes out as the text "YES" or "NO", unlike a control's ValueOptional, which
        // uses "TRUE" and "FALSE"; a reader must compare with the right pair.
        object.Add(MakeJSONMember("Label", QuotedText(button.Label)));
        object.Add(
            MakeJSONMember("DefaultButton", QuotedText(button.DefaultButton ? "YES" : "NO")));
        // The member is left out when there are no notes, so a reader must allow for its absence.
        if (!button.ButtonNotes.Empty())
            object.Add(MakeJSONMember("ButtonNotes", MessagesToJSON(button.ButtonNotes)));
        array.Add(object);
    }
    return array;
}

// Names the sections whose rows DetailsSectionsToJSON writes as members of their own; any other
// section gets the two parallel arrays.
bool IsRowSection(const std::string& name) {
    return name == "L0" || name == "L1" || name == "STATUS";
}

}  // namespace

// Nearly all values of these replies pass through here, counts and flags included, so a reader
// gets them as text. The entries of a sort list are the exception: they are built from the number
// itself.
JSONConstant QuotedText(const std::string& text) {
    return JSONConstant(text, true, false);
}

JSONArray TextArray(const Common::vector<std::string>& texts) {
    JSONArray array;
    for (const std::string& text : texts) array.Add(QuotedText(text));
    return array;
}

namespace {

// One level of the sort-list tree: its name and the list below it.
JSONObject NamedJSONList(const std::string& name, const char* key, const JSONArray& list) {
    // The key of the list differs from level to level, so the caller passes it; the name is "NAME"
    // at each level.
    JSONObject object;
    object.Add(MakeJSONMember("NAME", QuotedText(name)));
    object.Add(MakeJSONMember(key, list));
    return object;
}

}  // namespace

// Walks the filter from the outside in and builds the JSON from the inside out. The keys nest as
// FILTER_VALUES, GROUPS, GROUP_VALUES, SORT_LISTS, SORTLIST, each level an array of objects with a
// NAME, down to the plain numbers of SORTLIST. A level without entries gives an empty array, not a
// missing member.
JSONObject SortListsToJSON(const KVTSAL::DeviceFilter& filter) {
    JSONArray filterValues;
    for (const auto& filterValue : filter.FILTER_VALUES) {
        JSONArray groups;
        for (const KVTSAL::Group& group : filterValue.second) {
            JSONArray groupValues;
            for (const auto& groupValue : group.GROUP_VALUES) {
                JSONArray sortLists;
                for (const KVTSAL::SortList& list : groupValue.second) {
                    JSONArray entries;
                    // The cast picks the same constructor on every platform, whichever built-in
                    // type stands behind std::uint64_t.
                    for (const std::uint64_t entry : list.SORTLIST)
                        entries.Add(JSONConstant(static_cast<unsigned long long>(entry)));
                    sortLists.Add(NamedJSONList(list.NAME, "SORTLIST", entries));
                }
                groupValues.Add(NamedJSONList(groupValue.first, "SORT_LISTS", sortLists));
            }
            groups.Add(NamedJSONList(group.NAME, "GROUP_VALUES", groupValues));
        }
        filterValues.Add(NamedJSONList(filterValue.first, "GROUPS", groups));
    }
    return NamedJSONList(filter.NAME, "FILTER_VALUES", filterValues);
}

// A group without operations is still written, with an empty OperationList.
JSONArray OperationGroupsToJSON(const Common::vector<KVTSAL::OperationGroup>& groups) {
    JSONArray array;
    for (const KVTSAL::OperationGroup& group : groups) {
        JSONArray operations;
        for (const KVTSAL::Operation& operation : group.OperationList)
            operations.Add(OperationEntryToJSON(operation));
        JSONObject object;
        object.Add(MakeJSONMember("GroupName", QuotedText(group.GroupName)));
        object.Add(MakeJSONMember("OperationList", operations));
        array.Add(object);
    }
    return array;
}

JSONArray RefusedOperationsToJSON(const Common::vector<KVTSAL::RefusedOperation>& refused) {
    JSONArray array;
    for (const KVTSAL::RefusedOperation& entry : refused) {
        // Named apart from the offered entries' "Name": a reader looking for an offered
        // operation never finds a refused one.
        JSONObject object;
        object.Add(MakeJSONMember("Operation", QuotedText(entry.Entry.Name)));
        // Of the operation itself only the name and the hint are given; Label and Param, which an
        // offered entry has, are left out.
        object.Add(MakeJSONMember("Hint", QuotedText(entry.Entry.Hint)));
        object.Add(MakeJSONMember("Reason", QuotedText(entry.Reason)));
        object.Add(MakeJSONMember("Comment", QuotedText(entry.Comment)));
        object.Add(MakeJSONMember("FixAdvice", QuotedText(entry.FixAdvice)));
        array.Add(object);
    }
    return array;
}

// Writes the controls and, by recursion, those below their values. The counter is shared by
// reference through all levels, which keeps the ControlIDs of one page distinct.
JSONArray OperationControlToJSON(const KVTSAL::OperationControlList& controls,
                                 std::int32_t& counter) {
    JSONArray array;
    for (const KVTSAL::OperationControl& control : controls) {
        // A removed control is skipped together with everything below it and uses up no number, so
        // the IDs written have no gaps.
        if (control.Removed) continue;
        JSONObject object;
        object.Add(MakeJSONMember("Name", QuotedText(control.Name)));
        object.Add(MakeJSONMember("Label", QuotedText(control.Label)));
        object.Add(MakeJSONMember("ControlID", QuotedText(std::to_string(counter))));
        // Counted on before the recursion below, otherwise the first child would get its parent's
        // number. For a control A with a child B, followed by C, the IDs are A "0", B "1" and C
        // "2".
        ++counter;
        object.Add(MakeJSONMember("DisplayType", QuotedText(control.DisplayType)));
        object.Add(
            MakeJSONMember("ValueOptional", QuotedText(control.ValueOptional ? "TRUE" : "FALSE")));
        // The merging form is used because a control may give one attribute name several times.
        object.Add(MakeJSONMember("OperationAttributes",
                                  MergedNameValueObject(control.OperationAttributes)));
        object.Add(MakeJSONMember("Values", TextArray(control.Values)));
        // One member per value, holding the array of controls that belong to it. The whole member
        // is absent for a control without children.
        if (!control.ValuesAndChildren.Empty()) {
            JSONObject children;
            for (const auto& pair : control.ValuesAndChildren)
                children.Add(
                    MakeJSONMember(pair.first, OperationControlToJSON(pair.second, counter)));
            object.Add(MakeJSONMember("ValuesAndChildren", children));
        }
        // Notes are keyed in the same way, one message array under each name, and are likewise
        // absent when there are none.
        if (!control.DynamicNotes.Empty()) {
            JSONObject notes;
            for (const auto& pair : control.DynamicNotes)
                notes.Add(MakeJSONMember(pair.first, MessagesToJSON(pair.second)));
            object.Add(MakeJSONMember("DynamicNotes", notes));
        }
        // A filter counts as present when it has a name; its lists are not looked at.
        if (!control.Filter.NAME.empty())
            object.Add(MakeJSONMember("Filter", SortListsToJSON(control.Filter)));
        array.Add(object);
    }
    return array;
}

// Writes one operation page. A null handle gives the same members as a real page, filled from an
// empty one, so a reader needs no special case for it.
JSONObject OperationDetailsToJSON(const KVTSAL::OperationDetailsHandle& handle) {
    const KVTSAL::OperationDetails empty{std::string()};
    // page refers to one of the two objects without copying; empty is a named local so that the
    // reference stays valid to the end of the function.
    const KVTSAL::OperationDetails& page = handle ? *handle : empty;
    // Starts anew with each call, so a ControlID identifies a control only within one reply and
    // may change when controls are added or removed before it.
    std::int32_t counter = 0;
    JSONObject object;
    object.Add(MakeJSONMember("DisplayType", QuotedText(page.DisplayType)));
    object.Add(MakeJSONMember("Name", QuotedText(page.Name)));
    object.Add(MakeJSONMember("Status", QuotedText(page.Status)));
    object.Add(MakeJSONMember("Phase", QuotedText(std::to_string(page.Phase))));
    object.Add(MakeJSONMember("Notes", MessagesToJSON(page.Notes)));
    object.Add(MakeJSONMember("ValidationNotes", MessagesToJSON(page.ValidationNotes)));
    object.Add(MakeJSONMember("Controls", OperationControlToJSON(page.Controls, counter)));
    object.Add(MakeJSONMember("Buttons", ButtonsToJSON(page.Buttons)));
    object.Add(MakeJSONMember("ReturnDevice", QuotedText(page.ReturnDevice)));
    // These two lists go out pair by pair, without the joining of repeated names that control
    // attributes get.
    object.Add(MakeJSONMember("ReturnAttributes", NameValueObject(page.ReturnAttributes)));
    object.Add(MakeJSONMember("GUIParams", NameValueObject(page.GUIParams)));
    object.Add(MakeJSONMember("InvalidateTypes", TextArray(page.InvalidateTypes)));
    return object;
}

// Adds PageId beside the members of the page itself, not in an object around them, so code that
// reads a plain page can read this one too.
JSONObject OperationPageToJSON(const KVTSAL::DialoguePage& answer) {
    JSONObject object = OperationDetailsToJSON(answer.page);
    object.Add(MakeJSONMember("PageId", QuotedText(answer.pageId)));
    return object;
}

// Writes each section in one of two shapes. A row (Size, 5) in "L0" becomes the member "Size": "5"
// next to SectionName; in any other section "Size" goes into SectionLabels and "5" into
// SectionValues.
JSONArray DetailsSectionsToJSON(const KVTSAL::DetailsPage& page) {
    JSONArray array;
    for (const KVTSAL::DetailsSection& section : page) {
        JSONObject object;
        object.Add(MakeJSONMember("SectionName", QuotedText(section.first)));
        if (IsRowSection(section.first)) {
            for (const auto& row : section.second)
                object.Add(MakeJSONMember(row.first, QuotedText(row.second)));
        } else {
            // The two arrays are filled in step: the label at index i belongs to the value at
            // index i. Arrays also keep the row order and allow a label to occur twice.
            JSONArray labels;
            JSONArray values;
            for (const auto& row : section.second) {
                labels.Add(QuotedText(row.first));
                values.Add(QuotedText(row.second));
            }
            object.Add(MakeJSONMember("SectionLabels", labels));
            object.Add(MakeJSONMember("SectionValues", values));
        }
        array.Add(object);
    }
    return array;
}

JSONArray ActiveTasksToJSON(const Common::vector<KVTSAL::ActiveTask>& tasks) {
    JSONArray array;
    for (const KVTSAL::ActiveTask& task : tasks) {
        JSONObject object;
        object.Add(MakeJSONMember("DEVICE_ID", QuotedText(task.DEVICE_ID)));
        // Without a percentage the member is missing, which a reader can tell apart from a task
        // standing at zero.
        if (task.HasPercentage)
            object.Add(
                MakeJSONMember("COMPLETION_PERCENTAGE", QuotedText(task.COMPLETION_PERCENTAGE)));
        // The icon is worked out from the whole task at this moment, not read from a stored field.
        object.Add(MakeJSONMember("ICON_OVERLAY_ACTIVITY",
                                  QuotedText(KVTSAL::GetActivityOverlayIcon(task))));
        array.Add(object);
    }
    return array;
}

// Writes the sections in their order, each by its type: a table with rows, cells and elements, or
// a message with its text.
JSONObject DashboardToJSON(const Common::vector<KVTSAL::DashboardSection>& sections) {
    JSONArray array;
    for (const KVTSAL::DashboardSection& section : sections) {
        JSONObject object;
        if (section.SectionType == "TABLE") {
            object.Add(MakeJSONMember("SectionName", QuotedText(section.SectionName)));
            object.Add(MakeJSONMember("SectionType", QuotedText(section.SectionType)));
            // The count is passed on as the section states it; it is not compared with the number
            // of cells in the rows.
            object.Add(
                MakeJSONMember("ColumnCount", QuotedText(std::to_string(section.ColumnCount))));
            // Three nested lists, each filled completely before its owner is added: elements go
            // into a cell, cells into a row, rows into the section. An empty row or cell is kept,
            // with an empty array, so the positions of the others do not shift.
            JSONArray rows;
            for (const KVTSAL::DashboardRow& row : section.Rows) {
                JSONArray cells;
                for (const KVTSAL::DashboardCell& cell : row.Cells) {
                    JSONArray elements;
                    for (const KVTSAL::DashboardElement& element : cell.Elements) {
                        JSONObject e;
                        e.Add(MakeJSONMember("ElementType", QuotedText(element.ElementType)));
                        e.Add(MakeJSONMember("DisplayType", QuotedText(element.DisplayType)));
                        e.Add(MakeJSONMember("ElementAttributes",
                                             NameValueObject(element.ElementAttributes)));
                        elements.Add(e);
                    }
                    JSONObject c;
                    c.Add(MakeJSONMember("CellType", QuotedText(cell.CellType)));
                    c.Add(MakeJSONMember("Elements", elements));
                    cells.Add(c);
                }
                JSONObject r;
                r.Add(MakeJSONMember("RowBorderSize", QuotedText(row.RowBorderSize)));
                r.Add(MakeJSONMember("Cells", cells));
                rows.Add(r);
            }
            object.Add(MakeJSONMember("Rows", rows));
        } else if (section.SectionType == "MESSAGE") {
            object.Add(MakeJSONMember("SectionName", QuotedText(section.SectionName)));
            object.Add(MakeJSONMember("SectionType", QuotedText(section.SectionType)));
            object.Add(MakeJSONMember("Message", QuotedText(section.Message)));
        } else {
            // A section of any other type is left out entirely; without this step an empty object
            // would stand in the array. A new section type therefore needs its own branch here to
            // be shown.
            continue;
        }
        array.Add(object);
    }
    // The array is wrapped in an object, and Sections is present even when no section was written.
    JSONObject object;
    object.Add(MakeJSONMember("Sections", array));
    return object;
}

}  // namespace KVTCLIENT_PRIVATE
