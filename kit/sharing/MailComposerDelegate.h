#pragma once

#include "kit/foundation/Error.h"

#include <optional>

namespace kit {

class MailComposer;

enum class MailComposeResult { Cancelled, Saved, Sent, Failed };

// Told when the person leaves the mail composer; the delegate dismisses it.
class MailComposerDelegate {
public:
    virtual ~MailComposerDelegate() = default;
    virtual void mailComposeControllerDidFinish(MailComposer& composer, MailComposeResult result,
                                                std::optional<Error> error) = 0;
};

} // namespace kit
