#pragma once

#include "kit/foundation/Error.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kit {

class BackendClient;

// This device's record on the mobile backend: which push token it has and
// which channels it listens to. Any thread may use it.
class BackendInstallation {
public:
    using SaveCompletion = std::function<void(bool succeeded, std::optional<Error> error)>;

    // Made once per device and kept.
    const std::string& installationId() const { return m_installation_id; }
    // Hex of the token bytes; empty until set.
    std::string deviceToken() const;
    void setDeviceTokenFromData(const std::string& tokenBytes);
    std::vector<std::string> channels() const;
    void addUniqueChannel(const std::string& channel);
    // The backend's name for the record, once saved.
    std::optional<std::string> objectId() const;

    // Sends the record to the backend in the background; the completion
    // (optional) runs on the main queue. Failures change nothing here.
    void saveInBackground(SaveCompletion completion = {});

private:
    friend class BackendClient;
    BackendInstallation(std::weak_ptr<BackendClient> client, std::string installationId);

    std::weak_ptr<BackendClient> m_client;
    std::string m_installation_id;
    mutable std::mutex m_mutex;
    std::string m_device_token;
    std::vector<std::string> m_channels;
    std::optional<std::string> m_object_id;
};

} // namespace kit
