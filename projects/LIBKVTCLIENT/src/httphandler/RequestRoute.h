// A request's route (RequestRoute, HTTPMessage.h), decided once as it comes: its URI's parts, the
// handler's road (refused, a file, the router), the router's road and the lane it runs in.
// A command takes the lane its row in kCommandLanes (RequestRoute.cpp) names, any other request
// the main lane; what each lane holds is kLaneRows (SocketServer.h). In proxy mode every command
// runs in the main lane: the remote instance sorts them.
#pragma once

#include <string>

#include "LIBKVTCLIENT/src/socketserver/HTTPMessage.h"

namespace KVTCLIENT_PRIVATE {

RequestRoute ClassifyRequest(const HTTPRequest& request);

// The lane of a command (its name without ".json") outside proxy mode.
Lane LaneOfCommand(const std::string& command);

}  // namespace KVTCLIENT_PRIVATE
