/*
 * Runs a route's whole life on its own thread. Start creates the thread and blocks while Body
 * publishes the line and opens the source; Body then stays in the derived class's Pump until that
 * returns, and closes the line. ok_ and error_ need no lock, because Body writes them before it
 * sets started_ and Start reads them after. The thread uses this object, which must live until
 * Join has returned.
 */
#include "tools/obroute/line_route.h"

#include "obaudio/win/com_ptr.h"
#include "tools/common/process_figures.h"

#include <avrt.h>

namespace ob::route {

namespace {

// The system's scheduling class for audio threads, for the life of a route's thread: a route
// that is scheduled late adds that lateness to the line's latency.
class AudioThreadClass {
public:
    AudioThreadClass() {
        DWORD task = 0;
        handle_ = AvSetMmThreadCharacteristicsW(L"Pro Audio", &task);
        // Without the audio class, the thread at least gets the highest priority of its process's
        // class.
        if (handle_ == nullptr) {
            SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
        }
    }
    AudioThreadClass(const AudioThreadClass&) = delete;
    AudioThreadClass& operator=(const AudioThreadClass&) = delete;
    ~AudioThreadClass() {
        if (handle_ != nullptr) {
            AvRevertMmThreadCharacteristics(handle_);
        }
    }

private:
    HANDLE handle_ = nullptr;
};

} // namespace

LineRoute::LineRoute(const RouteSpec& spec, HANDLE stop) : spec_(spec), stop_(stop) {}

bool LineRoute::PublishLine(std::string& error) {
    host::PublishedFormat f;
    f.sampleRate = spec_.rate;
    f.channels = 2;
    f.bitsPerSample = 16;
    // Four bytes per stereo frame: 48000 Hz and 1000 ms give 192000 bytes.
    f.ringBytes = spec_.rate * 4 * kLineRingMs / 1000;
    f.delayMs = kLineDelayMs;
    f.avgTimePerFrame = int64_t{kLineBufferMs} * 10000; // 100-ns units
    // Lines count from 1 in the options and from 0 in the publisher.
    const host::PublishError e = line_.Publish(spec_.line - 1, f);
    if (e == host::PublishError::None) {
        return true;
    }
    error = std::string(host::PublishErrorText(e));
    if (e == host::PublishError::AlreadyPublished) {
        error += ": stop that host, or route into another line";
    }
    return false;
}

bool LineRoute::Start(std::string& error) {
    started_.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!started_) {
        error = "cannot create an event";
        return false;
    }
    thread_.Reset(CreateThread(nullptr, 0, ThreadMain, this, 0, nullptr));
    if (!thread_) {
        error = "cannot start a thread";
        return false;
    }
    // Cannot hang on a failed start, since Body sets the event on both outcomes.
    WaitForSingleObject(started_.Get(), INFINITE);
    if (!ok_) {
        error = error_;
        Join();
    }
    return ok_;
}

void LineRoute::Join() {
    if (thread_) {
        WaitForSingleObject(thread_.Get(), INFINITE);
    }
}

DWORD WINAPI LineRoute::ThreadMain(void* self) {
    static_cast<LineRoute*>(self)->Body();
    return 0;
}

void LineRoute::Body() {
    win::ComInit com;
    ok_ = SUCCEEDED(com.Result());
    if (!ok_) {
        error_ = "COM cannot be initialised";
    } else {
        // The source is opened only once the line is published, so a taken line fails first.
        ok_ = PublishLine(error_) && Open(error_);
    }
    if (!ok_) {
        // Open may have failed after the line was published; closing it before the event means
        // Start returns with the line given up.
        line_.Close();
    }
    SetEvent(started_.Get());
    if (!ok_) {
        return;
    }
    {
        AudioThreadClass audio;
        Pump();
    }
    line_.Close(); // clears the ready flag: readers send silence
    // Must run on the route's own thread, as it measures the current one.
    cpuSeconds_ = tools::ThreadCpuSeconds(GetCurrentThread());
}

} // namespace ob::route
