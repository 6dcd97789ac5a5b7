#include "platform/src/Services.h"

#include <atomic>
#include <thread>

#include "platform/src/Clock.h"
#include "platform/src/DeviceIo.h"
#include "platform/src/WinErrors.h"

namespace Platform {

std::tm Clock::LocalTime() {
  const std::time_t t = std::chrono::system_clock::to_time_t(Now());
  std::tm local{};
  localtime_r(&t, &local);
  return local;
}

namespace {

class NoBackEndDeviceIo final : public DeviceIo {
 public:
  OpenResult Open(const std::string& path, Access) override {
    return OpenResult{kInvalidHandle, path.empty() ? kErrorPathNotFound : kErrorFileNotFound};
  }
  void Close(Handle) override {}
  bool IoControl(Handle, std::uint32_t, const void*, std::uint32_t, void*, std::uint32_t,
                 std::uint32_t& returned, std::uint32_t& error) override {
    returned = 0;
    error = kErrorInvalidHandle;
    return false;
  }
};

class RealClock final : public Clock {
 public:
  void SleepMilliseconds(std::uint32_t milliseconds) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }
  std::chrono::system_clock::time_point Now() override { return std::chrono::system_clock::now(); }
  std::chrono::steady_clock::time_point SteadyNow() override { return std::chrono::steady_clock::now(); }
};

std::atomic<DeviceIo*> g_deviceIo{nullptr};
std::atomic<Clock*> g_clock{nullptr};

}  // namespace

DeviceIo& NullDeviceIo() {
  static NoBackEndDeviceIo io;
  return io;
}

Clock& SystemClock() {
  static RealClock clock;
  return clock;
}

DeviceIo& Services::GetDeviceIo() {
  DeviceIo* io = g_deviceIo.load(std::memory_order_acquire);
  return io ? *io : NullDeviceIo();
}

Clock& Services::GetClock() {
  Clock* clock = g_clock.load(std::memory_order_acquire);
  return clock ? *clock : SystemClock();
}

ServiceSet Services::Current() {
  return ServiceSet{g_deviceIo.load(std::memory_order_acquire), g_clock.load(std::memory_order_acquire)};
}

void Services::Install(const ServiceSet& set) {
  if (set.deviceIo) g_deviceIo.store(set.deviceIo, std::memory_order_release);
  if (set.clock) g_clock.store(set.clock, std::memory_order_release);
}

void Services::Reset() {
  g_deviceIo.store(nullptr, std::memory_order_release);
  g_clock.store(nullptr, std::memory_order_release);
}

ScopedServices::ScopedServices(const ServiceSet& overrides) : previous_(Services::Current()) {
  Services::Install(overrides);
}

ScopedServices::~ScopedServices() {
  // Restore exactly what was there, defaults (null) included.
  g_deviceIo.store(previous_.deviceIo, std::memory_order_release);
  g_clock.store(previous_.clock, std::memory_order_release);
}

}  // namespace Platform
