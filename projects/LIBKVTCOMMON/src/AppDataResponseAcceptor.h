// The sink of a reply body: producers write into its stream; Commit moves what was written into
// the body, Reset empties both.
#pragma once

#include "COMMON/src/Streams.h"

namespace KVTCOMMON {

class AppDataResponseAcceptor {
public:
    explicit AppDataResponseAcceptor(Common::OutputStream& stream) : stream_(&stream) {}
    AppDataResponseAcceptor(const AppDataResponseAcceptor&) = delete;
    AppDataResponseAcceptor& operator=(const AppDataResponseAcceptor&) = delete;
    virtual ~AppDataResponseAcceptor() = default;

    // Drops the body and anything written but not committed.
    virtual void Reset() = 0;
    // Appends what was written since the last Commit to the body.
    virtual void Commit() = 0;

    // Where producers write.
    Common::OutputStream& GetStream() const { return *stream_; }

private:
    Common::OutputStream* stream_;
};

}  // namespace KVTCOMMON
