/*
 * Implements deep copying and freeing of media types, first as free functions on the plain
 * structure and then as the owning class CMediaType built on them. A type owns its format block
 * and one reference on pUnk, and each copy gets its own of both. Set is the shared path of the
 * copy constructors and assignments: it frees the old contents, copies, and falls back to the
 * empty type on failure.
 */
#include "dshow_base/media_type.h"

#include <cstring>

namespace ob::ds {

HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source) {
    if (target == nullptr || source == nullptr) {
        return E_POINTER;
    }
    *target = *source;
    // The assignment above copied the source's pointers, so both must be replaced or given a
    // reference before target counts as an owner. A length without a block, or a block with length
    // 0, becomes null with length 0.
    if (source->cbFormat != 0 && source->pbFormat != nullptr) {
        target->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(source->cbFormat));
        if (target->pbFormat == nullptr) {
            target->cbFormat = 0;
            // No reference was taken yet, so the pointer is dropped; a later FreeMediaType would
            // otherwise release the source's reference.
            target->pUnk = nullptr;
            return E_OUTOFMEMORY;
        }
        std::memcpy(target->pbFormat, source->pbFormat, source->cbFormat);
    } else {
        target->pbFormat = nullptr;
        target->cbFormat = 0;
    }
    if (target->pUnk != nullptr) {
        target->pUnk->AddRef();
    }
    return S_OK;
}

void FreeMediaType(AM_MEDIA_TYPE& type) {
    CoTaskMemFree(type.pbFormat);
    type.pbFormat = nullptr;
    type.cbFormat = 0;
    if (type.pUnk != nullptr) {
        type.pUnk->Release();
        type.pUnk = nullptr;
    }
}

AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* source) {
    if (source == nullptr) {
        return nullptr;
    }
    auto* type = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (type == nullptr) {
        return nullptr;
    }
    // A failed copy leaves no block and no reference behind, so only the structure itself has to
    // be freed.
    if (FAILED(CopyMediaType(type, source))) {
        CoTaskMemFree(type);
        return nullptr;
    }
    return type;
}

void DeleteMediaType(AM_MEDIA_TYPE* type) {
    if (type != nullptr) {
        FreeMediaType(*type);
        CoTaskMemFree(type);
    }
}

} // namespace ob::ds

namespace {

// Overwrites the pointers without freeing them, so a type that owns something must go through
// FreeMediaType first.
void Clear(AM_MEDIA_TYPE& t) {
    std::memset(&t, 0, sizeof(t));
    // A type without a sample size is a type of fixed-size samples of unknown size.
    t.bFixedSizeSamples = TRUE;
    t.lSampleSize = 1;
}

} // namespace

CMediaType::CMediaType() : AM_MEDIA_TYPE() {
    Clear(*this);
}

CMediaType::CMediaType(const GUID* majorType) : CMediaType() {
    majortype = *majorType;
}

// Delegating to the default constructor first matters because Set frees the old contents, which
// must not be uninitialised pointers.
CMediaType::CMediaType(const AM_MEDIA_TYPE& other) : CMediaType() {
    Set(other);
}

CMediaType::CMediaType(const CMediaType& other) : CMediaType() {
    Set(other);
}

CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& other) {
    Set(other);
    return *this;
}

CMediaType& CMediaType::operator=(const CMediaType& other) {
    Set(other);
    return *this;
}

CMediaType::~CMediaType() {
    ob::ds::FreeMediaType(*this);
}

HRESULT CMediaType::Set(const AM_MEDIA_TYPE& other) {
    // Self-assignment must stop here, or the block would be freed before it is copied.
    if (&other == static_cast<const AM_MEDIA_TYPE*>(this)) {
        return S_OK;
    }
    ob::ds::FreeMediaType(*this);
    const HRESULT hr = ob::ds::CopyMediaType(this, &other);
    if (FAILED(hr)) {
        Clear(*this);
    }
    return hr;
}

bool CMediaType::IsValid() const {
    return cbFormat == 0 || pbFormat != nullptr;
}

void CMediaType::SetSampleSize(ULONG size) {
    if (size == 0) {
        SetVariableSize();
    } else {
        bFixedSizeSamples = TRUE;
        lSampleSize = size;
    }
}

void CMediaType::SetVariableSize() {
    bFixedSizeSamples = FALSE;
    lSampleSize = 0;
}

// The format argument must not point into this type's own block, which AllocFormatBuffer zeroes or
// frees before the copy. A null block is a failure only for a nonzero length.
bool CMediaType::SetFormat(const BYTE* format, ULONG length) {
    BYTE* block = AllocFormatBuffer(length);
    if (block == nullptr && length != 0) {
        return false;
    }
    if (length != 0) {
        std::memcpy(block, format, length);
    }
    return true;
}

BYTE* CMediaType::AllocFormatBuffer(ULONG length) {
    if (length == 0) {
        ResetFormatBuffer();
        return nullptr;
    }
    if (pbFormat != nullptr && cbFormat == length) {
        std::memset(pbFormat, 0, length);
        return pbFormat;
    }
    // The new block is allocated before the old one is freed, so running out of memory leaves the
    // current format intact.
    auto* block = static_cast<BYTE*>(CoTaskMemAlloc(length));
    if (block == nullptr) {
        return nullptr;
    }
    std::memset(block, 0, length);
    CoTaskMemFree(pbFormat);
    pbFormat = block;
    cbFormat = length;
    return block;
}

void CMediaType::ResetFormatBuffer() {
    CoTaskMemFree(pbFormat);
    pbFormat = nullptr;
    cbFormat = 0;
}

void CMediaType::InitMediaType() {
    ob::ds::FreeMediaType(*this);
    Clear(*this);
}

bool CMediaType::IsPartiallySpecified() const {
    return IsEqualGUID(majortype, GUID_NULL) || IsEqualGUID(formattype, GUID_NULL);
}

// GUID_NULL in partial leaves that field open, and the format block is compared only when partial
// names a format type. A partial type with just a major type therefore matches whatever the
// subtype and format, while a fixed format type with cbFormat 18 does not match one with 40.
bool CMediaType::MatchesPartial(const AM_MEDIA_TYPE* partial) const {
    if (partial == nullptr) {
        return true;
    }
    if (!IsEqualGUID(partial->majortype, GUID_NULL) &&
        !IsEqualGUID(partial->majortype, majortype)) {
        return false;
    }
    if (!IsEqualGUID(partial->subtype, GUID_NULL) && !IsEqualGUID(partial->subtype, subtype)) {
        return false;
    }
    if (!IsEqualGUID(partial->formattype, GUID_NULL)) {
        if (!IsEqualGUID(partial->formattype, formattype) || partial->cbFormat != cbFormat) {
            return false;
        }
        if (cbFormat != 0 && (partial->pbFormat == nullptr || pbFormat == nullptr ||
                              std::memcmp(partial->pbFormat, pbFormat, cbFormat) != 0)) {
            return false;
        }
    }
    return true;
}

// Sample size and the fixed-size and compression flags are left out of the comparison, so types
// differing only there are equal.
bool CMediaType::operator==(const CMediaType& other) const {
    return IsEqualGUID(majortype, other.majortype) && IsEqualGUID(subtype, other.subtype) &&
           IsEqualGUID(formattype, other.formattype) && cbFormat == other.cbFormat &&
           (cbFormat == 0 || std::memcmp(pbFormat, other.pbFormat, cbFormat) == 0);
}
