#pragma once
// A stream's link to the host's shared memory of its line: opens and checks the header, maps the
// ring, counts itself as a reader, stamps the client name, watches for a frozen host, lets go and
// tries again on its timers. It never waits for the host to appear.
#include "host_link/header_checks.h"
#include "host_link/shared_mapping.h"
#include "obaudio/format_entry.h"
#include "obaudio/host_format.h"
#include "obaudio/line_table.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace ob {

// Milliseconds of the multimedia tick count (timeGetTime), or a test's clock.
using TickSource = std::function<uint32_t()>;

class LineLink {
public:
    LineLink();
    LineLink(const LineLink&) = delete;
    LineLink& operator=(const LineLink&) = delete;
    ~LineLink() { Unlink(); }

    void SetTickSource(TickSource ticks) { ticks_ = std::move(ticks); }

    // True when linked, or when no attempt is due yet; false when an attempt was made and failed
    // (the caller then calls Unlink to close what it opened).
    bool TryLink(LineIndex line, const FormatEntry& current);
    // Lets go of everything; safe in any state.
    void Unlink();
    // Writes this process's executable file name when the client name is empty.
    void StampClientName();
    // Lets go, and holds off the next attempt for 5000 ms, once the write position has not moved
    // for 5000 ms.
    void CheckFreeze(uint32_t writePosition);

    bool Linked() const { return linked_; }
    // Whether TryLink would attempt now (not linked and no retry or freeze timer running).
    bool AttemptDue() const;
    LinkStatus Status() const { return status_; }
    // Attempts made so far (each one opened or tried to open the header).
    uint32_t Attempts() const { return attempts_; }

    // The fields of this cycle, each read once; only while linked.
    CycleFields ReadCycleFields() const;
    // Whether the header names another ring or format than the one linked with, or this cycle's
    // fields differ from it; only while linked. Checked in every linked cycle, so that a reader
    // paused over a host's restart never reads on in a ring or format that is no longer there.
    bool RingReplaced(const CycleFields& cycle) const;
    // Lets go of a replaced ring: a position in it means nothing in the next one, so the next
    // link starts from 0, as after a cleared ready flag. The next cycle attempts at once.
    void LetGoOfReplacedRing();
    // The ring and its length as mapped at link time: every ring access stays below this length,
    // whatever the header says later.
    const uint8_t* Ring() const { return ring_; }
    uint32_t RingLength() const { return ring_ != nullptr ? data_.MappedLength() : 0; }

    uint32_t ReadPosition() const { return readPosition_; }
    void SetReadPosition(uint32_t position) { readPosition_ = position; }
    bool ClientNameWritten() const { return clientNameWritten_; }

    // Reader count and client name, read under the header mutex (for the monitor and tests).
    bool ReadSharedFields(int32_t& readerCount, std::string& clientName) const;

private:
    bool Fail(LinkStatus status, uint32_t now);
    // Reader count down and own client name emptied, under the header mutex.
    void LeaveShared();

    SharedMapping header_;
    SharedMapping data_;
    uint8_t* headerView_ = nullptr;
    const uint8_t* ring_ = nullptr;
    RingLayout linkedLayout_{};
    uint32_t readPosition_ = 0;
    uint32_t lastWritePosition_ = 0;
    uint32_t lastChangeTime_ = 0;
    bool linked_ = false;
    // The next attempt time counts only while armed: a stream starts with none, and a deadline
    // that has passed is disarmed, so no stale tick value can hold off an attempt after a wrap.
    bool nextAttemptArmed_ = false;
    uint32_t nextAttemptTime_ = 0;
    bool clientNameWritten_ = false;
    LinkStatus status_ = LinkStatus::NotAttempted;
    uint32_t attempts_ = 0;
    TickSource ticks_;
};

// The host's format from line's header when it holds format version 230; opens and closes the
// header mapping, takes no mutex, ignores the ready flag.
std::optional<HostFormat> ProbeHostFormat(LineIndex line);

} // namespace ob
