// The HTML fragment of the diagnostic report. The fragment is shown on the application's own
// origin, so every text taken from the tree is escaped. It carries no script, no style attribute
// and no event handler, so that it shows under a strict content security policy: its links name
// their target in data attributes (data-device, data-section, data-top), its icon placeholders
// their image in data-icon, and the page it is shown in (the archive's viewer page, the browser
// interface's report view) styles its classes and binds its links.

#include <atomic>
#include <iterator>
#include <string_view>
#include <vector>

#include "LIBKVTSDL/src/ReportTree.h"
#include "LIBKVTSDL/src/ReportWriters.h"
#include "VELDMOD/core/src/TreeText.h"

namespace KVTSDL_PRIVATE {

namespace {

using namespace std::string_view_literals;

// Numeric character references for a no-break space, a right arrow and another no-break space, so
// the parts of a path stay on one line around the arrow. It is markup already and must not go
// through the escaping helpers.
constexpr char kBreadcrumbSeparator[] = "&#160;&#8594;&#160;";
// Spans the two columns of the summary table that WriteHTMLReport writes.
constexpr char kSpacerRow[] = "<tr><td colspan=\"2\" height=\"15px;\"></td></tr>";
// The tag is left open on purpose: the user appends its attributes and the closing ">", as in
// kLink + " data-device=...\">".
constexpr char kLink[] = "<a class=\"reportLink\"";

// Whether the next field row is an alternate one; continues across reports.
std::atomic<bool>& AlternateRow() {
    // Starts as true, so the first field row written in the process is an alternate one. It is
    // atomic because reports on several threads may share it.
    static std::atomic<bool> flag{true};
    return flag;
}

// The keys the writer reads, interned once.
struct HTMLKeys {
    ReportKey id{"id"}, marketingName{"marketingName"}, severity{"severity"}, message{"message"},
        variation{"variation"}, value{"value"}, deviceType{"deviceType"}, isEmbedded{"isEmbedded"};
};
const HTMLKeys& Keys() {
    // Allocated once and never deleted, so the reference stays valid for threads that still write
    // while the process's static objects are being destroyed.
    static const HTMLKeys* const keys = new HTMLKeys();
    return *keys;
}

// A buffer the writing thread keeps for the texts it escapes and builds.
std::string& Scratch() {
    // One string per thread needs no lock and keeps its capacity between texts. Its content lasts
    // only until the next WriteEscaped on the same thread.
    thread_local std::string scratch;
    return scratch;
}

// text escaped as EscapeHTML escapes it.
void WriteEscaped(Common::OutputStream& stream, std::string_view text) {
    // The buffer is cleared before text is read, so text must not be a view into Scratch() itself.
    // Callers that build a value first keep it in a string of their own.
    std::string& escaped = Scratch();
    escaped.clear();
    TreeText::AppendEscapedXml(escaped, text);
    stream.Write(escaped.data(), escaped.size());
}

void WriteAttr(Common::OutputStream& stream, const Property& node, const ReportKey& key) {
    WriteEscaped(stream, node.AttributeView(key));
}

// Returns a string of its own instead of using Scratch(), so the result survives later writes on
// the thread.
std::string Attr(const Property& node, const ReportKey& key) {
    std::string escaped;
    TreeText::AppendEscapedXml(escaped, node.AttributeView(key));
    return escaped;
}

bool IsDevice(const Property& node) {
    // Decided by the attribute, not by the element name. WriteHTMLReport applies it to the root's
    // children, where it separates the devices from the header entries, which carry just an id and
    // a value.
    return !node.AttributeView(Keys().marketingName).empty();
}

// A link that scrolls to the device with that id.
std::string DeviceLink(const std::string& id, const std::string& text) {
    // Takes plain text for both arguments and escapes them here; passing text that is escaped
    // already would show its entities to the reader.
    return std::string(kLink) + " data-device=\"" + EscapeHTML(id) + "\">" + EscapeHTML(text) +
           "</a>";
}

void WriteTitledLink(Common::OutputStream& stream, std::string_view id, std::string_view text) {
    stream.WriteText(kLink).WriteText(" title=\"Click to scroll to this device\" data-device=\"");
    WriteEscaped(stream, id);
    stream.WriteText("\">");
    WriteEscaped(stream, text);
    stream.WriteText("</a>");
}

// Renders the streamed link into memory, for callers that join it into a larger string, such as
// MessageCells and the consolidated error rows.
std::string TitledLink(const std::string& id, const std::string& text) {
    Common::OutputStreamToBuffer link;
    WriteTitledLink(link, id, text);
    return link.GetString();
}

std::string SeverityLabel(std::string_view severity) {
    // The comparison is exact. Any other severity, an empty one included, is labelled as
    // informational.
    if (severity == "Critical") return "<B>Critical: &nbsp</B>";
    if (severity == "Warning") return "<B>Warning: &nbsp</B>";
    return "<B>Informational: &nbsp</B>";
}

void WriteRowStart(Common::OutputStream& stream) {
    // exchange stores the opposite value and returns the one before it, which decides this row's
    // class. Starting from true, rows come out as alternate, plain, alternate.
    const bool alternate = AlternateRow().exchange(!AlternateRow().load());
    stream.WriteText(alternate ? "<tr class=\"altRowColor\">" : "<tr>");
}

// A finding's text, escaped like any value; only the paragraph mark "<p>", which fixed finding
// texts use as line breaks, stays markup (it carries nothing a device value could abuse).
std::string MessageText(const Property& message) {
    // The order matters: the whole text is escaped first, then just this one mark is turned back.
    // For example, "a<p>b<i>" becomes "a<p>b&lt;i&gt;".
    return ReplaceAll(Attr(message, Keys().message), "&lt;p&gt;", "<p>");
}

// Gives the content of two cells without the outer tags: the caller opens the first cell and
// closes the second, while the boundary between them is written here. The severity label is fixed
// markup and is therefore not escaped.
std::string MessageCells(const Property& message) {
    return TitledLink(message.GetAttribute("id"), message.GetAttribute("marketingName")) +
           "</td><td>" + SeverityLabel(message.AttributeView(Keys().severity)) +
           MessageText(message);
}

void WriteSectionTitle(Common::OutputStream& stream, const Property& section) {
    // The id alone, or with a variation the form "id (variation)". It serves both the section
    // links at the top of a device and the section's own heading, so the two read alike.
    WriteAttr(stream, section, Keys().id);
    const std::string_view variation = section.AttributeView(Keys().variation);
    if (!variation.empty()) {
        stream.WriteText(" (");
        WriteEscaped(stream, variation);
        stream.WriteText(")");
    }
}

// BuildHTMLPath(node) written as it goes: the top link, then a titled link per ancestor below the
// root, top-most first, each followed by the separator, and the separator for node itself.
void WriteHTMLPath(Common::OutputStream& stream, const Property& node) {
    // The root has no ancestors to list: it gets the top link alone, without a trailing separator.
    if (!node.HasParent()) {
        stream.WriteText(kLink).WriteText(
            " title=\"Scroll to the top of the report\" data-top=\"1\">[ Top ]</a>");
        return;
    }
    // Paths of up to 32 ancestors need no heap allocation; the vector takes those beyond that, so
    // depth has no limit here.
    const Property* ancestors[32];
    std::vector<const Property*> deep;
    std::size_t count = 0;
    // Climbs from the nearest ancestor upwards and stops at the root, which has no parent and is
    // represented by the top link. The check above guarantees that the first Parent() exists.
    for (const Property* at = node.Parent(); at->HasParent(); at = at->Parent()) {
        if (count < std::size(ancestors))
            ancestors[count] = at;
        else
            deep.push_back(at);
        ++count;
    }
    stream.WriteText(kLink).WriteText(
        " title=\"Scroll to the top of the report\" data-top=\"1\">[ Top ]</a>");
    // The ancestors were collected nearest first, so they are written backwards. With 34 of them,
    // i runs from 33 to 0: 33 and 32 read deep[1] and deep[0], and 31 is the first taken from the
    // array. The decrement inside the condition keeps the unsigned index from wrapping in the
    // body.
    for (std::size_t i = count; i-- > 0;) {
        const Property& ancestor =
            i < std::size(ancestors) ? *ancestors[i] : *deep[i - std::size(ancestors)];
        // The link's text is "[ " + marketing name + " ]", escaped: the brackets need no escape.
        stream.WriteText(kBreadcrumbSeparator)
            .WriteText(kLink)
            .WriteText(" title=\"Click to scroll to this device\" data-device=\"");
        WriteAttr(stream, ancestor, Keys().id);
        stream.WriteText("\">[ ");
        WriteAttr(stream, ancestor, Keys().marketingName);
        stream.WriteText(" ]</a>");
    }
    // Ends with a separator because the caller writes the node's own title next. For a drive below
    // a controller the path gives top, the controller and this separator, and the caller adds the
    // drive's name.
    stream.WriteText(kBreadcrumbSeparator);
}

}  // namespace

std::string EscapeHTML(const std::string& text) {
    std::string out = text;
    TreeText::EscapeXml(out);
    return out;
}

std::string BuildHTMLPath(const Property& node) {
    Common::OutputStreamToBuffer path;
    WriteHTMLPath(path, node);
    return path.GetString();
}

// Writes the node's link, then calls itself for each child device inside a nested table, so the
// indentation follows the device tree. Children with another element name are passed over.
void WriteHTMLDeviceLinks(const Property& node, Common::OutputStream& stream) {
    stream.WriteString(DeviceLink(node.GetAttribute("id"), node.GetAttribute("marketingName")));
    bool opened = false;
    for (auto it = node.ChildrenBegin(); it != node.ChildrenEnd(); ++it) {
        if ((*it)->GetName() != "Device") continue;
        // The table is opened at the first child device, so a device without any writes its link
        // alone and no empty table.
        if (!opened) stream.WriteText("<table class=\"attachedDevices\">");
        opened = true;
        stream.WriteText("<tr><td class=\"attachedDevice\">");
        WriteHTMLDeviceLinks(**it, stream);
        stream.WriteText("</td></tr>");
    }
    if (opened) stream.WriteText("</table>");
}

// Chooses the markup by the node's element name and recurses through devices and sections. A node
// with a name not handled here writes nothing, and its children are not visited either.
void WriteHTMLProperty(Common::OutputStream& stream, const Property& node) {
    const HTMLKeys& keys = Keys();
    static const ReportName device("Device"), errors("Errors"), metaStructure("MetaStructure"),
        metaProperty("MetaProperty"), metaPropertyStructure("MetaPropertyStructure");
    if (device.Names(node)) {
        // Asked before the device's first tag is written, so a stop skips whole devices, and the
        // tables already opened by the callers are still closed.
        if (ReportsEnding()) return;
        stream.WriteText("<table id=\"");
        WriteAttr(stream, node, keys.id);
        stream.WriteText(
            "\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\" width=\"100%\" "
            "class=\"dataTable\">\n<caption>");
        WriteHTMLPath(stream, node);
        WriteAttr(stream, node, keys.marketingName);
        stream.WriteText(
            "</caption><tr><td nowrap=\"1\" width=\"20%\" align=\"right\">Report "
            "Section(s):</td><td colspan=\"2\">");
        // The first pass over the children writes the section links and also counts the child
        // devices, because the rowspan below must be known before their first row is written.
        bool anySection = false;
        int devices = 0;
        for (auto it = node.ChildrenBegin(); it != node.ChildrenEnd(); ++it) {
            const std::string& childName = (*it)->GetName();
            if (childName == "Device") ++devices;
            if (childName != "MetaStructure") continue;
            if (anySection) stream.WriteText("<br/>");
            anySection = true;
            // The link names the device as well as the section, so the page can find the section
            // within its device.
            stream.WriteText(kLink).WriteText(" data-device=\"");
            WriteAttr(stream, node, keys.id);
            stream.WriteText("\" data-section=\"");
            WriteAttr(stream, **it, keys.id);
            stream.WriteText("\">");
            WriteSectionTitle(stream, **it);
            stream.WriteText("</a>");
        }
        if (!anySection) stream.WriteText(kLink).WriteText(">None<br/></a>");
        stream.WriteText("</td></tr>");
        bool firstDevice = true;
        for (auto it = node.ChildrenBegin(); it != node.ChildrenEnd(); ++it) {
            if ((*it)->GetName() != "Device") continue;
            stream.WriteText("<tr>");
            // Only the first row holds the label cell, which spans all rows of attached devices.
            // With three devices it has rowspan 3, and the second and third rows hold just the
            // cell with the links.
            if (firstDevice) {
                stream.WriteText("<td nowrap=\"1\" align=\"right\" valign=\"top\" rowspan=\"");
                stream.WriteString(std::to_string(devices));
                stream.WriteText("\">Attached Device(s):</td>");
            }
            firstDevice = false;
            stream.WriteText("<td colspan=\"2\">");
            WriteHTMLDeviceLinks(**it, stream);
            stream.WriteText("</td></tr>");
        }
        // The children's own content follows in tree order: sections and errors as rows, child
        // devices as tables through the recursion.
        for (auto it = node.ChildrenBegin(); it != node.ChildrenEnd(); ++it)
            WriteHTMLProperty(stream, **it);
        stream.WriteText("</table>");
    } else if (errors.Names(node)) {
        // The heading waits for the first message, so an Errors node without messages leaves no
        // trace in the report.
        bool first = true;
        for (auto it = node.ChildrenBegin(); it != node.ChildrenEnd(); ++it) {
            if ((*it)->GetName() != "Message") continue;
            if (first) {
                stream.WriteText("<tr class=\"captionRow\"><th colspan=\"3\">");
                WriteHTMLPath(stream, node);
                stream.WriteText(
                    "Device Error Report</th></tr><tr><th>Device</th><th "
                    "align=\"left\">Status</th></tr>");
            }
            first = false;
            stream.WriteText("<tr><td nowrap>").WriteString(MessageCells(**it));
            stream.WriteText("</td></tr>");
        }
    } else if (metaStructure.Names(node)) {
        stream.WriteText("<tr class=\"captionRow\" id=\"");
        WriteAttr(stream, node, keys.id);
        stream.WriteText("\"><th colspan=\"3\">");
        WriteHTMLPath(stream, node);
        WriteSectionTitle(stream, node);
        stream.WriteText("</th></tr>\r\n");
        for (auto it = node.ChildrenBegin(); it != node.ChildrenEnd(); ++it)
            WriteHTMLProperty(stream, **it);
    } else if (metaProperty.Names(node)) {
        // The field's row, the report's most frequent, is made in one buffer and written whole.
        thread_local std::string value, row;
        // Flips the same flag as WriteRowStart, so simple fields and nested tables share one
        // alternation. The branch does not recurse, so the thread's row buffer cannot be
        // overwritten while it is being filled.
        const bool alternate = AlternateRow().exchange(!AlternateRow().load());
        row.assign(alternate ? "<tr class=\"altRowColor\">"sv : "<tr>"sv)
            .append("<td width=\"20%\">"sv);
        const std::string_view id = node.AttributeView(keys.id);
        TreeText::AppendEscapedXml(row, id);
        row.append("</td><td width=\"80%\" colspan=\"2\">"sv);
        // For this field the value text is not even built; the fixed note takes its place.
        if (id == "RIS Hex Dump") {
            row.append(
                "Not displayed.  Note: The configuration metadata has been captured but it is "
                "too large to display in this application. A complete report, including the "
                "metadata, is available by clicking on the \"Save Report\" button below.");
        } else {
            // The buffer is reused from field to field, so GetValueText has to replace its content
            // rather than add to it.
            GetValueText(node, value);
            TreeText::AppendEscapedXml(row, value);
        }
        row.append("</td></tr>"sv);
        stream.WriteString(row);
    } else if (metaPropertyStructure.Names(node)) {
        WriteRowStart(stream);
        stream.WriteText("<td>");
        WriteAttr(stream, node, keys.id);
        stream.WriteText("</td><td colspan=\"2\">");
        thread_local std::string value;
        // Built in a buffer separate from Scratch(), which WriteEscaped clears before it reads its
        // argument.
        GetValueText(node, value);
        // The structure's own text precedes the nested table; the placeholder word "empty" is not
        // shown.
        if (!value.empty() && value != "empty") WriteEscaped(stream, value);
        stream.WriteText(
            "<table cellspacing=\"0\" cellpadding=\"3\" class=\"nestedTable\"><tr "
            "class=\"captionRow\">");
        // The column headings are the ids of the first row's cells. Without rows there is no first
        // child to dereference, and the heading row stays empty.
        if (node.HasChildren()) {
            const Property& firstRow = **node.ChildrenBegin();
            for (auto cell = firstRow.ChildrenBegin(); cell != firstRow.ChildrenEnd(); ++cell) {
                stream.WriteText("<th>");
                WriteAttr(stream, **cell, keys.id);
                stream.WriteText("</th>");
            }
        }
        stream.WriteText("</tr>");
        // Each child is a row and each of its children a cell, matched to the headings by position
        // alone. These rows leave the alternate flag untouched.
        for (auto row = node.ChildrenBegin(); row != node.ChildrenEnd(); ++row) {
            stream.WriteText("<tr>");
            for (auto cell = (*row)->ChildrenBegin(); cell != (*row)->ChildrenEnd(); ++cell) {
                stream.WriteText("<td>");
                GetValueText(**cell, value);
                WriteEscaped(stream, value);
                stream.WriteText("</td>");
            }
            stream.WriteText("</tr>");
        }
        stream.WriteText("</table></td></tr>");
    }
}

void WriteHTMLReport(Common::OutputStream& stream, const Property& root) {
    // A tree without any children gives no output at all, not even the empty summary table.
    if (!root.HasChildren()) return;
    stream.WriteText(
        "<table id=\"ZORReportTop\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\" "
        "width=\"100%\" class=\"dataTable\"><caption>Diagnostic Report Information</caption>");
    // The first pass writes the header entries and counts the devices, so the entries stand above
    // the controller list wherever they occur among the root's children.
    int devices = 0;
    for (auto it = root.ChildrenBegin(); it != root.ChildrenEnd(); ++it) {
        if (IsDevice(**it)) {
            ++devices;
            continue;
        }
        stream.WriteText("<tr><td width=\"20%\">");
        WriteAttr(stream, **it, Keys().id);
        stream.WriteText("</td><td width=\"80%\">");
        WriteAttr(stream, **it, Keys().value);
        stream.WriteText("</td></tr>");
    }
    stream.WriteText(kSpacerRow);
    stream.WriteText(
        "<tr class=\"captionRow\"><th colspan=\"2\">Top-Level Controller(s)</th></tr>");
    if (devices == 0) {
        stream.WriteText("<tr><td colspan=\"2\">No supported controllers were detected</td></tr>");
    } else {
        // Numbers the placeholders in the order of the devices, giving controllerIcon0,
        // controllerIcon1 and so on, so that the ids differ within one report.
        int icon = 0;
        std::string errors;
        for (auto it = root.ChildrenBegin(); it != root.ChildrenEnd(); ++it) {
            const Property& device = **it;
            if (!IsDevice(device)) continue;
            const std::string iconId = "controllerIcon" + std::to_string(icon++);
            // The image for every device that is not an array controller. Among array controllers,
            // just the exact value "True" selects the embedded image.
            const char* image = "images/qbxdevice20.png";
            if (device.GetAttribute("deviceType") == "ArrayController")
                image = device.GetAttribute("isEmbedded") == "True" ? "images/embedctrl20.png"
                                                                    : "images/ctrl20.png";
            // The page puts the image (20 by 20 pixels) into the placeholder.
            stream.WriteText("<tr><td colspan=\"2\">&#160;<span id=\"").WriteString(iconId);
            stream.WriteText("\" class=\"reportIcon\" data-icon=\"").WriteText(image);
            stream.WriteText("\"></span>&#160;&#160;");
            const std::string id = device.GetAttribute("id");
            const std::string name = device.GetAttribute("marketingName");
            stream.WriteString(DeviceLink(id, name)).WriteText("</td></tr>");
            // Only Errors nodes directly below the top-level device are gathered here. Their rows
            // are collected in a string because the controller rows are being streamed meanwhile
            // and the consolidated report has to follow the last of them.
            for (auto e = device.ChildrenBegin(); e != device.ChildrenEnd(); ++e) {
                if ((*e)->GetName() != "Errors") continue;
                if (errors.empty())
                    errors =
                        "<tr class=\"captionRow\"><th colspan=\"2\">Consolidated Error "
                        "Report</th></tr>";
                for (auto m = (*e)->ChildrenBegin(); m != (*e)->ChildrenEnd(); ++m) {
                    errors += "<tr><td nowrap>";
                    // A message naming another device than the controller, such as an attached
                    // drive, gets the controller's link in front: "controller : drive". A message
                    // of the controller itself shows one link.
                    if ((*m)->GetAttribute("marketingName") != name) {
                        const std::string link = TitledLink(id, name);
                        // Takes off the closing "</a>", which is 4 characters, and puts it back
                        // with the " : " that separates the two links.
                        errors += link.substr(0, link.size() - 4) + "</a> : ";
                    }
                    errors += MessageCells(**m) + "</td></tr>";
                }
            }
        }
        stream.WriteText(kSpacerRow);
        // The collected text is markup whose values were escaped when the rows were built, so it
        // is written as it is; escaping it here would show the tags.
        if (!errors.empty()) stream.WriteString(errors).WriteText(kSpacerRow);
    }
    stream.WriteText("</table>");
    // The full tables come after the summary table is closed, one per top-level device; nested
    // devices are reached through WriteHTMLProperty.
    for (auto it = root.ChildrenBegin(); it != root.ChildrenEnd(); ++it)
        if (IsDevice(**it)) WriteHTMLProperty(stream, **it);
}

}  // namespace KVTSDL_PRIVATE
