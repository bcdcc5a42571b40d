/*
 * Asks Windows for the user's country by its English name, the form in which LanguageFromCountry
 * compares it.
 */
#include "page/page_language.h"

#include <windows.h>

namespace ob::page {

Language UserLanguage() {
    char country[260] = {};
    if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SENGCOUNTRY, country, sizeof country) <= 0) {
        return Language::English;
    }
    country[sizeof country - 1] = '\0';
    return LanguageFromCountry(country);
}

} // namespace ob::page
