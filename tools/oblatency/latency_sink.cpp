/*
 * Collects the grabbed buffers on the streaming thread and hands them over in batches, with one
 * lock over the shared state. BufferCB appends samples and arrival times to pending_; Take swaps
 * that batch for an emptied one of the caller's, so the same memory goes back and forth. The first
 * buffer also sets the baselines StreamCpu measures from.
 */
#include "tools/oblatency/latency_sink.h"

#include "tools/oblatency/cpu_clock.h"

#include <cstring>
#include <utility>

namespace ob::latency {

ArrivedBatch MakeBatch(size_t capacitySamples, size_t capacityBuffers) {
    ArrivedBatch b;
    b.samples.reserve(capacitySamples);
    b.arrivals.reserve(capacityBuffers);
    return b;
}

LatencySink::LatencySink(size_t capacitySamples, size_t capacityBuffers)
    : pending_(MakeBatch(capacitySamples, capacityBuffers)) {
    InitializeCriticalSection(&lock_);
}

LatencySink::~LatencySink() {
    DeleteCriticalSection(&lock_);
}

void LatencySink::Take(ArrivedBatch& batch) {
    // clear keeps the capacity, which is the room for the next buffers after the swap. The batch
    // passed in must therefore have its room reserved, as MakeBatch does; without it BufferCB
    // drops what arrives.
    batch.samples.clear();
    batch.arrivals.clear();
    win::CritSecHold hold(lock_);
    std::swap(batch, pending_);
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
    // Buffers that come after this are ignored and not counted as dropped.
    finished_ = true;
}

uint64_t LatencySink::Dropped() {
    win::CritSecHold hold(lock_);
    return dropped_;
}

uint32_t LatencySink::FirstLength() {
    win::CritSecHold hold(lock_);
    return firstLength_;
}

bool LatencySink::LengthsVary() {
    win::CritSecHold hold(lock_);
    return lengthsVary_;
}

STDMETHODIMP LatencySink::BufferCB(double, BYTE* buffer, long length) {
    // Read before the lock is taken, so that waiting for it does not add to the latency.
    const double arrival = CounterSeconds();
    if (buffer == nullptr || length <= 0) {
        return S_OK;
    }
    win::CritSecHold hold(lock_);
    if (finished_) {
        return S_OK;
    }
    if (!thread_) {
        // StreamCpu may run on another thread, where the pseudo handle from GetCurrentThread would
        // mean that thread, so a real handle is opened.
        thread_.Reset(OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, GetCurrentThreadId()));
        cpuAtFirst_ = ThreadCpuSeconds(GetCurrentThread());
        firstS_ = arrival;
        firstLength_ = static_cast<uint32_t>(length);
    }
    lengthsVary_ = lengthsVary_ || static_cast<uint32_t>(length) != firstLength_;
    // Only within the room reserved: the streaming thread never allocates.
    std::vector<int16_t>& samples = pending_.samples;
    const size_t count = static_cast<size_t>(length) / sizeof(int16_t);
    // A buffer is stored whole or dropped whole, so samples and arrivals stay in step.
    if (count > samples.capacity() - samples.size() ||
        pending_.arrivals.size() == pending_.arrivals.capacity()) {
        ++dropped_;
        return S_OK;
    }
    const size_t at = samples.size();
    pending_.arrivals.push_back(BufferArrival{at, static_cast<uint32_t>(count), arrival});
    samples.resize(at + count);
    std::memcpy(samples.data() + at, buffer, count * sizeof(int16_t));
    return S_OK;
}

} // namespace ob::latency
