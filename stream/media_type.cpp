/*
 * Converts between the DirectShow media type structure and the plain fields that the checks work
 * on, and manages the memory of such types. A new type is made from two blocks, the structure and
 * its wave format, whose numbers come from PcmWaveFields. Both blocks pass to the caller, who
 * gives them back through DestroyMediaType with the same TaskMemory that made them.
 */
#include "stream/media_type.h"

#include "stream/media_type_checks.h"

#include <cstddef>
#include <cstring>

namespace ob {

// The checks read the block by byte offset, so these offsets have to match the Windows structure;
// a mismatch stops the build.
static_assert(sizeof(WAVEFORMATEX) == kWaveFormatBytes);
static_assert(offsetof(WAVEFORMATEX, nChannels) == wave_offset::kChannels);
static_assert(offsetof(WAVEFORMATEX, nSamplesPerSec) == wave_offset::kSamplesPerSec);
static_assert(offsetof(WAVEFORMATEX, wBitsPerSample) == wave_offset::kBitsPerSample);

const TaskMemory& CoTaskMemory() {
    static const TaskMemory memory{
        [](size_t bytes) { return CoTaskMemAlloc(bytes); },
        [](void* block) { CoTaskMemFree(block); },
    };
    return memory;
}

MediaTypeFields FieldsOf(const AM_MEDIA_TYPE& type) {
    MediaTypeFields f{};
    f.majorType = type.majortype;
    f.subtype = type.subtype;
    f.formatType = type.formattype;
    f.fixedSizeSamples = type.bFixedSizeSamples != FALSE;
    // Borrowed, not copied: the fields are usable only while the media type keeps its block.
    f.formatBlock = type.pbFormat;
    f.formatBytes = type.cbFormat;
    return f;
}

WAVEFORMATEX AudioWaveFormat(int sampleRate, int channels, int bits) {
    const WaveFormatFields f =
        PcmWaveFields(static_cast<uint32_t>(sampleRate), static_cast<uint32_t>(channels),
                      static_cast<uint32_t>(bits));
    WAVEFORMATEX format{};
    format.wFormatTag = f.formatTag;
    format.nChannels = f.channels;
    format.nSamplesPerSec = f.samplesPerSec;
    format.nAvgBytesPerSec = f.avgBytesPerSec;
    format.nBlockAlign = f.blockAlign;
    format.wBitsPerSample = f.bitsPerSample;
    format.cbSize = f.cbSize;
    return format;
}

bool MakeAudioMediaType(AM_MEDIA_TYPE** result, int sampleRate, int channels, int bits,
                        const TaskMemory& memory) {
    if (result == nullptr) {
        return false;
    }
    auto* type = static_cast<AM_MEDIA_TYPE*>(memory.alloc(sizeof(AM_MEDIA_TYPE)));
    if (type == nullptr) {
        return false;
    }
    std::memset(type, 0, sizeof *type);
    auto* block = static_cast<BYTE*>(memory.alloc(kWaveFormatBytes));
    // The structure is already allocated here and has to go back, or it would leak.
    if (block == nullptr) {
        memory.free(type);
        return false;
    }
    const WAVEFORMATEX format = AudioWaveFormat(sampleRate, channels, bits);
    std::memcpy(block, &format, kWaveFormatBytes);

    type->majortype = MEDIATYPE_Audio;
    type->subtype = MEDIASUBTYPE_PCM;
    type->bFixedSizeSamples = TRUE;
    type->bTemporalCompression = FALSE;
    // One frame rather than one buffer: 4 bytes for 16-bit stereo.
    type->lSampleSize = format.nBlockAlign;
    type->formattype = FORMAT_WaveFormatEx;
    type->pUnk = nullptr;
    type->cbFormat = kWaveFormatBytes;
    type->pbFormat = block;
    *result = type;
    return true;
}

bool MakeAudioMediaType(AM_MEDIA_TYPE** result, int sampleRate, int channels, int bits) {
    return MakeAudioMediaType(result, sampleRate, channels, bits, CoTaskMemory());
}

void DestroyMediaType(AM_MEDIA_TYPE* type, const TaskMemory& memory) {
    if (type == nullptr) {
        return;
    }
    // The block and pUnk are reached through the structure, so it is freed last.
    memory.free(type->pbFormat);
    if (type->pUnk != nullptr) {
        type->pUnk->Release();
    }
    memory.free(type);
}

void DestroyMediaType(AM_MEDIA_TYPE* type) {
    DestroyMediaType(type, CoTaskMemory());
}

} // namespace ob
