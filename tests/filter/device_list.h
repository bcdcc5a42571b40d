#pragma once
#include <windows.h>
#include <dshow.h>

#include <optional>
#include <string>
#include <vector>

#include "obaudio/win/com_ptr.h"

namespace ob::test {

// One entry of a device category as the system device enumerator lists it.
struct DeviceEntry {
    std::wstring friendlyName;
    std::optional<CLSID> clsid;
    win::ComPtr<IMoniker> moniker;
};

std::vector<DeviceEntry> ListCategory(const CLSID& category);
// The entries named name (exactly, wide).
std::vector<DeviceEntry> FindDevices(const CLSID& category, const std::wstring& name);

// Writes a category entry as a filter mapper leaves it (FriendlyName and CLSID under the
// category's Instance key), directly in the registry: Wine's mapper cannot take names longer
// than a registry key name. The instance key is named instance, the entry's friendly name name.
HRESULT AddCategoryEntry(const CLSID& category, const std::wstring& instance,
                         const std::wstring& name, const CLSID& clsid);
HRESULT RemoveCategoryEntry(const CLSID& category, const std::wstring& instance);

} // namespace ob::test
