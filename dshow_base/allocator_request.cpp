/*
 * Builds the request field by field, so that a null pointer and a struct of negative values end
 * alike: 0, 0, 1, 0.
 */
#include "dshow_base/allocator_request.h"

namespace ob::ds {

namespace {
int32_t NotNegative(int32_t v) {
    return v < 0 ? 0 : v;
}
} // namespace

AllocatorRequest StartingRequest(const AllocatorRequest* requirements) {
    AllocatorRequest r;
    if (requirements != nullptr) {
        r.cBuffers = NotNegative(requirements->cBuffers);
        r.cbBuffer = NotNegative(requirements->cbBuffer);
        r.cbAlign = NotNegative(requirements->cbAlign);
        r.cbPrefix = NotNegative(requirements->cbPrefix);
    }
    // Runs after the clamp: an alignment of -1 became 0 above and becomes 1 here.
    if (r.cbAlign < 1) {
        r.cbAlign = 1;
    }
    return r;
}

} // namespace ob::ds
