#pragma once

#include "kit/foundation/InfoDictionary.h"

#include <optional>
#include <string>

namespace kit {

// How the support-desk client reaches its desk. The key and secret belong
// to the deployment and come from the settings file.
struct SupportDeskConfiguration {
    // Settings-file keys.
    static constexpr const char* kHostKey = "SupportDeskHost";
    static constexpr const char* kAppKeyKey = "SupportDeskAppKey";
    static constexpr const char* kAppSecretKey = "SupportDeskAppSecret";

    // Which feedback form the desk shows; 3 is the anonymous one (no name or
    // e-mail fields, only the message is checked).
    enum FeedbackType : int { FeedbackTypeNone = 0, FeedbackTypeAnonymous = 3 };

    std::string host;
    std::string appKey;
    std::string appSecret;
    int feedbackType { FeedbackTypeNone };

    // Missing values stay empty; such a configuration makes every request
    // fail quietly.
    static SupportDeskConfiguration fromSettings(const InfoDictionary& info)
    {
        return { info.stringForKey(kHostKey).value_or(""), info.stringForKey(kAppKeyKey).value_or(""),
                 info.stringForKey(kAppSecretKey).value_or(""), FeedbackTypeNone };
    }
    bool isComplete() const { return !host.empty() && !appKey.empty() && !appSecret.empty(); }
};

} // namespace kit
