#include "STORAGEMOD/operations/src/diagnostics/ReadDebugLog.h"

#include <string>
#include <vector>

#include "COMMANDMOD/core/src/bmic/BmicNamedCommands.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "COMMON/src/ByteOrder.h"
#include "STORAGEMOD/operations/src/diagnostics/ControllerDiagnosticKeys.h"
#include "STORAGEMOD/operations/src/diagnostics/ControllerDiagnosticSupport.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "VELDMOD/core/src/Filter.h"

namespace Operations {

using namespace ControllerDiagnosticKeys;

namespace {

// A log type, its selector and the controller flag that offers it (null: always offered).
struct DebugLogType {
    const char* value;
    std::uint8_t selector;
    const char* offeredBy;
};

constexpr DebugLogType kDebugLogTypes[] = {
    {ATTR_VALUE_LOG_TYPE_LAST_CRASH_DUMP, 1, nullptr},
    {ATTR_VALUE_LOG_TYPE_PAL_SHIM_LOG, 2, nullptr},
    {ATTR_VALUE_LOG_TYPE_VIRTUALIZATION_STATS, 3, ATTR_NAME_SMR_VIRTUALIZATION_SUPPORTED},
    {ATTR_VALUE_LOG_TYPE_DEBUG_TOKEN, 4, ATTR_NAME_DEBUG_TOKEN_SUPPORTED},
    {ATTR_VALUE_LOG_TYPE_PERSISTENT_EVENT_LOG, 5, ATTR_NAME_PERSISTENT_EVENT_LOG_SUPPORTED},
};

constexpr std::uint8_t kDebugLogSizeQuery = 0;
constexpr std::uint8_t kDebugLogClear = 2;
constexpr std::uint8_t kDebugTokenSelector = 4;
constexpr std::uint8_t kEventLogSelector = 5;

bool DebugLogOffered(const Core::Device& controller, const DebugLogType& type) {
    return type.offeredBy == nullptr || controller.IsAttributeTrue(type.offeredBy);
}

class ReadDebugLogFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        Core::FilterReturn answer;
        if (!device) return answer;
        if (ControllerDiagnostics::RefuseOtherFamilies(
                *device,
                {ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_GALVISH,
                 ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_FENWARD,
                 ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PORTELL,
                 ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PERVAN,
                 ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_OEM1,
                 ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_TRASKEN},
                ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE, answer))
            return answer;
        return FilterOFAStatus(0).Apply(device);
    }
};

}  // namespace

ReadDebugLog::ReadDebugLog() : Core::DeviceOperation(0) {}
ReadDebugLog::~ReadDebugLog() = default;

Common::shared_ptr<Core::Filter> ReadDebugLog::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new ReadDebugLogFilter());
}

Common::shared_ptr<Core::Capability> ReadDebugLog::GetCapability(
    Common::shared_ptr<Core::Device> device) {
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    ControllerDiagnostics::AddClosedStringParameter(
        *root, ATTR_NAME_CLEAR_LOG, {ATTR_VALUE_CLEAR_LOG_TRUE, ATTR_VALUE_CLEAR_LOG_FALSE}, 1);
    std::vector<const char*> offered;
    for (const DebugLogType& t : kDebugLogTypes)
        if (!t.offeredBy || (device && DebugLogOffered(*device, t))) offered.push_back(t.value);
    // The last crash dump, always offered first, is the default.
    ControllerDiagnostics::AddClosedStringParameter(*root, ATTR_NAME_LOG_TYPE, offered, 0);
    return root;
}

Core::OperationReturn ReadDebugLog::visit(Schema::ArrayController& controller) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    if (!HasAttribute(ATTR_NAME_LOG_TYPE)) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_LOG_TYPE);
        return result;
    }
    const std::string wanted = GetAttributeString(ATTR_NAME_LOG_TYPE);
    const DebugLogType* type = nullptr;
    for (const DebugLogType& t : kDebugLogTypes)
        if (wanted == t.value && DebugLogOffered(controller, t)) type = &t;
    if (type == nullptr) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_LOG_TYPE);
        return result;
    }

    std::uint8_t sizeBytes[4] = {};
    SenseDebugLogInfo sizeQuery(type->selector, kDebugLogSizeQuery, sizeBytes, 4);
    ExecuteAndReport(sizeQuery, &controller, result);
    if (!result.IsSuccess()) return result;
    const std::uint32_t size = Common::GetLe32({sizeBytes, 4}, 0);
    const std::string sizeText = std::to_string(size);
    if (size == 0) {
        result.SetAttributeFromString(ATTR_NAME_DEBUG_LOG_SIZE, sizeText);
        return result;
    }
    if (size > kMaxLogSize) {
        result =
            Core::OperationReturn::Failure(ATTR_VALUE_OPERATION_FAILURE_REASON_DEBUG_LOG_TOO_LARGE);
        result.SetAttributeFromString(ATTR_NAME_DEBUG_LOG_SIZE, sizeText);
        return result;
    }

    std::vector<std::uint8_t> log(size);
    for (std::uint32_t offset = 0; offset < size;) {
        const std::uint32_t chunk = std::min(size - offset, kChunkSize);
        SenseDebugLogInfo read(type->selector, offset, log.data() + offset, chunk);
        ExecuteAndReport(read, &controller, result);
        if (!result.IsSuccess()) return result;
        offset += chunk;
    }

    result.SetAttributeFromString(ATTR_NAME_DEBUG_LOG_SIZE, sizeText);
    const char* bytes = reinterpret_cast<const char*>(log.data());
    if (type->selector == kDebugTokenSelector) {
        result.SetAttributeFromString(ATTR_NAME_DEBUG_TOKEN,
                                      ControllerDiagnostics::UpperHex(log.data(), log.size()));
    } else if (type->selector == kEventLogSelector) {
        const std::size_t whole = size / kEventRecordSize * kEventRecordSize;
        if (whole != 0)
            result.SetAttribute(ATTR_NAME_PERSISTENT_EVENT_LOG,
                                Core::AttributeValue(std::string(bytes, whole)));
    } else {
        result.SetAttribute(ATTR_NAME_DEBUG_LOG_TEXT,
                            Core::AttributeValue(std::string(bytes, log.size())));
    }

    if (AttributeEquals(ATTR_NAME_CLEAR_LOG, ATTR_VALUE_CLEAR_LOG_TRUE)) {
        std::uint8_t scratch[4] = {};
        SenseDebugLogInfo clear(type->selector, kDebugLogClear, scratch, 4);
        ExecuteAndReport(clear, &controller, result);
    }
    return result;
}

}  // namespace Operations
