#pragma once
#include <windows.h>
#include <strmif.h>

// An AM_MEDIA_TYPE that owns its format block (CoTaskMemAlloc) and its pUnk reference. It adds
// no data members, so a CMediaType* can be passed wherever an AM_MEDIA_TYPE* is read.
class CMediaType : public AM_MEDIA_TYPE {
public:
    CMediaType();
    explicit CMediaType(const GUID* majorType);
    CMediaType(const AM_MEDIA_TYPE& other);
    CMediaType(const CMediaType& other);
    CMediaType& operator=(const AM_MEDIA_TYPE& other);
    CMediaType& operator=(const CMediaType& other);
    ~CMediaType();

    // Copies other with its format block; E_OUTOFMEMORY leaves this type empty.
    HRESULT Set(const AM_MEDIA_TYPE& other);
    // False after a copy or allocation failed (a format length without a block).
    bool IsValid() const;

    const GUID* Type() const { return &majortype; }
    const GUID* Subtype() const { return &subtype; }
    const GUID* FormatType() const { return &formattype; }
    BYTE* Format() const { return pbFormat; }
    ULONG FormatLength() const { return cbFormat; }
    ULONG GetSampleSize() const { return lSampleSize; }
    bool IsFixedSize() const { return bFixedSizeSamples != FALSE; }
    bool IsTemporalCompressed() const { return bTemporalCompression != FALSE; }

    void SetType(const GUID* type) { majortype = *type; }
    void SetSubtype(const GUID* type) { subtype = *type; }
    void SetFormatType(const GUID* type) { formattype = *type; }
    // A nonzero size marks fixed-size samples; zero marks variable-size samples.
    void SetSampleSize(ULONG size);
    void SetVariableSize();
    void SetTemporalCompression(BOOL compressed) { bTemporalCompression = compressed; }

    // Replaces the format block with a copy of length bytes; false when out of memory.
    bool SetFormat(const BYTE* format, ULONG length);
    // Gives a format block of length bytes (zeroed), reusing the current one when it has that
    // length; null when out of memory.
    BYTE* AllocFormatBuffer(ULONG length);
    // Frees the format block.
    void ResetFormatBuffer();
    // Frees everything and returns to the empty type.
    void InitMediaType();

    // Major type or format type left open (GUID_NULL).
    bool IsPartiallySpecified() const;
    // Matches a partial type: each of major type, subtype and format type (with the format
    // block) that partial fixes must be equal.
    bool MatchesPartial(const AM_MEDIA_TYPE* partial) const;
    bool operator==(const CMediaType& other) const;
    bool operator!=(const CMediaType& other) const { return !(*this == other); }
};

namespace ob::ds {

// Media types handed to callers: the structure and its format block with CoTaskMemAlloc.
// A new copy of source; null when out of memory.
AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* source);
// Copies source into target (target's old contents are not freed); E_OUTOFMEMORY leaves
// target without a format block.
HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source);
// Frees the format block and the pUnk reference of a type, leaving the structure.
void FreeMediaType(AM_MEDIA_TYPE& type);
// Frees a type made by CreateMediaType (or handed out by a pin): its contents and itself.
void DeleteMediaType(AM_MEDIA_TYPE* type);

} // namespace ob::ds
