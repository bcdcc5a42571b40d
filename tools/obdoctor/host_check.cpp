/*
 * Judges one line's host from facts gathered beforehand, without touching the host itself.
 * JudgeHost records the details first, then composes the fact, then runs its checks from the most
 * basic to the least: version, ready flag, format, ring layout, ring mapping, movement,
 * registration. Each check but the last returns when it finds a problem, so the advice names the
 * first cause and not its consequences.
 */
#include "tools/obdoctor/host_check.h"

namespace ob::doctor {

namespace {

std::string FormatText(const WaveFormat18& w) {
    return std::to_string(w.nSamplesPerSec) + " Hz, " + std::to_string(w.nChannels) + " ch, " +
           std::to_string(w.wBitsPerSample) + " bit";
}

std::string RingText(const LinkFields& f) {
    std::string text = "ring " + std::to_string(f.ringSize) + " bytes";
    // The byte rate comes from the host: divide only by a checked one.
    if (f.format.nAvgBytesPerSec != 0) {
        // The product is formed in 64 bits because a large ring times 1000 can pass 32 bits. A
        // ring of 19200 bytes at 192000 bytes per second gives 100 ms.
        text +=
            " (" + std::to_string(uint64_t{f.ringSize} * 1000 / f.format.nAvgBytesPerSec) + " ms)";
    }
    return text;
}

} // namespace

uint32_t WriteAdvance(uint32_t before, uint32_t after, uint32_t ringSize) {
    // Also covers a ring size of 0, which would otherwise be the divisor below.
    if (before >= ringSize || after >= ringSize) {
        return 0;
    }
    // Adding ringSize keeps the difference from going negative after a wrap: in a ring of 1000
    // bytes, from 900 to 100 is (100 + 1000 - 900) % 1000 = 200. A full lap between the readings
    // gives 0.
    return static_cast<uint32_t>((uint64_t{after} + ringSize - before) % ringSize);
}

CheckLine JudgeHost(const HostFacts& f) {
    CheckLine l;
    const std::string n = std::to_string(f.line);
    l.name = "host " + n;
    l.Add("line", static_cast<int64_t>(f.line));
    l.Add("published", f.published);
    // Without a header the remaining facts hold only their defaults, so nothing more is reported.
    // A line that is not added needs no host, hence no warning for it.
    if (!f.published) {
        if (f.lineRegistered) {
            l.fact = "no host publishes line " + n + ": the line records silence";
            l.Raise(Verdict::Warn, "start the host application and let it publish line " + n);
        } else {
            l.fact = "no host publishes line " + n + " (the line is not added)";
        }
        return l;
    }
    const LinkFields& h = f.fields;
    l.Add("header_version", static_cast<int64_t>(h.formatVersion));
    l.Add("ready", static_cast<int64_t>(h.ready));
    l.Add("sample_rate", static_cast<int64_t>(h.format.nSamplesPerSec));
    l.Add("channels", static_cast<int64_t>(h.format.nChannels));
    l.Add("bits_per_sample", static_cast<int64_t>(h.format.wBitsPerSample));
    l.Add("ring_size", static_cast<int64_t>(h.ringSize));
    l.Add("reader_count", static_cast<int64_t>(f.readerCount));
    l.Add("client_name", f.clientName);
    // The flag must be set in both readings; a host that stops being ready during the watch counts
    // as not ready.
    const bool ready = h.ready != 0 && f.laterReady != 0;
    // Compares the raw positions, not the advance, which is also 0 when a position lies outside
    // the ring.
    const bool moved = h.writePosition != f.laterWritePosition;
    const uint32_t advance = WriteAdvance(h.writePosition, f.laterWritePosition, h.ringSize);
    l.Add("write_position_moves", moved);
    l.Add("write_advance", static_cast<int64_t>(advance));

    l.fact = "header version " + std::to_string(h.formatVersion) + ", " +
             (ready ? "ready" : "not ready") + ", " + FormatText(h.format) + ", " + RingText(h) +
             ", the write position " +
             (moved ? "moves (" + std::to_string(advance) + " bytes in " +
                          std::to_string(kWatchMs) + " ms)"
                    : "stands at " + std::to_string(f.laterWritePosition) + " for " +
                          std::to_string(kWatchMs) + " ms") +
             "; readers " + std::to_string(f.readerCount) + ", client \"" + f.clientName + "\"";

    if (h.formatVersion != kRequiredFormatVersion) {
        l.fact +=
            ": the module reads header version " + std::to_string(kRequiredFormatVersion) + " only";
        l.Raise(Verdict::Fail, "update the host application to one that publishes header "
                               "version 230");
        return l;
    }
    if (!ready) {
        l.fact += ": the line records silence";
        l.Raise(Verdict::Warn,
                "start the host's audio output for line " + n + " (its ready flag is 0)");
        return l;
    }
    const LinkStatus check = CheckHeaderForLink(h, f.stream);
    if (check == LinkStatus::FormatMismatch) {
        l.fact += ": the line cannot stream this format";
        l.Raise(Verdict::Fail, "set the host to a PCM format with a whole number of frames per "
                               "buffer, such as 48000 Hz, 2 ch, 16 bit");
        return l;
    }
    // Any other refusal concerns the header's layout. BrokenRingPromise may find nothing to name,
    // so a general text stands in for a null result.
    if (check != LinkStatus::Linked) {
        const char* broken = BrokenRingPromise(h, f.stream.bufferBytes);
        l.fact += std::string(": ") + (broken != nullptr ? broken : "the header is malformed");
        l.Raise(Verdict::Fail, "the host publishes a header the module cannot use: update the "
                               "host application or tell its developer");
        return l;
    }
    // NotChecked is no finding and passes on to the next check.
    if (f.ring == RingState::Missing || f.ring == RingState::Short) {
        l.fact +=
            ": the ring \"" + f.ringName + "\" " +
            (f.ring == RingState::Missing ? "does not exist" : "is shorter than the header says");
        l.Raise(Verdict::Fail, "restart the host application; if it stays so, tell its "
                               "developer");
        return l;
    }
    if (!moved) {
        l.fact += ": the host has stopped writing (the line lets go after 5 s and records "
                  "silence)";
        l.Raise(Verdict::Fail, "restart the host application or its audio output");
        return l;
    }
    // The host itself is in order by now, so a line that is not added is only a warning.
    if (!f.lineRegistered) {
        l.fact += ": line " + n + " is not added, so no application can record it";
        l.Raise(Verdict::Warn, "add line " + n + " on the filter's property page");
    }
    return l;
}

} // namespace ob::doctor
