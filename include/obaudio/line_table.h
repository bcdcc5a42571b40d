#pragma once
#include "obaudio/class_id.h"

#include <cstdint>

namespace ob {

// Which line (0 to 3) a filter instance serves.
using LineIndex = int32_t;
inline constexpr int kLineCount = 4;

struct LineInfo {
    ClassId classId;
    const wchar_t* friendlyName;
};

// Line 1 (index 0) is always registered; lines 2 to 4 on request.
extern const LineInfo kLineTable[kLineCount];

// The class of the line registration page.
extern const ClassId kPropertyPageClassId;

// A class identifier that is none of lines 2 to 4 counts as line 1.
LineIndex LineIndexFromClassId(const ClassId& classId);
// The line a class identifier stands for: any other identifier gets line 1, with line 1's own
// identifier, so that a foreign class never takes a line's place.
inline const LineInfo& LineForClassId(const ClassId& classId) {
    return kLineTable[LineIndexFromClassId(classId)];
}
inline const wchar_t* FriendlyNameForClassId(const ClassId& classId) {
    return LineForClassId(classId).friendlyName;
}

} // namespace ob
