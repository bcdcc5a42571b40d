#pragma once
#include "page/page_texts.h"

namespace ob::page {

// The language of the user's default locale, asked afresh at every call (a failed query is
// English).
Language UserLanguage();

} // namespace ob::page
