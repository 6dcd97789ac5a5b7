// Small built trees for the show printers' tests: a controller, SAS hard drives and data drives
// of an array, each a plain node with the attributes the printers read.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "LIBKVTSCL/tests/support/PlainDevice.h"

namespace kvt_test {

// Whether line stands whole, as a line of its own, in a printer's text.
inline bool Has(const std::string& text, const std::string& line) {
    return text.find("\n" + line + "\n") != std::string::npos;
}

// Each line stands whole in the text.
inline void ExpectLines(const std::string& text, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) EXPECT_TRUE(Has(text, line)) << line << "\n" << text;
}

// A controller in slot 3 ("ZK RA-840 in slot 3") under a root of its own.
inline Common::shared_ptr<Core::Device> ShownController(
    const std::vector<std::pair<std::string, std::string>>& more = {}) {
    return NewPlainNode(JoinAttributes({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER"},
                                        {"ATTR_NAME_UNIQUE_ID", "ctl"},
                                        {"ATTR_NAME_CONTROLLER_NAME", "ctl"},
                                        {"ATTR_NAME_MARKETING_NAME", "ZK RA-840"},
                                        {"ATTR_NAME_SLOT", "3"}},
                                       more),
                        KeptRoot());
}

// A SAS hard drive at 1I:1:bay, 300 GB, OK.
inline Common::shared_ptr<Core::Device> ShownDrive(
    const Common::shared_ptr<Core::Device>& parent, const std::string& bay,
    const std::string& driveType,
    const std::vector<std::pair<std::string, std::string>>& more = {}) {
    return NewPlainNode(JoinAttributes({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE"},
                                        {"ATTR_NAME_UNIQUE_ID", "pd " + bay},
                                        {"ATTR_NAME_PORT", "1I"},
                                        {"ATTR_NAME_BOX", "1"},
                                        {"ATTR_NAME_BAY", bay},
                                        {"ATTR_NAME_DRIVE_TYPE", driveType},
                                        {"ATTR_NAME_PROTOCOL", "ATTR_VALUE_PROTOCOL_SAS"},
                                        {"ATTR_NAME_MEDIA_TYPE", "ATTR_VALUE_MEDIA_TYPE_HDD"},
                                        {"ATTR_NAME_TOTAL_BLOCKS", "585937500"},
                                        {"ATTR_NAME_BLOCK_SIZE", "512"},
                                        {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK"}},
                                       more),
                        parent);
}

// Such a drive as a data drive of array.
inline Common::shared_ptr<Core::Device> ShownDataDrive(
    const Common::shared_ptr<Core::Device>& controller,
    const Common::shared_ptr<Core::Device>& array, const std::string& bay) {
    const Common::shared_ptr<Core::Device> drive =
        ShownDrive(controller, bay, "ATTR_VALUE_DRIVE_TYPE_DATA");
    Associate(drive, "ASSOCIATION_DATA_DRIVE", {array});
    return drive;
}

}  // namespace kvt_test
