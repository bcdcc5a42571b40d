#pragma once
#include <cstdint>

namespace ob {

// The commands of IOBAudioCapture64Control. Each returns 1 when it carried out the command and
// 0 when the command is not one of its own, or data is null; data is then not touched.

// 1 and 2: *data (int32) = the filter version 411 or the header layout version 230.
// 12: LineRecord.result = IsLineRegistered(clsid).
int32_t RunGetCommand(int32_t command, void* data);
// 10: register the module's classes, then the line; 11: unregister them, then the line.
// LineRecord.result = 1 when both steps succeeded, else 0 (the line step is skipped after a
// failed first step).
int32_t RunSetCommand(int32_t command, void* data);

} // namespace ob
