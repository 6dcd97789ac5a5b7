// The logical reread between two arrays' logical drives of the quick configuration (an array and a
// RAID 0 logical drive per chosen drive): the controller, its array discovery and ports, but below
// the arrays only the one the last step changed, the one the next step works on and any the
// discovery renumbered. Other arrays and every storage enclosure stay as the reread before left
// them (no step changes them); ports are read (setting the reboot flag) but keep their
// associations. No write operation is evaluated before a lookup asks.
// The discovery letters arrays by their first logical drive, so the run names its arrays by their
// drive's device number, which no reread changes. One predicate serves every step: the caller
// begins each with NextStep, which brings its array table up to date; its answers change nothing.
// Thread-safety: one reread at a time, under the controller's tree mutex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "COMMON/inc/SharedPtr.h"
#include "STORAGEMOD/operations/src/maintenance/WriteStorageReenumerate.h"
#include "VELDMOD/core/src/Device.h"

namespace Schema {
class Array;
}

namespace Operations {

class QuickConfigurationRereadPredicate : public DeferredLogicalReenumeratePredicate {
public:
    // drives: the device numbers of the drives whose arrays are named.
    QuickConfigurationRereadPredicate(const Common::shared_ptr<Core::Device>& controller,
                                      std::vector<std::uint16_t> drives);

    // The next step's reread: the arrays of drives are named, and what the table holds of each
    // array is taken as the controller's children are now (before the reread). The controller's
    // tree mutex is held.
    void NextStep(std::vector<std::uint16_t> drives);

    // LogicalReenumeratePredicate's answers, with the untouched arrays and logical drives left
    // out, from one look at the device's type: every pass asks them of every device it reaches.
    bool ShouldReadChildren(Common::shared_ptr<Core::Device> device,
                            const std::string& operationName) override;
    bool ShouldReadDevice(Common::shared_ptr<Core::Device> device,
                          const std::string& operationName) override;
    bool VisitDevice(Common::shared_ptr<Core::Device> device, bool) override;
    bool ShouldMarkChildren(Common::shared_ptr<Core::Device> device) override;
    bool KeepsAssociations(Common::shared_ptr<Core::Device> device) override;
    bool LeavesAsIs(const Common::shared_ptr<Core::Device>& device) override;
    bool PassesOver(Core::Device& child) override;

private:
    // Untouched: an array not named, or a logical drive below one.
    enum class Kind {
        Other,
        Controller,
        Array,
        LogicalDrive,
        UntouchedArray,
        UntouchedLogicalDrive,
        Enclosure,
        Port
    };
    static bool IsUntouched(Kind kind) {
        return kind == Kind::UntouchedArray || kind == Kind::UntouchedLogicalDrive;
    }

    // A pass asks a device's kind several times in a row (once per operation of its class): the
    // last answer is kept with the tree generation it was found under, which any change of what
    // it was read from (a type, a parent, an array's number or drives) advances.
    Kind KindOf(const Common::shared_ptr<Core::Device>& device) const;
    Kind KindOf(Core::Device& device) const;
    Kind FindKind(Core::Device& device) const;

    Common::shared_ptr<Core::Device> controller_;
    std::vector<std::uint16_t> drives_;
    // The arrays before the step's reread (held, so that no new one takes an old one's address,
    // also once one has left the tree) and, by address, their numbers then. The generation
    // advances at nearly every step of a pass, so each array also keeps the content stamp of its
    // attributes under which its type was last found to be an array: while the stamp is the same,
    // so is the type, and only its number and drives are looked at again.
    struct Before {
        Schema::Array* array;
        std::uint16_t number;
        mutable std::uint64_t arrayStamp = 0;
        // A valid array among the controller's children before the step's reread: one that is
        // not is asked about as one that joined since.
        bool counted = true;
        // Its place in order_ while counted.
        std::size_t place = 0;
    };
    std::vector<Common::shared_ptr<Core::Device>> arrays_;
    std::unordered_map<const Core::Device*, Before> before_;
    // The counted arrays in the controller's child order: every pass asks of them one after
    // another in that order, so the one after the last found is looked at before the table.
    struct Counted {
        const Core::Device* device;
        const Before* before;
    };
    std::vector<Counted> order_;
    mutable std::size_t next_ = 0;
    void Count(const Core::Device* device, Before& before);
    // The counted entry of device; null when it has none.
    const Before* CountedBefore(const Core::Device& device) const;
    bool NamedArray(const Before& before) const;
    // The last device asked, its kind and the generation then. A device leaves the tree, and can
    // free its address for another, only through a change that advances the generation.
    struct Known {
        const Core::Device* device = nullptr;
        std::uint64_t generation = 0;
        Kind kind = Kind::Other;
    };
    mutable Known last_;
};

}  // namespace Operations
