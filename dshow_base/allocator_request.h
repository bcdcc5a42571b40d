#pragma once
#include <cstdint>

namespace ob::ds {

// The four allocator properties, in the order of ALLOCATOR_PROPERTIES.
struct AllocatorRequest {
    int32_t cBuffers = 0;
    int32_t cbBuffer = 0;
    int32_t cbAlign = 0;
    int32_t cbPrefix = 0;
};

// The request an output pin starts from: the downstream pin's requirements when it gave any
// (null when it gave none), with "don't care" (negative) values as 0 and an alignment of at
// least 1. The system memory allocator copies what it gets unchecked and refuses alignment 0.
AllocatorRequest StartingRequest(const AllocatorRequest* requirements);

} // namespace ob::ds
