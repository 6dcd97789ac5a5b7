// CSMIPauseResumeActivity: pauses (1) or resumes (0) the background activity of a device behind
// a CSMI host bus adapter. Executing it on the device's CSMI transport hands the flag to the
// operating-system interface, which sends the adapter CSMI control code 37 (pause) or 38 (resume)
// with the device's SAS address. The SEP firmware flash pauses before it writes and resumes
// after; the background-activity operation pauses for "disable" and resumes for "enable".
//
// Thread-safety: a command object belongs to one thread.
#pragma once

#include <cstdint>

#include "COMMANDMOD/core/src/csmi/CSMICommand.h"

class CSMIPauseResumeActivity : public CSMICommand {
public:
    // pause: 1 pause, 0 resume (any non-zero value pauses).
    explicit CSMIPauseResumeActivity(std::uint8_t pause);
    ~CSMIPauseResumeActivity() override;
    // Sets the request's flag and hands it to CSMIDevice::SendCsmi.
    bool Send(CSMIDevice& device) override;
    std::uint8_t GetPause() const { return pause_; }

private:
    std::uint8_t pause_;
};
