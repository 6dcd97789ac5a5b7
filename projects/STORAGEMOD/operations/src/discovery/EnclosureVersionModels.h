// Which page an enclosure's first SEP reports its subcomponent firmware versions through, chosen by
// the enclosure model (EnclosureModelName, trimmed, compared exactly). Discovery publishes the
// versions as attributes, the diagnostic read as a SUBCOMPONENT_VERSIONS structure.
#pragma once

#include <string>

namespace Operations {

enum class SubcomponentVersionSource {
    None,
    ReadBuffer,  // READ BUFFER D0h
    SesPages,    // SES configuration page 01h and page 07h
};

inline SubcomponentVersionSource SubcomponentVersionSourceOf(const std::string& model) {
    static constexpr const char* kReadBufferModels[] = {"QVX-ENC-2U12", "QVX-ENC-2U25",
                                                        "QVX-SEP-BOARD"};
    for (const char* known : kReadBufferModels)
        if (model == known) return SubcomponentVersionSource::ReadBuffer;
    return model == "ZKT-DRW-E 4U60" ? SubcomponentVersionSource::SesPages
                                     : SubcomponentVersionSource::None;
}

}  // namespace Operations
