#include "LIBKVTCOMMON/src/services/RereadAfterWrite.h"

#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "COMMON/src/ReuseFields.h"
#include "COMMON/src/Synchronization.h"
#include "STORAGEMOD/operations/src/maintenance/MaintenanceKeys.h"
#include "STORAGEMOD/operations/src/reads/ArrayReadKeys.h"
#include "STORAGEMOD/operations/src/reads/logicaldrive/LogicalDriveReadKeys.h"
#include "STORAGEMOD/schema/src/array/LogicalDrive.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/AttributeText.h"

namespace KVTCOMMON {

namespace {

const Core::KeyedAttributeName kTaskStatusName(ATTR_NAME_STATUS);
const Core::KeyedAttributeName kTaskEraseName(ATTR_NAME_ERASE_STATUS);
const Core::KeyedAttributeName kTaskParityName(ATTR_NAME_PARITY_INITIALIZATION_STATUS);

// The states of a logical or physical drive whose task the controller moves on by itself, queued
// ones among them (the controller starts them when the one before ends).
constexpr std::array<std::string_view, 10> kTaskStatuses = {
    ATTR_VALUE_STATUS_EXPANDING,
    ATTR_VALUE_STATUS_QUEUED_FOR_EXPANSION,
    ATTR_VALUE_STATUS_RECOVERING,
    ATTR_VALUE_STATUS_READY_FOR_RECOVERY,
    ATTR_VALUE_STATUS_ENCRYPTED_VOLUME_REKEYING,
    ATTR_VALUE_STATUS_ENCRYPTION_MIGRATION,
    ATTR_VALUE_STATUS_RPI_IN_PROGRESS,
    ATTR_VALUE_STATUS_RPI_QUEUED,
    ATTR_VALUE_STATUS_ERASE_IN_PROGRESS,
    ATTR_VALUE_STATUS_QUEUED_FOR_ERASE};

// A walk visits every drive of a controller of a thousand: a drive's task shows in its status, a
// logical drive's erase and parity initialisation beside it.
bool RunsTask(Core::Device& device) {
    const Core::AttributeText status(device, kTaskStatusName);
    if (std::find(kTaskStatuses.begin(), kTaskStatuses.end(), status.View()) != kTaskStatuses.end())
        return true;
    if (dynamic_cast<Schema::LogicalDrive*>(&device) == nullptr) return false;
    const Core::AttributeText erase(device, kTaskEraseName);
    if (erase == ATTR_VALUE_ERASE_STATUS_ERASING ||
        erase == ATTR_VALUE_ERASE_STATUS_QUEUED_FOR_ERASE)
        return true;
    return Core::AttributeText(device, kTaskParityName) ==
           ATTR_VALUE_PARITY_INITIALIZATION_STATUS_IN_PROGRESS;
}

// What the last walk below a controller met: each device in walk order with its content stamp then
// (AttributeSource::ContentStamp: a new number at every change of its attributes, never given
// twice), and whether one of them ran a task. A walk that meets the same devices with the same
// stamps answers the same without looking at an attribute: a controller's thousand drives are
// walked after each settings write.
struct TaskWalk {
    Common::weak_ptr<Core::Device> controller;
    // Its address, to find it by without a share of it (a share let go under g_taskWalksMutex
    // could be the last, and a device's end takes its tree's lock).
    const Core::Device* address = nullptr;
    std::vector<std::pair<const Core::Device*, std::uint64_t>> met;
    bool task = false;
};

Common::Synchronization::LeafMutex g_taskWalksMutex;
std::vector<TaskWalk> g_taskWalks;
constexpr std::size_t kTaskWalksKept = 16;

// The walk below device meets what met holds from at on; at is moved past what it matched.
bool MeetsAsBefore(Core::Device& device, const TaskWalk& walk, std::size_t& at) {
    for (auto it = device.ChildrenBegin(); it != device.ChildrenEnd(); ++it) {
        if (!*it) continue;
        if (at >= walk.met.size() || walk.met[at].first != it->Get() ||
            walk.met[at].second != (*it)->ContentStamp())
            return false;
        ++at;
        if (!MeetsAsBefore(**it, walk, at)) return false;
    }
    return true;
}

void WalkBelow(Core::Device& device, TaskWalk& walk) {
    for (auto it = device.ChildrenBegin(); it != device.ChildrenEnd(); ++it) {
        if (!*it) continue;
        walk.met.emplace_back(it->Get(), (*it)->ContentStamp());
        walk.task = RunsTask(**it) || walk.task;
        WalkBelow(**it, walk);
    }
}

// Per operation name: whether every run that sent something sent the controller's own settings
// alone.
Common::Synchronization::LeafMutex g_operationReachMutex;
std::map<std::string, bool, std::less<>> g_operationReach;

}  // namespace

Reread RereadAfterWrite(const Common::shared_ptr<Core::Device>& controller,
                        const WriteReach& reach) {
    if (!reach.sent)
        return reach.arraysLeftToGo ? Reread::InFull
               : reach.treeGrew     ? Reread::TreeAlone
                                    : Reread::Nothing;
    if (controller && reach.controllerOwnSettings && !TaskRunsBelow(controller))
        return Reread::ControllerAlone;
    return Reread::InFull;
}

// A walk's finding as the verify mode compares a kept one with a fresh one.
const Common::Reuse::Fields<bool, 1> kTaskWalkFields = {{
    {"task", [](const bool& kept, const bool& fresh) { return kept == fresh; },
     [](const bool& task, std::string& text) { text += task ? "a task" : "no task"; },
     [](bool& kept, const Common::Reuse::Stale& stale) {
         stale.Change(kept);
         return true;
     }},
}};

bool TaskRunsBelow(const Common::shared_ptr<Core::Device>& controller) {
    if (!controller) return false;
    const Common::Synchronization::ScopedMutexLock<Core::Device::TreeMutex> tree(
        *controller->GetTreeMutex());
    const std::lock_guard<Common::Synchronization::LeafMutex> lock(g_taskWalksMutex);
    std::erase_if(g_taskWalks, [](const TaskWalk& walk) { return walk.controller.Expired(); });
    const auto kept =
        std::find_if(g_taskWalks.begin(), g_taskWalks.end(),
                     [&](const TaskWalk& walk) { return walk.address == controller.Get(); });
    TaskWalk walk{Common::weak_ptr<Core::Device>(controller), controller.Get(), {}, false};
    if (kept != g_taskWalks.end()) {
        std::size_t at = 0;
        if (MeetsAsBefore(*controller, *kept, at) && at == kept->met.size()) {
            // The verify mode walks afresh, compares, and keeps the fresh walk in place of the
            // other.
            kept->task = Common::Reuse::Reused(
                Common::Reuse::Kind::TaskWalk, {},
                [&] { return controller->GetAttributeString(ATTR_NAME_UNIQUE_ID); }, kept->task,
                [&] {
                    WalkBelow(*controller, walk);
                    kept->met = std::move(walk.met);
                    return walk.task;
                },
                kTaskWalkFields);
            return kept->task;
        }
        g_taskWalks.erase(kept);
    }
    WalkBelow(*controller, walk);
    if (g_taskWalks.size() >= kTaskWalksKept) g_taskWalks.erase(g_taskWalks.begin());
    g_taskWalks.push_back(std::move(walk));
    return g_taskWalks.back().task;
}

void NoteOperationReach(const std::string& operationName, const WriteReach& reach) {
    if (!reach.sent) return;
    const std::lock_guard<Common::Synchronization::LeafMutex> lock(g_operationReachMutex);
    bool& ownSettings = g_operationReach.try_emplace(operationName, true).first->second;
    ownSettings = ownSettings && reach.controllerOwnSettings;
}

bool OperationWritesControllerOwnSettings(const std::string& operationName) {
    const std::lock_guard<Common::Synchronization::LeafMutex> lock(g_operationReachMutex);
    const auto entry = g_operationReach.find(operationName);
    return entry != g_operationReach.end() && entry->second;
}

}  // namespace KVTCOMMON
