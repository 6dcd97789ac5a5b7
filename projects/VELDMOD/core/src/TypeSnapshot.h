// Core::TypeSnapshot: the devices of one type at or below a start, as a DeviceFinder on
// ATTR_NAME_TYPE finds them. While a TypeSnapshotScope is alive on the thread, one walk lists every
// type below a start, reused until a device of the type joins a tree on this thread; without a
// scope each call walks afresh. Lists hold deleted-marked devices and devices that left: callers
// keep only those IsReachedFrom accepts. With Core::DecodedReadsKept open too, the thread keeps the
// walks past the scope and fits subtrees joined on this thread into them where it can, until the
// last DecodedReadsKept closes. PassMemo keeps, under the scope, what a pass reads once and needs
// at several devices (PassMemo::Reuse). Thread-safety: scope, lists and memos belong to one thread;
// callers hold the tree mutex.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <utility>
#include <vector>

#include "COMMON/inc/SharedPtr.h"
#include "COMMON/src/ReuseFields.h"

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
    // One reuse of what the thread's scope keeps under key and owner (a device held with the value,
    // so that no other device takes its address while it is kept; null: the key names it): the
    // value kept under the count now for which stands(value) holds. Every value kept goes out
    // through the verify mode's check (Common::Reuse, kind pass memo; T's member made says what
    // excuses it): Served() is that value with the mode off; else null, and the caller makes a
    // value and hands it to Made, which in the mode compares it with the kept one by T's fields
    // (a test's stale value planted in a copy of the kept one), keeps it when keep, and answers it.
    // Nothing is kept without a scope.
    template <class T>
    class Reuse {
    public:
        template <class Stands, class Which>
        Reuse(std::string key, const Common::shared_ptr<Device>& owner, std::uint64_t now,
              Stands&& stands, Which&& which)
            : key_(std::move(key)), owner_(owner), now_(now) {
            kept_ = std::static_pointer_cast<const T>(FindValue(key_, owner_.Get(), now_));
            if (!kept_ || !std::forward<Stands>(stands)(*kept_)) {
                kept_.reset();
                return;
            }
            use_.emplace(Common::Reuse::Kind::PassMemo, kept_->made, std::forward<Which>(which));
            if (use_->Serves()) served_ = kept_;
        }
        const std::shared_ptr<const T>& Served() const { return served_; }
        template <std::size_t N>
        std::shared_ptr<const T> Made(std::shared_ptr<const T> made, bool keep,
                                      const Common::Reuse::Fields<T, N>& fields,
                                      std::source_location at = std::source_location::current()) {
            if (kept_ && use_) {
                Common::Reuse::PlantInCopy(*use_, fields, kept_, at);
                Common::Reuse::Judge(*use_, fields, *kept_, *made);
            }
            if (keep) Keep(key_, owner_, made, now_);
            return made;
        }

    private:
        std::string key_;
        Common::shared_ptr<Device> owner_;
        std::uint64_t now_;
        std::shared_ptr<const T> kept_, served_;
        std::optional<Common::Reuse::Use> use_;
    };

private:
    // The value kept under key and owner under the count now; null when none is, or without a
    // scope.
    static std::shared_ptr<const void> FindValue(const std::string& key, const Device* owner,
                                                 std::uint64_t now);
    // Keeps value, built under the count builtUnder, until the thread's outermost scope ends.
    static void Keep(const std::string& key, const Common::shared_ptr<Device>& owner,
                     std::shared_ptr<const void> value, std::uint64_t builtUnder);
};

}  // namespace Core
