/*
 * Tells from the environment whether messages are Chinese; an empty variable counts as unset, so
 * the next one decides.
 */
#include "rtl/MessageLanguage.h"

#include <cstdlib>
#include <cstring>

namespace rtl {

namespace {

const char* setVariable(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

}

bool chineseMessages()
{
    const char* locale = setVariable("LC_ALL");
    if (!locale)
        locale = setVariable("LC_MESSAGES");
    if (!locale)
        locale = setVariable("LANG");
    if (!locale || std::strcmp(locale, "C") == 0 || std::strncmp(locale, "C.", 2) == 0 ||
        std::strcmp(locale, "POSIX") == 0)
        return false;
    // Looked at only after C and POSIX are ruled out; its first entry decides, so "en:zh" gives
    // false.
    if (const char* languages = setVariable("LANGUAGE"))
        locale = languages;
    return std::strncmp(locale, "zh", 2) == 0;
}

}
