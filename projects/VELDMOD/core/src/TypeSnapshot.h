// Core::TypeSnapshot: the devices of one type at or below a start, as a DeviceFinder on
// ATTR_NAME_TYPE finds them. While a TypeSnapshotScope is alive on the thread, one walk lists every
// type below a start, reused until a device of the type joins a tree on this thread; without a
// scope each call walks afresh. Lists hold deleted-marked devices and devices that left: callers
// keep only those IsReachedFrom accepts.
// With Core::DecodedReadsKept open too, the thread keeps the walks past the scope and fits subtrees
// joined on this thread into them where it can, until the last DecodedReadsKept closes.
// PassMemo keeps, under the scope, what a pass reads once and needs at several devices, each value
// with the change count its caller built it under (handed in): found only while it is the same.
// Thread-safety: scope, lists and memos belong to one thread; callers hold the tree mutex.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "COMMON/inc/SharedPtr.h"

namespace Core {

class Device;

class TypeSnapshotScope {
public:
    // The outermost scope of the thread owns the lists; inner ones use it.
    TypeSnapshotScope();
    ~TypeSnapshotScope();
    TypeSnapshotScope(const TypeSnapshotScope&) = delete;
    TypeSnapshotScope& operator=(const TypeSnapshotScope&) = delete;

private:
    bool owner_;
};

class TypeSnapshot {
public:
    using List = std::vector<Common::shared_ptr<Device>>;
    // The devices whose ATTR_NAME_TYPE text is type at or below start (see above).
    static std::shared_ptr<const List> Of(const Common::shared_ptr<Device>& start,
                                          const std::string& type);
    // device is still at or below start, it and every device between them not marked deleted.
    static bool IsReachedFrom(Device& device, Device& start);
    // A scope is alive on the thread: Of keeps its lists (and walks as ListDevicesByType does).
    static bool IsKept();
    // Counts device joining a tree, with the devices below it (Device::ReceiveDevice).
    static void CountInsertion(const Common::shared_ptr<Device>& device);
    // Drops the walks kept past their scopes (the thread's last DecodedReadsKept closed).
    static void ForgetKeptWalks();
    // How many times a device joined a tree, on any thread: a list of devices found earlier
    // lacks none of those now below its start while this is unchanged (callers still drop the
    // ones IsReachedFrom refuses).
    static std::uint64_t InsertionsEverywhere();

    // What joined trees on this thread so far. A helper thread of a pass hands its counts to the
    // thread that waited for it (AdoptInsertions), whose lists found earlier then make way for
    // lists that hold the devices the helper added.
    struct InsertionCounts {
        std::vector<std::pair<std::string, std::uint64_t>> byType;
        std::uint64_t untyped = 0, all = 0;
    };
    static InsertionCounts ThreadInsertions();
    static void AdoptInsertions(const InsertionCounts& counts);
};

class PassMemo {
public:
    // The value kept under key in the thread's scope when it was kept under the count now; null
    // when none is, or without a scope.
    template <class T>
    static std::shared_ptr<const T> Find(const std::string& key, std::uint64_t now) {
        return std::static_pointer_cast<const T>(FindValue(key, now));
    }
    // Keeps value, built under the count builtUnder, under key until the thread's outermost scope
    // ends; nothing without a scope. A key names one type of value (callers prefix it with what
    // they keep).
    static void Keep(const std::string& key, std::shared_ptr<const void> value,
                     std::uint64_t builtUnder);

private:
    static std::shared_ptr<const void> FindValue(const std::string& key, std::uint64_t now);
};

}  // namespace Core
