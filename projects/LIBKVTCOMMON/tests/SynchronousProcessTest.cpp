#include "LIBKVTCOMMON/src/SynchronousProcess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

using KVTCOMMON::SynchronousProcess;

// Doubles its input on the worker thread; a job can be held at its start by a gate.
class Doubler : public SynchronousProcess {
public:
    ~Doubler() override { Stop(); }
    void Run() override {
        while (Execute()) {
            workerThread = std::this_thread::get_id();
            jobStarted.Set();
            gate.Wait();
            output = input * 2;
            ++jobs;
        }
        ended = true;
    }

    int input = 0;
    int output = 0;
    int jobs = 0;
    std::thread::id workerThread;
    KVTCOMMON::Event gate;
    KVTCOMMON::Event jobStarted;
    std::atomic<bool> ended{false};
};

TEST(SynchronousProcess, RunsEachJobOnTheWorkerThread) {
    Doubler worker;
    worker.gate.Set();
    KVTCOMMON::StartCommandExecutor(worker);
    ASSERT_TRUE(KVTCOMMON::WaitCommandExecutorReady(worker));
    for (int i = 1; i <= 3; ++i) {
        worker.input = i;
        worker.RunJob();
        EXPECT_EQ(worker.output, 2 * i);
    }
    EXPECT_EQ(worker.jobs, 3);
    EXPECT_NE(worker.workerThread, std::this_thread::get_id());
    worker.Stop();
    EXPECT_TRUE(worker.ended);
    EXPECT_FALSE(worker.IsStarted());
}

TEST(SynchronousProcess, IdleWorkerStopsWithoutAJob) {
    Doubler worker;
    worker.Start();
    ASSERT_TRUE(worker.WaitReady());
    worker.Stop();  // would hang if the worker waited for anything but the run event
    EXPECT_TRUE(worker.ended);
    EXPECT_EQ(worker.jobs, 0);
}

TEST(SynchronousProcess, StopDuringAJobEndsAfterIt) {
    Doubler worker;
    worker.Start();
    ASSERT_TRUE(worker.WaitReady());
    worker.input = 21;
    std::thread requester([&worker] { worker.RunJob(); });
    worker.jobStarted.Wait();
    std::thread stopper([&worker] { worker.Stop(); });
    EXPECT_FALSE(worker.ended);
    worker.gate.Set();
    requester.join();
    stopper.join();
    EXPECT_EQ(worker.output, 42);
    EXPECT_EQ(worker.jobs, 1);
    EXPECT_TRUE(worker.ended);
}

// The worker reports ready before it leaves; Stop must leave that report to a requester that has
// not consumed it yet (one whose job just ended), and a restarted worker starts from clear events.
TEST(SynchronousProcess, StopLeavesTheLastReadyReportAndARestartStartsClean) {
    // Leaked when the report is lost, so the waiting thread never outlives the worker.
    auto* worker = new Doubler;
    worker->gate.Set();
    worker->Start();
    worker->Stop();
    auto reported = std::make_shared<std::atomic<bool>>(false);
    std::thread([worker, reported] {
        worker->WaitReady();
        *reported = true;
    }).detach();
    for (int i = 0; i < 500 && !*reported; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(*reported) << "the ready report was lost";

    worker->Start();
    ASSERT_TRUE(worker->WaitReady());
    worker->input = 5;
    worker->RunJob();
    EXPECT_EQ(10, worker->output);
    worker->Stop();
    delete worker;
}

TEST(Threads, EntryRunsThenEndsAndReleaseForgetsTheRecord) {
    struct Body : KVTCOMMON::Threadable {
        void Run() override { order += "r"; }
        void OnRunEnd() override { order += "e"; }
        std::string order;
    } body;
    EXPECT_EQ(KVTCOMMON::ThreadEntry(&body), 0u);
    EXPECT_EQ(body.order, "re");

    KVTCOMMON::ThreadRecord* record = KVTCOMMON::StartThread(&body);
    KVTCOMMON::ReleaseThreadRecord(record);  // waits for the thread
    EXPECT_EQ(record, nullptr);
    EXPECT_EQ(body.order, "rere");
    KVTCOMMON::ReleaseThreadRecord(record);  // nothing for null
}

}  // namespace
