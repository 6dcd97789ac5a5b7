#include "COMMANDMOD/core/src/csmi/CSMICommand.h"

#include "COMMANDMOD/core/src/transport/Transports.h"

bool CSMICommand::Send(CSMIDevice& device) {
    return device.SendCsmi(*this);
}
