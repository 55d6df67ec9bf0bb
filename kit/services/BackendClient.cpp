/*
 * Keeps this device's installation record for the mobile backend in a JSON state file and sends it
 * to the backend from a serial queue. currentInstallation builds the single record lazily under
 * the client's mutex: it reads the file and keeps its installation id only when that id is a plain
 * name; otherwise it draws a random id and writes the file at once. save copies the settings and
 * the record under their own mutexes. It then POSTs a new record or PUTs a known one, stores a
 * returned objectId and rewrites the file only on success. Any completion is posted to the main
 * queue.
 */
#include "kit/services/BackendClient.h"

#include "kit/foundation/Paths.h"
#include "kit/foundation/SharedInstance.h"
#include "kit/network/HTTPTransfer.h"
#include "kit/services/PersistentIdentifier.h"

#include <nlohmann/json.hpp>

#include <fstream>

namespace kit {

namespace {

// Codes of this error domain; an HTTP failure instead uses its status code, which is never 1 or 2.
enum BackendErrorCode : long {
    kBackendNotConfigured = 1,
    kBackendBadAnswer = 2,
};

// A text field of a JSON object; "" when absent or of another type (a
// plain value() would throw on the latter).
std::string stringField(const nlohmann::json& object, const char* key)
{
    if (!object.is_object())
        return {};
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The record's name comes from the server and goes into a URL path, so
// only plain names are taken.
bool isPlainName(const std::string& name)
{
    // It takes 1 to 128 letters, digits, '-' or '_'. So "a1-b_2" passes, while "a/b" or "" fails.
    if (name.empty() || name.size() > 128)
        return false;
    for (unsigned char c : name) {
        if (!std::isalnum(c) && c != '-' && c != '_')
            return false;
    }
    return true;
}

} // namespace

namespace {
SharedInstance<BackendClient> g_shared { ResetOrder::Services };
} // namespace

std::shared_ptr<BackendClient> BackendClient::shared()
{
    // The client g_shared asks for is built on a state file in the app config directory.
    return g_shared.get([] { return make(paths::appConfigDir() / "backend-installation.json"); });
}

std::shared_ptr<BackendClient> BackendClient::make(std::filesystem::path stateFile)
{
    return std::shared_ptr<BackendClient>(new BackendClient(std::move(stateFile)));
}

// The queue is serial, so each save's request ends before the next one starts.
BackendClient::BackendClient(std::filesystem::path stateFile)
    : m_state_file(std::move(stateFile))
    , m_queue(DispatchQueue::createSerial(std::string(kReverseDomain) + ".backend"))
{
}

void BackendClient::setApplicationId(std::string applicationId, std::string clientKey)
{
    std::lock_guard lock(m_mutex);
    m_application_id = std::move(applicationId);
    m_client_key = std::move(clientKey);
}

void BackendClient::setHost(std::string host)
{
    std::lock_guard lock(m_mutex);
    m_host = std::move(host);
}

void BackendClient::configureFromSettings(const InfoDictionary& info)
{
    // Absent keys become "", which isConfigured and save treat as not configured.
    setApplicationId(info.stringForKey(kApplicationIDKey).value_or(""), info.stringForKey(kClientKeyKey).value_or(""));
    setHost(info.stringForKey(kHostKey).value_or(""));
}

bool BackendClient::isConfigured() const
{
    std::lock_guard lock(m_mutex);
    return !m_application_id.empty() && !m_client_key.empty() && !m_host.empty();
}

void BackendClient::storeDeviceToken(const std::string& tokenBytes)
{
    std::lock_guard lock(m_mutex);
    m_device_token = tokenBytes;
}

std::string BackendClient::storedDeviceToken() const
{
    std::lock_guard lock(m_mutex);
    return m_device_token;
}

std::shared_ptr<BackendInstallation> BackendClient::currentInstallation()
{
    std::lock_guard lock(m_mutex);
    // After the first call the same object is returned, so channels or tokens set on it are what
    // later saves send.
    if (m_installation)
        return m_installation;

    nlohmann::json state;
    // With exceptions off, a missing, unreadable or malformed file ends up as an empty object, and
    // the record then starts fresh.
    if (std::ifstream in(m_state_file); in)
        state = nlohmann::json::parse(in, nullptr, false);
    if (!state.is_object())
        state = nlohmann::json::object();
    std::string id = stringField(state, "installationId");
    // An id that is absent or not a plain name is replaced with a random one.
    const bool fresh = !isPlainName(id);
    if (fresh)
        id = PersistentIdentifier::randomHex(16);

    // The record points back weakly while the client holds it strongly, so neither keeps the other
    // alive through a cycle.
    m_installation.reset(new BackendInstallation(weak_from_this(), id));
    auto& installation = *m_installation;
    // The token is read back as stored, already in hex.
    installation.m_device_token = stringField(state, "deviceToken");
    // Entries of the channel list that are not strings are skipped.
    if (state.contains("channels") && state["channels"].is_array()) {
        for (const auto& channel : state["channels"]) {
            if (channel.is_string())
                installation.m_channels.push_back(channel.get<std::string>());
        }
    }
    // A stored objectId is kept only if it is a plain name, since save puts it in the URL path.
    if (std::string objectId = stringField(state, "objectId"); isPlainName(objectId))
        installation.m_object_id = objectId;
    // A fresh id is written at once so the next start reuses it; a loaded record is not rewritten
    // here.
    if (fresh)
        persist(installation);
    return m_installation;
}

void BackendClient::persist(const BackendInstallation& installation) const
{
    // The file holds only the record; the application id, client key and host are not written to
    // it.
    nlohmann::json state = {
        { "installationId", installation.m_installation_id },
        { "deviceToken", installation.m_device_token },
        { "channels", installation.m_channels },
    };
    if (installation.m_object_id)
        state["objectId"] = *installation.m_object_id;
    PersistentIdentifier::writeFilePrivately(m_state_file, state.dump());
}

void BackendClient::subscribeToChannelInBackground(const std::string& channel,
                                                   BackendInstallation::SaveCompletion completion)
{
    auto installation = currentInstallation();
    installation->addUniqueChannel(channel);
    // A token stored on the client fills the record only when the record has none, and
    // setDeviceTokenFromData turns its bytes into hex.
    if (installation->deviceToken().empty()) {
        if (std::string token = storedDeviceToken(); !token.empty())
            installation->setDeviceTokenFromData(token);
    }
    save(installation, std::move(completion));
}

void BackendClient::save(const std::shared_ptr<BackendInstallation>& installation,
                         BackendInstallation::SaveCompletion completion)
{
    // The captures keep the client and the record alive until the request ends; sendAndWait blocks
    // this serial queue, which keeps saves in order.
    m_queue->async([self = shared_from_this(), installation, completion] {
        // Each exit goes through finish, which posts the result to the main queue only when a
        // completion was given.
        auto finish = [&](bool succeeded, std::optional<Error> error) {
            if (completion)
                DispatchQueue::main()->async([completion, succeeded, error] { completion(succeeded, error); });
        };
        // The settings are copied under the lock, so one consistent set is used and no lock is
        // held during the network wait.
        std::string applicationId, clientKey, host;
        {
            std::lock_guard lock(self->m_mutex);
            applicationId = self->m_application_id;
            clientKey = self->m_client_key;
            host = self->m_host;
        }
        std::optional<std::string> objectId;
        nlohmann::json record;
        {
            std::lock_guard lock(installation->m_mutex);
            objectId = installation->m_object_id;
            record = {
                { "installationId", installation->m_installation_id },
                { "deviceType", "desktop" },
                { "deviceToken", installation->m_device_token },
                { "channels", installation->m_channels },
            };
        }
        // A known objectId means the record exists: it is PUT to its own path; otherwise the
        // record is POSTed to the collection.
        const std::string url = HTTPTransfer::serviceURL(
            host, objectId ? "/1/installations/" + *objectId : "/1/installations");
        // An empty URL from serviceURL counts as not configured, just like a missing id or key.
        if (applicationId.empty() || clientKey.empty() || url.empty())
            return finish(false,
                          Error { kErrorDomain, kBackendNotConfigured, "The mobile backend is not configured." });

        HTTPRequest request;
        request.method = objectId ? "PUT" : "POST";
        request.url = url;
        request.headers = {
            { "X-Backend-Application-Id", applicationId },
            { "X-Backend-Client-Key", clientKey },
            { "Content-Type", "application/json" },
            { "Accept", "application/json" },
        };
        request.body = record.dump();
        request.timeoutInterval = self->m_timeout_interval;
        request.followRedirects = false;
        auto [response, error] = HTTPTransfer::sendAndWait(std::move(request));
        if (error)
            return finish(false, error);
        // A status outside 200 to 299 fails with that status as the code, for example 404.
        if (response->statusCode < 200 || response->statusCode >= 300)
            return finish(false,
                          Error { kErrorDomain, response->statusCode,
                                  "The backend answered with status " + std::to_string(response->statusCode) + "." });
        // Only a POST's answer is read; it must name a plain objectId, or the save fails and
        // nothing is stored.
        if (!objectId) {
            nlohmann::json answer = nlohmann::json::parse(response->body, nullptr, false);
            std::string name = stringField(answer, "objectId");
            if (!isPlainName(name))
                return finish(false,
                              Error { kErrorDomain, kBackendBadAnswer, "The backend's answer names no record." });
            std::lock_guard lock(installation->m_mutex);
            installation->m_object_id = name;
        }
        {
            // persist reads the record's fields, so it runs under the record's lock, and the file
            // is written only after a successful save.
            std::lock_guard lock(installation->m_mutex);
            self->persist(*installation);
        }
        finish(true, std::nullopt);
    });
}

} // namespace kit
