// The seam between the router and the browser command dispatcher: every command request and
// every page tag runs its command through DispatchAppDataCommand, which calls the dispatcher
// installed with SetAppDataDispatcher: the browser command dispatcher (BrowserCommandDispatcher.h)
// unless another one is installed.
//
// A dispatcher adds the command's members to reply (the main result under resultMember), or
// writes a file body straight into stream; it answers success, an error key in error on failure,
// and sets exitRequested when the browser asked the library to exit. It runs under the server
// and router mutexes, one command at a time.
#pragma once

#include <memory>
#include <string>

#include "COMMON/src/Streams.h"
#include "LIBKVTCLIENT/src/processhtmtags/QueryParameters.h"
#include "LIBKVTCOMMON/src/JSON.h"

namespace KVTCLIENT_PRIVATE {

class AppDataDispatcher {
public:
    virtual ~AppDataDispatcher() = default;
    virtual bool Dispatch(const std::string& command, const CommandParameters& parameters,
                          const std::string& resultMember, std::string& error,
                          KVTCOMMON::JSONObject& reply, Common::OutputStream& stream,
                          bool& exitRequested) = 0;
};

// Installs the dispatcher (null: the browser command dispatcher again).
void SetAppDataDispatcher(std::shared_ptr<AppDataDispatcher> dispatcher);

// Clears exitRequested and error, then runs the command through the installed dispatcher.
bool DispatchAppDataCommand(const std::string& command, const CommandParameters& parameters,
                            const std::string& resultMember, std::string& error,
                            KVTCOMMON::JSONObject& reply, Common::OutputStream& stream,
                            bool& exitRequested);

}  // namespace KVTCLIENT_PRIVATE
