#include "stream/media_type.h"

#include <cstring>

namespace ob {

static_assert(sizeof(WAVEFORMATEX) == kWaveFormatBytes);

const TaskMemory& CoTaskMemory() {
    static const TaskMemory memory{
        [](size_t bytes) { return CoTaskMemAlloc(bytes); },
        [](void* block) { CoTaskMemFree(block); },
    };
    return memory;
}

WAVEFORMATEX AudioWaveFormat(int sampleRate, int channels, int bits) {
    WAVEFORMATEX format{};
    format.nSamplesPerSec = static_cast<DWORD>(sampleRate);
    format.nChannels = static_cast<WORD>(channels);
    format.wBitsPerSample = static_cast<WORD>(bits);
    format.cbSize = 0;
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nBlockAlign = static_cast<WORD>(format.nChannels * format.wBitsPerSample / 8);
    format.nAvgBytesPerSec = format.nBlockAlign * format.nSamplesPerSec;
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
