/*
 * Defines the shared error state, starting with no error and no exit requested.
 */
#include "LIBKVTSCL/src/base/ErrorState.h"

namespace KVTSCL_PRIVATE {

std::int32_t g_cliErrorCode = 0;
bool g_cliExitRequested = false;
bool g_cliExitOnErrorSetting = false;

void SetErrorCode(std::int32_t code) {
    g_cliErrorCode = code;
}

}  // namespace KVTSCL_PRIVATE
