// The dashboard builders: each appends one cell (two for the status-long pair) or one link
// element to a row; nothing is removed or reordered, and the row keeps copies.
//
// Link placement: index below 0, or above 0 and not below the cell count: a new "ACTION" cell;
// index 0: into cell 0 (created empty, without a type, on an empty row); otherwise into that cell.
// An operation link opens "GetOperationDetails" when the device offers the operation, else shows
// the reason of the device's unavailable record for it (empty when the record has none), else
// "STR_NO_UNAVAILABLE_REASON_AVAILABLE".
//
// Thread-safety: none; a row is built on one request thread.
#pragma once

#include <cstdint>
#include <string>

#include "COMMON/inc/SharedPtr.h"
#include "browser/src/ValueTypes.h"

namespace Core {
class Device;
}

namespace KVTSAL {

void DashboardAddEmpty(DashboardRow& row, const std::string& cellType);
void DashboardAddLabel(DashboardRow& row, const std::string& text);
void DashboardAddDescription(DashboardRow& row, const std::string& text);
void DashboardAddStatus(DashboardRow& row, const std::string& label, const std::string& level);
void DashboardAddStatusLevel(DashboardRow& row, const std::string& level);
void DashboardAddStatusLong(DashboardRow& row, const std::string& label, const std::string& level);
void DashboardAddActionLink(DashboardRow& row, std::int32_t cellIndex, const std::string& label,
                            const std::string& action, const std::string& parameter);
void DashboardAddUnavailableLink(DashboardRow& row, std::int32_t cellIndex,
                                 const std::string& label, const std::string& reason);
void DashboardAddOperationLink(DashboardRow& row, Common::shared_ptr<Core::Device> device,
                               std::int32_t cellIndex, const std::string& operationId,
                               const std::string& parameter, const std::string& label);
void DashboardAddRow(DashboardSection& section, const DashboardRow& row);
void DashboardAddSection(Common::vector<DashboardSection>& dashboard,
                         const DashboardSection& section);

// The builders under the names the dashboard views call them by.
inline void AddEmptyCell(DashboardRow& row, const std::string& cellType) {
    DashboardAddEmpty(row, cellType);
}
inline void AddLabelCell(DashboardRow& row, const std::string& text) {
    DashboardAddLabel(row, text);
}
inline void AddDescriptionCell(DashboardRow& row, const std::string& text) {
    DashboardAddDescription(row, text);
}
inline void AddStatusCell(DashboardRow& row, const std::string& label, const std::string& level) {
    DashboardAddStatus(row, label, level);
}
inline void AddStatusLevelCell(DashboardRow& row, const std::string& level) {
    DashboardAddStatusLevel(row, level);
}
inline void AddStatusLongCells(DashboardRow& row, const std::string& label,
                               const std::string& level) {
    DashboardAddStatusLong(row, label, level);
}
inline void AddActionLink(DashboardRow& row, std::int32_t cellIndex, const std::string& label,
                          const std::string& action, const std::string& parameter) {
    DashboardAddActionLink(row, cellIndex, label, action, parameter);
}
inline void AddUnavailableLink(DashboardRow& row, std::int32_t cellIndex, const std::string& label,
                               const std::string& reason) {
    DashboardAddUnavailableLink(row, cellIndex, label, reason);
}
inline void AddOperationLinkAt(DashboardRow& row, Common::shared_ptr<Core::Device> device,
                               std::int32_t cellIndex, const std::string& operationId,
                               const std::string& parameter, const std::string& label) {
    DashboardAddOperationLink(row, device, cellIndex, operationId, parameter, label);
}
inline void AddOperationLink(DashboardRow& row, Common::shared_ptr<Core::Device> device,
                             const std::string& operationId, const std::string& label) {
    DashboardAddOperationLink(row, device, -1, operationId, operationId, label);
}
inline void AddOperationLinkWithParam(DashboardRow& row, Common::shared_ptr<Core::Device> device,
                                      const std::string& operationId, const std::string& parameter,
                                      const std::string& label) {
    DashboardAddOperationLink(row, device, -1, operationId, parameter, label);
}
inline void AddOperationLinkInThirdCell(DashboardRow& row, Common::shared_ptr<Core::Device> device,
                                        const std::string& operationId, const std::string& label) {
    DashboardAddOperationLink(row, device, 2, operationId, operationId, label);
}

}  // namespace KVTSAL
