// Byte layouts of IOCTL_STORAGE_QUERY_PROPERTY for the adapter protocol-specific property (the
// NVMe log page and identify queries), in the x64 layout: the query (property id, query type)
// followed by the protocol-specific block; the answer is a descriptor (version, size) followed by
// the same block. The block's data offset counts from the block's own start, so the data sits at
// byte 48 of both the query and the answer. Multi-byte fields are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Platform::Layout {

struct StorageProtocolSpecificData {
    std::uint32_t protocolType;     // kStorageProtocolNvme
    std::uint32_t dataType;         // kNvmeDataType*
    std::uint32_t requestValue;     // identify CNS / log page id
    std::uint32_t requestSubValue;  // namespace id / log page offset
    std::uint32_t dataOffset;       // from the start of this block: 40
    std::uint32_t dataLength;
    std::uint32_t fixedReturnData;
    std::uint32_t requestSubValue2;
    std::uint32_t requestSubValue3;
    std::uint32_t reserved;
};
static_assert(offsetof(StorageProtocolSpecificData, dataType) == 4);
static_assert(offsetof(StorageProtocolSpecificData, requestValue) == 8);
static_assert(offsetof(StorageProtocolSpecificData, requestSubValue) == 12);
static_assert(offsetof(StorageProtocolSpecificData, dataOffset) == 16);
static_assert(offsetof(StorageProtocolSpecificData, dataLength) == 20);
static_assert(offsetof(StorageProtocolSpecificData, fixedReturnData) == 24);
static_assert(sizeof(StorageProtocolSpecificData) == 40);

// The query as sent.
struct StorageProtocolQuery {
    std::uint32_t propertyId;              // kStorageAdapterProtocolSpecificProperty
    std::uint32_t queryType;               // kStorageStandardQuery
    StorageProtocolSpecificData specific;  // 8
};
static_assert(offsetof(StorageProtocolQuery, queryType) == 4);
static_assert(offsetof(StorageProtocolQuery, specific) == 8);
static_assert(sizeof(StorageProtocolQuery) == 48);

// The answer, written over the query.
struct StorageProtocolDataDescriptor {
    std::uint32_t version;                 // 48
    std::uint32_t size;                    // 48
    StorageProtocolSpecificData specific;  // 8
};
static_assert(offsetof(StorageProtocolDataDescriptor, size) == 4);
static_assert(offsetof(StorageProtocolDataDescriptor, specific) == 8);
static_assert(offsetof(StorageProtocolDataDescriptor, specific) +
                  offsetof(StorageProtocolSpecificData, dataOffset) ==
              24);
static_assert(offsetof(StorageProtocolDataDescriptor, specific) +
                  offsetof(StorageProtocolSpecificData, dataLength) ==
              28);
static_assert(sizeof(StorageProtocolDataDescriptor) == 48);

inline constexpr std::uint32_t kStorageProtocolDataOffset = 48;  // data within query / answer
inline constexpr std::uint32_t kStorageProtocolSpecificDataOffset = 40;  // data within the block
inline constexpr std::uint32_t kStorageAdapterProtocolSpecificProperty = 49;
inline constexpr std::uint32_t kStorageStandardQuery = 0;
inline constexpr std::uint32_t kStorageProtocolNvme = 3;
inline constexpr std::uint32_t kNvmeDataTypeIdentify = 1;
inline constexpr std::uint32_t kNvmeDataTypeLogPage = 2;
inline constexpr std::uint32_t kNvmeIdentifyCnsNamespace = 0;
inline constexpr std::uint32_t kNvmeIdentifyCnsController = 1;
inline constexpr std::uint32_t kNvmeLogPageHealth = 2;

}  // namespace Platform::Layout
