#include "LIBKVTCLIENT/src/AppDataDispatcher.h"

#include <mutex>

#include "COMMON/src/Synchronization.h"
#include "LIBKVTCLIENT/src/BrowserCommandDispatcher.h"

namespace KVTCLIENT_PRIVATE {

namespace {

Common::Synchronization::LeafMutex g_dispatcherMutex;

std::shared_ptr<AppDataDispatcher>& Installed() {
    static auto* dispatcher =
        new std::shared_ptr<AppDataDispatcher>(std::make_shared<BrowserCommandDispatcher>());
    return *dispatcher;
}

}  // namespace

void SetAppDataDispatcher(std::shared_ptr<AppDataDispatcher> dispatcher) {
    std::lock_guard<Common::Synchronization::LeafMutex> lock(g_dispatcherMutex);
    Installed() = dispatcher ? std::move(dispatcher) : std::make_shared<BrowserCommandDispatcher>();
}

bool DispatchAppDataCommand(const std::string& command, const CommandParameters& parameters,
                            const std::string& resultMember, std::string& error,
                            KVTCOMMON::JSONObject& reply, Common::OutputStream& stream,
                            bool& exitRequested) {
    std::shared_ptr<AppDataDispatcher> dispatcher;
    {
        std::lock_guard<Common::Synchronization::LeafMutex> lock(g_dispatcherMutex);
        dispatcher = Installed();
    }
    exitRequested = false;
    error.clear();
    return dispatcher->Dispatch(command, parameters, resultMember, error, reply, stream,
                                exitRequested);
}

}  // namespace KVTCLIENT_PRIVATE
