#pragma once

#include <string>

namespace kit {

// A responder that takes typed text while it is the first responder; the
// platform's window hands it what the keyboard types.
class TextInput {
public:
    virtual ~TextInput() = default;
    virtual void insertText(const std::string& text) = 0;
    virtual void deleteBackward() = 0;
};

} // namespace kit
