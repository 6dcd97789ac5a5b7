// OPERATION_WRITE_UNDO / OPERATION_WRITE_REDO over the process-wide history.

#include "CONFIGMOD/operations/src/create/CreateKeys.h"
#include "CONFIGMOD/operations/src/create/CreateOperations.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "VELDMOD/core/src/Filter.h"

namespace Operations {

namespace {

// Unavailable with reason when the visited controller's stack (undo or redo) is empty.
class UndoRedoStackFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        Core::FilterReturn answer;
        const std::string id = device ? device->GetAttributeString(ATTR_NAME_UNIQUE_ID) : "";
        UndoRedoHistory& history = UndoRedoHistory::Instance();
        if ((undo_ ? history.GetUndoCount(id) : history.GetRedoCount(id)) == 0)
            answer.SetUnavailableReason(undo_ ? ATTR_VALUE_UNAVAILABLE_REASON_NO_UNDOS
                                              : ATTR_VALUE_UNAVAILABLE_REASON_NO_REDOS);
        return answer;
    }

protected:
    explicit UndoRedoStackFilter(bool undo) : undo_(undo) {}

private:
    bool undo_;
};

class WriteUndoFilter final : public UndoRedoStackFilter {
public:
    WriteUndoFilter() : UndoRedoStackFilter(true) {}
};

class WriteRedoFilter final : public UndoRedoStackFilter {
public:
    WriteRedoFilter() : UndoRedoStackFilter(false) {}
};

Core::OperationReturn RunHistory(Schema::ArrayController& controller, bool undo) {
    const std::string id = controller.GetAttributeString(ATTR_NAME_UNIQUE_ID);
    UndoRedoHistory& history = UndoRedoHistory::Instance();
    const bool done = undo ? history.Undo(id) : history.Redo(id);
    return Core::OperationReturn(done ? ATTR_VALUE_STATUS_SUCCESS : ATTR_VALUE_STATUS_FAILED);
}

}  // namespace

WriteUndo::WriteUndo() : Core::DeviceOperation(7) {}
WriteUndo::~WriteUndo() = default;
Common::shared_ptr<Core::Filter> WriteUndo::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteUndoFilter());
}
Core::OperationReturn WriteUndo::visit(Schema::ArrayController& device) {
    return RunHistory(device, true);
}

WriteRedo::WriteRedo() : Core::DeviceOperation(7) {}
WriteRedo::~WriteRedo() = default;
Common::shared_ptr<Core::Filter> WriteRedo::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteRedoFilter());
}
Core::OperationReturn WriteRedo::visit(Schema::ArrayController& device) {
    return RunHistory(device, false);
}

}  // namespace Operations
