// The per-controller lock: its names, its map of held locks, and two processes contending for one
// controller through lock files in a directory of the test's own.

#include "LIBKVTCOMMON/src/services/ControllerLock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ServicesTestSupport.h"
#include "platform/src/Services.h"

namespace {

using namespace servicestest;
namespace fs = std::filesystem;

struct LockDevice {
    static constexpr const char* kRegistryType = "ATTR_VALUE_TYPE_TEST_LOCK_DEVICE";
};

// Each call builds a new device, so two calls with one id give separate objects that agree only in
// their lock name.
Common::shared_ptr<Core::Device> LockedController(const std::string& uniqueId) {
    return Make<LockDevice>(ATTR_VALUE_TYPE_ARRAY_CONTROLLER, uniqueId);
}

TEST(EscapeLockName, ReplacesTheTwelveCharactersAndKeepsTheRest) {
    struct Case {
        const char* text;
        const char* escaped;
    };
    // Each replaced character becomes "H" and its two-digit uppercase hex code: ":" is 0x3A and a
    // space is 0x20, so "1:2 3" becomes 1, H3A, 2, H20, 3. An "H" already in the text is kept as
    // it is.
    const Case cases[] = {
        {"1:2 3", "1H3A2H203"},
        {" \"%*/:;<>?\\|", "H20H22H25H2AH2FH3AH3BH3CH3EH3FH5CH7C"},
        {"H20", "H20"},
        {"PCI-0A.b_c#d", "PCI-0A.b_c#d"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.escaped, KVTCOMMON::EscapeLockName(c.text));
    }
}

class ControllerLock : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kvt-controller-locks-XXXXXX").string();
        // mkdtemp replaces the X's in place, so the pattern holds the real directory name only
        // after this call.
        ASSERT_TRUE(::mkdtemp(pattern.data()));
        dir_ = pattern;
        files_ = std::make_unique<Platform::FileNamedLock>(dir_);
        scope_ = std::make_unique<Platform::ScopedServices>(
            Platform::ServiceSet{.namedLock = files_.get()});
    }
    void TearDown() override {
        // The services are uninstalled before their directory goes, so no lock call can reach it
        // through them. The error code overload keeps a failed removal from throwing out of the
        // teardown.
        scope_.reset();
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    std::string dir_;
    // Declared before the scope that points to it: members are destroyed in reverse order, so the
    // scope goes first even if TearDown did not run.
    std::unique_ptr<Platform::FileNamedLock> files_;
    std::unique_ptr<Platform::ScopedServices> scope_;
};

TEST_F(ControllerLock, AnotherProcessCannotTakeItUntilTheHolderDies) {
    const auto controller = LockedController("1:2 3");
    EXPECT_EQ("KVT.lock.1H3A2H203", KVTCOMMON::ControllerLockName(*controller));
    int ready[2];
    ASSERT_EQ(0, ::pipe(ready));
    // Forked before this process takes any lock, so the child's copy of the held-lock map starts
    // without this controller and the parent's never learns of the child's lock.
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        // Process A: takes the lock, says so, and waits to be killed.
        ::close(ready[0]);
        const char taken = KVTCOMMON::AcquireControllerLock(controller) ? '1' : '0';
        (void)!::write(ready[1], &taken, 1);
        // The child must not return into the test framework: it would run TearDown and delete the
        // directory the parent is still using. Hence the endless pause, or _exit when the lock was
        // not taken.
        if (taken == '1')
            for (;;) ::pause();
        ::_exit(1);
    }
    ::close(ready[1]);
    char taken = 0;
    // Blocks until the child has tried the lock, so the checks below cannot run too early. With
    // the parent's write end closed, a child that dies first ends the read with 0 bytes instead of
    // hanging it.
    ASSERT_EQ(1, ::read(ready[0], &taken, 1));
    ::close(ready[0]);
    EXPECT_EQ('1', taken);

    // Process B (this one).
    EXPECT_TRUE(fs::is_regular_file(dir_ + "/KVT.lock.1H3A2H203"));
    EXPECT_FALSE(KVTCOMMON::AcquireControllerLock(controller));
    EXPECT_FALSE(KVTCOMMON::IsControllerLockHeld(controller));
    EXPECT_TRUE(KVTCOMMON::IsControllerLockedElsewhere(controller));

    // SIGKILL leaves the holder no chance to release anything, so the lock has to go with the
    // process. Waiting for the child makes sure it has ended before the lock is tried again.
    ASSERT_EQ(0, ::kill(holder, SIGKILL));
    int status = 0;
    ASSERT_EQ(holder, ::waitpid(holder, &status, 0));
    EXPECT_TRUE(WIFSIGNALED(status));

    // Asking must not itself keep the lock: the acquire on the next line still has to succeed, and
    // only then does this process count as the holder.
    EXPECT_FALSE(KVTCOMMON::IsControllerLockedElsewhere(controller));
    EXPECT_TRUE(KVTCOMMON::AcquireControllerLock(controller));
    EXPECT_TRUE(KVTCOMMON::IsControllerLockHeld(controller));
    EXPECT_FALSE(KVTCOMMON::IsControllerLockedElsewhere(controller)) << "held here, not elsewhere";
    KVTCOMMON::ReleaseControllerLock(controller);
}

TEST_F(ControllerLock, ASecondAcquireKeepsTheOneLockAndOneReleaseFreesIt) {
    const auto controller = LockedController("PCI:3:0");
    EXPECT_TRUE(KVTCOMMON::AcquireControllerLock(controller));
    // Acquires are not counted: the second finds the lock already held here and answers true, so
    // the single release below frees it.
    EXPECT_TRUE(KVTCOMMON::AcquireControllerLock(controller));
    EXPECT_TRUE(KVTCOMMON::IsControllerLockHeld(controller));
    // Asks the lock service itself, not the map, so the two are checked to agree.
    EXPECT_TRUE(files_->IsHeld("KVT.lock.PCIH3A3H3A0"));

    KVTCOMMON::ReleaseControllerLock(controller);
    EXPECT_FALSE(KVTCOMMON::IsControllerLockHeld(controller));
    EXPECT_FALSE(KVTCOMMON::IsControllerLockedElsewhere(controller));
    EXPECT_FALSE(files_->IsHeld("KVT.lock.PCIH3A3H3A0"));
    EXPECT_TRUE(fs::is_regular_file(dir_ + "/KVT.lock.PCIH3A3H3A0")) << "the file stays";

    // Releasing again, or a device never locked, or no device, changes nothing.
    KVTCOMMON::ReleaseControllerLock(controller);
    KVTCOMMON::ReleaseControllerLock(LockedController("never"));
    KVTCOMMON::ReleaseControllerLock(Common::shared_ptr<Core::Device>());
    const Common::shared_ptr<Core::Device> none;
    EXPECT_FALSE(KVTCOMMON::AcquireControllerLock(none));
    EXPECT_FALSE(KVTCOMMON::IsControllerLockHeld(none));
    EXPECT_FALSE(KVTCOMMON::IsControllerLockedElsewhere(none));
}

TEST_F(ControllerLock, DevicesWithoutAUniqueIdShareTheBarePrefixLock) {
    const auto first = LockedController("");
    const auto second = LockedController("");
    EXPECT_EQ("KVT.lock.", KVTCOMMON::ControllerLockName(*first));
    EXPECT_TRUE(KVTCOMMON::AcquireControllerLock(first));
    // The map goes by lock name, not by device object: both ids are empty, so both names are
    // "KVT.lock.", and what the first device took shows as held for the second and is released
    // through it.
    EXPECT_TRUE(KVTCOMMON::IsControllerLockHeld(second));
    EXPECT_TRUE(files_->IsHeld("KVT.lock."));
    KVTCOMMON::ReleaseControllerLock(second);
    EXPECT_FALSE(KVTCOMMON::IsControllerLockHeld(first));
    EXPECT_FALSE(files_->IsHeld("KVT.lock."));
}

TEST_F(ControllerLock, AFailedAcquireHoldsNothingAndTheNextOneTriesAgain) {
    const auto controller = LockedController("busy");
    // Taken straight from the service, so the map knows nothing of it and the controller functions
    // see a foreign holder, without a second process.
    auto other = files_->TryAcquire("KVT.lock.busy");  // another holder of the name
    ASSERT_TRUE(other);
    EXPECT_FALSE(KVTCOMMON::AcquireControllerLock(controller));
    EXPECT_FALSE(KVTCOMMON::IsControllerLockHeld(controller));
    EXPECT_TRUE(KVTCOMMON::IsControllerLockedElsewhere(controller));
    // Dropping the handle frees the name. The acquire after it shows that the earlier failure left
    // no entry behind that would block a retry.
    other.reset();
    EXPECT_TRUE(KVTCOMMON::AcquireControllerLock(controller));
    KVTCOMMON::ReleaseControllerLock(controller);
}

TEST_F(ControllerLock, RequestAndExecutorThreadsShareTheMapSafely) {
    // One controller both threads fight over and one of each thread's own.
    const auto shared = LockedController("shared");
    std::vector<std::thread> threads;
    std::atomic<int> sharedHeld{0};
    for (int t = 0; t < 4; ++t) {
        // Each thread adds and removes its own entry on every pass while the others do the same,
        // so the map changes constantly under concurrent lookups.
        threads.emplace_back([&, t] {
            const auto own = LockedController("own-" + std::to_string(t));
            for (int i = 0; i < 50; ++i) {
                EXPECT_TRUE(KVTCOMMON::AcquireControllerLock(own));
                EXPECT_TRUE(KVTCOMMON::IsControllerLockHeld(own));
                // Never released inside the loop, so whichever thread comes first takes it for the
                // whole process and the others find it held. A failed acquire would show as a
                // count below 4 * 50 = 200.
                if (KVTCOMMON::AcquireControllerLock(shared)) ++sharedHeld;
                // Asked while this thread holds its own lock, so a true answer would mean the
                // process took its own lock for a foreign one.
                EXPECT_FALSE(KVTCOMMON::IsControllerLockedElsewhere(own));
                KVTCOMMON::ReleaseControllerLock(own);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    // The process held the shared lock from the first acquire on: every acquire answered true.
    EXPECT_EQ(200, sharedHeld.load());
    EXPECT_TRUE(KVTCOMMON::IsControllerLockHeld(shared));
    // One release is enough after 200 successful acquires, whichever thread made them.
    KVTCOMMON::ReleaseControllerLock(shared);
    EXPECT_FALSE(files_->IsHeld("KVT.lock.shared"));
}

}  // namespace
