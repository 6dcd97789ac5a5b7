#include "STORAGEMOD/operations/src/diagnostics/ReadDeviceDiagnosticInfo.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "COMMANDMOD/catalogue/src/StructureCatalogue.h"
#include "COMMANDMOD/catalogue/src/StructureProxy.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/schema/src/array/Array.h"
#include "STORAGEMOD/schema/src/array/LogicalDrive.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/controller/ExternalArrayController.h"
#include "STORAGEMOD/schema/src/controller/HostBusAdapter.h"
#include "STORAGEMOD/schema/src/drive/NonQuorvexPhysicalDrive.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "STORAGEMOD/schema/src/drive/TapeDrive.h"
#include "STORAGEMOD/schema/src/enclosure/DriveCage.h"
#include "STORAGEMOD/schema/src/enclosure/Expander.h"
#include "STORAGEMOD/schema/src/enclosure/SEP.h"
#include "STORAGEMOD/schema/src/enclosure/StorageEnclosure.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/Filter.h"
#include "VELDMOD/core/src/SharedFilter.h"

namespace Operations {

namespace {

constexpr char kDriveStatusStructure[] = "PHYSICAL_DRIVE_STATUS";
constexpr const char* kEncryptionMembers[] = {"sEncryptionKeyName", "bEncryptionFlags",
                                              "wDriveEncryptionFlags"};
constexpr const char* kAuthenticationMembers[] = {"bDriveAuthentication", "bVexlockAuthentication",
                                                  "bVexlockApplicationVersion",
                                                  "bVexlockBootloaderVersion"};

// A structure view that also hands out the catalogue's own copy of a field name, so member nodes
// can hold it as a pointer, and opens its elements as views of its own kind.
class DiagnosticStructureView : public StructureProxy {
public:
    using StructureProxy::StructureProxy;

    const char* StableFieldName(const std::string& field) const {
        const StructureCatalogue::FieldInfo* entry = GetCatalogue().FieldEntry(GetIndex(), field);
        return entry != nullptr ? entry->name.c_str() : "";
    }
    bool IsPresent(const StructureCatalogue::FieldInfo* entry) const {
        return entry != nullptr && InBuffer(entry->offset, entry->size);
    }
    // The field's value as FieldText gives it, with its formatter found already (none: hex).
    std::string Text(const StructureCatalogue::FieldInfo& entry,
                     const Common::shared_ptr<TypeProxy>& formatter) const {
        std::string text;
        if (!InBuffer(entry.offset, entry.size)) return text;
        const unsigned char* at = Data() + entry.offset;
        if (formatter)
            formatter->Write(at, entry.size, text);
        else
            HexTypeProxy().Write(at, entry.size, text);
        return text;
    }
    const StructureCatalogue::Catalogue& Catalogue() const { return GetCatalogue(); }
    const TypeProxyRegistry& Formatters() const { return GetFormatters(); }
    DiagnosticStructureView Element(const std::string& field, std::uint64_t index) const {
        std::size_t structure = 0;
        std::uint64_t start = 0;
        std::uint64_t length = 0;
        if (!LocateElement(field, index, structure, start, length) || length == 0)
            return DiagnosticStructureView(GetCatalogue(), GetFormatters(), std::string_view(),
                                           nullptr, 0);
        return DiagnosticStructureView(GetCatalogue(), GetFormatters(), structure, Data() + start,
                                       length);
    }
};

using ExclusionList = Common::vector<ReadDeviceDiagnosticInfo::tBlackListType>;

// The names are measured once and compared as views, length first: a listed structure's every
// field is looked for in the list.
bool ListNamesMembersOf(const ExclusionList& list, const char* structure) {
    if (structure == nullptr) return false;
    const std::string_view structureName(structure);
    for (const ReadDeviceDiagnosticInfo::tBlackListType& entry : list)
        if (std::string_view(entry.structure) == structureName) return true;
    return false;
}

bool ListExcludes(const ExclusionList& list, const char* structure, const char* member) {
    if (structure == nullptr || member == nullptr) return false;
    const std::string_view structureName(structure), memberName(member);
    for (const ReadDeviceDiagnosticInfo::tBlackListType& entry : list)
        if (std::string_view(entry.member) == memberName &&
            std::string_view(entry.structure) == structureName)
            return true;
    return false;
}

// The exclusion questions of a decoding: put to the operation, which builds its list for the
// device on the first one, or to a copy of a list made before.
class Exclusions {
public:
    Exclusions(ReadDeviceDiagnosticInfo& operation, Core::DevicePtr device)
        : operation_(&operation), device_(std::move(device)) {}
    explicit Exclusions(const ExclusionList& list) : list_(&list) {}

    bool NamesMembersOf(const char* structure) {
        return operation_ != nullptr ? operation_->ExcludesMembersOf(structure, device_)
                                     : ListNamesMembersOf(*list_, structure);
    }
    bool Excludes(const char* structure, const char* member) {
        return operation_ != nullptr ? operation_->IsFieldExcluded(structure, member, device_)
                                     : ListExcludes(*list_, structure, member);
    }

private:
    ReadDeviceDiagnosticInfo* operation_ = nullptr;
    Core::DevicePtr device_;
    const ExclusionList* list_ = nullptr;
};

void DecodeView(Exclusions& exclusions, const DiagnosticStructureView& view,
                const char* structureName, const ReadDeviceDiagnosticInfo::Node& node);

// The attribute map a node holds, to fill in place (null when the node holds something else).
Core::AttributeMap* HeldMap(const ReadDeviceDiagnosticInfo::Node& node) {
    return node ? node->second.GetValue().Get<Core::AttributeMap>() : nullptr;
}

// What DecodeView needs of a field that depends on the field alone: made once per field on each
// thread, and made again when the catalogue or the formatter registry gained entries (either
// may change the answers) or the field at that address is another one.
struct FieldPlan {
    const StructureCatalogue::Catalogue* catalogue = nullptr;
    const TypeProxyRegistry* formatters = nullptr;
    std::size_t structures = 0, formatterCount = 0;
    const char* nameText = nullptr;
    std::uint64_t size = 0, offset = 0;
    std::string storedType;

    bool described = false;
    std::string type;
    bool isStructure = false;
    bool secret = false;
    Common::shared_ptr<TypeProxy> formatter;
    bool reserved = false;
    // The map entries every member of the field holds alike ({TYPE, SIZE, OFFSET, NAME}, sharing
    // what they hold): a member-structure node and a value member's leaf share it.
    Core::AttributeMap memberTemplate;
    Core::AttributeValue memberShared;
    // For a nested-structure field, the maps of its instances ({OFFSET, SIZE}) by position, made
    // as instances are first decoded, for elements of instanceSize bytes: the instances of every
    // drive share them.
    std::vector<Core::AttributeValue> instances;
    std::uint64_t instanceSize = 0;
};

// The map of the instance at index of a nested-structure field whose elements are elementSize
// bytes: {OFFSET: index * elementSize, SIZE: elementSize}, shared.
const Core::AttributeValue& InstanceMap(FieldPlan& plan, std::uint64_t index,
                                        std::uint64_t elementSize) {
    if (plan.instanceSize != elementSize) {
        plan.instances.clear();
        plan.instanceSize = elementSize;
    }
    while (plan.instances.size() <= index) {
        Core::AttributeMap map;
        map[ATTR_NAME_OFFSET] = Core::AttributeValue(plan.instances.size() * elementSize);
        map[ATTR_NAME_SIZE] = Core::AttributeValue(elementSize);
        plan.instances.emplace_back(map);
    }
    return plan.instances[index];
}

// Whether the node holds a map whose SIZE is size, read without making a shared map its own.
bool HoldsSize(const ReadDeviceDiagnosticInfo::Node& node, std::uint64_t size) {
    const Core::AttributeValue& value = node->second;
    const Core::AttributeMap* map = value.Get<Core::AttributeMap>();
    if (map == nullptr) return false;
    const auto found = map->Find(ATTR_NAME_SIZE);
    if (found == map->End()) return false;
    const std::uint64_t* held = found->second.Get<std::uint64_t>();
    return held != nullptr && *held == size;
}

const std::string& MemberStructureInstanceKindText() {
    static const std::string* const kind = new std::string(ATTR_NAME_MEMBER_STRUCTURE_INSTANCE);
    return *kind;
}

// The instances of a nested-structure field under its member node.
void DecodeNestedField(Exclusions& exclusions, const DiagnosticStructureView& view,
                       const std::string& field, FieldPlan& plan,
                       const ReadDeviceDiagnosticInfo::Node& member) {
    const std::uint64_t count = view.GetElementCount(field);
    for (std::uint64_t i = 0; i < count; ++i) {
        const DiagnosticStructureView element = view.Element(field, i);
        // The node shares the map of the instance's position, where DecodeView finds its size;
        // an element DecodeView does not decode has its offset alone.
        ReadDeviceDiagnosticInfo::Node instance;
        if (element.IsValid()) {
            instance = ReadDeviceDiagnosticInfo::Node(std::make_shared<Core::AttributeComposite>(
                MemberStructureInstanceKindText(), InstanceMap(plan, i, element.GetSize())));
            member->ReceiveComposite(instance);
        } else {
            instance = ReadDeviceDiagnosticInfo::AddNode(
                member, ATTR_NAME_MEMBER_STRUCTURE_INSTANCE, Core::AttributeMap());
            (*HeldMap(instance))[ATTR_NAME_OFFSET] = Core::AttributeValue(i * element.GetSize());
        }
        // The exclusions name the element structure, not the enclosing one.
        DecodeView(exclusions, element, element.GetName().c_str(), instance);
    }
}

// The plans of a structure's fields, by field position, kept per field list (one lookup per
// structure decoded, not one per field).
using FieldPlans = std::vector<FieldPlan>;

FieldPlans& PlansOf(const std::vector<StructureCatalogue::FieldInfo>& fields) {
    thread_local std::unordered_map<const std::vector<StructureCatalogue::FieldInfo>*, FieldPlans>
        plans;
    FieldPlans& held = plans[&fields];
    if (held.size() < fields.size()) held.resize(fields.size());
    return held;
}

// The plan of the field at position in fields (PlansOf(fields) given as plans).
FieldPlan& PlanOf(const DiagnosticStructureView& view, FieldPlans& plans,
                  const std::vector<StructureCatalogue::FieldInfo>& fields, std::size_t position,
                  std::size_t structures, std::size_t formatterCount) {
    const StructureCatalogue::FieldInfo& field = fields[position];
    FieldPlan& plan = plans[position];
    if (plan.catalogue == &view.Catalogue() && plan.formatters == &view.Formatters() &&
        plan.structures == structures && plan.formatterCount == formatterCount &&
        plan.nameText == field.name.c_str() && plan.size == field.size &&
        plan.offset == field.offset && plan.storedType == field.type)
        return plan;
    FieldPlan made;
    made.catalogue = &view.Catalogue();
    made.formatters = &view.Formatters();
    made.structures = structures;
    made.formatterCount = formatterCount;
    made.nameText = field.name.c_str();
    made.size = field.size;
    made.offset = field.offset;
    made.storedType = field.type;
    std::uint64_t size = 0, offset = 0;
    made.described = view.GetFieldInfo(&field, made.type, size, offset, made.isStructure);
    made.secret = view.IsSecret(&field);
    made.formatter = view.Formatters().Find(field.type);
    made.reserved = made.type == "RESERVED" || made.type == "RESERVED []";
    made.memberTemplate[ATTR_NAME_TYPE] = Core::AttributeValue(made.type);
    made.memberTemplate[ATTR_NAME_SIZE] = Core::AttributeValue(size);
    made.memberTemplate[ATTR_NAME_OFFSET] = Core::AttributeValue(offset);
    made.memberTemplate[ATTR_NAME_NAME].Assign(field.name.c_str());
    made.memberShared = Core::AttributeValue(made.memberTemplate);
    plan = std::move(made);
    return plan;
}

// A member-structure node of the field: it shares the field's template map (a change to the
// node's map would make it the node's own first).
ReadDeviceDiagnosticInfo::Node AddDecodedMemberNode(const ReadDeviceDiagnosticInfo::Node& parent,
                                                    const std::string& kind,
                                                    const FieldPlan& plan) {
    const ReadDeviceDiagnosticInfo::Node member(
        std::make_shared<Core::AttributeComposite>(kind, plan.memberShared));
    parent->ReceiveComposite(member);
    return member;
}

// The node kinds as texts, made once (a node copies its kind's text).
const std::string& MemberKindText() {
    static const std::string* const kind = new std::string(ATTR_NAME_MEMBER);
    return *kind;
}
const std::string& MemberStructureKindText() {
    static const std::string* const kind = new std::string(ATTR_NAME_MEMBER_STRUCTURE);
    return *kind;
}

void DecodeView(Exclusions& exclusions, const DiagnosticStructureView& view,
                const char* structureName, const ReadDeviceDiagnosticInfo::Node& node) {
    if (!view.IsValid() || !node) return;
    if (HoldsSize(node, view.GetSize())) {
        // A shared instance map that has it already.
    } else if (Core::AttributeMap* held = HeldMap(node)) {
        (*held)[ATTR_NAME_SIZE] = Core::AttributeValue(view.GetSize());
    } else {
        Core::AttributeMap sized = node->second.ToAttributeMap();
        sized[ATTR_NAME_SIZE] = Core::AttributeValue(view.GetSize());
        node->second = Core::AttributeValue(sized);
    }
    const std::vector<StructureCatalogue::FieldInfo>* fields = view.FieldEntries();
    if (fields == nullptr) return;
    node->ReserveLeaves(fields->size());
    const std::size_t structures = view.Catalogue().StructureCount();
    const std::size_t formatterCount = view.Formatters().Count();
    // Whether the exclusion list names members of this structure: asked when the first field
    // reaches the question (the list is built then, as a by-field question would build it), and
    // only then is each field looked for in it.
    enum class Listed { kNotAsked, kNone, kSome } listed = Listed::kNotAsked;
    FieldPlans& plans = PlansOf(*fields);
    // Every by-name question about a field answers for the first field of its name, which the
    // catalogue notes with each field.
    for (const StructureCatalogue::FieldInfo& field : *fields) {
        const std::size_t first = field.firstOfName;
        if (first >= fields->size()) continue;
        const StructureCatalogue::FieldInfo* entry = &(*fields)[first];
        FieldPlan& plan = PlanOf(view, plans, *fields, first, structures, formatterCount);
        if (!plan.described) continue;
        // Only what arrived wholly is shown; a secret never is.
        if (!view.IsPresent(entry)) continue;
        if (!plan.isStructure && plan.secret) continue;
        if (listed == Listed::kNotAsked)
            listed = exclusions.NamesMembersOf(structureName) ? Listed::kSome : Listed::kNone;
        if (listed == Listed::kSome && exclusions.Excludes(structureName, entry->name.c_str()))
            continue;
        if (plan.reserved) continue;

        if (plan.isStructure) {
            const ReadDeviceDiagnosticInfo::Node member =
                AddDecodedMemberNode(node, MemberStructureKindText(), plan);
            DecodeNestedField(exclusions, view, field.name, plan, member);
            continue;
        }
        // A value member is a leaf of the structure: its node is made only when a reader asks.
        node->ReceiveLeaf(&MemberKindText(), plan.memberShared, ATTR_NAME_VALUE,
                          view.Text(*entry, plan.formatter));
    }
}

// Available unless an array controller at or above the device is in (or about to start) an online
// firmware activation.
class ReadDeviceDiagnosticInfoFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        if (!device) return Core::FilterReturn();
        // An array controller above is also the owning controller the activation check reads.
        const Common::shared_ptr<Core::Device> controller =
            Schema::FindArrayControllerAbove(device);
        if (!controller) return Core::FilterReturn();
        return FilterOFAStatus(1).ApplyToController(controller);
    }
};

}  // namespace

namespace {
thread_local DecodingAside* t_openAside = nullptr;
}  // namespace

DecodingAside::DecodingAside() : outer_(t_openAside) {
    t_openAside = this;
}

DecodingAside::~DecodingAside() {
    t_openAside = outer_;
}

DecodingAside::Jobs DecodingAside::Take() {
    Jobs taken;
    taken.swap(jobs_);
    return taken;
}

DecodingAside* DecodingAside::Current() {
    return t_openAside;
}

void DecodingAside::Leave(std::function<void()> job) {
    jobs_.push_back(std::move(job));
}

ReadDeviceDiagnosticInfo::ReadDeviceDiagnosticInfo() : Core::DeviceOperation(0) {
    RegisterFormatters();
}

ReadDeviceDiagnosticInfo::~ReadDeviceDiagnosticInfo() = default;

void ReadDeviceDiagnosticInfo::RegisterFormatters() {
    static std::once_flag once;
    std::call_once(once, [] { RegisterStandardTypeProxies(); });
}

Common::shared_ptr<Core::Filter> ReadDeviceDiagnosticInfo::pFilterImpl() const {
    return Core::SharedFilter<ReadDeviceDiagnosticInfoFilter>();
}

ReadDeviceDiagnosticInfo::Node ReadDeviceDiagnosticInfo::PublishRoot(
    Core::Device& device, const char* typeWord, Core::OperationReturn& result) {
    Core::AttributeMap rootMap;
    rootMap[ATTR_NAME_TYPE].Assign(typeWord);
    rootMap[ATTR_NAME_ASSOCIATION] = Core::AttributeValue(MakeUniqueIdKey(device));
    const Node root(
        new Core::AttributeComposite(ATTR_NAME_DIAGNOSTIC_DATA, Core::AttributeValue(rootMap)));
    Core::AttributeSubscriber::SetAttributeUnlessEmpty(
        result, Core::Attribute(ATTR_NAME_DIAGNOSTIC_DATA, Core::AttributeValue(root)));
    return root;
}

Core::OperationReturn ReadDeviceDiagnosticInfo::RootOnly(Core::Device& device,
                                                         const char* typeWord) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    PublishRoot(device, typeWord, result);
    return result;
}

Core::OperationReturn ReadDeviceDiagnosticInfo::visit(Schema::Array& device) {
    return RootOnly(device, ATTR_VALUE_TYPE_ARRAY);
}
Core::OperationReturn ReadDeviceDiagnosticInfo::visit(Schema::ExternalArrayController& device) {
    return VisitExternalArrayController(device);
}
Core::OperationReturn ReadDeviceDiagnosticInfo::visit(Schema::DriveCage& device) {
    return VisitDriveCage(device);
}
Core::OperationReturn ReadDeviceDiagnosticInfo::visit(Schema::Expander& device) {
    return VisitExpander(device);
}
Core::OperationReturn ReadDeviceDiagnosticInfo::visit(Schema::HostBusAdapter& device) {
    return VisitHostBusAdapter(device);
}
Core::OperationReturn ReadDeviceDiagnosticInfo::visit(Schema::LogicalDrive& device) {
    return VisitLogicalDrive(device);
}

void ReadDeviceDiagnosticInfo::DecodeStructure(const char* name, const void* data,
                                               std::uint64_t length, Node node,
                                               Core::DevicePtr device) {
    DecodeStructure(StructureCatalogue::Global(), GlobalTypeProxyRegistry(), name, data, length,
                    node, device);
}

void ReadDeviceDiagnosticInfo::DecodeStructure(const StructureCatalogue::Catalogue& catalogue,
                                               const TypeProxyRegistry& formatters,
                                               const char* name, const void* data,
                                               std::uint64_t length, Node node,
                                               Core::DevicePtr device) {
    if (name == nullptr) return;
    const DiagnosticStructureView view(catalogue, formatters, name, data, length);
    Exclusions exclusions(*this, std::move(device));
    DecodeView(exclusions, view, name, node);
}

void ReadDeviceDiagnosticInfo::DecodeStructureAside(const char* name, const void* data,
                                                    std::uint64_t length, Node node,
                                                    Core::DevicePtr device, AfterDecoding then) {
    DecodingAside* aside = DecodingAside::Current();
    if (aside == nullptr || name == nullptr) {
        DecodeStructure(name, data, length, node, device);
        if (then)
            then(std::span(static_cast<const std::uint8_t*>(data), data != nullptr ? length : 0));
        return;
    }
    // The list as the first question would have built it now.
    if (!exclusionsBuilt_ && device) BuildFieldExclusions(device);
    if (!exclusionsAside_) exclusionsAside_ = std::make_shared<const ExclusionList>(exclusions_);
    const auto* from = static_cast<const std::uint8_t*>(data);
    std::vector<std::uint8_t> bytes(from, from != nullptr ? from + length : from);
    aside->Leave([name, held = from != nullptr, bytes = std::move(bytes), node = std::move(node),
                  list = exclusionsAside_, then = std::move(then)] {
        const DiagnosticStructureView view(StructureCatalogue::Global(), GlobalTypeProxyRegistry(),
                                           name, held ? bytes.data() : nullptr, bytes.size());
        Exclusions exclusions(*list);
        DecodeView(exclusions, view, name, node);
        if (then) then(bytes);
    });
}

bool ReadDeviceDiagnosticInfo::ExcludesMembersOf(const char* structure, Core::DevicePtr device) {
    if (!exclusionsBuilt_ && device) BuildFieldExclusions(device);
    return ListNamesMembersOf(exclusions_, structure);
}

bool ReadDeviceDiagnosticInfo::IsFieldExcluded(const char* structure, const char* member,
                                               Core::DevicePtr device) {
    if (!exclusionsBuilt_ && device) BuildFieldExclusions(device);
    return ListExcludes(exclusions_, structure, member);
}

void ReadDeviceDiagnosticInfo::BuildFieldExclusions(const Core::DevicePtr& device) {
    exclusionsBuilt_ = true;
    exclusions_.Clear();
    exclusionsAside_.reset();
    const Core::DevicePtr controller = Schema::FindOwningController(device);
    if (!controller) return;
    if (!controller->IsAttributeTrue(ATTR_NAME_ENCRYPTION_SUPPORTED))
        for (const char* member : kEncryptionMembers)
            exclusions_.PushBack(tBlackListType{kDriveStatusStructure, member});
    if (!controller->IsAttributeTrue(ATTR_NAME_DRIVE_AND_CARRIER_AUTHENTICATION_SUPPORT))
        for (const char* member : kAuthenticationMembers)
            exclusions_.PushBack(tBlackListType{kDriveStatusStructure, member});
}

void ReadDeviceDiagnosticInfo::ResetFieldExclusions() {
    exclusions_.Clear();
    exclusionsBuilt_ = false;
    exclusionsAside_.reset();
}

ReadDeviceDiagnosticInfo::Node ReadDeviceDiagnosticInfo::FindChildByName(const Node& parent,
                                                                         const std::string& name) {
    if (parent && parent->LeafCount() > 0) {
        // Only the member asked for becomes a node; the structure's names are indexed once for
        // the decoder's many searches.
        const std::size_t found = parent->FindLeafByName(ATTR_NAME_NAME, name);
        if (found < parent->LeafCount()) return parent->ExpandLeaf(found);
    } else if (parent) {
        for (auto it = parent->ChildrenBegin(); it != parent->ChildrenEnd(); ++it) {
            // The held map read in place: a copy of every child's map would cost more than the
            // search.
            const Core::AttributeMap* map = (*it)->GetValue().Get<Core::AttributeMap>();
            if (map == nullptr) {
                if (name.empty()) return *it;
                continue;
            }
            const auto entry = map->Find(ATTR_NAME_NAME);
            if (entry != map->End() ? Core::MatchesAttributeValue(name, entry->second)
                                    : name.empty())
                return *it;
        }
    }
    return Node(new Core::AttributeComposite());
}

ReadDeviceDiagnosticInfo::Node ReadDeviceDiagnosticInfo::AddNode(const Node& parent,
                                                                 const char* kind,
                                                                 const Core::AttributeMap& value) {
    // The kind's text is copied once into the node (a text made of it first would be one more).
    const Node node(std::make_shared<Core::AttributeComposite>());
    node->first = kind;
    node->second = Core::AttributeValue(value);
    if (parent) parent->ReceiveComposite(node);
    return node;
}

ReadDeviceDiagnosticInfo::Node ReadDeviceDiagnosticInfo::AddNode(const Node& parent,
                                                                 const char* kind,
                                                                 Core::AttributeMap&& value) {
    const Node node(std::make_shared<Core::AttributeComposite>());
    node->first = kind;
    node->second = Core::AttributeValue(Core::AttributeMap());
    *HeldMap(node) = std::move(value);
    if (parent) parent->ReceiveComposite(node);
    return node;
}

void ReadDeviceDiagnosticInfo::AddMemberLeaf(const Node& parent, const Core::AttributeValue& shared,
                                             std::string value) {
    if (parent) parent->ReceiveLeaf(&MemberKindText(), shared, ATTR_NAME_VALUE, std::move(value));
}

ReadDeviceDiagnosticInfo::Node ReadDeviceDiagnosticInfo::AddStructureNode(const Node& parent,
                                                                          const char* name) {
    Core::AttributeMap map;
    map[ATTR_NAME_NAME].Assign(name);
    return AddNode(parent, ATTR_NAME_STRUCTURE, std::move(map));
}

void ReadDeviceDiagnosticInfo::AddTextMember(const Node& parent, const char* name,
                                             const std::string& value) {
    Core::AttributeMap map;
    map[ATTR_NAME_TYPE].Assign("char []");
    map[ATTR_NAME_SIZE] = Core::AttributeValue(static_cast<std::uint64_t>(value.size()));
    map[ATTR_NAME_NAME].Assign(name);
    map[ATTR_NAME_VALUE] = Core::AttributeValue(value);
    AddNode(parent, ATTR_NAME_MEMBER, std::move(map));
}

bool ReadDeviceDiagnosticInfo::IsBitSet(const unsigned char* map, std::uint64_t bit) {
    if (bit > 127 || map == nullptr) return false;
    return ((map[bit / 8] >> (bit % 8)) & 1u) != 0;
}

ReadDeviceDiagnosticInfo::BitMap ReadDeviceDiagnosticInfo::CopyUpTo16Bytes(
    const void* data, const std::uint64_t& size) {
    BitMap map{};
    if (data != nullptr)
        std::memcpy(map.data(), data, static_cast<std::size_t>(std::min<std::uint64_t>(size, 16)));
    return map;
}

Core::AttributeMap ReadDeviceDiagnosticInfo::MakeUniqueIdKey(Core::Device& device) {
    Core::AttributeMap key;
    key[ATTR_NAME_UNIQUE_ID] = Core::AttributeValue(device.GetAttributeString(ATTR_NAME_UNIQUE_ID));
    return key;
}

Core::AttributeMap ReadDeviceDiagnosticInfo::MakeDeviceNumberKey(unsigned short deviceNumber) {
    Core::AttributeMap key;
    key[ATTR_NAME_DEVICE_NUMBER].Assign(deviceNumber);
    return key;
}

Core::AttributeMap ReadDeviceDiagnosticInfo::MakeDeviceNumberKey(unsigned short driveIndex,
                                                                 const Core::DevicePtr& device) {
    return MakeDeviceNumberKey(DeviceNumberFromDriveIndex(driveIndex, device));
}

Core::AttributeMap ReadDeviceDiagnosticInfo::MakeLogicalDriveKey(unsigned short driveNumber) {
    Core::AttributeMap key;
    key[ATTR_NAME_TYPE].Assign(static_cast<const char*>(ATTR_VALUE_TYPE_LOGICAL_DRIVE));
    key[ATTR_NAME_DRIVE_NUMBER].Assign(driveNumber);
    return key;
}

unsigned short ReadDeviceDiagnosticInfo::DeviceNumberFromDriveIndex(unsigned short driveIndex,
                                                                    const Core::DevicePtr& device) {
    const Core::DevicePtr adapter = Schema::FindOwningAdapter(device);
    if (!adapter) return driveIndex;
    Core::DeviceFinder finder(adapter);
    finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_ARRAY_CONTROLLER));
    const Core::DevicePtr controller = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
    if (!controller || !controller->HasAttribute(ATTR_NAME_DRIVES_PER_PORT)) return driveIndex;
    const std::string text = controller->GetAttributeString(ATTR_NAME_DRIVES_PER_PORT);
    unsigned long perPort = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), perPort);
    if (error != std::errc() || end != text.data() + text.size()) return driveIndex;
    return static_cast<unsigned short>((driveIndex / 7) * perPort + driveIndex % 7);
}

const char* ReadDeviceDiagnosticInfo::FanModuleStatusText(unsigned code) {
    static constexpr const char* kTexts[] = {
        ATTR_VALUE_FAN_MODULE_STATUS_OK, ATTR_VALUE_FAN_MODULE_STATUS_DEGRADED,
        ATTR_VALUE_FAN_MODULE_STATUS_FAILED, ATTR_VALUE_FAN_MODULE_STATUS_MISSING};
    return kTexts[code & 3u];
}

const char* ReadDeviceDiagnosticInfo::PowerSupplyModuleStatusText(unsigned code) {
    static constexpr const char* kTexts[] = {ATTR_VALUE_POWER_SUPPLY_MODULE_STATUS_OK,
                                             ATTR_VALUE_POWER_SUPPLY_MODULE_STATUS_DEGRADED,
                                             ATTR_VALUE_POWER_SUPPLY_MODULE_STATUS_FAILED,
                                             ATTR_VALUE_POWER_SUPPLY_MODULE_STATUS_MISSING};
    return kTexts[code & 3u];
}

std::string ReadDeviceDiagnosticInfo::CharFieldText(const void* data, std::uint64_t length) {
    if (data == nullptr) return std::string();
    return std::string(static_cast<const char*>(data), static_cast<std::size_t>(length));
}

std::string ReadDeviceDiagnosticInfo::FormatByte(const void* data) {
    return FormatNumber<unsigned char>(data, 1);
}

std::string ReadDeviceDiagnosticInfo::FormatWord(const void* data) {
    return FormatNumber<unsigned short>(data, 2);
}

std::string ReadDeviceDiagnosticInfo::FormatDword(const void* data) {
    return FormatNumber<int>(data, 4);
}

}  // namespace Operations
