// Who may reach what the main lane changes. The web server answers some requests beside its main
// lane (the keep-alive at once, the console's lines in a lane of their own); the main lane's
// requests hold the server's lock and change the browser layer, its device manager and the device
// trees. A request thread beside the lane runs inside a BesideMainLane scope; a request holding
// the main lane's lock inside a MainLaneHeld scope. The browser layer's state and the device
// tree's root call ReachMainLaneState as they are reached: from a thread beside the lane that does
// not hold the lock that is a fault, counted (MainLaneFaults) and written to standard error and
// the debug log, so that a test sees it. Threads that are no request's (the console's executor,
// the report generator, start-up) are not checked here. Thread-safety: any thread.
#pragma once

#include <cstdint>

namespace Common {

class BesideMainLane {
public:
    BesideMainLane();
    ~BesideMainLane();
    BesideMainLane(const BesideMainLane&) = delete;
    BesideMainLane& operator=(const BesideMainLane&) = delete;
};

class MainLaneHeld {
public:
    MainLaneHeld();
    ~MainLaneHeld();
    MainLaneHeld(const MainLaneHeld&) = delete;
    MainLaneHeld& operator=(const MainLaneHeld&) = delete;
};

// what: the state reached, for the fault's line ("the device manager").
void ReachMainLaneState(const char* what);
// The faults counted since the process started.
std::uint64_t MainLaneFaults();

}  // namespace Common
