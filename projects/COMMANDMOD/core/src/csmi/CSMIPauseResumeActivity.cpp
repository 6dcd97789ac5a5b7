#include "COMMANDMOD/core/src/csmi/CSMIPauseResumeActivity.h"

CSMIPauseResumeActivity::CSMIPauseResumeActivity(std::uint8_t pause) : pause_(pause != 0 ? 1 : 0) {}

CSMIPauseResumeActivity::~CSMIPauseResumeActivity() = default;

bool CSMIPauseResumeActivity::Send(CSMIDevice& device) {
    request_ = Interface::SysMod::Command::CSMIRequest{};
    request_.pause = pause_;
    return CSMICommand::Send(device);
}
