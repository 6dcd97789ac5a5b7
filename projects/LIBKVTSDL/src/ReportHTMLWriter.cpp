// The HTML fragment of the diagnostic report. The fragment is shown on the application's own
// origin, so every text taken from the tree is escaped. It carries no script, no style attribute
// and no event handler, so that it shows under a strict content security policy: its links name
// their target in data attributes (data-device, data-section, data-top), its icon placeholders
// their image in data-icon, and the page it is shown in (the archive's viewer page, the browser
// interface's report view) styles its classes and binds its links.

#include <atomic>

#include "LIBKVTSDL/src/ReportTree.h"
#include "LIBKVTSDL/src/ReportWriters.h"
#include "VELDMOD/core/src/TreeText.h"

namespace KVTSDL_PRIVATE {

namespace {

constexpr char kBreadcrumbSeparator[] = "&#160;&#8594;&#160;";
constexpr char kSpacerRow[] = "<tr><td colspan=\"2\" height=\"15px;\"></td></tr>";
constexpr char kLink[] = "<a class=\"reportLink\"";

// Whether the next field row is an alternate one; continues across reports.
std::atomic<bool>& AlternateRow() {
    static std::atomic<bool> flag{true};
    return flag;
}

std::string Attr(const Property& node, const char* key) {
    return EscapeHTML(node.GetAttribute(key));
}

bool IsDevice(const Property& node) {
    return !node.GetAttribute("marketingName").empty();
}

// A link that scrolls to the device with that id.
std::string DeviceLink(const std::string& id, const std::string& text) {
    return std::string(kLink) + " data-device=\"" + EscapeHTML(id) + "\">" + EscapeHTML(text) +
           "</a>";
}

std::string TitledLink(const std::string& id, const std::string& text) {
    return std::string(kLink) + " title=\"Click to scroll to this device\" data-device=\"" +
           EscapeHTML(id) + "\">" + EscapeHTML(text) + "</a>";
}

std::string SeverityLabel(const std::string& severity) {
    if (severity == "Critical") return "<B>Critical: &nbsp</B>";
    if (severity == "Warning") return "<B>Warning: &nbsp</B>";
    return "<B>Informational: &nbsp</B>";
}

void WriteRowStart(Common::OutputStream& stream) {
    const bool alternate = AlternateRow().exchange(!AlternateRow().load());
    stream.WriteText(alternate ? "<tr class=\"altRowColor\">" : "<tr>");
}

// A finding's text, escaped like any value; only the paragraph mark "<p>", which fixed finding
// texts use as line breaks, stays markup (it carries nothing a device value could abuse).
std::string MessageText(const Property& message) {
    return ReplaceAll(Attr(message, "message"), "&lt;p&gt;", "<p>");
}

std::string MessageCells(const Property& message) {
    return TitledLink(message.GetAttribute("id"), message.GetAttribute("marketingName")) +
           "</td><td>" + SeverityLabel(message.GetAttribute("severity")) + MessageText(message);
}

std::string SectionTitle(const Property& section) {
    std::string title = Attr(section, "id");
    const std::string variation = section.GetAttribute("variation");
    if (!variation.empty()) title += " (" + EscapeHTML(variation) + ")";
    return title;
}

}  // namespace

std::string EscapeHTML(const std::string& text) {
    std::string out = text;
    TreeText::EscapeXml(out);
    return out;
}

std::string BuildHTMLPath(const Property& node) {
    std::string text;
    for (const Property* at = &node; at; at = at->Parent()) {
        if (!at->HasParent()) {
            return std::string(kLink) +
                   " title=\"Scroll to the top of the report\" data-top=\"1\">[ Top ]</a>" + text;
        }
        if (text.empty()) {
            text = kBreadcrumbSeparator;
        } else {
            text = std::string(kBreadcrumbSeparator) +
                   TitledLink(at->GetAttribute("id"),
                              "[ " + at->GetAttribute("marketingName") + " ]") +
                   text;
        }
    }
    return text;
}

void WriteHTMLDeviceLinks(const Property& node, Common::OutputStream& stream) {
    stream.WriteString(DeviceLink(node.GetAttribute("id"), node.GetAttribute("marketingName")));
    bool opened = false;
    for (auto it = node.ChildrenBegin(); it != node.ChildrenEnd(); ++it) {
        if ((*it)->GetName() != "Device") continue;
        if (!opened) stream.WriteText("<table class=\"attachedDevices\">");
        opened = true;
        stream.WriteText("<tr><td class=\"attachedDevice\">");
        WriteHTMLDeviceLinks(**it, stream);
        stream.WriteText("</td></tr>");
    }
    if (opened) stream.WriteText("</table>");
}

void WriteHTMLProperty(Common::OutputStream& stream, const Property& node) {
    const std::string name = node.GetName();
    if (name == "Device") {
        const std::string id = node.GetAttribute("id");
        stream.WriteText("<table id=\"").WriteString(EscapeHTML(id));
        stream.WriteText(
            "\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\" width=\"100%\" "
            "class=\"dataTable\">\n<caption>");
        stream.WriteString(BuildHTMLPath(node)).WriteString(Attr(node, "marketingName"));
        stream.WriteText(
            "</caption><tr><td nowrap=\"1\" width=\"20%\" align=\"right\">Report "
            "Section(s):</td><td colspan=\"2\">");
        bool anySection = false;
        int devices = 0;
        for (auto it = node.ChildrenBegin(); it != node.ChildrenEnd(); ++it) {
            const std::string childName = (*it)->GetName();
            if (childName == "Device") ++devices;
            if (childName != "MetaStructure") continue;
            if (anySection) stream.WriteText("<br/>");
            anySection = true;
            stream.WriteString(std::string(kLink) + " data-device=\"" + EscapeHTML(id) +
                               "\" data-section=\"" + Attr(**it, "id") + "\">" +
                               SectionTitle(**it) + "</a>");
        }
        if (!anySection) stream.WriteString(std::string(kLink) + ">None<br/></a>");
        stream.WriteText("</td></tr>");
        bool firstDevice = true;
        for (auto it = node.ChildrenBegin(); it != node.ChildrenEnd(); ++it) {
            if ((*it)->GetName() != "Device") continue;
            stream.WriteText("<tr>");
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
        for (auto it = node.ChildrenBegin(); it != node.ChildrenEnd(); ++it)
            WriteHTMLProperty(stream, **it);
        stream.WriteText("</table>");
    } else if (name == "Errors") {
        bool first = true;
        for (auto it = node.ChildrenBegin(); it != node.ChildrenEnd(); ++it) {
            if ((*it)->GetName() != "Message") continue;
            if (first) {
                stream.WriteText("<tr class=\"captionRow\"><th colspan=\"3\">");
                stream.WriteString(BuildHTMLPath(node));
                stream.WriteText(
                    "Device Error Report</th></tr><tr><th>Device</th><th "
                    "align=\"left\">Status</th></tr>");
            }
            first = false;
            stream.WriteText("<tr><td nowrap>").WriteString(MessageCells(**it));
            stream.WriteText("</td></tr>");
        }
    } else if (name == "MetaStructure") {
        stream.WriteText("<tr class=\"captionRow\" id=\"").WriteString(Attr(node, "id"));
        stream.WriteText("\"><th colspan=\"3\">").WriteString(BuildHTMLPath(node));
        stream.WriteString(SectionTitle(node)).WriteText("</th></tr>\r\n");
        for (auto it = node.ChildrenBegin(); it != node.ChildrenEnd(); ++it)
            WriteHTMLProperty(stream, **it);
    } else if (name == "MetaProperty") {
        WriteRowStart(stream);
        stream.WriteText("<td width=\"20%\">").WriteString(Attr(node, "id"));
        stream.WriteText("</td><td width=\"80%\" colspan=\"2\">");
        if (node.GetAttribute("id") == "RIS Hex Dump")
            stream.WriteText(
                "Not displayed.  Note: The configuration metadata has been captured but it is "
                "too large to display in this application. A complete report, including the "
                "metadata, is available by clicking on the \"Save Report\" button below.");
        else
            stream.WriteString(EscapeHTML(GetValueText(node)));
        stream.WriteText("</td></tr>");
    } else if (name == "MetaPropertyStructure") {
        WriteRowStart(stream);
        stream.WriteText("<td>").WriteString(Attr(node, "id")).WriteText("</td><td colspan=\"2\">");
        const std::string value = GetValueText(node);
        if (!value.empty() && value != "empty") stream.WriteString(EscapeHTML(value));
        stream.WriteText(
            "<table cellspacing=\"0\" cellpadding=\"3\" class=\"nestedTable\"><tr "
            "class=\"captionRow\">");
        if (node.HasChildren()) {
            const Property& firstRow = **node.ChildrenBegin();
            for (auto cell = firstRow.ChildrenBegin(); cell != firstRow.ChildrenEnd(); ++cell)
                stream.WriteText("<th>").WriteString(Attr(**cell, "id")).WriteText("</th>");
        }
        stream.WriteText("</tr>");
        for (auto row = node.ChildrenBegin(); row != node.ChildrenEnd(); ++row) {
            stream.WriteText("<tr>");
            for (auto cell = (*row)->ChildrenBegin(); cell != (*row)->ChildrenEnd(); ++cell)
                stream.WriteText("<td>")
                    .WriteString(EscapeHTML(GetValueText(**cell)))
                    .WriteText("</td>");
            stream.WriteText("</tr>");
        }
        stream.WriteText("</table></td></tr>");
    }
}

void WriteHTMLReport(Common::OutputStream& stream, const Property& root) {
    if (!root.HasChildren()) return;
    stream.WriteText(
        "<table id=\"ZORReportTop\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\" "
        "width=\"100%\" class=\"dataTable\"><caption>Diagnostic Report Information</caption>");
    int devices = 0;
    for (auto it = root.ChildrenBegin(); it != root.ChildrenEnd(); ++it) {
        if (IsDevice(**it)) {
            ++devices;
            continue;
        }
        stream.WriteText("<tr><td width=\"20%\">").WriteString(Attr(**it, "id"));
        stream.WriteText("</td><td width=\"80%\">").WriteString(Attr(**it, "value"));
        stream.WriteText("</td></tr>");
    }
    stream.WriteText(kSpacerRow);
    stream.WriteText(
        "<tr class=\"captionRow\"><th colspan=\"2\">Top-Level Controller(s)</th></tr>");
    if (devices == 0) {
        stream.WriteText("<tr><td colspan=\"2\">No supported controllers were detected</td></tr>");
    } else {
        int icon = 0;
        std::string errors;
        for (auto it = root.ChildrenBegin(); it != root.ChildrenEnd(); ++it) {
            const Property& device = **it;
            if (!IsDevice(device)) continue;
            const std::string iconId = "controllerIcon" + std::to_string(icon++);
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
            for (auto e = device.ChildrenBegin(); e != device.ChildrenEnd(); ++e) {
                if ((*e)->GetName() != "Errors") continue;
                if (errors.empty())
                    errors =
                        "<tr class=\"captionRow\"><th colspan=\"2\">Consolidated Error "
                        "Report</th></tr>";
                for (auto m = (*e)->ChildrenBegin(); m != (*e)->ChildrenEnd(); ++m) {
                    errors += "<tr><td nowrap>";
                    if ((*m)->GetAttribute("marketingName") != name) {
                        const std::string link = TitledLink(id, name);
                        errors += link.substr(0, link.size() - 4) + "</a> : ";
                    }
                    errors += MessageCells(**m) + "</td></tr>";
                }
            }
        }
        stream.WriteText(kSpacerRow);
        if (!errors.empty()) stream.WriteString(errors).WriteText(kSpacerRow);
    }
    stream.WriteText("</table>");
    for (auto it = root.ChildrenBegin(); it != root.ChildrenEnd(); ++it)
        if (IsDevice(**it)) WriteHTMLProperty(stream, **it);
}

}  // namespace KVTSDL_PRIVATE
