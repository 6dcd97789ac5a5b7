#include "COMMANDMOD/core/src/events/ControllerEventDrain.h"

#include <algorithm>
#include <optional>

#include "COMMANDMOD/catalogue/src/StructureCatalogue.h"
#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMON/src/ByteOrder.h"
#include "VELDMOD/core/src/Device.h"
#include "platform/src/Clock.h"
#include "platform/src/ScsiCodes.h"
#include "platform/src/Services.h"

namespace {

constexpr char kNotifyStructure[] = "NOTIFY_ON_EVENT";

// Where the drain reads the NOTIFY_ON_EVENT reply, from the structure catalogue.
struct NotifyLayout {
    std::uint64_t classCode = 0;
    std::uint64_t subClassCode = 0;
    std::uint64_t detailCode = 0;
    std::uint64_t message = 0;
    std::uint64_t messageSize = 0;

    static std::optional<NotifyLayout> Find() {
        StructureCatalogue::RegisterAll();  // normally done at start-up; a no-op then
        const auto cls = StructureCatalogue::FieldOffset(kNotifyStructure, "wEventClassCode");
        const auto sub = StructureCatalogue::FieldOffset(kNotifyStructure, "wEventSubClassCode");
        const auto detail = StructureCatalogue::FieldOffset(kNotifyStructure, "wEventDetailCode");
        const auto message = StructureCatalogue::FindField(kNotifyStructure, "sMessage");
        if (!cls || !sub || !detail || !message) return std::nullopt;
        return NotifyLayout{*cls, *sub, *detail, message->offset, message->size};
    }
};

BMICDevice* TransportOf(const Common::shared_ptr<Core::Device>& device) {
    return dynamic_cast<BMICDevice*>(device.Get());
}

}  // namespace

ControllerEventDrain::ControllerEventDrain() = default;

ControllerEventDrain::~ControllerEventDrain() {
    if (thread) thread->Join();
}

bool ControllerEventDrain::Start() {
    if (thread) return false;
    keepGoing = true;
    thread.reset(new Common::Synchronization::Thread(&body_));
    return thread->IsJoinable();
}

void ControllerEventDrain::Join() {
    if (!thread) return;
    thread->Join();
    thread.reset();
}

ControllerEventDrain* ControllerEventDrain::Run(ControllerEventDrain* context) {
    if (context == nullptr) return context;
    BMICDevice* transport = TransportOf(context->device);
    const std::optional<NotifyLayout> layout = NotifyLayout::Find();
    if (transport == nullptr || !layout) return context;

    bool stopRequested = false;
    {
        std::lock_guard lock(context->mutex_);
        context->running = true;
        context->keepGoing = true;
        stopRequested = context->stopRequested_;
    }
    {
        SenseControllerCommand<NotifyOnEventTrait> notify(Platform::Scsi::kNotifyOnEventParameter,
                                                          0, 0);
        notify.SetDoNotCache(true);
        while (context->keepGoing) {
            const bool endWhenIdle = context->stopWhenIdle || stopRequested;
            if (!notify.Execute(*transport)) {
                if (endWhenIdle) context->keepGoing = false;
                continue;
            }
            const std::uint8_t* reply = notify.GetBytes();
            const std::uint64_t size = notify.GetBufferSize();
            const std::uint16_t eventClass = Common::GetLe16({reply, size}, layout->classCode);
            if (eventClass == kTextClass) {
                const std::uint64_t start = std::min(layout->message, size);
                const std::uint64_t available = std::min(layout->messageSize, size - start);
                const auto* text = reinterpret_cast<const char*>(reply + start);
                const auto length =
                    static_cast<std::size_t>(std::find(text, text + available, '\0') - text);
                if (context->callback != nullptr)
                    context->callback(context->userData, text, length);
                context->received = true;
                continue;
            }
            if (eventClass != 0) continue;
            const bool idle = Common::GetLe16({reply, size}, layout->subClassCode) == 0 &&
                              Common::GetLe16({reply, size}, layout->detailCode) <= 2;
            if (!idle) continue;
            if (endWhenIdle)
                context->keepGoing = false;
            else
                Platform::Services::GetClock().SleepMilliseconds(kIdlePauseMilliseconds);
            std::lock_guard lock(context->mutex_);
            stopRequested = context->stopRequested_;
        }
    }
    {
        std::lock_guard lock(context->mutex_);
        context->running = false;
    }
    context->ended_.notify_all();
    return context;
}

void ControllerEventDrain::Stop(ControllerEventDrain* context) {
    if (context == nullptr) return;
    {
        std::lock_guard lock(context->mutex_);
        context->stopRequested_ = true;
        if (!context->running) return;
        context->keepGoing = false;
    }
    if (BMICDevice* transport = TransportOf(context->device)) {
        NoTransferControllerCommand<CancelEventNotifyTrait> cancel(0, 0, 0);
        cancel.Execute(*transport);
    }
    std::unique_lock lock(context->mutex_);
    context->ended_.wait(lock, [context] { return !context->running; });
}
