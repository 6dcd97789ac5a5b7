// Volumes: the operating system's volume list and each volume's mount points. A volume name ends
// in a backslash ("\\?\Volume{...}\"); without it, it is the path that DeviceIo opens to ask
// the volume's disk extents.
//
// Thread-safety: implementations must accept calls from several threads at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Platform {

class Volumes {
public:
    virtual ~Volumes() = default;

    // Every volume's name, in the system's order.
    virtual std::vector<std::string> VolumeNames() = 0;
    // The mount points of a volume ("C:\", "D:\mnt\"), in order; false with a Windows error when
    // they cannot be read.
    virtual bool MountPoints(const std::string& volumeName, std::vector<std::string>& mountPoints,
                             std::uint32_t& error) = 0;
};

}  // namespace Platform
