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
    // reader count and client name, and go on reading when the ring and the format stay the same;
    // otherwise Publish waits up to kReadersLetGoWaitMs for them to let go of the old ring.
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
    // between their read position and the new write position to this call alone.
    bool Write(const void* bytes, uint32_t count) {
        if (!ringView_ || count > ringBytes_ - blockAlign_) {
            return false;
        }
        const auto* src = static_cast<const uint8_t*>(bytes);
        uint8_t* ring = Ring();
        uint32_t w = WritePosition();
        const uint32_t first = count < ringBytes_ - w ? count : ringBytes_ - w;
        std::memcpy(ring + w, src, first);
        std::memcpy(ring, src + first, count - first);
        w = (w + count) % ringBytes_;
        StoreShared32(HeaderBytes(), header_offset::kWritePosition, w);
        return true;
    }

    uint32_t WritePosition() const {
        return headerView_ ? LoadShared32(HeaderBytes(), header_offset::kWritePosition) : 0;
    }
    int32_t ReaderCount() const {
        if (!headerView_) {
            return 0;
        }
        win::MutexHold hold(headerMutex_.Get());
        return LoadSharedI32(HeaderBytes(), header_offset::kReaderCount);
    }
    std::string ClientName() const {
        if (!headerView_) {
            return {};
        }
        win::MutexHold hold(headerMutex_.Get());
        const char* name =
            reinterpret_cast<const char*>(HeaderBytes() + header_offset::kClientName);
        return std::string(name, strnlen(name, kHeaderTextChars));
    }

    bool Published() const { return static_cast<bool>(headerView_); }
    // Raw access, for hosts that manage fields themselves (and for tests that break the rules).
    uint8_t* HeaderBytes() const { return static_cast<uint8_t*>(headerView_.Get()); }
    uint8_t* Ring() const { return static_cast<uint8_t*>(ringView_.Get()); }
    uint32_t RingBytes() const { return ringBytes_; }
    uint32_t BlockAlign() const { return blockAlign_; }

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

        bool ringMayExist = false;
        if (takeOver) {
            // A host that crashed left its flag set; readers must not link while fields change.
            SetReady(false);
            AudioHeader previous;
            {
                win::MutexHold hold(headerMutex_.Get());
                std::memcpy(&previous, HeaderBytes(), sizeof previous);
            }
            ringMayExist = NamesSameRing(previous, wanted);
            if (KeepsReadersLinked(previous, wanted)) {
                wanted.writePosition = ContinuedWritePosition(
                    previous.writePosition, wanted.ringSize, wanted.format.nBlockAlign);
            } else if (PublishError e = OpenRingOnceReadersLetGo(wanted, ringMayExist);
                       e != PublishError::None) {
                return e;
            }
        }
        if (!ringView_) {
            if (PublishError e = OpenRing(wanted, ringMayExist); e != PublishError::None) {
                return e;
            }
        }
        win::MutexHold hold(headerMutex_.Get());
        WriteHostFields(HeaderBytes(), wanted);
        return PublishError::None;
    }

    // Creates the data mapping and its mutex, or opens the previous host's ring when mayExist.
    // An existing mapping too small for the ring gives CreateFailed.
    PublishError OpenRing(const AudioHeader& h, bool mayExist) {
        bool existed = false;
        dataMapping_.Reset(CreateNamed(existed, [&] {
            return CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, h.ringSize,
                                      h.dataMappingName);
        }));
        if (!dataMapping_) {
            return PublishError::CreateFailed;
        }
        if (existed && !mayExist) {
            dataMapping_.Reset();
            return PublishError::DataNameInUse;
        }
        ringView_.Reset(MapViewOfFile(dataMapping_.Get(), FILE_MAP_ALL_ACCESS, 0, 0, h.ringSize));
        char mutexName[kMutexNameChars];
        FormatMutexName(h.dataMappingName, mutexName);
        dataMutex_.Reset(CreateMutexA(nullptr, FALSE, mutexName));
        if (!ringView_ || !dataMutex_) {
            ringView_.Reset();
            dataMapping_.Reset();
            dataMutex_.Reset();
            return PublishError::CreateFailed;
        }
        return PublishError::None;
    }

    // Readers linked to the previous ring or format must let go before the new one is used: with
    // the ready flag 0 they do so in their next cycle and count themselves out. A count that
    // stays above 0 (a reader that died linked) holds the wait for kReadersLetGoWaitMs at most.
    // An old ring of the same name lives until its last reader has closed it, so its opening is
    // retried until then.
    PublishError OpenRingOnceReadersLetGo(const AudioHeader& h, bool mayExist) {
        const ULONGLONG start = GetTickCount64();
        for (;;) {
            const bool waitedEnough = GetTickCount64() - start >= kReadersLetGoWaitMs;
            if (waitedEnough || ReaderCount() == 0) {
                const PublishError e = OpenRing(h, mayExist);
                if (e == PublishError::None || waitedEnough || !mayExist) {
                    return e;
                }
            }
            Sleep(5);
        }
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
};

} // namespace ob::host
