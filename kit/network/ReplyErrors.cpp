/*
 * Translates the end of a finished QNetworkReply into this library's URL-domain terms.
 * replyWasAnswered separates replies that carry a server status from transport failures, and
 * transferError gives a failed transfer a code and message in kURLErrorDomain.
 */
#include "kit/network/ReplyErrors.h"

#include "kit/network/URLSession.h"

#include <QNetworkReply>
#include <QNetworkRequest>

namespace kit {

namespace {

// Every Error built here carries kURLErrorDomain.
Error urlError(long code, std::string text)
{
    return Error { kURLErrorDomain, code, std::move(text) };
}

} // namespace

bool replyWasAnswered(const QNetworkReply& reply)
{
    // A reply without an HTTP status never got an answer from the server, whatever its error.
    if (!reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        return false;
    // The listed errors are the ones Qt uses to restate HTTP 4xx and 5xx statuses. A status
    // combined with any other error still counts as unanswered.
    switch (reply.error()) {
    case QNetworkReply::NoError:
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::ContentOperationNotPermittedError:
    case QNetworkReply::ContentNotFoundError:
    case QNetworkReply::AuthenticationRequiredError:
    case QNetworkReply::ContentReSendError:
    case QNetworkReply::ContentConflictError:
    case QNetworkReply::ContentGoneError:
    case QNetworkReply::UnknownContentError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::InternalServerError:
    case QNetworkReply::OperationNotImplementedError:
    case QNetworkReply::ServiceUnavailableError:
    case QNetworkReply::UnknownServerError:
        return true;
    default:
        return false;
    }
}

Error transferError(const QNetworkReply& reply)
{
    // This is Qt's own message, used where the error has no fixed text or as added detail.
    std::string text = reply.errorString().toStdString();
    switch (reply.error()) {
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError: // only the transfer time-out cancels unasked
        return urlError(kURLErrorTimedOut, "The request timed out.");
    case QNetworkReply::ConnectionRefusedError:
        return urlError(kURLErrorCannotConnectToHost, "Could not connect to the server.");
    case QNetworkReply::RemoteHostClosedError:
        return urlError(kURLErrorNetworkConnectionLost, "The network connection was lost.");
    case QNetworkReply::HostNotFoundError:
        return urlError(kURLErrorCannotFindHost, "A server with the specified hostname could not be found.");
    case QNetworkReply::SslHandshakeFailedError:
        return urlError(kURLErrorSecureConnectionFailed, "A secure connection to the server could not be made: " + text);
    case QNetworkReply::ProtocolUnknownError:
        return urlError(kURLErrorUnsupportedURL, "unsupported URL");
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
        return urlError(kURLErrorHTTPTooManyRedirects, "The redirect could not be followed: " + text);
    // Any other error keeps Qt's message under kURLErrorUnknown.
    default:
        return urlError(kURLErrorUnknown, text);
    }
}

} // namespace kit
