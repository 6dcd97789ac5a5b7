#include "SYSMOD/core/src/routing/CommandTraces.h"

#include <string>

#include "COMMON/src/DebugLog.h"
#include "SYSMOD/core/src/routing/CommandRequests.h"
#include "SYSMOD/core/src/text/HexText.h"

namespace Interface::SysMod::Command {

namespace {

const char* Outcome(bool success) {
    return success ? "OK" : "Failed";
}

void WriteLine(int category, const std::string& line) {
    Common::DebugLog::Write(category, line.c_str(), true, true);
}

}  // namespace

const char* DirectionWord(std::uint32_t direction) {
    switch (direction) {
        case kDirectionIn:
            return "In";
        case kDirectionOut:
            return "Out";
        case kDirectionBoth:
            return "InOut";
        case kDirectionNone:
            return "None";
        default:
            return "";
    }
}

void TraceBmic(const BMICRequest& request) {
    if (!Common::DebugLog::IsActive()) return;
    std::string line =
        "BMIC(" + HexBytesText(&request.opcode, 1) + "," + HexValueText(request.parameter) + ")";
    line += std::string(" Dir:") + DirectionWord(request.direction) + ",DBS:";
    if (request.blockCount != 0) {
        line += "(Blocks)" + std::to_string(request.blockCount);
    } else {
        line += std::to_string(request.length);
    }
    WriteLine(kTraceCategoryBmic, line);
}

void TraceBmicStatus(bool success, const BMICRequest& request) {
    if (!Common::DebugLog::IsActive()) return;
    WriteLine(kTraceCategoryBmic,
              "BMIC(" + HexBytesText(&request.opcode, 1) + ")" + " Status:" + Outcome(success));
}

void TraceScsi(const SCSIRequest& request) {
    if (!Common::DebugLog::IsActive()) return;
    WriteLine(kTraceCategoryScsi, "SCSI(" + HexBytesText(request.cdb, request.cdbLength) + ")");
}

void TraceScsiStatus(bool success, const SCSIRequest& request) {
    if (!Common::DebugLog::IsActive()) return;
    WriteLine(kTraceCategoryScsi, "SCSI(" + HexBytesText(request.cdb, request.cdbLength) + ")" +
                                      " Status:" + Outcome(success) +
                                      ",bStatus:" + std::to_string(request.scsiStatus) +
                                      ",LLCode:0x" + HexValueText(request.lowLevelStatus));
}

void TraceCsmiPassThrough(std::uint8_t phyIdentifier, const std::uint8_t* sasAddress,
                          std::uint32_t direction, const std::uint8_t* cdb, std::uint8_t cdbLength,
                          std::uint32_t dataSize, std::uint32_t senseSize) {
    if (!Common::DebugLog::IsActive()) return;
    WriteLine(kTraceCategoryCsmi,
              "CSMIPT(" + HexBytesText(cdb, cdbLength) +
                  ") Address:" + HexBytesText(&phyIdentifier, 1) + "," +
                  HexBytesText(sasAddress, 8) + ",Dir:" + DirectionWord(direction) +
                  ",DBS:" + std::to_string(dataSize) + ",SBS:" + std::to_string(senseSize));
}

void TraceCsmiPassThroughStatus(bool success, const std::uint8_t* cdb, std::uint8_t cdbLength,
                                std::uint32_t dataSize, std::uint8_t scsiStatus,
                                std::uint32_t lowLevelCode) {
    if (!Common::DebugLog::IsActive()) return;
    WriteLine(kTraceCategoryCsmi,
              "CSMIPT(" + HexBytesText(cdb, cdbLength) + ")" + ",Status:" + Outcome(success) +
                  ",DBS:" + std::to_string(dataSize) + ",bStatus:" + std::to_string(scsiStatus) +
                  ",LLCode:" + HexValueText(lowLevelCode));
}

void TraceCiss(std::uint32_t direction, const std::uint8_t* cdb, std::uint8_t cdbLength,
               std::uint32_t dataSize, std::uint32_t senseSize) {
    if (!Common::DebugLog::IsActive()) return;
    WriteLine(kTraceCategoryScsi,
              "SCSIPT(" + HexBytesText(cdb, cdbLength) + ")" + " Dir:" + DirectionWord(direction) +
                  ",DBS:" + std::to_string(dataSize) + ",SBS:" + std::to_string(senseSize));
}

void TraceCissStatus(bool success, const std::uint8_t* cdb, std::uint8_t cdbLength,
                     std::uint32_t dataSize, std::uint32_t lowLevelCode) {
    if (!Common::DebugLog::IsActive()) return;
    std::string line =
        "SCSIPT(" + HexBytesText(cdb, cdbLength) + ")" + " Status:" + Outcome(success);
    if (!success) line += ",LLCode:0x" + HexValueText(lowLevelCode);
    line += ",DBS:" + std::to_string(dataSize);
    WriteLine(kTraceCategoryScsi, line);
}

}  // namespace Interface::SysMod::Command
