#pragma once

#include "kit/foundation/DispatchQueue.h"
#include "kit/foundation/InfoDictionary.h"
#include "kit/services/BackendInstallation.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

namespace kit {

// Client of the mobile backend, which only learns this device's push token
// and channels. It speaks JSON over HTTPS (plain HTTP only to this machine)
// to the host named in the settings file; the application identifier and
// client key go in request headers, never in a URL, and are never written
// anywhere. Every request runs on the client's own serial queue, so saves
// reach the backend in the order they were made.
//
// The protocol: POST /1/installations with the record as a JSON object
// ("installationId", "deviceType", "deviceToken", "channels") answers
// {"objectId": ...}; later saves PUT /1/installations/<objectId>.
class BackendClient : public std::enable_shared_from_this<BackendClient> {
public:
    // Settings-file keys.
    static constexpr const char* kApplicationIDKey = "BackendApplicationID";
    static constexpr const char* kClientKeyKey = "BackendClientKey";
    static constexpr const char* kHostKey = "BackendHost";
    static constexpr const char* kErrorDomain = "kit.backend";

    static std::shared_ptr<BackendClient> shared();
    // A client whose installation is kept in `stateFile`.
    static std::shared_ptr<BackendClient> make(std::filesystem::path stateFile);

    void setApplicationId(std::string applicationId, std::string clientKey);
    void setHost(std::string host);
    // The three values from the settings file; absent ones leave the client
    // unconfigured, and its saves then fail quietly.
    void configureFromSettings(const InfoDictionary& info);
    bool isConfigured() const;

    // The push token the device was registered with (raw bytes).
    void storeDeviceToken(const std::string& tokenBytes);
    std::string storedDeviceToken() const;

    std::shared_ptr<BackendInstallation> currentInstallation();

    // Adds the channel ("" is the broadcast channel) to the current
    // installation and saves it in the background.
    void subscribeToChannelInBackground(const std::string& channel,
                                        BackendInstallation::SaveCompletion completion = {});

    void setTimeoutInterval(double seconds) { m_timeout_interval = seconds; }

private:
    friend class BackendInstallation;
    explicit BackendClient(std::filesystem::path stateFile);
    void save(const std::shared_ptr<BackendInstallation>& installation, BackendInstallation::SaveCompletion completion);
    void persist(const BackendInstallation& installation) const;

    std::filesystem::path m_state_file;
    std::shared_ptr<DispatchQueue> m_queue;
    mutable std::mutex m_mutex;
    std::string m_application_id;
    std::string m_client_key;
    std::string m_host;
    std::string m_device_token;
    std::shared_ptr<BackendInstallation> m_installation;
    std::atomic<double> m_timeout_interval { 30.0 };
};

} // namespace kit
