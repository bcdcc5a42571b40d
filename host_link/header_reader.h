#pragma once
// A line's header as an onlooker sees it: mapped read-only, so that nothing of it can be
// written, and the mutex opened, never created. For obdoctor, which must not disturb a host.
#include "host_link/header_checks.h"
#include "obaudio/host_format.h"
#include "obaudio/line_table.h"
#include "obaudio/win/handle.h"

#include <cstdint>
#include <string>

namespace ob {

class HeaderReader {
public:
    HeaderReader() = default;
    HeaderReader(const HeaderReader&) = delete;
    HeaderReader& operator=(const HeaderReader&) = delete;

    // Maps the line's header read-only (592 bytes) and opens its mutex when there is one.
    // False when no host publishes the line.
    bool Open(LineIndex line);
    bool IsOpen() const { return static_cast<bool>(view_); }

    // Only while open.
    LinkFields ReadLinkFields() const { return ob::ReadLinkFields(View()); }
    HostFormat ReadHostFormat() const { return ob::ReadHostFormat(View()); }
    uint32_t ReadWritePosition() const;

    // Reader count and client name, under the header mutex when it opens within timeoutMs.
    // True when they were read under it; without it they are read all the same (a name the
    // host changes meanwhile may come out mixed, never out of bounds).
    bool ReadSharedFields(int32_t& readerCount, std::string& clientName, DWORD timeoutMs) const;

private:
    const uint8_t* View() const { return static_cast<const uint8_t*>(view_.Get()); }

    // Declared so that destruction runs view, mapping, mutex.
    win::OwnedHandle mutex_;
    win::OwnedHandle mapping_;
    win::OwnedView view_;
};

// Whether a host's data mapping of this name holds ringSize bytes: maps it read-only and lets
// it go at once.
enum class RingMapping { Present, Missing, Short };
RingMapping CheckRingMapping(const char* name, uint32_t ringSize);

} // namespace ob
