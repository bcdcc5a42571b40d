/*
 * Holds the constant registration records. The filter mapper's record and the four per-line
 * entries point to the same audio output pin, and the entries take class ids and names from
 * kLineTable.
 */
#include "filter/setup_data.h"

#include <uuids.h>

namespace ob {

namespace {

// REGFILTERPINS names its pin with a non-const pointer; the mapper only reads it.
wchar_t outputPinName[] = L"Output";

// The null subtype acts as a wildcard: the pin registers for audio of any subtype.
const AMOVIESETUP_MEDIATYPE outputPinTypes[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_NULL}};

} // namespace

const AMOVIESETUP_PIN kOutputPinSetup = {outputPinName, FALSE,   TRUE, FALSE,         FALSE,
                                         &CLSID_NULL,   nullptr, 1,    outputPinTypes};

// This merit keeps automatic graph building from picking the filter.
const REGFILTER2 kLineRegFilter = {1, MERIT_DO_NOT_USE, {{1, &kOutputPinSetup}}};

const AMOVIESETUP_FILTER kLineSetup[kLineCount] = {
    {&kLineTable[0].classId, kLineTable[0].friendlyName, MERIT_DO_NOT_USE, 1, &kOutputPinSetup},
    {&kLineTable[1].classId, kLineTable[1].friendlyName, MERIT_DO_NOT_USE, 1, &kOutputPinSetup},
    {&kLineTable[2].classId, kLineTable[2].friendlyName, MERIT_DO_NOT_USE, 1, &kOutputPinSetup},
    {&kLineTable[3].classId, kLineTable[3].friendlyName, MERIT_DO_NOT_USE, 1, &kOutputPinSetup},
};

} // namespace ob
