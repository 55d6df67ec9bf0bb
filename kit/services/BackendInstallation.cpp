/*
 * Guards the record's token, channels and backend name with one mutex so any thread can read or
 * change them. Saves go through the client that made the record, which sends its current
 * installation.
 */
#include "kit/services/BackendInstallation.h"

#include "kit/foundation/DispatchQueue.h"
#include "kit/services/BackendClient.h"
#include "kit/services/PersistentIdentifier.h"

#include <algorithm>

namespace kit {

BackendInstallation::BackendInstallation(std::weak_ptr<BackendClient> client, std::string installationId)
    : m_client(std::move(client))
    , m_installation_id(std::move(installationId))
{
}

std::string BackendInstallation::deviceToken() const
{
    std::lock_guard lock(m_mutex);
    return m_device_token;
}

void BackendInstallation::setDeviceTokenFromData(const std::string& tokenBytes)
{
    std::lock_guard lock(m_mutex);
    // The bytes are kept as hex, the form that save sends and the state file keeps.
    m_device_token = PersistentIdentifier::toHex(tokenBytes);
}

std::vector<std::string> BackendInstallation::channels() const
{
    std::lock_guard lock(m_mutex);
    return m_channels;
}

void BackendInstallation::addUniqueChannel(const std::string& channel)
{
    std::lock_guard lock(m_mutex);
    // A channel already in the list changes nothing, so repeated subscriptions send the same list.
    if (std::find(m_channels.begin(), m_channels.end(), channel) == m_channels.end())
        m_channels.push_back(channel);
}

std::optional<std::string> BackendInstallation::objectId() const
{
    std::lock_guard lock(m_mutex);
    return m_object_id;
}

void BackendInstallation::saveInBackground(SaveCompletion completion)
{
    auto client = m_client.lock();
    // Once the client is gone, there is nothing to send with; any completion still runs on the
    // main queue and reports failure.
    if (!client) {
        if (completion)
            DispatchQueue::main()->async([completion] {
                completion(false, Error { BackendClient::kErrorDomain, 1, "The backend client is gone." });
            });
        return;
    }
    // The client made this record and holds it for as long as it lives.
    client->save(client->currentInstallation(), std::move(completion));
}

} // namespace kit
