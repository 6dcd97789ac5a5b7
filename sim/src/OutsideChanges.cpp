/*
 * Reads the lines newly appended to a watched text file and applies each one to the simulated
 * hardware. ApplyNew finds the complete new lines and hands each to ApplyOutsideChange inside the
 * caller's modify function. That function parses the JSON, finds the controller and sets one
 * thing: a parameter field, the surface delay, or a logical drive's label or spares. Failures
 * travel back as text, where an empty string means success. The ids of changed controllers are
 * collected under the mutex and reported to Common::Reuse only after it is released.
 */
#include "sim/src/OutsideChanges.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "COMMANDMOD/catalogue/src/StructureCatalogue.h"
#include "COMMON/src/ReuseCheck.h"
#include "sim/src/PortPath.h"

namespace sim {

namespace {

using Json = nlohmann::json;

// Slots in hw.controllers may be null and are skipped. The pointer returned is still owned by hw,
// so it is used only within the modify call.
Controller* OutsideController(Hardware& hw, const std::string& id) {
    for (const auto& controller : hw.controllers)
        if (controller && controller->id == id) return controller.get();
    return nullptr;
}

// Changes the bits of one field picked by mask. With 0x1234 held, value 0x00FF and mask 0x000F,
// the field becomes 0x1230 | 0x000F = 0x123F. Without a mask the whole field is replaced.
std::string SetOutsideParameter(Controller& c, const Json& change) {
    const std::string field = change.value("parameter", "");
    const auto info = StructureCatalogue::FindField("CONTROLLER_PARAMETERS", field);
    // The field must fit the 64-bit working value and lie wholly inside the parameter bytes, since
    // both loops below index without further checks.
    if (!info || info->size > 8 || info->offset + info->size > c.parameters.size())
        return "no CONTROLLER_PARAMETERS field " + field;
    const std::uint64_t value = change.value("value", std::uint64_t{0});
    const std::uint64_t mask = change.value("mask", ~std::uint64_t{0});
    std::uint64_t held = 0;
    // The lowest byte comes first: bytes 34 12 are read as 0x1234, and the loop after the merge
    // writes them back in the same order.
    for (std::size_t i = 0; i < info->size; ++i)
        held |= std::uint64_t{c.parameters[info->offset + i]} << (8 * i);
    held = (held & ~mask) | (value & mask);
    for (std::size_t i = 0; i < info->size; ++i)
        c.parameters[info->offset + i] = static_cast<std::uint8_t>(held >> (8 * i));
    return {};
}

// The spares of every logical drive on the same drives as number.
std::string SetOutsideSpares(Controller& c, const LogicalDrive& named, const Json& spares) {
    std::vector<std::uint16_t> indexes;
    for (const Json& location : spares) {
        const std::string at = location.is_string() ? location.get<std::string>() : "";
        const auto drive = std::find_if(c.drives.begin(), c.drives.end(),
                                        [&](const auto& d) { return d && d->location == at; });
        // An unknown location returns before any logical drive is touched, so a bad list changes
        // nothing. An empty list is accepted and clears the spares.
        if (drive == c.drives.end()) return "no drive at " + at;
        indexes.push_back((*drive)->index);
    }
    // Compared as sets, so the order of the data drives does not matter: {3, 1} and {1, 3} are the
    // same array.
    const std::set<std::uint16_t> array(named.geometry.dataDrives.begin(),
                                        named.geometry.dataDrives.end());
    for (auto& [number, ld] : c.logicalDrives)
        if (std::set<std::uint16_t>(ld.geometry.dataDrives.begin(), ld.geometry.dataDrives.end()) ==
            array)
            ld.geometry.spareDrives = indexes;
    return {};
}

}  // namespace

std::string ApplyOutsideChange(Hardware& hw, const std::string& line, std::string& changed) {
    // With exceptions turned off, a syntax error yields a discarded value, which is not an object
    // and so takes the return below.
    const Json change = Json::parse(line, nullptr, false);
    if (!change.is_object()) return "not a JSON object";
    Controller* c = OutsideController(hw, change.value("controller", ""));
    if (c == nullptr) return "no controller " + change.value("controller", "");
    std::string error;
    // One line makes one change. If several of these keys are present, parameter wins over
    // surfaceDelay, and surfaceDelay over logicalDrive.
    if (change.contains("parameter")) {
        error = SetOutsideParameter(*c, change);
    } else if (change.contains("surfaceDelay")) {
        c->surfaceDelay = change.value("surfaceDelay", std::uint16_t{0});
    } else if (change.contains("logicalDrive")) {
        const auto ld = c->logicalDrives.find(change.value("logicalDrive", std::uint16_t{0}));
        if (ld == c->logicalDrives.end()) return "no such logical drive";
        if (change.contains("label"))
            ld->second.label = change.value("label", "");
        else if (change.contains("spares") && change["spares"].is_array())
            error = SetOutsideSpares(*c, ld->second, change["spares"]);
        else
            error = "nothing to change on the logical drive";
    } else {
        error = "nothing to change";
    }
    if (error.empty()) changed = c->id;
    return error;
}

void OutsideChanges::ApplyNew(
    const std::function<void(const std::function<void(Hardware&)>&)>& modify) {
    struct stat st {};
    if (::stat(file_.c_str(), &st) != 0) return;
    std::vector<std::string> changed;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // The size was taken before the lock, so another thread may have consumed these lines
        // meanwhile; this check also keeps the subtraction below from wrapping.
        if (static_cast<std::uint64_t>(st.st_size) <= consumed_) return;
        std::ifstream in(file_, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(consumed_));
        std::string appended(static_cast<std::size_t>(st.st_size) - consumed_, '\0');
        in.read(appended.data(), static_cast<std::streamsize>(appended.size()));
        appended.resize(static_cast<std::size_t>(in.gcount()));
        // Complete lines only: a line being written is taken once its end is there.
        const std::size_t end = appended.rfind('\n');
        if (end == std::string::npos) return;
        // Moves past the whole batch before applying it, so a rejected line is not tried again. If
        // "abc\nde" is appended, end is 3 and consumed_ grows by 4; "de" is read again next time.
        consumed_ += end + 1;
        for (std::size_t start = 0; start <= end;) {
            const std::size_t stop = appended.find('\n', start);
            const std::string line = appended.substr(start, stop - start);
            start = stop + 1;
            if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
            std::string error, controller;
            modify([&](Hardware& hw) { error = ApplyOutsideChange(hw, line, controller); });
            if (!error.empty())
                std::fprintf(stderr, "%s: %s: %s\n", file_.c_str(), line.c_str(), error.c_str());
            // The id is still empty when the line failed, so only real changes are reported.
            if (!controller.empty()) changed.push_back(controller);
        }
    }
    // Told with no lock of the machine's held: the record is shared state, taken before them.
    for (const std::string& id : changed) Common::Reuse::NoteChangedByItself(PortPath(id));
}

}  // namespace sim
