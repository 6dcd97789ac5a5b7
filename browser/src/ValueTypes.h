// The list and dashboard values the browser layer hands the protocol: operation lists grouped for
// a menu, the sort and filter lists of a device list, controller activities, removable drives
// and dashboards. Field names are the JSON member names the protocol writes them under.
//
// Plain values: copies are deep, nothing is shared with the state they came from. Lists keep
// insertion order; a named list is a Common::pair of the name and the list.
//
// Thread-safety: none needed; a value is built and written on one request thread.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "COMMON/inc/Containers.h"

namespace KVTSAL {

using NameValueList = Common::vector<Common::pair<std::string, std::string>>;

// One menu entry: the operation id, its caption (the id, looked up by the page), its hint key
// and the entry's parameter ("0" when the catalogue builds it).
struct Operation {
    Operation() = default;
    // Name and Label the id, Hint its hint key, Param "0" (operations/OperationCatalogue.cpp).
    explicit Operation(const std::string& id);
    std::string Name;
    std::string Label;
    std::string Hint;
    std::string Param;
};

// An operation the device would list but its filters refuse: the entry with the refusal's reason
// key, its comment and its fix advice (empty when the filter gave none).
struct RefusedOperation {
    Operation Entry;
    std::string Reason;
    std::string Comment;
    std::string FixAdvice;
};

struct OperationGroup {
    std::string GroupName;
    Common::vector<Operation> OperationList;
};

// One ordering or subset: positions (from 0) in the device list the filter accompanies.
struct SortList {
    std::string NAME;
    Common::vector<std::uint64_t> SORTLIST;
};

// One grouping criterion: per value of it, the value's name and its sort lists.
struct Group {
    Group() = default;
    explicit Group(std::string name) : NAME(std::move(name)) {}
    std::string NAME;
    Common::vector<Common::pair<std::string, Common::vector<SortList>>> GROUP_VALUES;
};

// The reply of GetDeviceSortLists and the Filter of an operation control: "EMPTY_FILTER" for a
// device type without sort lists, empty when a control has no filter.
struct DeviceFilter {
    std::string NAME;
    Common::vector<Common::pair<std::string, Common::vector<Group>>> FILTER_VALUES;
};

inline constexpr char kEmptyFilter[] = "EMPTY_FILTER";

// A running controller activity; COMPLETION_PERCENTAGE means something only with HasPercentage.
struct ActiveTask {
    std::string DEVICE_ID;
    std::string TaskType;
    bool HasPercentage = false;
    std::string COMPLETION_PERCENTAGE;
};

// A removable drive: its letter alone (A to Z) and the description shown.
struct RemovableDevice {
    std::string RemovableDeviceID;
    std::string RemovableDeviceDescription;
};

struct DashboardElement {
    DashboardElement() = default;
    explicit DashboardElement(std::string type) : ElementType(std::move(type)) {}
    std::string ElementType;
    std::string DisplayType = "NORMAL";
    NameValueList ElementAttributes;
};

struct DashboardCell {
    DashboardCell() = default;
    explicit DashboardCell(std::string type) : CellType(std::move(type)) {}
    Common::vector<DashboardElement> Elements;
    std::string CellType;
};

struct DashboardRow {
    DashboardRow() = default;
    explicit DashboardRow(std::string borderSize) : RowBorderSize(std::move(borderSize)) {}
    Common::vector<DashboardCell> Cells;
    std::string RowBorderSize = "1px";
};

// "TABLE" (rows of cells) or "MESSAGE" (one text).
struct DashboardSection {
    DashboardSection(std::string name, std::string type)
        : SectionName(std::move(name)), SectionType(std::move(type)) {}
    std::string SectionName;
    std::string SectionType;
    Common::vector<DashboardRow> Rows;
    std::int32_t ColumnCount = 0;
    std::string Message;
};

}  // namespace KVTSAL
