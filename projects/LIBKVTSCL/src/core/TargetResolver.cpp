#include "LIBKVTSCL/src/core/TargetResolver.h"

#include "LIBKVTCOMMON/src/services/ControllerLock.h"

TargetResolver::~TargetResolver() {
    ReleaseControllerLocks();
}

void TargetResolver::ResolveCommandTargets(const std::string& commandLine,
                                           KVTSCL_PRIVATE::TargetList::const_iterator first,
                                           KVTSCL_PRIVATE::TargetList::const_iterator last,
                                           bool quiet, bool modifying, const std::string& verb) {
    lockMode_ = modifying;
    commandLine_ = commandLine;
    targets_.Clear();
    for (; first != last; ++first) targets_.PushBack(*first);
    if (quiet) printer_.SetEnabled(false);
    ResolveTarget(verb);
    printer_.SetEnabled(true);
}

void TargetResolver::ResolveTarget(const std::string&) {
    // No target selection yet: the list stays as it started.
    controllers_.Clear();
}

void TargetResolver::CopyTargetsTo(KVTSCL_PRIVATE::TargetList& targets) const {
    for (const KVTSCL_PRIVATE::TargetEntry& entry : targets_) targets.PushBack(entry);
}

void TargetResolver::AcquireControllerLocks() {
    if (!lockMode_) return;
    for (const Common::shared_ptr<Core::Device>& controller : controllers_)
        if (KVTCOMMON::AcquireControllerLock(controller)) heldLocks_.PushBack(controller);
}

void TargetResolver::ReleaseControllerLocks() {
    for (const Common::shared_ptr<Core::Device>& controller : heldLocks_)
        KVTCOMMON::ReleaseControllerLock(controller);
    heldLocks_.Clear();
}
