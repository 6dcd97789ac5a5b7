// Every machine the README lists answers the reads its controllers' feature pages offer: the
// library sends an offered read at every reread, and one that the controller then refuses fails
// that read for nothing. The offers are read from each controller's own pages (61h) and each one
// offered is sent.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "COMMANDMOD/core/src/bmic/BmicNamedCommands.h"
#include "sim/tests/SimCommandFixture.h"

namespace {

using namespace simtest;

// A read a feature page offers: the page, the offset of its flags byte in the page (header
// included) and the bit that offers it; the read, sent through the library's own command.
struct OfferedRead {
    const char* name;
    int page, subPage;
    std::size_t flagsAt;
    std::uint8_t bit;
    std::function<bool(BMICDevice&)> send;
};

template <class Read>
bool SendRead(BMICDevice& controller) {
    Read read;
    return read.Execute(controller);
}

// SPDM (0Eh/0Dh bFlags), slot 0.
const OfferedRead kOfferedReads[] = {
    {"SPDM controller information", 0x0E, 0x0D, 4, 0x01, SendRead<SenseControllerControllerInfo>},
    {"SPDM slot status", 0x0E, 0x0D, 4, 0x02, SendRead<SenseControllerSPDMSlotInfo>},
    {"SPDM certificate chain", 0x0E, 0x0D, 4, 0x04, SendRead<SenseControllerSPDMSlotCertChain>},
    {"SPDM authority key identifier", 0x0E, 0x0D, 4, 0x20,
     SendRead<SenseControllerSPDMAuthorityKeyID>},
};

// The configuration files of the README's table of machines, in its order.
std::vector<std::string> ReadmeMachines() {
    std::ifstream file(std::string(KVT_ROOT_DIR) + "/README.md");
    std::stringstream text;
    text << file.rdbuf();
    const std::string readme = text.str();
    std::vector<std::string> machines;
    const std::regex row(R"(\n\| `([^`]+\.json)` \|)");
    for (auto it = std::sregex_iterator(readme.begin(), readme.end(), row);
         it != std::sregex_iterator(); ++it)
        machines.push_back((*it)[1]);
    return machines;
}

class SimAdvertisedReads : public SimCommandTest {};

TEST_F(SimAdvertisedReads, EveryReadmeMachineAnswersTheReadsItsPagesOffer) {
    const std::vector<std::string> machines = ReadmeMachines();
    ASSERT_GE(machines.size(), 20u) << "the README's table of machines was not found";
    std::size_t offered = 0;
    for (const std::string& file : machines) {
        SCOPED_TRACE(file);
        sim::LoadResult loaded = sim::Machine::FromFile(std::string(KVT_ROOT_DIR) + "/" + file);
        ASSERT_TRUE(loaded.ok()) << loaded.error;
        Install(std::move(loaded.machine));
        std::vector<std::string> controllers;
        machine_->Inspect([&](const sim::Hardware& hw) {
            for (const auto& c : hw.controllers)
                if (c->AnswersFeaturePages()) controllers.push_back(c->id);
        });
        for (const std::string& id : controllers) {
            SCOPED_TRACE(id);
            ConcreteBMICDevice controller = Bmic(id);
            GetSenseFeaturePages sense;
            ASSERT_TRUE(sense.Execute(controller)) << "the feature pages";
            const Bytes pages(sense.GetBytes(), sense.GetBytes() + sense.GetBufferSize());
            for (const OfferedRead& read : kOfferedReads) {
                const std::size_t at = PageAt(pages, read.page, read.subPage);
                if (at == 0 || (pages[at + read.flagsAt] & read.bit) == 0) continue;
                ++offered;
                EXPECT_TRUE(read.send(controller)) << read.name << " is offered and refused";
            }
        }
    }
    // The table reaches at least the machines that offer SPDM.
    EXPECT_GT(offered, 0u);
}

}  // namespace
