// The plain text report (and its SSD wear gauge variant). Other code reads this layout back:
// fields put their values at column 40, sections are titled by their device path.

#include <string_view>
#include <vector>

#include "COMMON/src/DebugLog.h"
#include "LIBKVTSDL/src/ReportTree.h"
#include "LIBKVTSDL/src/ReportWriters.h"

namespace KVTSDL_PRIVATE {

namespace {

constexpr char kCRLF[] = "\r\n";
// A value starts after 40 characters: WriteField pads the indent and label up to here. A label
// that reaches this far pushes its own value to the right and leaves the other fields alone.
constexpr std::size_t kValueColumn = 40;
// Counted from the left edge, start column included: a value at column 40 has 120 characters
// before it is wrapped.
constexpr std::size_t kLineWidth = 160;
// A window narrower than this leaves no room for a break; the rest goes out unbroken.
constexpr std::size_t kNarrowestWindow = 3;

void WriteView(Common::OutputStream& stream, std::string_view text) {
    stream.Write(text.data(), text.size());
}

// text, then blanks up to width and one more: a table cell.
void WritePaddedCell(Common::OutputStream& stream, std::string_view text, std::size_t width) {
    WriteView(stream, text);
    // The extra blank keeps columns apart even when the text fills its cell: "SAS" in width 5 gets
    // 2 + 1 blanks, in width 3 just 1. The sizes are unsigned, so they are compared before they
    // are subtracted.
    WriteBlanks(stream, (width > text.size() ? width - text.size() : 0) + 1);
}

// WriteTextReport splits the root's children with this: a child with a marketing name is listed in
// the summary and gets its own "Report for" part, one without is written ahead of both.
bool IsTextDevice(const Property& node) {
    static const ReportKey marketingName("marketingName");
    return !node.AttributeView(marketingName).empty();
}

using PropertyWriter = void (*)(Common::OutputStream&, const Property&, int);

void LogUnknown(const Property& node) {
    Common::DebugLog::PrintfDefault("Plain text generator property name undefined: %s",
                                    node.GetName().c_str());
}

// depth reaches the writer as given, so the caller decides whether children stand deeper:
// WriteNode passes depth + 1 for a MetaStructure and the same depth for a Device.
void WriteChildren(Common::OutputStream& stream, const Property& node, int depth,
                   PropertyWriter writer) {
    for (auto it = node.ChildrenBegin(); it != node.ChildrenEnd(); ++it)
        writer(stream, **it, depth);
}

void WriteTextSectionTitle(Common::OutputStream& stream, const std::string& title) {
    stream.WriteText(kCRLF).WriteString(title).WriteText(kCRLF).WriteText(kCRLF);
}

void WriteErrorTable(Common::OutputStream& stream, const Property& errors) {
    // The starting widths are the lengths of "Device", "Severity" and "Error"; the rows can only
    // widen them. A first pass is needed because the headings go out before any row.
    std::size_t widths[3] = {6, 8, 5};
    for (auto it = errors.ChildrenBegin(); it != errors.ChildrenEnd(); ++it) {
        widths[0] = std::max(widths[0], (*it)->GetAttribute("marketingName").size());
        widths[1] = std::max(widths[1], (*it)->GetAttribute("severity").size());
        widths[2] = std::max(widths[2], (*it)->GetAttribute("message").size());
    }
    const char* names[3] = {"Device", "Severity", "Error"};
    for (int i = 0; i < 3; ++i) WritePaddedCell(stream, names[i], widths[i]);
    stream.WriteText(kCRLF);
    for (const std::size_t width : widths) stream.WriteString(std::string(width, '-') + " ");
    stream.WriteText(kCRLF);
    for (auto it = errors.ChildrenBegin(); it != errors.ChildrenEnd(); ++it) {
        WritePaddedCell(stream, (*it)->AttributeView("marketingName"), widths[0]);
        WritePaddedCell(stream, (*it)->AttributeView("severity"), widths[1]);
        WriteView(stream, (*it)->AttributeView("message"));
        stream.WriteText(kCRLF);
    }
}

// The rows of node as a table, every line after the first starting with lead blanks.
void WriteStructureTable(Common::OutputStream& stream, const Property& node, std::size_t lead) {
    // The caller has already filled the line up to lead, so a node without rows still has to end
    // that line.
    if (!node.HasChildren()) {
        stream.WriteText(kCRLF);
        return;
    }
    static const ReportKey idKey("id");
    // Keeps the ids in the order the cells first appear. Rows may differ in their cells, so the
    // columns are gathered over all of them.
    Common::vector<std::string> columns;
    Common::map<std::string, std::size_t> widths;
    std::string text;
    for (auto row = node.ChildrenBegin(); row != node.ChildrenEnd(); ++row)
        for (auto cell = (*row)->ChildrenBegin(); cell != (*row)->ChildrenEnd(); ++cell) {
            const std::string id((*cell)->AttributeView(idKey));
            if (widths.Find(id) == widths.end()) {
                columns.PushBack(id);
                widths[id] = id.size();
            }
            GetValueText(**cell, text);
            widths[id] = std::max(widths[id], text.size());
        }
    // No blanks go before the headings: WriteField has already brought the stream to lead. The
    // lines after this one start afresh and need them.
    for (const std::string& id : columns) WritePaddedCell(stream, id, widths[id]);
    stream.WriteText(kCRLF);
    WriteBlanks(stream, lead);
    for (const std::string& id : columns) stream.WriteString(std::string(widths[id], '-') + " ");
    stream.WriteText(kCRLF);
    for (auto row = node.ChildrenBegin(); row != node.ChildrenEnd(); ++row) {
        WriteBlanks(stream, lead);
        for (const std::string& id : columns) {
            // The row's last cell of the column shows.
            const Property* shown = nullptr;
            for (auto cell = (*row)->ChildrenBegin(); cell != (*row)->ChildrenEnd(); ++cell)
                if ((*cell)->AttributeView(idKey) == id) shown = cell->Get();
            if (shown != nullptr) {
                GetValueText(*shown, text);
                WritePaddedCell(stream, text, widths[id]);
            } else {
                // A row without this column still takes the full width and the parting blank, or
                // its later cells would slide left.
                WriteBlanks(stream, widths[id] + 1);
            }
        }
        stream.WriteText(kCRLF);
    }
    stream.WriteText(kCRLF);
}

// At depth 1 a label of 4 characters uses 3 + 4 = 7, so the gap is 33 and the value starts at 40.
// A label of 45 uses 48, gets a gap of 1 and its value starts at 49. Wrapped lines and nested
// tables line up with that same column.
void WriteField(Common::OutputStream& stream, const Property& node, int depth) {
    static const ReportKey id("id");
    static const std::string lineEnd = kCRLF;
    const std::size_t indent = static_cast<std::size_t>(depth) * 3;
    const std::string_view label = node.AttributeView(id);
    const std::size_t used = indent + label.size();
    const std::size_t gap = used < kValueColumn ? kValueColumn - used : 1;
    const std::size_t column = used + gap;
    WriteBlanks(stream, indent);
    stream.Write(label.data(), label.size());
    WriteBlanks(stream, gap);
    // Held by the thread for every field (a field's value is written before another's is made).
    thread_local std::string value;
    GetValueText(node, value);
    static const ReportName metaProperty("MetaProperty");
    if (metaProperty.Names(node)) {
        WriteWrappedText(stream, value, lineEnd, column);
        stream.WriteText(kCRLF);
        return;
    }
    // A structure may have a text of its own above its table; the word "empty" counts as none.
    // Afterwards the new line is brought back to column, because the table writes its headings
    // where the stream stands.
    if (!value.empty() && value != "empty") {
        WriteWrappedText(stream, value, lineEnd, column);
        stream.WriteText(kCRLF);
        WriteBlanks(stream, column);
    }
    WriteStructureTable(stream, node, column);
}

void WriteNode(Common::OutputStream& stream, const Property& node, int depth, bool ssdWear) {
    static const ReportName metaStructure("MetaStructure"), errors("Errors"),
        metaProperty("MetaProperty"), metaPropertyStructure("MetaPropertyStructure"),
        device("Device");
    // A PropertyWriter has no parameter for the variant, so children must come back through the
    // wrapper that sets the same ssdWear.
    const PropertyWriter self = ssdWear ? WriteSSDWearTextProperty : WriteTextProperty;
    if (metaStructure.Names(node)) {
        static const ReportKey idKey("id");
        const std::string_view id = node.AttributeView(idKey);
        if (ssdWear && id != "SSD Wear Gauge" && id != "Physical Drive Info") {
            LogUnknown(node);
            return;
        }
        WriteTextSectionTitle(stream, BuildTextPath(node, std::string(), " : "));
        WriteChildren(stream, node, depth + 1, self);
    } else if (errors.Names(node) && !ssdWear) {
        if (!node.HasChildren()) return;
        WriteTextSectionTitle(stream, BuildTextPath(node, "Device Error Report", " : "));
        WriteErrorTable(stream, node);
    } else if (metaProperty.Names(node) || metaPropertyStructure.Names(node)) {
        WriteField(stream, node, depth);
    } else if (device.Names(node)) {
        // A device adds neither title nor indent; its sections name it through their path. Once
        // ReportsEnding() is true, its contents are passed over.
        if (!ReportsEnding()) WriteChildren(stream, node, depth, self);
    } else {
        LogUnknown(node);
    }
}

}  // namespace

// The first piece is taken to stand at startColumn already; later ones are indented to it. No line
// end follows the last piece, so the caller adds its own.
void WriteWrappedText(Common::OutputStream& stream, const std::string& text,
                      const std::string& lineEnd, std::size_t startColumn) {
    // The second test also guards the subtraction below: with a start column above 160 the
    // unsigned window would wrap round to a huge number.
    if (startColumn + text.size() <= kLineWidth || startColumn >= kLineWidth) {
        stream.WriteString(text);
        return;
    }
    const std::size_t window = kLineWidth - startColumn;
    if (window < kNarrowestWindow) {
        stream.WriteString(text);
        return;
    }
    std::size_t start = 0;
    bool firstLine = true;
    while (text.size() - start > window) {
        // Searches backwards from the window's last character. With start 0 and window 120 it
        // begins at index 119; a blank at 115 gives a piece of 115 characters, the blank is
        // dropped and the next piece starts at 116. It may also find a blank before start, which
        // the test below rejects, so start moves forward on each turn.
        const std::size_t space = text.rfind(' ', start + window - 1);
        // A window without a usable break: the value goes on unbroken from here.
        if (space == std::string::npos || space < start + 2) break;
        if (!firstLine) WriteBlanks(stream, startColumn);
        stream.Write(text.data() + start, space - start);
        stream.WriteString(lineEnd);
        firstLine = false;
        start = space + 1;
    }
    if (!firstLine) WriteBlanks(stream, startColumn);
    stream.Write(text.data() + start, text.size() - start);
}

// With named ancestors "A" and "B" and an empty text the title is "A : B : id", plus the variation
// in brackets if there is one; with a text it is "A : B : own name : text". Nodes without a name
// are left out together with their separator.
std::string BuildTextPath(const Property& node, const std::string& text,
                          const std::string& separator) {
    static const ReportKey idKey("id"), variationKey("variation"), nameKey("marketingName");
    // The ancestors' names, nearest first; the title starts with the farthest.
    thread_local std::vector<std::string_view> names;
    // The vector outlives the call to keep its room, so the views of the previous title, whose
    // nodes may be gone, must go first.
    names.clear();
    for (const Property* at = node.Parent(); at; at = at->Parent()) {
        const std::string_view name = at->AttributeView(nameKey);
        if (!name.empty()) names.push_back(name);
    }
    std::string title;
    for (auto name = names.rbegin(); name != names.rend(); ++name)
        title.append(*name).append(separator);
    if (text.empty()) {
        title.append(node.AttributeView(idKey));
        const std::string_view variation = node.AttributeView(variationKey);
        if (!variation.empty()) title.append(" (").append(variation).append(")");
    } else {
        const std::string_view name = node.AttributeView(nameKey);
        if (!name.empty()) title.append(name).append(separator);
        title.append(text);
    }
    return title;
}

void WriteTextProperty(Common::OutputStream& stream, const Property& node, int depth) {
    WriteNode(stream, node, depth, false);
}

void WriteSSDWearTextProperty(Common::OutputStream& stream, const Property& node, int depth) {
    WriteNode(stream, node, depth, true);
}

void WriteTextReport(Common::OutputStream& stream, const Property& root, bool ssdWear) {
    const PropertyWriter writer = ssdWear ? WriteSSDWearTextProperty : WriteTextProperty;
    for (auto it = root.ChildrenBegin(); it != root.ChildrenEnd(); ++it)
        if (!IsTextDevice(**it)) writer(stream, **it, 0);
    // A root without children gives an empty report. The line about no supported controllers needs
    // children of which none is a device.
    if (!root.HasChildren()) return;
    stream.WriteText(kCRLF).WriteText("Device Summary:").WriteText(kCRLF);
    bool anyDevice = false;
    std::string errors;
    for (auto it = root.ChildrenBegin(); it != root.ChildrenEnd(); ++it) {
        const Property& device = **it;
        if (!IsTextDevice(device)) continue;
        anyDevice = true;
        const std::string name = device.GetAttribute("marketingName");
        stream.WriteText("   ").WriteString(name).WriteText(kCRLF);
        if (ssdWear) continue;
        for (auto e = device.ChildrenBegin(); e != device.ChildrenEnd(); ++e) {
            if ((*e)->GetName() != "Errors") continue;
            // The errors are gathered while the summary is streamed and written after it. An empty
            // string also means that the heading is still due, so it appears once for all
            // controllers.
            if (errors.empty()) errors = std::string("Consolidated Error Report:") + kCRLF;
            for (auto m = (*e)->ChildrenBegin(); m != (*e)->ChildrenEnd(); ++m) {
                errors += "   Controller: " + name + kCRLF;
                const std::string about = (*m)->GetAttribute("marketingName");
                if (about != name) errors += "       Device: " + about + kCRLF;
                errors += "     Severity: " + (*m)->GetAttribute("severity") + kCRLF;
                errors += "      Message: " + (*m)->GetAttribute("message") + kCRLF;
            }
        }
    }
    if (!anyDevice)
        stream.WriteText(kCRLF)
            .WriteText("No supported controllers were detected.")
            .WriteText(kCRLF);
    else if (!errors.empty())
        stream.WriteText(kCRLF).WriteString(errors);
    stream.WriteText(kCRLF);
    for (auto it = root.ChildrenBegin(); it != root.ChildrenEnd(); ++it) {
        if (!IsTextDevice(**it)) continue;
        const std::string title = "Report for " + (*it)->GetAttribute("marketingName");
        stream.WriteString(title).WriteText(kCRLF);
        stream.WriteString(std::string(title.size(), '-')).WriteText(kCRLF);
        writer(stream, **it, 0);
        stream.WriteText(kCRLF);
    }
}

}  // namespace KVTSDL_PRIVATE
