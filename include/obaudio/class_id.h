#pragma once
#include <cstdint>
#include <cstring>

#ifdef _WIN32
#include <guiddef.h>
namespace ob {
using ClassId = GUID;
}
#else
namespace ob {
// Same layout as the Windows GUID, so that the core can name class identifiers natively.
struct ClassId {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
} // namespace ob
#endif

namespace ob {

inline bool SameClassId(const ClassId& a, const ClassId& b) {
    return std::memcmp(&a, &b, sizeof(ClassId)) == 0;
}

} // namespace ob
