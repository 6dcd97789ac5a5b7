// Named locks (the lock-file implementation and the in-memory one, held to the same rules) and the
// identity service.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "platform/src/Identity.h"
#include "platform/src/NamedLock.h"
#include "platform/src/Services.h"

extern char** environ;

namespace Platform {
namespace {

namespace fs = std::filesystem;

// A fresh directory below the system's temporary one, removed with the object.
class TempDirectory {
public:
    TempDirectory() {
        std::string pattern = (fs::temp_directory_path() / "kvt-locks-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~TempDirectory() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

struct LockKind {
    const char* label;
    std::function<std::unique_ptr<NamedLock>(const std::string& directory)> make;
};

class NamedLockRules : public ::testing::TestWithParam<LockKind> {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.Path().empty());
        lock_ = GetParam().make(dir_.Path());
    }
    TempDirectory dir_;
    std::unique_ptr<NamedLock> lock_;
};

TEST_P(NamedLockRules, OneHolderAtATimeUntilItsHoldEnds) {
    EXPECT_FALSE(lock_->IsHeld("KVT.lock.a"));
    auto first = lock_->TryAcquire("KVT.lock.a");
    ASSERT_TRUE(first);
    EXPECT_TRUE(lock_->IsHeld("KVT.lock.a"));
    EXPECT_FALSE(lock_->TryAcquire("KVT.lock.a")) << "a second hold of one name, same process";
    auto other = lock_->TryAcquire("KVT.lock.b");
    EXPECT_TRUE(other) << "names are independent";

    first.reset();
    EXPECT_FALSE(lock_->IsHeld("KVT.lock.a"));
    EXPECT_TRUE(lock_->IsHeld("KVT.lock.b"));
    EXPECT_TRUE(lock_->TryAcquire("KVT.lock.a"));
}

TEST_P(NamedLockRules, NamesThatAreNoFileNameHaveNoLock) {
    const std::string names[] = {"", ".", "..", "a/b", "../KVT.lock.x", std::string("a\0b", 3)};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(lock_->TryAcquire(name));
        EXPECT_FALSE(lock_->IsHeld(name));
    }
    EXPECT_TRUE(lock_->TryAcquire("KVT.lock.")) << "the bare prefix is a name";
}

INSTANTIATE_TEST_SUITE_P(Kinds, NamedLockRules,
                         ::testing::Values(LockKind{"file",
                                                    [](const std::string& directory) {
                                                        return std::unique_ptr<NamedLock>(
                                                            new FileNamedLock(directory));
                                                    }},
                                           LockKind{"memory",
                                                    [](const std::string&) {
                                                        return std::unique_ptr<NamedLock>(
                                                            new MemoryNamedLock());
                                                    }}),
                         [](const ::testing::TestParamInfo<LockKind>& tested) {
                             return std::string(tested.param.label);
                         });

TEST(FileNamedLock, KeepsItsFileAndRefusesLinksAndMissingDirectories) {
    TempDirectory dir;
    FileNamedLock lock(dir.Path());
    lock.TryAcquire("KVT.lock.kept");
    EXPECT_TRUE(fs::is_regular_file(lock.PathOf("KVT.lock.kept"))) << "never removed";
    EXPECT_FALSE(lock.IsHeld("KVT.lock.kept"));

    // A link planted under a lock name is never followed.
    const std::string target = dir.Path() + "/target";
    { std::ofstream(target) << "x"; }
    fs::create_symlink(target, lock.PathOf("KVT.lock.link"));
    EXPECT_FALSE(lock.TryAcquire("KVT.lock.link"));
    EXPECT_FALSE(lock.IsHeld("KVT.lock.link"));

    FileNamedLock nowhere(dir.Path() + "/missing");
    EXPECT_FALSE(nowhere.TryAcquire("KVT.lock.x"));
    EXPECT_FALSE(nowhere.IsHeld("KVT.lock.x"));
}

TEST(FileNamedLock, AProgramStartedWhileHoldingDoesNotInheritTheLock) {
    TempDirectory dir;
    FileNamedLock lock(dir.Path());
    auto hold = lock.TryAcquire("KVT.lock.exec");
    ASSERT_TRUE(hold);
    pid_t child = 0;
    char sleepProgram[] = "/bin/sleep";
    char seconds[] = "30";
    char* argv[] = {sleepProgram, seconds, nullptr};
    ASSERT_EQ(0, ::posix_spawn(&child, sleepProgram, nullptr, nullptr, argv, environ));
    hold.reset();
    const bool heldByChild = lock.IsHeld("KVT.lock.exec");
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_FALSE(heldByChild);
}

TEST(Identity, MemoryAnswersWhatWasSetAndTheSystemAsksTheUserId) {
    MemoryIdentity memory;
    EXPECT_FALSE(memory.IsAdministrator());
    EXPECT_EQ("", memory.HostName());
    memory.SetAdministrator(true);
    memory.SetHostName("host.example.test");
    EXPECT_TRUE(memory.IsAdministrator());
    EXPECT_EQ("host.example.test", memory.HostName());

    SystemIdentity system;
    EXPECT_EQ(::geteuid() == 0, system.IsAdministrator());
    // Empty when the resolver does not know the host; never a failure.
    system.HostName();
}

TEST(Identity, ServicesDefaultToTheSystemsAndTakeOverrides) {
    EXPECT_EQ(&SystemNamedLock(), &Services::GetNamedLock());
    EXPECT_EQ(&SystemIdentityService(), &Services::GetIdentity());
    MemoryNamedLock lock;
    MemoryIdentity identity;
    {
        ScopedServices scope({.namedLock = &lock, .identity = &identity});
        EXPECT_EQ(&lock, &Services::GetNamedLock());
        EXPECT_EQ(&identity, &Services::GetIdentity());
    }
    EXPECT_EQ(&SystemNamedLock(), &Services::GetNamedLock());
    EXPECT_EQ(&SystemIdentityService(), &Services::GetIdentity());
}

}  // namespace
}  // namespace Platform
