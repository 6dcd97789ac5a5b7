#include "LIBKVTSDL/src/ReportTree.h"

#include <mutex>

namespace KVTSDL_PRIVATE {

namespace {

// The current root and its report kind; the lock guards the handle and the flag, not the tree
// (a tree is complete before it becomes the current one, and is not changed afterwards).
struct CurrentReport {
    std::mutex mutex;
    PropertyHandle root;
    bool ssdWear = false;
};

CurrentReport& Current() {
    static auto* current = new CurrentReport();
    return *current;
}

}  // namespace

const PropertyList& Property::Empty() {
    static const auto* empty = new PropertyList();
    return *empty;
}

bool Property::AddChild(PropertyHandle) {
    return false;
}

PropertyHandle Property::GetSelf() const {
    if (!parent_) return GetReportRoot(std::string());
    for (auto it = parent_->ChildrenBegin(); it != parent_->ChildrenEnd(); ++it)
        if (it->Get() == this) return *it;
    return PropertyHandle();
}

std::string Property::GetAttribute(const std::string& key) const {
    const auto found = attributes_.Find(key);
    return found == attributes_.end() ? std::string() : found->second;
}

bool Property::AdoptChild(const PropertyHandle& child) {
    if (!child || !AddChild(child)) return false;
    child->parent_ = this;
    return true;
}

PropertyComposite::~PropertyComposite() = default;

bool PropertyComposite::AddChild(PropertyHandle child) {
    children_.PushBack(std::move(child));
    return true;
}

void PropertyComposite::Write(Common::OutputStream& stream, int format, bool ssdWear, int depth) {
    if (ssdWear) {
        if (format == kFormatText) WriteTextReport(stream, *this, true);
        if (format == kFormatJSON) WriteSSDWearJSON(stream, depth);
        return;
    }
    if (format == kFormatXML) WriteXML(stream, depth);
    if (format == kFormatHTML) WriteHTMLReport(stream, *this);
    if (format == kFormatText) WriteTextReport(stream, *this, false);
}

PropertyHandle GetReportRoot(const std::string& name) {
    CurrentReport& current = Current();
    std::lock_guard<std::mutex> lock(current.mutex);
    if (!current.root || !name.empty()) current.root = PropertyHandle(new PropertyComposite(name));
    return current.root;
}

void SetReportRoot(const PropertyHandle& root, bool ssdWear) {
    CurrentReport& current = Current();
    std::lock_guard<std::mutex> lock(current.mutex);
    current.root = root;
    current.ssdWear = ssdWear;
}

std::string ReplaceAll(const std::string& text, const std::string& from, const std::string& to) {
    if (from.empty()) return text;
    std::string out;
    std::size_t start = 0;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, start)) {
        out.append(text, start, at - start);
        out += to;
        start = at + from.size();
    }
    out.append(text, start, std::string::npos);
    return out;
}

std::string GetValueText(const Property& node) {
    const std::string value = node.GetAttribute("value");
    if (value.empty()) return "empty";
    const std::string meta = node.GetAttribute("metaValue");
    return meta.empty() ? value : meta + " (" + value + ")";
}

void CReportGenerator::SetSSDWear(bool ssdWear) {
    std::lock_guard<std::mutex> lock(Current().mutex);
    Current().ssdWear = ssdWear;
}

bool CReportGenerator::IsSSDWear() {
    std::lock_guard<std::mutex> lock(Current().mutex);
    return Current().ssdWear;
}

std::string CReportGenerator::GetOutput(int format) {
    if (format < 0 || format > 3) return std::string();
    PropertyHandle root;
    bool ssdWear = false;
    {
        std::lock_guard<std::mutex> lock(Current().mutex);
        if (!Current().root) Current().root = PropertyHandle(new PropertyComposite(std::string()));
        root = Current().root;
        ssdWear = Current().ssdWear;
    }
    Common::OutputStreamToBuffer buffer;
    root->Write(buffer, format, ssdWear, 0);
    std::string text = buffer.GetString();
    // A zero byte a device field brought in is dropped rather than ending the report there.
    std::erase(text, '\0');
    if (format == kFormatXML && !text.empty())
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + text;
    return text;
}

}  // namespace KVTSDL_PRIVATE
