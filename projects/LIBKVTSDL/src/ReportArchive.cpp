// The report archive: the report files of a run, the controllers' logs, the device-tree dump and
// the checksum file, written into the run helper's in-memory zip.

#include <cctype>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "COMMON/src/Checksums.h"
#include "COMMON/src/Synchronization.h"
#include "COMMON/src/TextHelpers.h"
#include "LIBKVTSDL/src/DiagnosticReports.h"
#include "LIBKVTSDL/src/ReportRun.h"
#include "LIBKVTSDL/src/WearGaugeViewerPage.h"
#include "STORAGEMOD/operations/src/diagnostics/ControllerDiagnosticKeys.h"
#include "STORAGEMOD/operations/src/diagnostics/ReadDebugLog.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "SYSMOD/core/src/address/DeviceAddress.h"
#include "SYSMOD/core/src/discovery/AdapterDiscovery.h"
#include "SYSMOD/core/src/discovery/OsDisks.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/ModRoot.h"

namespace KVTSDL_PRIVATE {

namespace ArchiveLogKeys = Operations::ControllerDiagnosticKeys;

namespace {

constexpr char kViewerMarker[] = "<!.DiagHtmlOutput>";

// The page the archive's HTML report is shown in: the report's style, the scroll functions its
// links call, and the marker the report replaces. The page fills the window (the body is as high
// as the window, so the container sized from it is too); the report's links and icon
// placeholders name their targets in data attributes, which one click handler and the load
// handler read.
constexpr char kViewerPage[] = R"(<!DOCTYPE html>
<html>
<head>
<meta charset="utf-8">
<title>ZOR Report Viewer</title>
<style>
html, body { height: 100%; }
body { font-family: Arial, sans-serif; font-size: 70%; margin: 0; overflow: hidden; }
table, input, select, textarea { font-size: 100%; }
hr { border: 0; border-top: 1px solid #999; }
.dataTable { border: 1px solid #999; border-collapse: collapse; }
.dataTable td, .dataTable th { border: 1px solid #ccc; padding: 2px 4px; background: #fff; }
.altRowColor td { background: #f0f0f0; }
.captionRow td, .captionRow th { background: #d8e0ea; font-weight: bold; }
.nestedTable { border-collapse: collapse; margin: 2px 0; }
.caption { font-weight: bold; }
.reportLink { cursor: pointer; color: #036; }
.dataTable table.attachedDevices { margin-left: 60px; border-collapse: collapse; }
.dataTable td.attachedDevice { border: none; padding: 0; }
</style>
<script>
function onLoadHandler() {
  var icons = document.querySelectorAll("span[data-icon]");
  for (var i = 0; i < icons.length; ++i)
    AddFilterToIcon(icons[i].id, icons[i].getAttribute("data-icon"), 20, 20);
  var area = document.getElementById("ZOR_CONTAINER_AREA");
  if (area) area.addEventListener("click", onReportClick);
  onResizeHandler();
}
function onResizeHandler() {
  var area = document.getElementById("ZOR_CONTAINER_AREA");
  if (!area) return;
  area.style.width = document.body.clientWidth + "px";
  area.style.height = document.body.clientHeight + "px";
}
function onReportClick(event) {
  var link = event.target.closest ? event.target.closest("a.reportLink") : null;
  if (!link) return;
  var device = link.getAttribute("data-device"), section = link.getAttribute("data-section");
  if (link.hasAttribute("data-top")) ScrollToZORReportTop();
  else if (device !== null && section !== null) ScrollToZORReportDeviceSection(device, section);
  else if (device !== null) ScrollToZORReportDevice(device);
}
function AsyncLoadXML(documentXMLPath, documentXSLPath, documentDOMID) {
  var target = document.getElementById(documentDOMID);
  if (!target || !window.XSLTProcessor) return;
  var load = function (path) {
    var request = new XMLHttpRequest();
    request.open("GET", path, false);
    request.send(null);
    return request.responseXML;
  };
  var xml = load(documentXMLPath), xsl = load(documentXSLPath);
  if (!xml || xml.getElementsByTagName("parsererror").length) {
    target.textContent = "Internal XML Error";
    return;
  }
  var processor = new XSLTProcessor();
  processor.importStylesheet(xsl);
  target.innerHTML = "";
  target.appendChild(processor.transformToFragment(xml, document));
}
function ResetZORReportSections() {}
function ScrollToZORReportTop() {
  var area = document.getElementById("ZOR_CONTAINER_AREA");
  if (area) area.scrollTop = 0;
}
function offsetInArea(element, area) {
  var top = 0;
  for (var at = element; at && at !== area; at = at.offsetParent) top += at.offsetTop;
  return top;
}
function scrollAreaTo(element) {
  var area = document.getElementById("ZOR_CONTAINER_AREA");
  if (area) area.scrollTop = offsetInArea(element, area);
  else window.scrollTo(0, offsetInArea(element, null));
}
function ScrollToZORReportDevice(sID) {
  var element = document.getElementById(sID);
  if (element) scrollAreaTo(element);
}
function ScrollToZORReportDeviceSection(sID, sectionID) {
  var device = document.getElementById(sID);
  if (!device) return;
  var rows = device.getElementsByTagName("tr");
  for (var i = 0; i < rows.length; ++i) {
    if (rows[i].className == "captionRow" && rows[i].id == sectionID) {
      scrollAreaTo(rows[i]);
      return;
    }
  }
}
function AddFilterToIcon(parentID, iconFileName, iconHeight, iconWidth, iconClass, iconID) {}
</script>
</head>
<body onload="onLoadHandler();" onresize="onResizeHandler();" scroll="no">
<div id="ZOR_CONTAINER_AREA" style="position: absolute; left: 0; top: 0; overflow: auto; background: #fff;">
<!.DiagHtmlOutput>
</div>
</body>
</html>
)";
const char* const kAdapterLabels[DeviceAddress::kFieldCount] = {
    "PCI Vendor/Device ID   :", "PCI SS Vendor/Device ID:", "PCI Device class       :",
    "Device Base ID         :", "Device Node            :", "Slot Info              :",
    "Serial Number          :", "Firmware Version       :", "Option ROM Version     :",
    "Controller Status      :", "Driver Type            :", "Driver ID              :",
    "Driver Name            :", "Driver Version         :", "Driver IO BypassSupport:",
    "PCI Address (DBDF)     :", "Volume OS Name         :", "OS Description         :",
    "Volume Unique ID       :", "Device Index           :", "Protocol Type          :",
    "Protocol Address       :", "Bus Type               :", "Device Type            :",
    "Parent Protocol Address:", "Device Model           :", "Volume In Use          :",
    "IDE Channel            :"};
// Which fields a type shows: RAID controller, CSMI HBA, other HBA or NVMe, child device node.
constexpr bool kAdapterFieldShown[DeviceAddress::kFieldCount][4] = {
    {1, 1, 1, 0}, {1, 1, 1, 0}, {1, 1, 1, 0}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 0},
    {1, 1, 1, 1}, {0, 1, 1, 0}, {0, 1, 1, 0}, {1, 1, 1, 0}, {1, 1, 1, 0}, {1, 1, 1, 0},
    {1, 1, 1, 0}, {1, 1, 1, 0}, {1, 1, 1, 0}, {1, 1, 1, 0}, {0, 0, 0, 1}, {1, 1, 1, 1},
    {0, 0, 0, 1}, {0, 0, 0, 1}, {1, 1, 1, 1}, {1, 1, 1, 0}, {0, 0, 0, 1}, {1, 1, 1, 1},
    {1, 1, 1, 0}, {0, 0, 0, 1}, {0, 0, 0, 1}, {1, 1, 1, 1}};

const std::string& Stars() {
    static const std::string* stars = new std::string(59, '*');
    return *stars;
}

void WriteAdapterFields(const std::string& address, Common::OutputStream& stream, int type,
                        int indent) {
    DeviceAddress::Fields fields;
    DeviceAddress::Split(address, fields);
    const std::string pad(static_cast<std::size_t>(indent), ' ');
    for (std::size_t f = 0; f < DeviceAddress::kFieldCount; ++f) {
        if (!kAdapterFieldShown[f][type]) continue;
        std::string value = fields[f];
        if (f == DeviceAddress::kNodePath)
            for (char& c : value)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        stream.WriteString(pad + kAdapterLabels[f] + value + "\n");
    }
}

std::uint16_t Le16(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      static_cast<unsigned char>(bytes[at + 1]) << 8);
}

std::uint32_t Le32(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(Le16(bytes, at)) |
           static_cast<std::uint32_t>(Le16(bytes, at + 2)) << 16;
}

}  // namespace

std::string ToHex32(std::uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X", (value >> 24) & 0xFF, (value >> 16) & 0xFF,
                  (value >> 8) & 0xFF, value & 0xFF);
    return text;
}

namespace {

std::string ChecksumLine(const std::string& name, std::uint64_t length, std::uint32_t adler) {
    return name + ":" + ToHex32(static_cast<std::uint32_t>(length)) + ":" + ToHex32(adler) +
           ";\r\n";
}

}  // namespace

std::string MakeChecksumLine(const std::string& name, const std::string& data) {
    const std::uint32_t sum =
        Common::Compression::Adler32(Common::Compression::Adler32Start(), data.data(), data.size());
    return ChecksumLine(name, data.size(), sum);
}

std::string FormatPersistentEventLog(const std::string& records) {
    constexpr std::size_t kRecord = Operations::ReadDebugLog::kEventRecordSize;
    std::string lines;
    for (std::size_t at = 0; at + kRecord <= records.size(); at += kRecord) {
        const std::string record = records.substr(at, kRecord);
        const std::uint32_t seconds = Le32(record, 162);
        char head[96];
        std::snprintf(
            head, sizeof head,
            "T=0x%08X %04u-%02u-%02u %02u:%02u:%02u C-S-D=0x%02X-0x%02X-0x%02X\n", Le32(record, 0),
            static_cast<unsigned>(Le16(record, 160)),
            static_cast<unsigned>(static_cast<unsigned char>(record[159])),
            static_cast<unsigned>(static_cast<unsigned char>(record[158])), seconds / 3600,
            seconds / 60 % 60, seconds % 60, static_cast<unsigned>(Le16(record, 4)),
            static_cast<unsigned>(Le16(record, 6)), static_cast<unsigned>(Le16(record, 8)));
        const std::string text = record.substr(74, 84);
        lines += head;
        lines += "   " + text.substr(0, text.find('\0')) + " \n";
    }
    return lines;
}

std::string SafeFileNamePart(const std::string& text) {
    std::string safe;
    for (const char c : text) {
        const bool allowed =
            std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
        // A dot after a dot would make "..": it becomes "_".
        safe += !allowed || (c == '.' && !safe.empty() && safe.back() == '.') ? '_' : c;
    }
    return safe;
}

std::string ControllerFileSuffix(const Core::DevicePtr& controller) {
    if (!controller) return std::string();
    const std::string slot = controller->GetAttributeString(ATTR_NAME_SLOT);
    if (controller->HasAttribute(ATTR_NAME_SLOT) && slot != ATTR_VALUE_SLOT_UNKNOWN)
        return "slot_" + SafeFileNamePart(slot);
    if (controller->HasAttribute(ATTR_NAME_CONTROLLER_SERIAL_NUMBER))
        return "sn_" +
               SafeFileNamePart(controller->GetAttributeString(ATTR_NAME_CONTROLLER_SERIAL_NUMBER));
    return std::string();
}

namespace {

constexpr char kSavePhrase[] = "by clicking on the \"Save Report\" button below";
constexpr char kSavePhraseInArchive[] = "in ZORReport.xml";

// The viewer page before and after its marker (the whole page and nothing after it when the
// marker is missing).
std::string_view ViewerHead() {
    const std::string_view page(kViewerPage);
    return page.substr(0, page.find(kViewerMarker));
}

std::string_view ViewerTail() {
    const std::string_view page(kViewerPage);
    const std::size_t marker = page.find(kViewerMarker);
    return marker == std::string_view::npos ? std::string_view()
                                            : page.substr(marker + sizeof kViewerMarker - 1);
}

}  // namespace

std::string BuildViewerPage(const std::string& htmlReport) {
    std::string page = kViewerPage;
    const std::size_t marker = page.find(kViewerMarker);
    if (marker != std::string::npos) page.replace(marker, sizeof kViewerMarker - 1, htmlReport);
    return ReplaceAll(page, kSavePhrase, kSavePhraseInArchive);
}

namespace {

// The driver table decides; what it does not know is another HBA.
class SysTestPredicate : public Interface::SysMod::Discovery::DriverTablePredicate {};

}  // namespace

void WriteAdapterTable(Common::OutputStream& stream) {
    Common::list<std::string> raid, csmi, nvme, other;
    SysTestPredicate predicate;
    Interface::SysMod::Discovery::DiscoverStorageAdapters(raid, csmi, nvme, other, &predicate);
    const std::pair<const Common::list<std::string>*, int> lists[] = {
        {&raid, 0}, {&csmi, 1}, {&other, 2}, {&nvme, 2}};
    for (const auto& [list, type] : lists) {
        for (const std::string& adapter : *list) {
            stream.WriteString(Stars() + "\n");
            WriteAdapterFields(adapter, stream, type, 0);
            Common::list<std::string> children;
            Interface::SysMod::Discovery::DiscoverAdapterChildren(adapter, children);
            for (const std::string& child : children) {
                stream.WriteString(Stars() + "\n");
                WriteAdapterFields(child, stream, 3, 5);
            }
        }
    }
}

// ---- the archive of a run

ArchiveTextStream::ArchiveTextStream(Common::OutputStream& out, std::string prefix,
                                     std::string from, std::string to)
    : out_(out), prefix_(std::move(prefix)), from_(std::move(from)), to_(std::move(to)) {}

void ArchiveTextStream::Write(const char* data, const std::uint64_t& length) {
    const char* end = data + length;
    for (const char* at = data; at < end;) {
        const char* zero = static_cast<const char*>(std::memchr(at, '\0', end - at));
        const char* stop = zero ? zero : end;
        if (stop > at) Pass(std::string_view(at, static_cast<std::size_t>(stop - at)));
        at = zero ? zero + 1 : end;
    }
}

void ArchiveTextStream::Finish() {
    if (!held_.empty()) out_.Write(held_.data(), held_.size());
    held_.clear();
}

void ArchiveTextStream::Pass(std::string_view text) {
    if (!started_) {
        started_ = true;
        if (!prefix_.empty()) out_.Write(prefix_.data(), prefix_.size());
    }
    if (from_.empty()) {
        out_.Write(text.data(), text.size());
        return;
    }
    // The held bytes (fewer than the phrase's) join the text only where a phrase could begin
    // among them: the text itself is searched where it lies, not copied.
    std::size_t start = 0;
    if (!held_.empty()) {
        if (text.size() < from_.size() - 1) {
            held_.append(text);
            Replace(held_, true);
            return;
        }
        const std::size_t held = held_.size();
        held_.append(text.substr(0, from_.size() - 1));
        const std::size_t at = held_.find(from_);
        if (at != std::string::npos && at < held) {
            out_.Write(held_.data(), at);
            out_.Write(to_.data(), to_.size());
            start = at + from_.size() - held;
        } else {
            out_.Write(held_.data(), held);
        }
        held_.clear();
    }
    Replace(text.substr(start), false);
}

void ArchiveTextStream::Replace(std::string_view text, bool isHeld) {
    std::size_t start = 0;
    for (std::size_t at = text.find(from_); at != std::string_view::npos;
         at = text.find(from_, start)) {
        out_.Write(text.data() + start, at - start);
        out_.Write(to_.data(), to_.size());
        start = at + from_.size();
    }
    // What could still begin the phrase waits for the next bytes.
    const std::size_t keep = std::min(text.size() - start, from_.size() - 1);
    out_.Write(text.data() + start, text.size() - start - keep);
    if (isHeld)
        held_.erase(0, held_.size() - keep);
    else
        held_.assign(text.substr(text.size() - keep));
}

namespace {

using Common::Compression::ChunkedDeflater;
using Common::Compression::DeflatedEntry;
using Common::Compression::EntryDeflater;

// Gathers a writer's many short writes into batches before they reach the archive's text filter
// and the deflater: the filter's scans and the calls between the streams then run once per batch
// (the filter's output does not depend on how its input is cut).
class BatchingStream : public Common::OutputStream {
public:
    explicit BatchingStream(Common::OutputStream& out)
        : out_(out), batch_(std::make_unique<char[]>(kBatch)) {}
    ~BatchingStream() override { Flush(); }
    BatchingStream(const BatchingStream&) = delete;
    BatchingStream& operator=(const BatchingStream&) = delete;

    // A writer makes some millions of these calls: the usual one is a copy into room there is.
    void Write(const char* data, const std::uint64_t& length) override {
        if (length == 0) return;
        if (length <= kBatch - used_) {
            std::memcpy(batch_.get() + used_, data, static_cast<std::size_t>(length));
            used_ += static_cast<std::size_t>(length);
            return;
        }
        Flush();
        if (length >= kBatch) {
            out_.Write(data, length);
            return;
        }
        std::memcpy(batch_.get(), data, static_cast<std::size_t>(length));
        used_ = static_cast<std::size_t>(length);
    }
    void Flush() {
        if (used_ == 0) return;
        out_.Write(batch_.get(), used_);
        used_ = 0;
    }

private:
    static constexpr std::size_t kBatch = 16 * 1024;
    Common::OutputStream& out_;
    std::unique_ptr<char[]> batch_;
    std::size_t used_ = 0;
};

// Hands the bytes written to it on to a stream (the tree dump's deflater) on a thread of its own,
// in batches, so that the dump is written and deflated side by side (the deflated bytes do not
// depend on how the input is cut). The writer's many short writes are copies into room the batch
// has. Without a thread the bytes go on at once.
class DeflatingPipe : public Common::OutputStream {
public:
    explicit DeflatingPipe(Common::OutputStream& target) : target_(target) {
        Renew();
        try {
            thread_ = std::thread([this] { Drain(); });
        } catch (const std::system_error&) {
            room_ = 0;
        }
    }
    ~DeflatingPipe() override { Close(); }
    DeflatingPipe(const DeflatingPipe&) = delete;
    DeflatingPipe& operator=(const DeflatingPipe&) = delete;

    // A writer makes some millions of these calls: the usual one is a copy into room there is.
    void Write(const char* data, const std::uint64_t& length) override {
        if (length < room_) {
            std::memcpy(at_, data, static_cast<std::size_t>(length));
            at_ += length;
            room_ -= static_cast<std::size_t>(length);
            return;
        }
        if (!thread_.joinable()) return target_.Write(data, length);
        // The batch is filled and handed on, as often as the write fills one.
        for (std::uint64_t done = 0; done < length;) {
            const auto take =
                static_cast<std::size_t>(std::min<std::uint64_t>(room_, length - done));
            std::memcpy(at_, data + done, take);
            at_ += take;
            room_ -= take;
            done += take;
            if (room_ == 0) Hand();
        }
    }
    // Hands on what is left and waits until the stream has taken everything.
    void Close() {
        if (!thread_.joinable()) return;
        if (room_ != kBatch) Hand();
        {
            std::lock_guard<Common::Synchronization::LeafMutex> lock(mutex_);
            done_ = true;
        }
        filled_.notify_one();
        Common::Synchronization::JoinThread(thread_);
    }

private:
    static constexpr std::size_t kBatch = 64 * 1024;
    // Batches that may wait for the stream.
    static constexpr std::size_t kWaiting = 2;

    // A batch the stream is done with is filled again: no block changes thread.
    void Renew() {
        if (!spare_.empty()) {
            batch_ = std::move(spare_.back());
            spare_.pop_back();
        } else {
            batch_ = std::string(kBatch, '\0');
        }
        at_ = batch_.data();
        room_ = kBatch;
    }
    void Hand() {
        std::unique_lock<Common::Synchronization::LeafMutex> lock(mutex_);
        emptied_.wait(lock, [this] { return full_.size() < kWaiting; });
        full_.emplace_back(std::move(batch_), kBatch - room_);
        Renew();
        lock.unlock();
        filled_.notify_one();
    }
    void Drain() {
        std::unique_lock<Common::Synchronization::LeafMutex> lock(mutex_);
        for (;;) {
            filled_.wait(lock, [this] { return done_ || !full_.empty(); });
            if (full_.empty()) return;
            auto [batch, used] = std::move(full_.front());
            full_.pop_front();
            lock.unlock();
            emptied_.notify_one();
            target_.Write(batch.data(), used);
            lock.lock();
            spare_.push_back(std::move(batch));
        }
    }

    Common::OutputStream& target_;
    std::string batch_;  // kBatch bytes, those before at_ written
    char* at_ = nullptr;
    std::size_t room_ = 0;  // none without a thread
    Common::Synchronization::LeafMutex mutex_;
    Common::Synchronization::Condition filled_, emptied_;
    std::deque<std::pair<std::string, std::size_t>> full_;
    std::vector<std::string> spare_;
    bool done_ = false;
    std::thread thread_;
};

// Threads deflating the viewer page's chunks, and each of the other report files': with fewer,
// the 1,000-drive report's page (35 MB) takes longer to deflate than to render, and the text and
// XML files (22 and 32 MB) longer in one stream than the page in chunks, so deflating ended the
// run's archive; with these, each file is done about when it is rendered.
constexpr unsigned kPageDeflaters = 4;
constexpr unsigned kOutputDeflaters = 2;
// Their chunks: with more threads more chunks are out at once, and half the deflater's usual size
// keeps the run's peak memory about where it was with fewer threads, for no more processor time.
constexpr std::size_t kReportChunk = 128 * 1024;

// A report file written and deflated on a thread of its own, while the run goes on.
using PendingEntry = std::future<std::unique_ptr<DeflatedEntry>>;

PendingEntry DeflateAside(const std::function<std::unique_ptr<DeflatedEntry>()>& make) {
    try {
        return std::async(std::launch::async, make);
    } catch (const std::system_error&) {
        // No thread to be had: the file is made when it is added.
        return std::async(std::launch::deferred, make);
    }
}

// One format of the current tree as GetOutput gives it, deflated in chunks beside its writer as
// the page is (its deflated bytes differ from AddFile's, its plain bytes are the same); the
// archive's text filter takes the writer's bytes in batches.
PendingEntry DeflateOutput(int format) {
    return DeflateAside([format]() -> std::unique_ptr<DeflatedEntry> {
        auto entry = std::make_unique<ChunkedDeflater>(kOutputDeflaters, kReportChunk);
        {
            ArchiveTextStream text(*entry, format == kFormatXML ? kXMLDeclaration : "", "", "");
            BatchingStream batches(text);
            CReportGenerator::WriteOutput(format, batches);
            batches.Flush();
            text.Finish();
        }
        entry->Finish();
        return entry;
    });
}

// The viewer page with the HTML report, deflated in chunks on threads beside its writer (the
// largest file, whose deflating would otherwise end the run alone); its deflated bytes then differ
// from AddFile's, its plain bytes are the same.
PendingEntry DeflatePage() {
    return DeflateAside([]() -> std::unique_ptr<DeflatedEntry> {
        auto entry = std::make_unique<ChunkedDeflater>(kPageDeflaters, kReportChunk);
        const std::string_view head = ViewerHead(), tail = ViewerTail();
        entry->Write(head.data(), head.size());
        {
            ArchiveTextStream report(*entry, "", kSavePhrase, kSavePhraseInArchive);
            BatchingStream batches(report);
            CReportGenerator::WriteOutput(kFormatHTML, batches);
            batches.Flush();
            report.Finish();
        }
        entry->Write(tail.data(), tail.size());
        entry->Finish();
        return entry;
    });
}

// Adds entries and, when one was written, its checksum line.
struct ArchiveWriter {
    Common::Compression::_ZipInMemoryFile& zip;
    Common::Compression::_ZipInMemoryFile::ZipHandle handle;
    std::time_t stamp;
    std::string checksums;
    bool whole = true;

    void Add(const std::string& name, const std::string& data) {
        if (handle != nullptr && zip.AddFile(handle, name.c_str(), &stamp, data))
            checksums += MakeChecksumLine(name, data);
        else
            whole = false;
    }
    // A wait for the entry's thread, which renders the report under shared state's locks.
    void Add(const std::string& name, PendingEntry& pending) {
        Common::Synchronization::CheckWaitFor(Common::Synchronization::LockRank::SharedState,
                                              "waiting for a report file's thread, as if taking");
        Add(name, *pending.get());
    }
    void Add(const std::string& name, const DeflatedEntry& entry) {
        if (handle != nullptr && zip.AddDeflatedFile(handle, name.c_str(), &stamp, entry))
            checksums += ChecksumLine(name, entry.Length(), entry.Adler32());
        else
            whole = false;
    }
};

using LaterEntries = std::vector<std::pair<std::string, std::string>>;

Common::Synchronization::LeafMutex g_archiveHookMutex;
std::function<void()>* g_archiveStepHook = new std::function<void()>();

// The device tree's text dump (it reenumerates the whole tree) and the storage adapter table,
// deflated as they come on a thread of their own: the dump is the run's last work, which its
// deflating would otherwise lengthen alone.
std::unique_ptr<EntryDeflater> TreeDump(const Core::DevicePtr& root) {
    // The whole tree read again, but nothing more once the process's end began.
    class DumpPredicate final : public Core::Device::ReenumeratePredicate {
    public:
        bool LeavesAsIs(const Common::shared_ptr<Core::Device>&) override {
            return ReportsEnding();
        }
        bool AllowsSideBySide() override { return true; }
    };
    auto dump = std::make_unique<EntryDeflater>();
    {
        DeflatingPipe pipe(*dump);
        DumpPredicate policy;
        if (auto* modRoot = dynamic_cast<Schema::ModRoot*>(root.Get()))
            modRoot->WriteTreeText(pipe, &policy);
        pipe.WriteString("\n\n" + Stars() + "\n\t\t\tProp Table\n");
        WriteAdapterTable(pipe);
        pipe.Close();
    }
    dump->Finish();
    return dump;
}

// The controller's crash dump, debug token and persistent event log, as far as it gives them.
void AddControllerLogs(LaterEntries& entries, const Core::DevicePtr& controller) {
    if (!controller->HasOperation(kReadDebugLogOperation)) return;
    const std::string suffix = ControllerFileSuffix(controller);
    const auto run = [&controller](const char* logType) {
        const auto operation = controller->NewOperation(kReadDebugLogOperation);
        if (!operation) return Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
        operation->ClearAttributes();
        operation->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE,
                                ArchiveLogKeys::ATTR_NAME_LOG_TYPE, Core::AttributeValue(logType));
        // A report never erases a log.
        operation->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE,
                                ArchiveLogKeys::ATTR_NAME_CLEAR_LOG,
                                Core::AttributeValue(ArchiveLogKeys::ATTR_VALUE_CLEAR_LOG_FALSE));
        return controller->PerformOperation(operation);
    };
    {
        const Core::OperationReturn dump = run(ArchiveLogKeys::ATTR_VALUE_LOG_TYPE_LAST_CRASH_DUMP);
        if (dump.IsSuccess() && dump.HasAttribute(ArchiveLogKeys::ATTR_NAME_DEBUG_LOG_SIZE)) {
            const std::uint64_t size = Common::ParseUInt64Value(
                dump.GetAttributeString(ArchiveLogKeys::ATTR_NAME_DEBUG_LOG_SIZE));
            const std::string text =
                dump.GetAttributeString(ArchiveLogKeys::ATTR_NAME_DEBUG_LOG_TEXT);
            if (size != 0)
                entries.emplace_back(
                    "LockupDetails_" + suffix + ".bin",
                    text.substr(
                        0, static_cast<std::size_t>(std::min<std::uint64_t>(size, text.size()))));
        }
    }
    if (controller->IsAttributeTrue(ATTR_NAME_DEBUG_TOKEN_SUPPORTED)) {
        const Core::OperationReturn token = run(ArchiveLogKeys::ATTR_VALUE_LOG_TYPE_DEBUG_TOKEN);
        if (token.IsSuccess() && token.HasAttribute(ArchiveLogKeys::ATTR_NAME_DEBUG_TOKEN))
            entries.emplace_back("DebugToken_" + suffix + ".txt",
                                 token.GetAttributeString(ArchiveLogKeys::ATTR_NAME_DEBUG_TOKEN));
    }
    if (controller->IsAttributeTrue(ATTR_NAME_PERSISTENT_EVENT_LOG_SUPPORTED)) {
        const Core::OperationReturn events =
            run(ArchiveLogKeys::ATTR_VALUE_LOG_TYPE_PERSISTENT_EVENT_LOG);
        if (events.IsSuccess() &&
            events.HasAttribute(ArchiveLogKeys::ATTR_NAME_PERSISTENT_EVENT_LOG))
            entries.emplace_back("PersistentEventLog_" + suffix + ".txt",
                                 FormatPersistentEventLog(events.GetAttributeString(
                                     ArchiveLogKeys::ATTR_NAME_PERSISTENT_EVENT_LOG)));
    }
}

}  // namespace

void SetArchiveStepHook(std::function<void()> hook) {
    std::lock_guard<Common::Synchronization::LeafMutex> lock(g_archiveHookMutex);
    *g_archiveStepHook = std::move(hook);
}

void SDReportHelper::StartArchiveSteps(std::int64_t steps) {
    std::lock_guard<Common::Synchronization::LeafMutex> lock(progressMutex_);
    progress_.archiveStepsDone = 0;
    progress_.archiveStepsTotal = steps;
    progress_.currentDevice.clear();
}

void SDReportHelper::ArchiveStepDone() {
    {
        std::lock_guard<Common::Synchronization::LeafMutex> lock(progressMutex_);
        ++progress_.archiveStepsDone;
    }
    std::function<void()> hook;
    {
        std::lock_guard<Common::Synchronization::LeafMutex> lock(g_archiveHookMutex);
        hook = *g_archiveStepHook;
    }
    if (hook) hook();
}

void SDReportHelper::WriteArchive(const Run& run, std::time_t stamp) {
    std::lock_guard<Common::Synchronization::BesideRouterMutex> lock(archiveMutex_);
    if (archive_.IsOpen()) archive_.CloseArchive(archiveWriter_);  // an unsaved one is replaced
    archiveWriter_ = archive_.OpenArchive();
    ArchiveWriter writer{archive_, archiveWriter_, stamp, std::string()};
    // The report files are written and deflated aside while the run reads the controllers' logs
    // and the device tree (the writers read the finished report tree only, and send nothing).
    // Its steps show as the run's progress: the logs, the tree dump, each report file, the rest.
    LaterEntries later;
    std::unique_ptr<EntryDeflater> dump;
    if (!run.ssdWear) {
        StartArchiveSteps(6);
        PendingEntry page = DeflatePage();
        PendingEntry text = DeflateOutput(kFormatText);
        PendingEntry xml = DeflateOutput(kFormatXML);
        for (const std::string& id : SplitSelection(run.selection)) {
            std::string folder, current, old;
            if (!FindControllerLogFolder(run.root, id, folder, current, old)) continue;
            std::string content;
            if (ReadControllerLogFile(folder, current, content))
                later.emplace_back(current, content);
            if (ReadControllerLogFile(folder, old, content)) later.emplace_back(old, content);
        }
        // The logs of the selected array controllers (failed ones keep none).
        for (const Core::DevicePtr& child :
             ReenumerateReportControllers(run.root, KVTSDL::kReportClassHasConsole))
            if (child->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER) &&
                IsSelected(run.selection, child->GetAttributeString(ATTR_NAME_UNIQUE_ID)) &&
                !ReportsEnding())
                AddControllerLogs(later, child);
        ArchiveStepDone();
        // The process's end: nothing more is read, and the archive is not whole.
        if (!ReportsEnding()) dump = TreeDump(run.root);
        ArchiveStepDone();
        writer.Add("ZORReport.htm", page);
        ArchiveStepDone();
        writer.Add("ZORReport.txt", text);
        ArchiveStepDone();
        writer.Add("ZORReport.xml", xml);
        ArchiveStepDone();
    } else {
        StartArchiveSteps(3);
        PendingEntry text = DeflateOutput(kFormatText);
        PendingEntry script = DeflateOutput(kFormatJSON);
        if (!ReportsEnding()) dump = TreeDump(run.root);
        ArchiveStepDone();
        writer.Add("OrvexWearGaugeReport.txt", text);
        ArchiveStepDone();
        writer.Add("OrvexWearGaugeReport.htm", std::string(WearGaugeViewerPage()));
        writer.Add("OrvexWearGaugeReport.js", script);
    }
    for (const auto& [name, data] : later) writer.Add(name, data);
    if (dump)
        writer.Add("veldapiDump.txt", *dump);
    else
        writer.whole = false;
    const std::string checksums = writer.checksums;
    writer.Add("report.checksum", checksums);
    archiveWhole_ = writer.whole;
    ArchiveStepDone();
}

bool SDReportHelper::SaveArchive(Common::OutputStream& stream) {
    WaitIdle();
    std::lock_guard<Common::Synchronization::BesideRouterMutex> lock(archiveMutex_);
    if (archive_.IsOpen()) {
        if (!archive_.CloseArchive(archiveWriter_)) archiveWhole_ = false;
        archiveWriter_ = nullptr;
    }
    if (!archiveWhole_ || archive_.GetSize() == 0) return false;
    archive_.WriteTo(stream);
    return true;
}

}  // namespace KVTSDL_PRIVATE
