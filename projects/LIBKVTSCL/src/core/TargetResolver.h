// TargetResolver: turns the target words of a command line into the target list, and holds the
// controller locks of a modifying command while its handler runs.
//
// ResolveCommandTargets(line, first, last, quiet, modifying, verb) keeps the line and the
// modifying flag, starts the target list from copies of [first, last), prints nothing while quiet
// is set (the printer is on again afterwards) and resolves the target: for now it selects no
// device and reports nothing. CopyTargetsTo appends the target list to another, in order.
// AcquireControllerLocks and ReleaseControllerLocks take and free the locks of the controllers
// the resolution accepted (none while nothing is selected); the destructor frees what is held.
// GetResolvedText is the text the resolver holds after a resolution (the array label).
//
// Thread-safety: one command line, on the executor's thread.
#pragma once

#include <string>

#include "LIBKVTSCL/src/core/CLIContainers.h"
#include "LIBKVTSCL/src/core/Printer.h"

class TargetResolver {
public:
    explicit TargetResolver(const CLIPrinter& printer) : printer_(printer) {}
    ~TargetResolver();
    TargetResolver(const TargetResolver&) = delete;
    TargetResolver& operator=(const TargetResolver&) = delete;

    void ResolveCommandTargets(const std::string& commandLine,
                               KVTSCL_PRIVATE::TargetList::const_iterator first,
                               KVTSCL_PRIVATE::TargetList::const_iterator last, bool quiet,
                               bool modifying, const std::string& verb);
    void CopyTargetsTo(KVTSCL_PRIVATE::TargetList& targets) const;
    void AcquireControllerLocks();
    void ReleaseControllerLocks();
    const std::string& GetResolvedText() const { return arrayLabel_; }

private:
    void ResolveTarget(const std::string& verb);

    std::string arrayLabel_;
    KVTSCL_PRIVATE::TargetList targets_;
    Common::list<Common::shared_ptr<Core::Device>> controllers_;
    Common::list<Common::shared_ptr<Core::Device>> heldLocks_;
    std::string commandLine_;
    CLIPrinter printer_;
    bool lockMode_ = false;
};
