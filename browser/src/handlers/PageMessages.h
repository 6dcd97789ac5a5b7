// The notes an operation page shows above its controls (SALOperationHandler::GetMessages): one
// group of rows per file, each chosen by the page's operation id, reading the handler's device, the
// master device, the selection, the controls and the capability and only appending; the collected
// list replaces the page's Notes. Device and user texts enter a note only through Param (no added
// parameter or markup); numbers go in as plain decimal text. Missing data takes the negative side:
// an absent attribute equals nothing and reads neither true nor false, a missing control or device
// leaves its note out.
// Thread-safety: none; one request at a time.
#pragma once

#include <cstddef>
#include <string>

#include "COMMON/inc/Containers.h"
#include "COMMON/inc/SharedPtr.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/Device.h"
#include "browser/src/operations/OperationDetails.h"

namespace KVTSAL {

using MessageList = Common::vector<OperationMessage>;
using NoteCapability = Common::shared_ptr<Core::Capability>;

struct MessageContext {
    const std::string& id;
    Core::DevicePtr device;
    OperationDetails& page;
    NoteCapability capability;
};

// Each appends the rows of its group and answers whether the id is one of them.
bool AddCreateAndMaintenanceMessages(const MessageContext& context, MessageList& messages);
bool AddTransformationMessages(const MessageContext& context, MessageList& messages);
bool AddSettingsMessages(const MessageContext& context, MessageList& messages);

inline void AddNote(MessageList& messages, const char* type, std::string line) {
    messages.PushBack(OperationMessage(type, std::move(line)));
}
inline void AddNote(MessageList& messages, const char* type, Common::vector<std::string> lines) {
    messages.PushBack(OperationMessage(type, std::move(lines)));
}

inline bool NoteDeviceIs(const Core::DevicePtr& device, const char* name, const char* value) {
    return device && device->AttributeEquals(name, value);
}
inline bool NoteDeviceHas(const Core::DevicePtr& device, const char* name) {
    return device && device->HasAttribute(name);
}
inline bool NoteDeviceTrue(const Core::DevicePtr& device, const char* name) {
    return device && device->IsAttributeTrue(name);
}
inline bool NoteDeviceFalse(const Core::DevicePtr& device, const char* name) {
    return device && device->IsAttributeFalse(name);
}
inline std::string NoteDeviceText(const Core::DevicePtr& device, const char* name) {
    return device ? device->GetAttributeString(name) : std::string();
}
inline Core::DevicePtr NoteParentOf(const Core::DevicePtr& device) {
    return device ? device->GetParent() : Core::DevicePtr();
}

// A row that always shows the same message; a page id may have several, shown in table order.
struct FixedNoteRow {
    const char* id;
    const char* type;
    const char* key;
};

// Appends the messages of every row of id; false when there is none.
template <std::size_t N>
bool AddFixedNoteRows(const FixedNoteRow (&rows)[N], const std::string& id, MessageList& messages) {
    bool matched = false;
    for (const FixedNoteRow& row : rows)
        if (id == row.id) {
            AddNote(messages, row.type, row.key);
            matched = true;
        }
    return matched;
}

// The master device of the current selection (the top-level controller).
Core::DevicePtr NoteMasterDevice();
// The device the device manager knows under id; empty when none.
Core::DevicePtr NoteFindDevice(const std::string& id);
// A controller that reports multi-path support: the page adds the mixed-path note.
bool PassesMultiPathTest(const Core::DevicePtr& device);
void AddMixedPathNote(MessageList& messages);
// The number of devices in the array's data-drive association.
std::size_t DataDriveCount(const Core::DevicePtr& array);
// The number of logical drives below the device.
std::size_t LogicalDrivesBelow(const Core::DevicePtr& device);
// The seven-line password rules note whose first line is first.
void AddPasswordRulesNote(MessageList& messages, const std::string& first);

}  // namespace KVTSAL
