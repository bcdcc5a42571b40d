/*
 * Collects the facts that JudgeHost works on, in two passes over the lines with one wait between
 * them. The first pass opens each header and reads its fields, the format and the state of the
 * ring; the second reads the ready flag and the write position again, so that the two readings
 * show whether the host writes.
 */
#include "tools/obdoctor/host_probe.h"

#include "host_link/header_reader.h"
#include "stream/format_table.h"
#include "tools/obdoctor/text_codes.h"

#include <windows.h>

#include <optional>

namespace ob::doctor {

namespace {

// A host holds its mutex only for a few field updates; a longer hold is not waited out.
constexpr DWORD kMutexWaitMs = 100;

RingState RingStateOf(RingMapping m) {
    switch (m) {
    case RingMapping::Present:
        return RingState::Present;
    case RingMapping::Missing:
        return RingState::Missing;
    case RingMapping::Short:
        return RingState::Short;
    }
    return RingState::NotChecked;
}

} // namespace

std::array<HostFacts, kLineCount> ProbeHosts(const std::array<bool, kLineCount>& registered,
                                             const FilterSettings& inForce) {
    std::array<HostFacts, kLineCount> facts;
    // The readers live outside the loops so that the second pass reads through the headers opened
    // in the first.
    std::array<HeaderReader, kLineCount> readers;
    for (LineIndex i = 0; i < kLineCount; ++i) {
        HostFacts& f = facts[static_cast<size_t>(i)];
        f.line = i + 1;
        f.lineRegistered = registered[static_cast<size_t>(i)];
        HeaderReader& reader = readers[static_cast<size_t>(i)];
        f.published = reader.Open(i);
        if (!f.published) {
            continue;
        }
        f.fields = reader.ReadLinkFields();
        f.format = reader.ReadHostFormat();
        // The line's format table adopts the host's format as a line created now would.
        std::optional<HostFormat> host;
        // With another header version host stays empty, and the table is built from the settings
        // alone.
        if (f.fields.formatVersion == kRequiredFormatVersion) {
            host = f.format;
        }
        f.stream = FormatTable(inForce, host).Current();
        if (DataMappingNameLength(f.fields) >= 0) {
            f.ringName = Utf8FromAnsi(f.fields.dataMappingName);
            // The mapping is checked only against a ring size that has passed this test; otherwise
            // ring stays NotChecked.
            if (BrokenRingPromise(f.fields, f.stream.bufferBytes) == nullptr) {
                f.ring = RingStateOf(CheckRingMapping(f.fields.dataMappingName, f.fields.ringSize));
            }
        }
    }
    // One wait serves all lines, so the watch takes 200 ms however many hosts publish.
    Sleep(kWatchMs);
    for (LineIndex i = 0; i < kLineCount; ++i) {
        HostFacts& f = facts[static_cast<size_t>(i)];
        const HeaderReader& reader = readers[static_cast<size_t>(i)];
        if (!f.published) {
            continue;
        }
        const LinkFields later = reader.ReadLinkFields();
        f.laterReady = later.ready;
        f.laterWritePosition = later.writePosition;
        std::string client;
        reader.ReadSharedFields(f.readerCount, client, kMutexWaitMs);
        f.clientName = Utf8FromAnsi(client);
    }
    return facts;
}

} // namespace ob::doctor
