/*
 * Decides which sample encodings are accepted: a format tag and its bit depths map to one of them
 * or are refused, and each has a short name for messages.
 */
#include "tools/obroute/sample_format.h"

namespace ob::route {

namespace {
// The same numbers open the sub-format GUID of an extensible format, so a tag from either place
// can be compared with them.
constexpr uint16_t kTagPcm = 1;
constexpr uint16_t kTagFloat = 3;
} // namespace

const char* EncodingName(SampleEncoding e) {
    switch (e) {
    case SampleEncoding::Unsigned8:
        return "uint8";
    case SampleEncoding::Int16:
        return "int16";
    case SampleEncoding::Int24:
        return "int24";
    case SampleEncoding::Int32:
        return "int32";
    case SampleEncoding::Float32:
        return "float32";
    case SampleEncoding::Float64:
        return "float64";
    }
    return "?";
}

// Writes out only when it returns true.
bool EncodingFor(uint16_t formatTag, uint16_t containerBits, uint16_t validBits,
                 SampleEncoding& out) {
    // Samples of fewer valid bits sit left-aligned in their container, so reading the whole
    // container gives the right value; more valid bits than the container is malformed.
    if (validBits > containerBits) {
        return false;
    }
    if (formatTag == kTagPcm) {
        switch (containerBits) {
        // WAVE stores 8-bit PCM unsigned, with silence at 128; the wider depths are signed.
        case 8:
            out = SampleEncoding::Unsigned8;
            return true;
        case 16:
            out = SampleEncoding::Int16;
            return true;
        case 24:
            out = SampleEncoding::Int24;
            return true;
        case 32:
            out = SampleEncoding::Int32;
            return true;
        default:
            return false;
        }
    }
    // Left alignment has no meaning for a float, so its valid bits must fill the container. A
    // plain format passes 0, which counts as full.
    if (formatTag == kTagFloat && (validBits == 0 || validBits == containerBits)) {
        if (containerBits == 32) {
            out = SampleEncoding::Float32;
            return true;
        }
        if (containerBits == 64) {
            out = SampleEncoding::Float64;
            return true;
        }
    }
    return false;
}

} // namespace ob::route
