#include "LIBKVTCLIENT/src/AppDataDispatcher.h"

#include <mutex>

#include "LIBKVTCOMMON/src/Logger.h"

namespace KVTCLIENT_PRIVATE {

namespace {

class StandInDispatcher : public AppDataDispatcher {
public:
    bool Dispatch(const std::string& command, const CommandParameters&, const std::string&,
                  std::string&, KVTCOMMON::JSONObject&, Common::OutputStream&, bool&) override {
        KVTCOMMON::Logger::Print("Client: %s", command.c_str());
        return false;
    }
};

std::mutex g_dispatcherMutex;

std::shared_ptr<AppDataDispatcher>& Installed() {
    static auto* dispatcher =
        new std::shared_ptr<AppDataDispatcher>(std::make_shared<StandInDispatcher>());
    return *dispatcher;
}

}  // namespace

void SetAppDataDispatcher(std::shared_ptr<AppDataDispatcher> dispatcher) {
    std::lock_guard<std::mutex> lock(g_dispatcherMutex);
    Installed() = dispatcher ? std::move(dispatcher) : std::make_shared<StandInDispatcher>();
}

bool DispatchAppDataCommand(const std::string& command, const CommandParameters& parameters,
                            const std::string& resultMember, std::string& error,
                            KVTCOMMON::JSONObject& reply, Common::OutputStream& stream,
                            bool& exitRequested) {
    std::shared_ptr<AppDataDispatcher> dispatcher;
    {
        std::lock_guard<std::mutex> lock(g_dispatcherMutex);
        dispatcher = Installed();
    }
    exitRequested = false;
    error.clear();
    return dispatcher->Dispatch(command, parameters, resultMember, error, reply, stream,
                                exitRequested);
}

}  // namespace KVTCLIENT_PRIVATE
