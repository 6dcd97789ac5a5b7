// The modify parameters that take nothing but the single-attribute path: the word's attribute on
// the word's operation, for a target of the word's kind. The words a value may be typed as, "?"
// and "default" are judged by the operation's own argument description.

#include <string>

#include "LIBKVTSCL/src/core/ContextKeys.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/modify/ModifyFrame.h"
#include "LIBKVTSCL/src/modify/ModifyKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"

namespace {

struct SingleAttributeRow {
    const char* word;
    const char* attribute;
    const char* operation;
    const char* type;
    const char* error;  // catalogue key
};

constexpr char kAdvancedOperation[] = "OPERATION_WRITE_MANAGE_ADVANCED_CONTROLLER_PARAMETERS";
constexpr char kControllerOperation[] = "OPERATION_WRITE_MANAGE_CONTROLLER_PARAMETERS";
constexpr char kAcceleratorOperation[] = "OPERATION_WRITE_MANAGE_ARRAY_ACCELERATOR";

const SingleAttributeRow kSingleAttributeRows[] = {
    {"elevatorsort", "ATTR_NAME_ELEVATOR_SORT", kAdvancedOperation,
     ATTR_VALUE_TYPE_ARRAY_CONTROLLER, KVTSCL_PRIVATE::STR_CLI_TARGET_MUST_BE_CONTROLLER},
    {"degradedperformanceoptimization", "ATTR_NAME_DEGRADED_PERFORMANCE_OPTIMIZATION",
     kAdvancedOperation, ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
     KVTSCL_PRIVATE::STR_CLI_TARGET_MUST_BE_CONTROLLER},
    {"waitforcacheroom", "ATTR_NAME_WAIT_FOR_CACHE_ROOM", kAcceleratorOperation,
     ATTR_VALUE_TYPE_ARRAY_CONTROLLER, KVTSCL_PRIVATE::STR_CLI_TARGET_MUST_BE_CONTROLLER},
    {"queuedepth", "ATTR_NAME_QUEUE_DEPTH", kAdvancedOperation, ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
     KVTSCL_PRIVATE::STR_CLI_TARGET_MUST_BE_CONTROLLER},
    {"writecachebypassthreshold", "ATTR_NAME_LARGE_WRITE_CACHE_BYPASS_THRESHOLD_SIZE",
     kAcceleratorOperation, ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
     KVTSCL_PRIVATE::STR_CLI_TARGET_MUST_BE_CONTROLLER},
    {"configurationmode", "ATTR_NAME_CONFIGURATION_MODE",
     "OPERATION_WRITE_SET_SEP_CONFIGURATION_MODE", "ATTR_VALUE_TYPE_SEP",
     KVTSCL_PRIVATE::STR_CLI_TARGET_MUST_BE_SEP},
    {"expandpriority", "ATTR_NAME_EXPAND_PRIORITY", kControllerOperation,
     ATTR_VALUE_TYPE_ARRAY_CONTROLLER, KVTSCL_PRIVATE::STR_CLI_TARGET_MUST_BE_CONTROLLER},
    {"rightphys", "ATTR_NAME_RIGHT_PHYS_ENABLED", kControllerOperation,
     ATTR_VALUE_TYPE_ARRAY_CONTROLLER, KVTSCL_PRIVATE::STR_CLI_TARGET_MUST_BE_CONTROLLER},
    {"replacemissingspares", "ATTR_NAME_LOOK_FOR_MISSING_SPARES_AT_BOOT", kControllerOperation,
     ATTR_VALUE_TYPE_ARRAY_CONTROLLER, KVTSCL_PRIVATE::STR_CLI_TARGET_MUST_BE_CONTROLLER},
    {"latency", "ATTR_NAME_FLEXIBLE_LATENCY_SCHEDULER_SETTING", kAdvancedOperation,
     ATTR_VALUE_TYPE_ARRAY_CONTROLLER, KVTSCL_PRIVATE::STR_CLI_TARGET_MUST_BE_CONTROLLER},
};

}  // namespace

namespace KVTSCL_PRIVATE {

void ModifySingleAttributeSetting(ModifyRun& run) {
    for (const SingleAttributeRow& row : kSingleAttributeRows) {
        if (run.word != row.word) continue;
        run.context.ModifySingleAttribute(row.word, row.attribute, row.operation, row.type,
                                          row.error, false);
        return;
    }
}

}  // namespace KVTSCL_PRIVATE
