// The report tree: named nodes with sorted text attributes, built once per run and written in four
// formats (0 HTML, 1 JSON, 2 XML, 3 text). The writers know: the root ("ZORReport" or
// "SSDWearGaugeReport") with header "MetaProperty" nodes first, then a "Device" per top-level
// controller; "Device" ("id", "marketingName", "deviceType", "isEmbedded") with "MetaStructure" and
// "Errors" first, then attached devices; "MetaStructure" ("id", "variation") with "MetaProperty"
// and "MetaPropertyStructure" ("id", "value", "metaValue"; rows of cells); "Errors" with "Message"
// nodes ("id", "marketingName", "severity", "message"). A root child with a non-empty
// "marketingName" is a device, any other a header.
// Thread-safety: built by one thread; the current root is swapped under a lock, and the current
// tree is only read.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "COMMON/inc/Containers.h"
#include "COMMON/inc/SharedPtr.h"
#include "COMMON/src/AttributeValue.h"
#include "COMMON/src/Streams.h"
#include "VELDMOD/core/src/DevicePtr.h"

namespace Core {
class AttributeComposite;
class Device;
}  // namespace Core

namespace KVTSDL_PRIVATE {

// The process's end has begun (SDReportHelper::CancelAndRefuse until Readmit): a run's
// reenumerations leave what they have not reached as it is and the writers stop at the next
// device, so that the run ends at once; nothing it would read or write then is needed.
bool ReportsEnding();

struct MetaValueDevice;
class Property;
using PropertyHandle = Common::shared_ptr<Property>;
using PropertyList = std::vector<PropertyHandle>;

enum ReportFormat { kFormatHTML = 0, kFormatJSON = 1, kFormatXML = 2, kFormatText = 3 };
// The line the XML output starts with.
inline constexpr char kXMLDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// Attributes gathered for a node before it takes them in one step (Property::SetAttributes): a
// later value of a key replaces an earlier one, as a later SetAttribute would.
class AttributeBuilder {
public:
    void Set(std::string_view key, std::string value);
    // The same under an interned key (InternReportName).
    void Set(std::uint32_t key, std::string value);
    // The value under key, emptied, to be written in place (a builder kept from node to node
    // keeps the room of its texts).
    std::string& Slot(std::uint32_t key);
    // The value gathered under key; empty when none is.
    std::string_view Get(std::string_view key) const;
    std::string_view Get(std::uint32_t key) const;
    // Room for that many entries.
    void Reserve(std::size_t count) { entries_.reserve(count); }
    // No entries; their room stays for the next node's.
    void Clear() { used_ = 0; }

    struct Entry {
        std::uint32_t key;
        std::string value;
    };
    std::span<const Entry> Entries() const { return {entries_.data(), used_}; }

private:
    // The entries in use come first; the rest are kept for their room.
    std::vector<Entry> entries_;
    std::size_t used_ = 0;
};

// An attribute key interned once, so that the writers' many lookups compare indexes, not texts.
struct ReportKey {
    explicit ReportKey(std::string_view name);
    std::uint32_t index;
};

// One attribute entry as a node's block holds it (see Property): packed once, copied into the
// blocks of many nodes (the entries that the members of one field share).
struct PackedAttribute {
    std::uint32_t key = 0;  // an interned name (InternReportName)
    std::string bytes;
};
PackedAttribute PackAttribute(std::uint32_t key, std::string_view value);
// The same into an entry whose room is used again.
void PackAttribute(PackedAttribute& entry, std::uint32_t key, std::string_view value);
// Whether the interned name a sorts before b: the order of a node's attributes.
bool ReportNameBefore(std::uint32_t a, std::uint32_t b);

// A node keeps its name and attribute keys as pointers into a process-wide table of interned
// names (a report of a thousand drives holds a few hundred thousand nodes over a few dozen keys)
// and its attributes packed in one block, in key order; values are read as views into it.
class Property {
public:
    explicit Property(std::string_view name);
    // Named by an interned name (InternReportName).
    explicit Property(std::uint32_t name);
    virtual ~Property();
    Property(const Property&) = delete;
    Property& operator=(const Property&) = delete;

    // Writes the subtree rooted here; see the formats above.
    virtual void Write(Common::OutputStream& stream, int format, bool ssdWear, int depth) = 0;
    virtual PropertyList::const_iterator ChildrenBegin() const { return Empty().begin(); }
    virtual PropertyList::const_iterator ChildrenEnd() const { return Empty().end(); }
    // Appends the child (no parent link); a plain property takes no children.
    virtual bool AddChild(PropertyHandle child);

    bool HasParent() const { return parent_ != nullptr; }
    // The parent node itself (null without one), for upward walks that need no handle.
    const Property* Parent() const { return parent_; }
    // A handle to the parent sharing the count it is stored under (call only with a parent).
    PropertyHandle GetParent() const { return parent_->GetSelf(); }
    // A handle to this node sharing the count it is stored under; the root when parentless.
    PropertyHandle GetSelf() const;
    bool HasChildren() const { return ChildrenBegin() != ChildrenEnd(); }

    const std::string& GetName() const { return *name_; }
    // The value under key, empty when absent.
    std::string GetAttribute(std::string_view key) const { return std::string(AttributeView(key)); }
    // The same without a copy: valid until the node's attributes next change.
    std::string_view AttributeView(std::string_view key) const;
    std::string_view AttributeView(const ReportKey& key) const;
    // The values under two keys, read in one pass over the attributes (each empty when absent):
    // the writers ask for a value and its meaning at every field.
    void AttributeViews(const ReportKey& first, std::string_view& firstValue,
                        const ReportKey& second, std::string_view& secondValue) const;
    void SetAttribute(std::string_view key, std::string_view value);
    // Every attribute of the builder, in one step.
    void SetAttributes(const AttributeBuilder& attributes);
    // The attributes become exactly the entries given, which are in key order (ReportNameBefore)
    // with no key twice; what the node held before is dropped.
    void SetPackedAttributes(const PackedAttribute* const* entries, std::size_t count);
    // The attributes in key order, as copies.
    std::vector<std::pair<std::string, std::string>> Attributes() const;
    // Calls visit(key, value) for every attribute in key order (key a const std::string&, value a
    // std::string_view), without copies.
    template <class Visit>
    void ForEachAttribute(Visit&& visit) const;
    // The same with the key as its interned index (a std::uint32_t, see InternedReportName).
    template <class Visit>
    void ForEachAttributeKey(Visit&& visit) const;
    // AddChild, then the child's parent link when it was taken.
    bool AdoptChild(const PropertyHandle& child);
    // Room for that many children (a composite; a plain property takes none).
    virtual void ReserveChildren(std::size_t) {}

private:
    friend PropertyHandle MakeReportNode(std::uint32_t name, std::string_view block);
    friend PropertyHandle MakeReportNode(std::uint32_t name, const PackedAttribute* const* entries,
                                         std::size_t count);
    friend PropertyHandle MakeReportNode(std::uint32_t name, const AttributeBuilder& attributes);
    static const PropertyList& Empty();
    struct PackedEntry {
        std::uint32_t key;
        std::string_view value;
    };
    // The block of entries in key order, in a buffer the thread keeps (valid until its next
    // call).
    static std::string_view Pack(const PackedEntry* entries, std::size_t count);
    // The block of the held entries merged with the builder's, as SetAttributes makes it.
    std::string_view Merge(const AttributeBuilder& attributes) const;
    // The block of the packed entries, as SetPackedAttributes takes them.
    static std::string_view Concatenate(const PackedAttribute* const* entries, std::size_t count);
    // A block of its own made from bytes.
    void OwnBlock(std::string_view bytes);

    // A node's attribute block: one of its own (new[]), or one in the node's allocation
    // (MakeReportNode with attributes), which the lowest bit marks.
    class Block {
    public:
        Block() = default;
        ~Block() { Reset(); }
        Block(const Block&) = delete;
        Block& operator=(const Block&) = delete;
        const unsigned char* get() const {
            return reinterpret_cast<const unsigned char*>(bits_ & ~std::uintptr_t{1});
        }
        explicit operator bool() const { return bits_ != 0; }
        void Own(unsigned char* block) {
            Reset();
            bits_ = reinterpret_cast<std::uintptr_t>(block);
        }
        // block is even and outlives this.
        void Borrow(const unsigned char* block) {
            Reset();
            bits_ = reinterpret_cast<std::uintptr_t>(block) | 1;
        }

    private:
        void Reset() {
            if ((bits_ & 1) == 0) delete[] reinterpret_cast<unsigned char*>(bits_);
            bits_ = 0;
        }
        std::uintptr_t bits_ = 0;
    };

    const std::string* name_;
    Property* parent_ = nullptr;
    // count, then per attribute: key index and value length (LEB128), value bytes.
    Block attributes_;
};

// A node name the writers test every node against, interned once: a node holds its name as the
// table's own text, so the test compares two addresses instead of two texts. (A name the full
// table could not take never matches.)
class ReportName {
public:
    explicit ReportName(std::string_view text);
    bool Names(const Property& node) const { return matches_ && &node.GetName() == text_; }

private:
    const std::string* text_;
    bool matches_;
};

// The interned name of an index, and the index of a name (ReportTree.cpp keeps the table).
const std::string& InternedReportName(std::uint32_t index);
std::uint32_t InternReportName(std::string_view name);

namespace PackedAttributes {
// A LEB128 number at at (advanced past it).
inline std::uint32_t ReadNumber(const unsigned char*& at) {
    std::uint32_t value = 0;
    for (int shift = 0;; shift += 7) {
        const unsigned char byte = *at++;
        value |= static_cast<std::uint32_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) return value;
    }
}
// One entry at at (advanced past it): the key index and the value, which is held either in the
// block (its length and bytes) or, for the keys whose values repeat from device to device (a
// field's label, type and size), as the index of an interned name.
inline std::uint32_t ReadEntry(const unsigned char*& at, std::string_view& value) {
    const std::uint32_t head = ReadNumber(at);
    if ((head & 1) != 0) {
        value = InternedReportName(ReadNumber(at));
    } else {
        const std::uint32_t length = ReadNumber(at);
        value = std::string_view(reinterpret_cast<const char*>(at), length);
        at += length;
    }
    return head >> 1;
}
}  // namespace PackedAttributes

template <class Visit>
void Property::ForEachAttributeKey(Visit&& visit) const {
    if (!attributes_) return;
    const unsigned char* at = attributes_.get();
    const std::uint32_t count = PackedAttributes::ReadNumber(at);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string_view value;
        const std::uint32_t key = PackedAttributes::ReadEntry(at, value);
        visit(key, value);
    }
}

template <class Visit>
void Property::ForEachAttribute(Visit&& visit) const {
    ForEachAttributeKey([&visit](std::uint32_t key, std::string_view value) {
        visit(InternedReportName(key), value);
    });
}

// A new composite node (one allocation for the node and its count), named by a text or by an
// interned name.
PropertyHandle MakeReportNode(std::string_view name);
PropertyHandle MakeReportNode(std::uint32_t name);
// The same with its attributes, held in that allocation too: the entries as SetPackedAttributes
// takes them, or the builder's.
PropertyHandle MakeReportNode(std::uint32_t name, const PackedAttribute* const* entries,
                              std::size_t count);
PropertyHandle MakeReportNode(std::uint32_t name, const AttributeBuilder& attributes);
// A new composite node whose block is bytes (Property's layout), in the node's allocation.
PropertyHandle MakeReportNode(std::uint32_t name, std::string_view block);

class PropertyComposite : public Property {
public:
    using Property::Property;
    ~PropertyComposite() override;

    void Write(Common::OutputStream& stream, int format, bool ssdWear, int depth) override;
    PropertyList::const_iterator ChildrenBegin() const override;
    PropertyList::const_iterator ChildrenEnd() const override;
    bool AddChild(PropertyHandle child) override;
    void ReserveChildren(std::size_t count) override;

    // This node and its subtree as XML elements at depth.
    void WriteXML(Common::OutputStream& stream, int depth);
    // The SSD wear gauge script (root only); mode 6 lays structure lists out one item a line.
    void WriteSSDWearJSON(Common::OutputStream& stream, int mode);
    void WriteJSONAttributes(Common::OutputStream& stream, int depth);
    void WriteJSONMetaPropertyList(Common::OutputStream& stream, int mode, int depth,
                                   const std::string& key);
    void WriteJSONDevices(Common::OutputStream& stream, int mode, int depth);

private:
    // Made with the first child: most nodes are fields without any.
    std::unique_ptr<PropertyList> children_;
};

// The process-wide root: a new one named name when name is not empty (or none exists yet).
PropertyHandle GetReportRoot(const std::string& name);
// Makes a tree built aside the current report, of the given kind, in one step, so that a
// rendering on another thread sees the previous report or this one whole.
void SetReportRoot(const PropertyHandle& root, bool ssdWear);

// text with every from replaced by to, left to right, never rescanning a replacement.
std::string ReplaceAll(const std::string& text, const std::string& from, const std::string& to);
// "empty" for an empty value; "metaValue (value)" when a meta value is set; else the value.
std::string GetValueText(const Property& node);
// The same into out, which is emptied first (the writers keep one buffer for every node).
void GetValueText(const Property& node, std::string& out);

// count blanks written to stream, without a text made of them.
void WriteBlanks(Common::OutputStream& stream, std::size_t count);

// Writes to stream the output of one format of the report tree below root.
void WriteHTMLReport(Common::OutputStream& stream, const Property& root);
void WriteTextReport(Common::OutputStream& stream, const Property& root, bool ssdWear);

class ZORStateReporter;

// Runs the part of the device sections that sends no command (rendering the reads' data trees into
// the sections' nodes, hanging nodes under their parents, letting the trees go) while the run's
// thread goes on with the next reads. A job's render part fills only nodes no other job reaches yet
// and runs on a few threads at once; its link part may change earlier jobs' nodes and runs one at a
// time in job order, after its render part and every earlier link part. Renderers reading a device
// take its tree mutex. Run blocks while many jobs wait; Finish (and the destructor) waits for all
// and passes on a job's exception. A finished job is let go on the thread that calls Run, Finish or
// the destructor next, the one that made the trees.
class SectionWorker {
public:
    SectionWorker();
    ~SectionWorker();
    SectionWorker(const SectionWorker&) = delete;
    SectionWorker& operator=(const SectionWorker&) = delete;
    // Without a thread (none could be started) the job runs at once. A job of one part is a link
    // part.
    void Run(std::function<void()> render, std::function<void()> link);
    void Run(std::function<void()> job);
    void Finish();

private:
    struct State;
    // Takes the jobs that have run, unlocks, and lets them go on the calling thread.
    void TakeFinished(std::unique_lock<std::mutex>& lock);
    std::unique_ptr<State> state_;
};

// Renders the current root (static members); an instance builds one report run's tree
// (Generate, ReportDevice: ReportRun.cpp, DeviceSections.cpp) with its progress counters.
class CReportGenerator {
public:
    CReportGenerator();
    virtual ~CReportGenerator();
    CReportGenerator(const CReportGenerator&) = delete;
    CReportGenerator& operator=(const CReportGenerator&) = delete;

    // Builds a new report tree for the selected top-level devices of root (all of them when the
    // selection is empty): header entries, reenumeration, device sections. Answers the last
    // answer of progress (true without one): false when the run was cancelled.
    bool Generate(ZORStateReporter* progress, const std::string& selection, bool thisOnly,
                  bool ssdWear, const Core::DevicePtr& root);
    // The section of device and, unless thisOnly, of every device below it, under parent.
    void ReportDevice(const Core::DevicePtr& device, const PropertyHandle& parent, bool thisOnly,
                      bool ssdWear);
    // SetState with the generator's fields (reached passed as given); true without progress.
    bool ReportState(int reachedValue);
    // Report devices of the device's subtree; a selected top-level controller only when the
    // selection names it (an HBA likewise).
    // The count is kept while no device joins or leaves a tree (Core::TreeShapeChanges), so the
    // reenumeration's progress, which asks for it at every visit, walks the tree only after a
    // change; the verify mode (Common::Reuse) walks it each time and compares.
    int CountReportDevices(const Core::DevicePtr& device, const std::string& selection) const;
    // Whether CountReportDevices(device, selection) answers without a walk, and when its last walk
    // ended.
    bool IsCountKept(const Core::DevicePtr& device, const std::string& selection) const;
    std::chrono::steady_clock::time_point LastCountWalk() const { return lastCountWalk_; }
    bool IsReportType(const std::string& type) const;

    ZORStateReporter* progress = nullptr;
    Core::DevicePtr rootDevice;
    // Where the sections' tree work goes while Generate writes them (none: done at once).
    SectionWorker* worker = nullptr;
    // job on the worker, or at once without one (see SectionWorker).
    void Later(std::function<void()> render, std::function<void()> link);
    void Later(std::function<void()> job);
    PropertyHandle currentErrors;
    int topLevelStarted = 0;
    int topLevelDone = 0;
    int topLevelTotal = 0;
    int total = 0;
    int reached = 0;
    std::string topLevelName;
    std::string stepText;
    std::string versionLabel = "ZOR Version";
    std::string versionText;
    bool thisOnly = false;
    bool ssdWear = false;
    Common::set<std::string> reportTypes;
    Common::set<std::string> ssdTypes;
    Common::set<std::string> ssdContainerTypes;

private:
    // ReportDevice's steps for a device whose section is rendered (DeviceSections.cpp).
    struct DeviceVisit;
    void ReadDeviceSection(const Core::DevicePtr& device, bool withPort, DeviceVisit& visit);
    void AddWorkloadSection(const Core::DevicePtr& device, DeviceVisit& visit);
    // device's report devices, with the tree mutex held; topLevel: device's parent is the root.
    int CountDevicesBelow(Core::Device& device, bool topLevel, const std::string& selection) const;
    mutable std::chrono::steady_clock::time_point lastCountWalk_;
    struct CountMemo {
        const Core::Device* device = nullptr;
        std::string selection;
        std::uint64_t shape = 0;
        int count = 0;
    };
    mutable CountMemo countMemo_;

public:
    // The report being built is the SSD wear gauge report.
    static void SetSSDWear(bool ssdWear);
    static bool IsSSDWear();
    // The current tree in format 0 to 3 (XML with its declaration line); empty for another
    // format or a format without a writer for the report kind. Zero bytes are left out.
    static std::string GetOutput(int format);
    // The current tree in format 0 to 3 written to stream as the writer gives it (GetOutput then
    // drops the zero bytes and puts the XML declaration first); nothing for another format.
    static void WriteOutput(int format, Common::OutputStream& stream);

    // Structure rendering (StructureRendering.cpp): diagnostic data trees as report nodes.
    using DiagnosticNode = Common::shared_ptr<Core::AttributeComposite>;
    // The device whose section is being rendered (meta values and associations are resolved
    // against it); report thread only.
    static void SetCurrentDevice(const Core::DevicePtr& device);
    // The same with what the meta values take from the device read already (behind the run).
    static void SetCurrentDevice(const MetaValueDevice& device);
    static Core::DevicePtr GetCurrentDevice();
    // A parentless node with the composite's own attributes (children untouched); topLevel for a
    // device's top composite (its type becomes "deviceType").
    static PropertyHandle MakePropertyNode(const DiagnosticNode& composite, bool topLevel);
    // Renders the composite and its subtree under parent, through the renderer its kind and
    // name choose (or not at all: CREATED_BY_DATA, SURFACE_STATUS outside a controller).
    static void RenderDiagnosticNode(const DiagnosticNode& composite, const PropertyHandle& parent);
    static void RenderGeneric(const DiagnosticNode& composite, const PropertyHandle& parent);
    // Every child of composite rendered under parent (leaves read in place, no node made).
    static void RenderEachChild(const DiagnosticNode& composite, const PropertyHandle& parent);
    // Every child of composite under node, rendered for device (the current device meanwhile).
    static void RenderChildren(const DiagnosticNode& composite, const PropertyHandle& node,
                               const MetaValueDevice& device);
    // A drive error log with its entries in log order (the oldest kept entry first).
    static void RenderDriveErrorLog(const DiagnosticNode& composite, const PropertyHandle& parent);
    // The first instance's members directly under parent.
    static void RenderFlattenedStructure(const DiagnosticNode& composite,
                                         const PropertyHandle& parent);
    // Members shown as sub-tables: one instance per bit, per bit of each element, per port.
    static void RenderBitFieldMember(const DiagnosticNode& member, const PropertyHandle& parent);
    static void RenderIndexedMember(const DiagnosticNode& member, const PropertyHandle& parent);
    static void RenderPortInfo(const DiagnosticNode& memberStructure, const PropertyHandle& parent);
    // The sub-members of one bit (its attribute map) under instance.
    static void AddBitFieldMembers(const Core::AttributeMap& bit, const PropertyHandle& instance);
};

// A raw byte dump member ("bBuffer", "bNVRAMRawHexDump"): its value's bytes without "0x".
void RenderRawBuffer(const CReportGenerator::DiagnosticNode& composite,
                     const PropertyHandle& parent);
// Kind ATTR_NAME_STRUCTURE whose first child is an error entry (a failed command's record).
bool IsErrorStructure(const CReportGenerator::DiagnosticNode& composite);
// Some ATTR_NAME_INDEX child has a bit-position child; some child is a bit position.
bool HasIndexedBitFields(const CReportGenerator::DiagnosticNode& composite);
bool HasBitPositions(const CReportGenerator::DiagnosticNode& composite);
// The "MetaPropertyStructure" node of a member: id, size (characters of its value), type, value.
PropertyHandle MakeMemberStructureNode(const CReportGenerator::DiagnosticNode& member);
// The device an element's ATTR_NAME_ASSOCIATION criteria find below the root (never the root
// itself, nor a device without a type); null when none.
Core::DevicePtr FindAssociatedDevice(const CReportGenerator::DiagnosticNode& element);

}  // namespace KVTSDL_PRIVATE
