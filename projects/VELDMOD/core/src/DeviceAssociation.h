// Associations: named relations from a device to a list of others (an array's data drives, its
// spares, a port's devices ...) outside the tree's containment. DeviceAssociation keeps its
// ASSOCIATION_* name and the devices in the order received, sharing ownership, without a duplicate
// check; a device keeps one association per name. DeviceAssociationOperation is the base of the
// association operations (kind 3, action mask 7): it keeps the partner type, searches a source's
// partners (every device of the type below the root, depth first, the source not excluded) and ends
// with Link, which looks for the member first, so a rerun adds nothing. A predicate's flag 2
// records the partner in the source's association, 1 the source in the partner's, 3 both.
// AssociationIndexScope: while one lives on a thread, searches reuse a root's candidates and a
// keyed predicate gets only those whose key the source names. No locks of their own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "COMMON/inc/Containers.h"
#include "COMMON/inc/SharedPtr.h"
#include "VELDMOD/core/src/DeviceOperation.h"
#include "VELDMOD/core/src/DevicePtr.h"

namespace Core {

class Device;
class DeviceAssociation;

using DeviceList = Common::list<Common::shared_ptr<Device>>;
using DeviceAssociationList = Common::list<Common::shared_ptr<DeviceAssociation>>;

// Receiver of devices (discovered children, associated partners).
class DeviceSubscriber {
public:
    virtual ~DeviceSubscriber() = default;
    // Takes device; answers whether it was added as new.
    virtual bool ReceiveDevice(Common::shared_ptr<Device> device) = 0;
    // Removes device (compared by identity); answers the position after it, the end when absent.
    virtual DeviceList::iterator RemoveDevice(Common::shared_ptr<Device> device) = 0;
};

class DeviceAssociation : public DeviceSubscriber {
public:
    // No devices. The name is held as its process-wide copy (InternAttributeName): thousands of
    // associations of a reread share a few names.
    explicit DeviceAssociation(const std::string& name);
    ~DeviceAssociation() override = default;

    const std::string& GetName() const { return *name_; }
    // Appends device at the end; always true.
    bool ReceiveDevice(Common::shared_ptr<Device> device) override;
    // Removes the first entry holding the same device object.
    DeviceList::iterator RemoveDevice(Common::shared_ptr<Device> device) override;
    // Some entry holds the same device object.
    bool ContainsDevice(const Common::shared_ptr<Device>& device) const;

    DeviceList::iterator DevicesBegin() { return devices_.Begin(); }
    DeviceList::iterator DevicesEnd() { return devices_.End(); }
    DeviceList::const_iterator DevicesBegin() const { return devices_.Begin(); }
    DeviceList::const_iterator DevicesEnd() const { return devices_.End(); }
    std::size_t DeviceCount() const { return devices_.Size(); }

private:
    // From this many members on, the members are counted by object, so that linking each of the
    // thousands of drives of a controller does not scan the list every time.
    static constexpr std::size_t kCountedFrom = 16;

    // Entries per member object, in one open-addressed array (linear probing; a slot with count
    // 0 is free): a reread links thousands of drives into fresh associations, which a map of
    // nodes would allocate one by one.
    class MemberCounts {
    public:
        bool Empty() const { return used_ == 0; }
        void Add(const Device* member);
        // One entry of member less; nothing when member is not counted.
        void Remove(const Device* member);
        bool Contains(const Device* member) const;

    private:
        struct Slot {
            const Device* member = nullptr;
            std::size_t count = 0;
        };
        std::size_t Home(const Device* member) const;
        std::vector<Slot> slots_;
        std::size_t used_ = 0;
    };

    const std::string* const name_;
    DeviceList devices_;
    MemberCounts counts_;
};

// Receiver of associations (the device that holds them).
class DeviceAssociationSubscriber {
public:
    virtual ~DeviceAssociationSubscriber() = default;
    // Replaces an association of the same name; answers whether association was stored (an empty
    // one is not, and still removes the older one).
    virtual bool AddAssociation(Common::shared_ptr<DeviceAssociation> association) = 0;
    // Removes that association object; answers the position after it, the end when absent.
    virtual DeviceAssociationList::iterator RemoveAssociation(
        Common::shared_ptr<DeviceAssociation> association) = 0;
};

// Base of what hands associations to devices.
class DeviceAssociationPublisher {
public:
    virtual ~DeviceAssociationPublisher() = default;
    // owner.AddAssociation(association).
    static bool PublishAssociation(DeviceAssociationSubscriber& owner,
                                   Common::shared_ptr<DeviceAssociation> association) {
        return owner.AddAssociation(association);
    }
};

class DeviceAssociationOperation : public DeviceOperation, public DeviceAssociationPublisher {
public:
    // The relation test of one association.
    class AssociationPredicate {
    public:
        // Record the source in the partner's association.
        static constexpr std::uint32_t kRecordOnPartner = 1;
        // Record the partner in the source's association.
        static constexpr std::uint32_t kRecordOnSource = 2;

        AssociationPredicate(const std::string& associationName, std::uint32_t flags)
            : associationName_(associationName), flags_(flags) {}
        virtual ~AssociationPredicate() = default;
        // True when source and candidate belong together.
        virtual bool Match(const Common::shared_ptr<Device>& source,
                           const Common::shared_ptr<Device>& candidate) = 0;

        // Narrowing, used only inside an AssociationIndexScope. SourceKeys answers true and the
        // keys a candidate of partnerType must carry to match source (none: nothing can match),
        // or false when every candidate is to be tried. CandidateKey gives a candidate's key
        // (false: it has none and can match no source that names keys). KeyKind names the key
        // function, so predicates with the same one share an index. A key only preselects:
        // Match still decides, and narrowing must never leave out a candidate Match accepts.
        virtual bool SourceKeys(const Common::shared_ptr<Device>& source,
                                const std::string& partnerType, std::vector<std::uint64_t>& keys) {
            (void)source, (void)partnerType, (void)keys;
            return false;
        }
        virtual bool CandidateKey(const Common::shared_ptr<Device>& candidate, std::uint64_t& key) {
            (void)candidate, (void)key;
            return false;
        }
        virtual const char* KeyKind() const { return ""; }

        const std::string& GetAssociationName() const { return associationName_; }
        std::uint32_t GetFlags() const { return flags_; }

    private:
        std::string associationName_;
        std::uint32_t flags_;
    };
    using PredicateList = Common::list<AssociationPredicate*>;

    // partnerType: ATTR_NAME_TYPE value of the devices to relate (may be empty). Action mask 7.
    explicit DeviceAssociationOperation(const std::string& partnerType);
    ~DeviceAssociationOperation() override = default;

    // KIND_ASSOCIATION.
    int GetKind() const override { return KIND_ASSOCIATION; }
    const std::string& GetPartnerType() const { return partnerType_; }

    // Offers every device of the partner type below root to predicate and links each match as its
    // flags say; answers the number of Link requests (one per side recorded, also when the
    // relation was recorded already). An empty root is found above source (the first device whose
    // ATTR_NAME_TYPE is ATTR_VALUE_TYPE_MOD_ROOT); without one the answer is 0.
    std::uint32_t Associate(const Common::shared_ptr<Device>& source,
                            AssociationPredicate& predicate,
                            Common::shared_ptr<Device> root = Common::shared_ptr<Device>());
    // The same with the partners of another type.
    static std::uint32_t AssociateWithType(
        const Common::shared_ptr<Device>& source, AssociationPredicate& predicate,
        const std::string& partnerType,
        Common::shared_ptr<Device> root = Common::shared_ptr<Device>());
    // Associate for each predicate in order (the root found once); the sum of their answers.
    std::uint32_t AssociateAll(const Common::shared_ptr<Device>& source,
                               const PredicateList& predicates,
                               Common::shared_ptr<Device> root = Common::shared_ptr<Device>());
    // The first device above device (itself included) whose ATTR_NAME_TYPE is
    // ATTR_VALUE_TYPE_MOD_ROOT; empty when there is none.
    static Common::shared_ptr<Device> FindRoot(const Common::shared_ptr<Device>& device);

    // Records member in owner's association of that name: appended to an existing association
    // unless it already lists the same object, else in a new association handed to the owner.
    static void Link(const std::string& name, const Common::shared_ptr<Device>& owner,
                     const Common::shared_ptr<Device>& member);

private:
    const std::string partnerType_;
};

// See above. Scopes nest: an inner one starts empty and, when it ends, empties the outer one (the
// tree may have changed meanwhile).
class AssociationIndexScope {
public:
    AssociationIndexScope();
    ~AssociationIndexScope();
    AssociationIndexScope(const AssociationIndexScope&) = delete;
    AssociationIndexScope& operator=(const AssociationIndexScope&) = delete;

    struct Index;
    // The scope alive on this thread; null when none.
    static AssociationIndexScope* Current();
    // false: scopes made afterwards index nothing and every search walks the tree (tests compare
    // the two ways). Process-wide; true at start.
    static void UseIndexes(bool use);
    Index& GetIndex() { return *index_; }

private:
    std::unique_ptr<Index> index_;
    AssociationIndexScope* previous_;
};

}  // namespace Core
