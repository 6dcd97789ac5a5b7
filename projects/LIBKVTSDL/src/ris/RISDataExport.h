// Export of the controllers' stored event logs from a plain-text diagnostic report as JSON.
//
// TextReportScanner walks the text report's layout (name in columns 1-40, value from column 41,
// continuation lines indented by 40 blanks) and its headings; RISDataExporter collects the header
// and, per controller, each RIS data area's device list and decoded events, then writes the JSON.
#pragma once

#include <cstdint>
#include <string>

#include "COMMON/inc/Containers.h"
#include "COMMON/inc/SharedPtr.h"
#include "COMMON/src/Streams.h"
#include "LIBKVTSDL/src/ris/RISEvents.h"

namespace KVTSDL_PRIVATE {

class ReportScanner {
public:
    virtual ~ReportScanner() = default;
    virtual bool NextController(std::string& name) = 0;
    virtual bool NextRISArea() = 0;
    virtual bool NextPair(std::string& name, std::string& value) = 0;

    bool failed = false;
    std::string failureText;
};

class TextReportScanner : public ReportScanner {
public:
    TextReportScanner(Common::shared_ptr<std::string> text, std::uint64_t length);
    bool NextController(std::string& name) override;
    bool NextRISArea() override;
    bool NextPair(std::string& name, std::string& value) override;

private:
    bool ReadLine(std::string& line);
    bool ReadNonEmptyLine(std::string& line);
    void ReadDeviceTable(std::string& value);
    void ReadHexDump(std::string firstLine, std::string& value);

    Common::shared_ptr<std::string> text_;
    std::uint64_t length_;
    std::uint64_t position_ = 0;
    std::string pushedBack_;
};

class RISDataExporter {
public:
    explicit RISDataExporter(Common::shared_ptr<ReportScanner> scanner);
    bool ReadHeader();
    bool ReadControllers();
    bool ReadRISArea(RISArea& area);
    void WriteJSON(Common::OutputStream& stream) const;
    const std::string& ErrorText() const { return error_; }

private:
    Common::shared_ptr<ReportScanner> scanner_;
    std::string error_;
    Common::map<std::string, std::string> header_;
    Common::list<std::string> controllers_;
    Common::map<std::string, Common::list<RISArea>> areas_;
};

// A value as the contents of a JSON string: quote, backslash and control characters escaped, and
// bytes that do not form valid UTF-8 replaced by U+FFFD so the document always parses.
std::string RISJSONText(const std::string& value);

// Scans a text report and writes its RIS JSON; nothing when the header is not recognised.
void ExportRISEventLogs(const std::string& textReport, Common::OutputStream& stream);

}  // namespace KVTSDL_PRIVATE
