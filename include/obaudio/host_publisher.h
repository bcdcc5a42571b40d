#pragma once
// A host application's side of a line: publishes the header block, its mutex, and the data ring
// that readers link to. Header-only; include it in the host and link nothing else.
//
//   ob::host::HostPublisher line;
//   if (line.Publish(0, ob::host::PublishedFormat{}) == ob::host::PublishError::None) {
//       line.SetReady(true);
//       line.Write(frames, byteCount); // audio first, then the write position moves over it
//   }
#include "host_link/audio_header.h"
#include "obaudio/win/handle.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace ob::host {

struct PublishedFormat {
    uint32_t sampleRate = 48000;
    uint16_t channels = 2;
    uint16_t bitsPerSample = 16;
    uint32_t ringBytes = 192000; // a whole number of frames, below 2^31
    int32_t formatVersion = 230;
    uint32_t delayMs = 100;           // header offset 36: the delay readers take over
    int64_t avgTimePerFrame = 100000; // header offset 40: 10 ms buffers, 100-ns units
    std::string dataMappingName;      // empty: "ObAudioCaptureData(N)"
};

enum class PublishError {
    None,
    BadFormat,        // channels, bits or rate of 0, or a ring of no whole frame or too long
    AlreadyPublished, // another host holds the line's header mapping
    CreateFailed,     // a mapping, view or mutex could not be created
};

inline const char* PublishErrorText(PublishError e) {
    switch (e) {
    case PublishError::None:
        return "published";
    case PublishError::BadFormat:
        return "bad format";
    case PublishError::AlreadyPublished:
        return "line already published by another host";
    case PublishError::CreateFailed:
        return "cannot create the shared objects";
    }
    return "unknown";
}

class HostPublisher {
public:
    HostPublisher() = default;
    HostPublisher(const HostPublisher&) = delete;
    HostPublisher& operator=(const HostPublisher&) = delete;
    ~HostPublisher() { Close(); }

    // Creates the header mapping of line (0 to 3), its mutex, the data mapping and its mutex,
    // and fills the header with the ready flag 0.
    PublishError Publish(LineIndex line, const PublishedFormat& f) {
        Close();
        const uint32_t blockAlign = uint32_t{f.channels} * f.bitsPerSample / 8;
        if (f.sampleRate == 0 || blockAlign == 0 || f.bitsPerSample % 8 != 0 ||
            f.ringBytes < blockAlign || f.ringBytes % blockAlign != 0 ||
            f.ringBytes > 0x7FFFFFFFu || uint64_t{f.sampleRate} * blockAlign > 0xFFFFFFFFu) {
            return PublishError::BadFormat;
        }
        char headerName[kMappingNameChars];
        FormatHeaderMappingName(line, headerName);
        std::string dataName = f.dataMappingName;
        if (dataName.empty()) {
            dataName = "ObAudioCaptureData(" + std::to_string(line) + ")";
        }
        if (dataName.size() >= kMappingNameChars) {
            return PublishError::BadFormat;
        }
        if (PublishError e =
                Create(headerName, kAudioHeaderBytes, headerMapping_, headerView_, headerMutex_);
            e != PublishError::None) {
            Close();
            return e;
        }
        if (PublishError e =
                Create(dataName.c_str(), f.ringBytes, dataMapping_, ringView_, dataMutex_);
            e != PublishError::None) {
            Close();
            return e;
        }
        ringBytes_ = f.ringBytes;
        blockAlign_ = blockAlign;

        AudioHeader h{};
        h.formatVersion = f.formatVersion;
        h.ringSize = f.ringBytes;
        h.delayMs = f.delayMs;
        h.avgTimePerFrame = f.avgTimePerFrame;
        std::memcpy(h.dataMappingName, dataName.c_str(), dataName.size() + 1);
        h.format.wFormatTag = 1; // PCM
        h.format.nChannels = f.channels;
        h.format.nSamplesPerSec = f.sampleRate;
        h.format.nAvgBytesPerSec = f.sampleRate * blockAlign;
        h.format.nBlockAlign = static_cast<uint16_t>(blockAlign);
        h.format.wBitsPerSample = f.bitsPerSample;
        win::MutexHold hold(headerMutex_.Get());
        std::memcpy(HeaderBytes(), &h, sizeof h);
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
        ringBytes_ = 0;
        blockAlign_ = 0;
    }

private:
    static PublishError Create(const char* name, uint32_t bytes, win::OwnedHandle& mapping,
                               win::OwnedView& view, win::OwnedHandle& mutex) {
        mapping.Reset(
            CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, bytes, name));
        if (!mapping) {
            return PublishError::CreateFailed;
        }
        if (GetLastError() == ERROR_ALREADY_EXISTS) {
            mapping.Reset();
            return PublishError::AlreadyPublished;
        }
        view.Reset(MapViewOfFile(mapping.Get(), FILE_MAP_ALL_ACCESS, 0, 0, bytes));
        char mutexName[kMutexNameChars];
        FormatMutexName(name, mutexName);
        mutex.Reset(CreateMutexA(nullptr, FALSE, mutexName));
        return (view && mutex) ? PublishError::None : PublishError::CreateFailed;
    }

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
