#include "tools/oblatency/latency_sink.h"

#include "tools/oblatency/cpu_clock.h"

#include <cstring>

namespace ob::latency {
LatencySink::LatencySink(size_t capacitySamples, size_t capacityBuffers)
    : samples_(capacitySamples) {
    arrivals_.reserve(capacityBuffers);
    InitializeCriticalSection(&lock_);
}

LatencySink::~LatencySink() {
    DeleteCriticalSection(&lock_);
}

bool LatencySink::StreamCpu(double& cpuSeconds, double& wallSeconds) {
    win::CritSecHold hold(lock_);
    if (!thread_) {
        return false;
    }
    const double cpu = ThreadCpuSeconds(thread_.Get());
    if (cpu < 0 || cpuAtFirst_ < 0) {
        return false;
    }
    cpuSeconds = cpu - cpuAtFirst_;
    wallSeconds = CounterSeconds() - firstS_;
    return true;
}

void LatencySink::Finish() {
    win::CritSecHold hold(lock_);
    finished_ = true;
}

STDMETHODIMP LatencySink::BufferCB(double, BYTE* buffer, long length) {
    const double arrival = CounterSeconds();
    if (buffer == nullptr || length <= 0) {
        return S_OK;
    }
    win::CritSecHold hold(lock_);
    if (finished_) {
        return S_OK;
    }
    if (!thread_) {
        thread_.Reset(OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, GetCurrentThreadId()));
        cpuAtFirst_ = ThreadCpuSeconds(GetCurrentThread());
        firstS_ = arrival;
        firstLength_ = static_cast<uint32_t>(length);
    }
    lengthsVary_ = lengthsVary_ || static_cast<uint32_t>(length) != firstLength_;
    const size_t count = static_cast<size_t>(length) / sizeof(int16_t);
    if (count > samples_.size() - used_ || arrivals_.size() == arrivals_.capacity()) {
        ++dropped_;
        return S_OK;
    }
    std::memcpy(samples_.data() + used_, buffer, count * sizeof(int16_t));
    arrivals_.push_back(BufferArrival{used_, static_cast<uint32_t>(count), arrival});
    used_ += count;
    return S_OK;
}

} // namespace ob::latency
