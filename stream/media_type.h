#pragma once
// The one description of the media type that a stream format stands for, and its release.
#include <windows.h>
#include <dshow.h>
#include <mmreg.h>

#include <cstddef>
#include <memory>

#include "stream/media_type_checks.h"

namespace ob {

inline constexpr ULONG kWaveFormatBytes = 18;

// Where media types handed to callers are allocated: CoTaskMemAlloc in the product. Tests pass
// their own to count blocks and make allocations fail.
struct TaskMemory {
    void* (*alloc)(size_t bytes);
    void (*free)(void* block);
};
const TaskMemory& CoTaskMemory();

// The PCM wave format of a rate, a channel count and a sample width (16-bit fields truncate).
WAVEFORMATEX AudioWaveFormat(int sampleRate, int channels, int bits);

// What the plain checks read of a media type (the block as pbFormat and cbFormat give it).
MediaTypeFields FieldsOf(const AM_MEDIA_TYPE& type);

// A new AM_MEDIA_TYPE with its 18-byte WAVEFORMATEX block, both from `memory`, stored in
// *result. False when either allocation fails; then nothing stays allocated and *result is not
// written.
bool MakeAudioMediaType(AM_MEDIA_TYPE** result, int sampleRate, int channels, int bits,
                        const TaskMemory& memory);
bool MakeAudioMediaType(AM_MEDIA_TYPE** result, int sampleRate, int channels, int bits);

// Frees the format block, releases pUnk and frees the structure, the usual way for a type
// handed out by an IAMStreamConfig or IEnumMediaTypes. Null is ignored.
void DestroyMediaType(AM_MEDIA_TYPE* type, const TaskMemory& memory);
void DestroyMediaType(AM_MEDIA_TYPE* type);

struct MediaTypeDeleter {
    void operator()(AM_MEDIA_TYPE* type) const { DestroyMediaType(type); }
};
// Owns a CoTaskMem media type and its format block.
using OwnedMediaType = std::unique_ptr<AM_MEDIA_TYPE, MediaTypeDeleter>;

} // namespace ob
