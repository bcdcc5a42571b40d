/*
 * Runs one reader's link over two mappings, the header and the ring. TryLink opens the header,
 * checks a copy of its fields, maps the ring and only then raises the shared reader count; Unlink
 * reverses this from any state. While linked, CheckFreeze and RingReplaced detect a host that
 * stopped or changed its ring. The header mutex guards the reader count and client name in shared
 * memory, while the members of this class have no lock of their own.
 */
#include "host_link/line_link.h"

#include "obaudio/split_path.h"

#include <mmsystem.h>

#include <cstring>

namespace ob {

LineLink::LineLink() : ticks_([] { return static_cast<uint32_t>(timeGetTime()); }) {}

bool LineLink::Fail(LinkStatus status, uint32_t now) {
    status_ = status;
    nextAttemptArmed_ = true;
    // The sum may wrap: a failure at tick 4294967200 gives the deadline 104, which TickReached
    // still orders correctly.
    nextAttemptTime_ = now + kRetryDelayMs;
    return false;
}

bool LineLink::AttemptDue() const {
    // Makes the same timer test as TryLink but leaves the timer armed; only TryLink disarms it.
    return !linked_ && (!nextAttemptArmed_ || TickReached(ticks_(), nextAttemptTime_));
}

bool LineLink::TryLink(LineIndex line, const FormatEntry& current) {
    if (linked_) {
        return true;
    }
    const uint32_t now = ticks_();
    if (nextAttemptArmed_) {
        if (!TickReached(now, nextAttemptTime_)) {
            return true;
        }
        nextAttemptArmed_ = false;
    }
    ++attempts_;

    char headerName[kMappingNameChars];
    FormatHeaderMappingName(line, headerName);
    if (!header_.Open(headerName, kAudioHeaderBytes)) {
        return Fail(LinkStatus::NoHeader, now);
    }
    headerView_ = header_.View();

    const LinkFields fields = ReadLinkFields(headerView_);
    const LinkStatus check = CheckHeaderForLink(fields, current);
    if (check != LinkStatus::Linked) {
        return Fail(check, now);
    }
    // The ring is mapped with the size read once here; later cycles never reach past it.
    if (!data_.Open(fields.dataMappingName, fields.ringSize)) {
        return Fail(LinkStatus::NoDataMapping, now);
    }
    ring_ = data_.View();
    {
        // The count goes up after the last step that can fail, so a failed attempt never leaves a
        // reader counted, and Unlink takes one off only when linked_ is set.
        win::MutexHold hold(header_.Mutex());
        if (!hold.Held()) {
            return Fail(LinkStatus::NoHeader, now);
        }
        const int32_t readers = LoadSharedI32(headerView_, header_offset::kReaderCount);
        StoreShared32(headerView_, header_offset::kReaderCount,
                      static_cast<uint32_t>(readers) + 1u);
    }
    // A ring smaller than the one of an earlier link must not leave the kept position outside.
    readPosition_ = ReadPositionInsideRing(readPosition_, fields.ringSize);
    linkedLayout_ = RingLayoutOf(fields);
    linked_ = true;
    lastWritePosition_ = 0;
    // The freeze time starts at the link, so a host that never moves from position 0 is let go as
    // well.
    lastChangeTime_ = now;
    status_ = LinkStatus::Linked;
    return true;
}

void LineLink::LeaveShared() {
    win::MutexHold hold(header_.Mutex());
    if (!hold.Held()) {
        return; // only a handle that cannot be waited on gets here; leave the fields alone
    }
    const int32_t readers = LoadSharedI32(headerView_, header_offset::kReaderCount);
    // A count that is already 0 stays there instead of dropping to -1.
    if (readers != 0) {
        StoreShared32(headerView_, header_offset::kReaderCount,
                      static_cast<uint32_t>(readers) - 1u);
    }
    if (clientNameWritten_) {
        StoreShared8(headerView_, header_offset::kClientName, 0);
    }
}

void LineLink::Unlink() {
    // Must run before the mappings close, because LeaveShared uses the header view and its mutex.
    if (linked_ && headerView_ != nullptr) {
        LeaveShared();
    }
    data_.Close();
    ring_ = nullptr;
    header_.Close();
    headerView_ = nullptr;
    clientNameWritten_ = false;
    // After a failed attempt linked_ is still false, so the reason stored by Fail survives this
    // cleanup.
    if (linked_) {
        status_ = LinkStatus::LetGo;
    }
    linked_ = false;
}

void LineLink::StampClientName() {
    if (!linked_ || headerView_ == nullptr ||
        LoadShared8(headerView_, header_offset::kClientName) != 0) {
        return;
    }
    win::MutexHold hold(header_.Mutex());
    // Tested again under the mutex, since another reader may have stamped its name after the first
    // test.
    if (!hold.Held() || LoadShared8(headerView_, header_offset::kClientName) != 0) {
        return;
    }
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A path that does not fit returns MAX_PATH, and its end, the file name, would be cut off.
    if (length == 0 || length >= MAX_PATH) {
        return;
    }
    const std::string_view fileName = SplitPath(std::string_view(path, length)).fileName;
    // Name first, the first byte last: a reader testing that byte without the mutex never sees a
    // half-written name.
    char* name = reinterpret_cast<char*>(headerView_ + header_offset::kClientName);
    if (fileName.empty()) {
        return;
    }
    // For "host.exe" this writes "ost.exe", then the NUL, then the "h". The path is shorter than
    // 260 characters, so name and NUL fit the 260-byte field.
    std::memcpy(name + 1, fileName.data() + 1, fileName.size() - 1);
    name[fileName.size()] = '\0';
    StoreShared8(headerView_, header_offset::kClientName, static_cast<uint8_t>(fileName[0]));
    clientNameWritten_ = true;
}

void LineLink::CheckFreeze(uint32_t writePosition) {
    const uint32_t now = ticks_();
    if (writePosition != lastWritePosition_) {
        lastWritePosition_ = writePosition;
        lastChangeTime_ = now;
        return;
    }
    if (TicksSince(now, lastChangeTime_) >= kFreezeTimeoutMs) {
        nextAttemptArmed_ = true;
        // A position unchanged since tick 10000 is let go at 15000, and the next attempt is due at
        // 20000. Unlink does not touch this timer.
        nextAttemptTime_ = now + kFreezeTimeoutMs;
        Unlink();
        // Set after Unlink, which would overwrite it with LetGo.
        status_ = LinkStatus::Frozen;
    }
}

CycleFields LineLink::ReadCycleFields() const {
    // Without a header all fields are zero, which CycleFieldsUsable refuses.
    return headerView_ != nullptr ? ob::ReadCycleFields(headerView_) : CycleFields{};
}

bool LineLink::RingReplaced(const CycleFields& cycle) const {
    return headerView_ != nullptr &&
           ob::RingReplaced(linkedLayout_, ReadRingLayout(headerView_), cycle);
}

void LineLink::LetGoOfReplacedRing() {
    // Unlink keeps the read position for the next link, so it is cleared here.
    readPosition_ = 0;
    Unlink();
    status_ = LinkStatus::Replaced;
}

bool LineLink::ReadSharedFields(int32_t& readerCount, std::string& clientName) const {
    if (headerView_ == nullptr) {
        return false;
    }
    win::MutexHold hold(header_.Mutex());
    if (!hold.Held()) {
        return false;
    }
    readerCount = LoadSharedI32(headerView_, header_offset::kReaderCount);
    const char* name = reinterpret_cast<const char*>(headerView_ + header_offset::kClientName);
    // The length is bounded by the field, so a name without a NUL ends after 260 characters.
    clientName.assign(name, strnlen(name, kHeaderTextChars));
    return true;
}

std::optional<HostFormat> ProbeHostFormat(LineIndex line) {
    char headerName[kMappingNameChars];
    FormatHeaderMappingName(line, headerName);
    SharedMapping header;
    std::optional<HostFormat> format;
    // The version is read only if the open succeeded; otherwise the result stays empty.
    if (header.Open(headerName, kAudioHeaderBytes) &&
        LoadSharedI32(header.View(), header_offset::kFormatVersion) == kRequiredFormatVersion) {
        format = ReadHostFormat(header.View());
    }
    header.Close();
    return format;
}

} // namespace ob
