#pragma once
// A host application's side of a line: claims the line, publishes the header block, its mutex,
// and the data ring that readers link to, or takes them over from a host that ended. Header-only;
// include it in the host and link nothing else. docs/host-protocol.md describes the rules.
//
//   ob::host::HostPublisher line;
//   if (line.Publish(0, ob::host::PublishedFormat{}) == ob::host::PublishError::None) {
//       line.SetReady(true);
//       line.Write(frames, byteCount); // audio first, then the write position moves over it
//   }
#include "obaudio/published_header.h"
#include "obaudio/win/handle.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace ob::host {

enum class PublishError {
    None,
    BadFormat,        // channels, bits or rate of 0, or a ring of no whole frame or too long
    AlreadyPublished, // a host that still runs publishes the line
    DataNameInUse,    // another object already has the data mapping's name
    CreateFailed,     // a mapping, view or mutex could not be created
};

inline const char* PublishErrorText(PublishError e) {
    switch (e) {
    case PublishError::None:
        return "published";
    case PublishError::BadFormat:
        return "bad format";
    case PublishError::AlreadyPublished:
        return "line already published by another host that is still running";
    case PublishError::DataNameInUse:
        return "the data mapping name is already used by another object";
    case PublishError::CreateFailed:
        return "cannot create the shared objects";
    }
    return "unknown";
}

// Readers fix the ring and the format when they link; after the ready flag falls to 0 each one
// lets go in its next cycle, and a reader's cycle lasts at most 1000 ms (its longest buffer).
inline constexpr DWORD kReadersLetGoWaitMs = 1100;

// Readers hold the header mutex for a few field accesses; one that holds it longer is stuck
// (suspended, or stopped in a debugger), and the host must not stop with it.
inline constexpr DWORD kHeaderMutexWaitMs = 100;

// What a read of the readers' fields under the header mutex came to.
enum class SharedRead {
    Done,
    NotPublished,
    MutexTimeout, // the mutex was not had within kHeaderMutexWaitMs: a reader holds it
};

inline const char* SharedReadText(SharedRead r) {
    switch (r) {
    case SharedRead::Done:
        return "read";
    case SharedRead::NotPublished:
        return "line not published";
    case SharedRead::MutexTimeout:
        return "the header mutex was not released within 100 ms (a reader holds it)";
    }
    return "unknown";
}

// The fields readers keep in the header.
struct ReaderFields {
    int32_t readerCount = 0;
    std::string clientName;
};

// ReaderCount() when the count could not be read.
inline constexpr int32_t kUnknownReaderCount = -1;

class HostPublisher {
public:
    HostPublisher() = default;
    HostPublisher(const HostPublisher&) = delete;
    HostPublisher& operator=(const HostPublisher&) = delete;
    ~HostPublisher() { Close(); }

    // Claims line (0 to 3) for this publisher, creates or takes over the header mapping, its
    // mutex, the data mapping and its mutex, and fills the header with the ready flag 0. A line
    // that a running host publishes is refused before anything of it is touched. A line whose
    // previous host ended is taken over at once: readers that still hold its header keep their
    // reader count and client name. When the ring and the format stay the same they read on:
    // the ready flag stays as the previous host left it (set after a crash), so none of them
    // lets go, and they hear this host as soon as it writes. Otherwise the flag goes to 0 and
    // Publish waits up to kReadersLetGoWaitMs for them to let go; readers that still hold the old
    // ring then (paused ones) get a new ring under another name, which they notice at their next
    // cycle. Publish takes the header mutex only to read the reader count during that wait, for
    // kHeaderMutexWaitMs at most each time.
    PublishError Publish(LineIndex line, const PublishedFormat& f) {
        Close();
        const uint32_t blockAlign = PublishableBlockAlign(f);
        const std::string dataName = DataMappingNameFor(line, f);
        if (blockAlign == 0 || dataName.size() >= kMappingNameChars) {
            return PublishError::BadFormat;
        }
        const PublishError e = PublishLine(line, PublishedHeader(f, blockAlign, dataName));
        if (e != PublishError::None) {
            Close();
            return e;
        }
        ringBytes_ = f.ringBytes;
        blockAlign_ = blockAlign;
        return PublishError::None;
    }

    // Readers link only while the flag is set; clear it before changing the ring or the format.
    void SetReady(bool ready) {
        if (headerView_) {
            StoreShared32(HeaderBytes(), header_offset::kReady, ready ? 1u : 0u);
        }
    }

    // Writes bytes at the write position (wrapping at the ring end), then moves the write position
    // over them. At most the ring size less one frame per call, so readers never lose the bytes
    // between their read position and the new write position to this call alone. The position
    // is the publisher's own: every reader maps the header writable, so the copy never goes by
    // what the header says. Takes no lock.
    bool Write(const void* bytes, uint32_t count) {
        if (!ringView_ || count > ringBytes_ - blockAlign_) {
            return false;
        }
        const auto* src = static_cast<const uint8_t*>(bytes);
        uint8_t* ring = Ring();
        const uint32_t w = writePosition_;
        const uint32_t first = count < ringBytes_ - w ? count : ringBytes_ - w;
        std::memcpy(ring + w, src, first);
        std::memcpy(ring, src + first, count - first);
        writePosition_ = (w + count) % ringBytes_;
        StoreShared32(HeaderBytes(), header_offset::kWritePosition, writePosition_);
        return true;
    }

    uint32_t WritePosition() const { return writePosition_; }

    // The reader count and the client name, under the header mutex; waits kHeaderMutexWaitMs at
    // most, and then leaves out unchanged.
    SharedRead ReadReaderFields(ReaderFields& out) const {
        if (!headerView_) {
            return SharedRead::NotPublished;
        }
        win::MutexHold hold(headerMutex_.Get(), kHeaderMutexWaitMs);
        if (!hold.Held()) {
            return SharedRead::MutexTimeout;
        }
        out.readerCount = LoadSharedI32(HeaderBytes(), header_offset::kReaderCount);
        const char* name =
            reinterpret_cast<const char*>(HeaderBytes() + header_offset::kClientName);
        out.clientName.assign(name, strnlen(name, kHeaderTextChars));
        return SharedRead::Done;
    }
    // 0 when not published; kUnknownReaderCount when the mutex was not had in time.
    int32_t ReaderCount() const {
        ReaderFields fields;
        const SharedRead r = ReadReaderFields(fields);
        return r == SharedRead::Done           ? fields.readerCount
               : r == SharedRead::NotPublished ? 0
                                               : kUnknownReaderCount;
    }
    // Empty when not published or when the mutex was not had in time.
    std::string ClientName() const {
        ReaderFields fields;
        ReadReaderFields(fields);
        return fields.clientName;
    }

    bool Published() const { return static_cast<bool>(headerView_); }
    // Raw access, for hosts that manage fields themselves (and for tests that break the rules).
    uint8_t* HeaderBytes() const { return static_cast<uint8_t*>(headerView_.Get()); }
    uint8_t* Ring() const { return static_cast<uint8_t*>(ringView_.Get()); }
    uint32_t RingBytes() const { return ringBytes_; }
    uint32_t BlockAlign() const { return blockAlign_; }
    // The data mapping's name: the format's, or name#N when readers still held a ring of that name.
    const std::string& RingName() const { return ringName_; }

    // Clears the ready flag and releases every object; safe in any state.
    void Close() {
        SetReady(false);
        ringView_.Reset();
        dataMapping_.Reset();
        dataMutex_.Reset();
        headerView_.Reset();
        headerMapping_.Reset();
        headerMutex_.Reset();
        claim_.Reset(); // last: no other host may start on the line while this one still writes
        ringBytes_ = 0;
        blockAlign_ = 0;
        writePosition_ = 0;
        ringName_.clear();
    }

private:
    PublishError PublishLine(LineIndex line, AudioHeader wanted) {
        // The claim decides between hosts: nothing of the line is touched before it is held.
        char claimName[kMappingNameChars];
        FormatHostClaimName(line, claimName);
        bool existed = false;
        claim_.Reset(
            CreateNamed(existed, [&] { return CreateEventA(nullptr, TRUE, FALSE, claimName); }));
        if (!claim_) {
            return PublishError::CreateFailed;
        }
        if (existed) {
            return PublishError::AlreadyPublished;
        }

        char headerName[kMappingNameChars];
        FormatHeaderMappingName(line, headerName);
        bool takeOver = false; // the header outlived its host: readers still hold it
        headerMapping_.Reset(CreateNamed(takeOver, [&] {
            return CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                      kAudioHeaderBytes, headerName);
        }));
        if (!headerMapping_) {
            return PublishError::CreateFailed;
        }
        headerView_.Reset(
            MapViewOfFile(headerMapping_.Get(), FILE_MAP_ALL_ACCESS, 0, 0, kAudioHeaderBytes));
        char mutexName[kMutexNameChars];
        FormatMutexName(headerName, mutexName);
        headerMutex_.Reset(CreateMutexA(nullptr, FALSE, mutexName));
        if (!headerView_ || !headerMutex_) {
            return PublishError::CreateFailed;
        }

        PublishError e = PublishError::None;
        if (!takeOver) {
            e = OpenRing(wanted, false);
        } else {
            // The fields used here are written by hosts only, and the previous one has ended.
            const AudioHeader previous = ReadHostFields(HeaderBytes());
            AudioHeader kept = wanted;
            if (IsRingNameFor(previous.dataMappingName, wanted.dataMappingName)) {
                // The previous host's ring took another name because readers held one: keep it.
                std::memcpy(kept.dataMappingName, previous.dataMappingName,
                            sizeof kept.dataMappingName);
            }
            if (KeepsReadersLinked(previous, kept)) {
                wanted = kept;
                // Linked readers read on without a gap: the flag is left alone and the ring kept.
                wanted.writePosition = ContinuedWritePosition(
                    previous.writePosition, wanted.ringSize, wanted.format.nBlockAlign);
                e = OpenRing(wanted, true);
            } else {
                // A host that crashed left its flag set; readers must not link while fields
                // change, and linked ones let go in their next cycle.
                SetReady(false);
                e = OpenNewRingOnceReadersLetGo(wanted);
            }
        }
        if (e != PublishError::None) {
            return e;
        }
        // No reader field is written: the header mutex is not needed.
        WriteHostFields(HeaderBytes(), wanted);
        writePosition_ = wanted.writePosition;
        ringName_ = wanted.dataMappingName;
        return PublishError::None;
    }

    // Creates the data mapping and its mutex, or opens the previous host's ring when mayExist.
    // An existing mapping too small for the ring gives CreateFailed.
    PublishError OpenRing(const AudioHeader& h, bool mayExist) {
        switch (CreateRing(h, h.dataMappingName, mayExist)) {
        case RingOpen::Opened:
            return PublishError::None;
        case RingOpen::Exists:
            return PublishError::DataNameInUse;
        case RingOpen::Failed:
            break;
        }
        return PublishError::CreateFailed;
    }

    // The ring of a changed layout is always a mapping of its own, never one that a reader may
    // still map: readers count themselves out in their next cycle with the ready flag 0, and the
    // old ring of the same name lives on until the last of them has closed it, so the wait lasts
    // until the name is free, or kReadersLetGoWaitMs at most (a count stays above 0 for a reader
    // that is paused or died linked). Then the ring takes the first free name of its own, name#2
    // and on; the header names it, and readers that still hold the old ring let go when they next
    // look.
    PublishError OpenNewRingOnceReadersLetGo(AudioHeader& h) {
        const ULONGLONG start = GetTickCount64();
        while (GetTickCount64() - start < kReadersLetGoWaitMs) {
            // A count that cannot be read counts as readers still there.
            if (ReaderCount() == 0) {
                const RingOpen r = CreateRing(h, h.dataMappingName, false);
                if (r != RingOpen::Exists) {
                    return r == RingOpen::Opened ? PublishError::None : PublishError::CreateFailed;
                }
            }
            Sleep(5);
        }
        const std::string base = h.dataMappingName;
        for (int n = 1; n <= kRingNameTries; ++n) {
            const std::string name = RingNameTry(base, n);
            if (name.size() >= kMappingNameChars) {
                break;
            }
            const RingOpen r = CreateRing(h, name.c_str(), false);
            if (r == RingOpen::Failed) {
                return PublishError::CreateFailed;
            }
            if (r == RingOpen::Opened) {
                std::memset(h.dataMappingName, 0, sizeof h.dataMappingName);
                std::memcpy(h.dataMappingName, name.c_str(), name.size());
                return PublishError::None;
            }
        }
        return PublishError::DataNameInUse;
    }

    enum class RingOpen { Opened, Exists, Failed };

    // Creates the data mapping called name with h's ring size and its mutex; an existing one is
    // opened only when mayExist, and must then hold the ring size.
    RingOpen CreateRing(const AudioHeader& h, const char* name, bool mayExist) {
        bool existed = false;
        dataMapping_.Reset(CreateNamed(existed, [&] {
            return CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, h.ringSize,
                                      name);
        }));
        if (!dataMapping_) {
            return RingOpen::Failed;
        }
        if (existed && !mayExist) {
            dataMapping_.Reset();
            return RingOpen::Exists;
        }
        ringView_.Reset(MapViewOfFile(dataMapping_.Get(), FILE_MAP_ALL_ACCESS, 0, 0, h.ringSize));
        char mutexName[kMutexNameChars];
        FormatMutexName(name, mutexName);
        dataMutex_.Reset(CreateMutexA(nullptr, FALSE, mutexName));
        if (!ringView_ || !dataMutex_) {
            ringView_.Reset();
            dataMapping_.Reset();
            dataMutex_.Reset();
            return RingOpen::Failed;
        }
        return RingOpen::Opened;
    }

    // Calls create() and tells whether the named object existed before; last-error is cleared
    // first, as not every system clears it for a new object.
    template <typename Create> static HANDLE CreateNamed(bool& existed, Create create) {
        SetLastError(ERROR_SUCCESS);
        const HANDLE h = create();
        existed = h != nullptr && GetLastError() == ERROR_ALREADY_EXISTS;
        return h;
    }

    win::OwnedHandle claim_;
    win::OwnedHandle headerMutex_;
    win::OwnedHandle headerMapping_;
    win::OwnedView headerView_;
    win::OwnedHandle dataMutex_;
    win::OwnedHandle dataMapping_;
    win::OwnedView ringView_;
    uint32_t ringBytes_ = 0;
    uint32_t blockAlign_ = 0;
    uint32_t writePosition_ = 0; // the host's own: the header's copy is for readers only
    std::string ringName_;
};

} // namespace ob::host
