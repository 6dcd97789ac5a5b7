// Core::TypeSnapshot: the devices of one type at or below a start device, as a DeviceFinder with
// the criterion ATTR_NAME_TYPE = type finds them (depth first, each device before its children),
// for searches that a reenumeration runs once per device and that would otherwise walk the
// whole controller each time.
//
// While a TypeSnapshotScope is alive on the thread (a reenumeration holds one), the list of a
// start and type is found once and reused until a device of that type joins a tree on the thread
// (Device::ReceiveDevice counts every new child by the types in its subtree; one without a type
// counts for every type); without a scope it is found afresh on every call. One walk below a start
// makes the lists of every type there, and answers every type while no device at all joined since.
// Such a list also holds the devices marked deleted (a reenumeration marks children until their
// discovery finds them again), and a device that left the tree after the list was made is still in
// it: callers keep only the devices IsReachedFrom accepts, which gives exactly what a new walk
// would give.
//
// While Core::DecodedReadsKept is open as well (rereads that come again soon, a configuration
// change rereading its controller after every step), the thread keeps the last walks past the
// scope's end, and a later walk of the same start begins from one: when every device that joined
// a tree since (on any thread) joined on this thread through ReceiveDevice (a few dozen at most),
// none of those now below the start was listed before, and the way up from each to the start
// passes no device marked deleted, each joined subtree is fitted into the kept lists where a new
// walk meets it (found from the lists' ends within a few comparisons), which is what a new walk
// lists; anything else walks anew. Devices that left meanwhile stay listed, as above. The kept
// walks go when the thread's last DecodedReadsKept closes.
//
// PassMemo keeps, under the same scope, what a reenumeration's operations read once and need
// again at several devices of the pass (the maps of a controller's logical drives, which the
// controller and each of its boxes use): a reenumeration sends reads only, so a value found at the
// first device holds for the rest of the pass, until a command that is not a read is sent. Without
// a scope nothing is kept.
//
// Thread-safety: the scope, its lists and memos belong to one thread; callers hold the tree mutex.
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
    // The value kept under key in the thread's scope; null when none is, or without a scope.
    template <class T>
    static std::shared_ptr<const T> Find(const std::string& key) {
        return std::static_pointer_cast<const T>(FindValue(key));
    }
    // Keeps value under key until the thread's outermost scope ends; nothing without a scope.
    // A key names one type of value (callers prefix it with what they keep).
    static void Keep(const std::string& key, std::shared_ptr<const void> value);
    // Drops every value the thread keeps: a command that may change what the devices answer (any
    // that is not a read), or a bus rescan, was sent.
    static void Forget();

private:
    static std::shared_ptr<const void> FindValue(const std::string& key);
};

}  // namespace Core
