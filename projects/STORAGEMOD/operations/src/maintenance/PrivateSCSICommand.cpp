#include "STORAGEMOD/operations/src/maintenance/PrivateSCSICommand.h"

#include <algorithm>
#include <cstring>

#include "COMMANDMOD/core/src/transport/Transports.h"

namespace Operations::PassThrough {

PrivateSCSICommand::PrivateSCSICommand(const Interface::SysMod::Command::SCSIRequest& caller,
                                       bool skipCache)
    : caller_(caller) {
    SetDoNotCache(skipCache);
    SetBypassCache(skipCache);
}

bool PrivateSCSICommand::Send(SCSIDevice& device) {
    std::uint8_t* const sense = request_.sense;
    const std::uint32_t room = request_.senseLength;
    request_ = caller_;
    request_.lowLevelStatus = 0;
    request_.commandStatus = 0;
    request_.scsiStatus = 0;
    request_.sense = sense;
    request_.senseLength = sense ? room : 0;
    const bool sent = ScsiCommand::Send(device);
    if (caller_.sense != nullptr && sense != nullptr) {
        const std::uint32_t n = std::min({caller_.senseLength, request_.senseLength, room});
        std::memcpy(caller_.sense, sense, n);
    }
    return sent;
}

}  // namespace Operations::PassThrough
