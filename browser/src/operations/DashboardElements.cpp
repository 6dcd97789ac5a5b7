#include "browser/src/operations/DashboardElements.h"

#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"

namespace KVTSAL {

namespace {

void AddElementCell(DashboardRow& row, const std::string& cellType,
                    const DashboardElement& element) {
    DashboardCell cell(cellType);
    cell.Elements.PushBack(element);
    row.Cells.PushBack(cell);
}

DashboardElement Element(const std::string& type, const NameValueList& attributes) {
    DashboardElement element(type);
    element.ElementAttributes = attributes;
    return element;
}

using Pair = Common::pair<std::string, std::string>;

void PlaceLink(DashboardRow& row, std::int32_t cellIndex, const DashboardElement& element) {
    const std::size_t cells = row.Cells.Size();
    if (cellIndex < 0 || (cellIndex > 0 && static_cast<std::size_t>(cellIndex) >= cells)) {
        AddElementCell(row, "ACTION", element);
        return;
    }
    if (cellIndex == 0 && cells == 0) row.Cells.PushBack(DashboardCell());
    row.Cells[static_cast<std::size_t>(cellIndex)].Elements.PushBack(element);
}

}  // namespace

void DashboardAddEmpty(DashboardRow& row, const std::string& cellType) {
    AddElementCell(row, cellType, DashboardElement("EMPTY"));
}

void DashboardAddLabel(DashboardRow& row, const std::string& text) {
    AddElementCell(row, "LABEL",
                   Element("LABEL", {Pair("LABEL_TYPE", "String"), Pair("DISPLAY_LABEL", text)}));
}

void DashboardAddDescription(DashboardRow& row, const std::string& text) {
    AddElementCell(row, "DESCRIPTION", Element("DESCRIPTION", {Pair("DESCRIPTION_CONTENT", text)}));
}

void DashboardAddStatus(DashboardRow& row, const std::string& label, const std::string& level) {
    AddElementCell(row, "STATUS",
                   Element("STATUS", {Pair("DISPLAY_LABEL", label), Pair("STATUS_LEVEL", level)}));
}

void DashboardAddStatusLevel(DashboardRow& row, const std::string& level) {
    AddElementCell(row, "STATUSLEVEL", Element("STATUSLEVEL", {Pair("STATUS_LEVEL", level)}));
}

void DashboardAddStatusLong(DashboardRow& row, const std::string& label, const std::string& level) {
    DashboardAddStatusLevel(row, level);
    AddElementCell(row, "STATUS_LONG", Element("STATUS_LONG", {Pair("DISPLAY_LABEL", label)}));
}

void DashboardAddActionLink(DashboardRow& row, std::int32_t cellIndex, const std::string& label,
                            const std::string& action, const std::string& parameter) {
    PlaceLink(row, cellIndex,
              Element("ACTION_LINK", {Pair("DISPLAY_LABEL", label), Pair("LINK_TYPE", "Action"),
                                      Pair("ACTION", action), Pair("ACTION_PARAM", parameter)}));
}

void DashboardAddUnavailableLink(DashboardRow& row, std::int32_t cellIndex,
                                 const std::string& label, const std::string& reason) {
    PlaceLink(
        row, cellIndex,
        Element("UNAVAILABLE_LINK", {Pair("DISPLAY_LABEL", label), Pair("LINK_TYPE", "Unavailable"),
                                     Pair("REASON", reason)}));
}

void DashboardAddOperationLink(DashboardRow& row, Common::shared_ptr<Core::Device> device,
                               std::int32_t cellIndex, const std::string& operationId,
                               const std::string& parameter, const std::string& label) {
    if (device && device->HasOperation(operationId)) {
        DashboardAddActionLink(row, cellIndex, label, "GetOperationDetails", parameter);
        return;
    }
    if (device && device->HasUnavailableOperation(operationId)) {
        const Common::shared_ptr<Core::AttributeSource> record =
            device->GetUnavailableOperation(operationId);
        DashboardAddUnavailableLink(
            row, cellIndex, label,
            record ? record->GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON) : std::string());
        return;
    }
    DashboardAddUnavailableLink(row, cellIndex, label, "STR_NO_UNAVAILABLE_REASON_AVAILABLE");
}

void DashboardAddRow(DashboardSection& section, const DashboardRow& row) {
    section.Rows.PushBack(row);
}

void DashboardAddSection(Common::vector<DashboardSection>& dashboard,
                         const DashboardSection& section) {
    dashboard.PushBack(section);
}

}  // namespace KVTSAL
