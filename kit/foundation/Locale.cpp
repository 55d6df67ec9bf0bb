#include "kit/foundation/Locale.h"

#include <cstdlib>

namespace kit {

Locale Locale::current()
{
    // The POSIX order of precedence for the category dates belong to.
    for (const char* variable : { "LC_ALL", "LC_TIME", "LANG" }) {
        const char* value = std::getenv(variable);
        if (!value || !*value)
            continue;
        std::string id(value);
        // "de_DE.UTF-8@euro": the codeset and modifier are not part of an
        // ICU locale name.
        id = id.substr(0, id.find_first_of(".@"));
        if (id.empty() || id == "C" || id == "POSIX")
            return posix();
        return Locale(id);
    }
    return posix();
}

} // namespace kit
