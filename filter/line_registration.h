#pragma once
#include <windows.h>

#include <cstdint>

namespace ob {

// The line operations behind the control interface's commands 10, 11 and 12. Each chooses the
// line from the class identifier (any identifier that is none of lines 2 to 4 counts as line 1)
// and acts on that line's own name and class identifier: the category never gets a class that
// is not one of the module's. The calling thread must have COM initialised.

// Registers the line in the audio input device category under its friendly name. Returns the
// failure of creating the filter mapper or of its RegisterFilter unchanged.
HRESULT RegisterLine(const CLSID* clsid);
// Removes the line from the audio input device category; the mapper's result unchanged (a line
// that is not there gives what the mapper reports for it).
HRESULT UnregisterLine(const CLSID* clsid);
// 1 when the audio input device category lists a device whose friendly name, converted to the
// code page of the user's default locale, equals the line's byte for byte; else 0 (also on any
// failure).
int32_t IsLineRegistered(const CLSID* clsid);

} // namespace ob
