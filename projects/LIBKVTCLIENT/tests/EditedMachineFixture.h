// The default simulated machine with a few edits to its configuration text, installed with every
// service it provides and an in-memory stand-in for the system's named locks.
#pragma once

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/src/NamedLock.h"
#include "platform/src/Services.h"
#include "sim/tests/SimCommandFixture.h"

namespace kvt_test {

class EditedDefaultMachineTest : public simtest::SimCommandTest {
protected:
    // Each edit replaces the first occurrence of its first text (which must occur) by its second.
    void LoadEditedDefault(const std::vector<std::pair<std::string, std::string>>& edits) {
        std::ifstream file(std::string(KVT_ROOT_DIR) + "/sim/configs/default.json");
        std::string config((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
        for (const auto& [from, to] : edits) {
            const std::size_t at = config.find(from);
            ASSERT_NE(std::string::npos, at) << from;
            config.replace(at, from.size(), to);
        }
        LoadConfig(config);
        locks_ = std::make_unique<Platform::ScopedServices>(
            Platform::ServiceSet{.namedLock = &namedLock_});
    }
    void TearDown() override {
        locks_.reset();
        SimCommandTest::TearDown();
    }

private:
    Platform::MemoryNamedLock namedLock_;
    std::unique_ptr<Platform::ScopedServices> locks_;
};

}  // namespace kvt_test
