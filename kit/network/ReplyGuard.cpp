/*
 * Enforces TransferLimits on one reply. attach() arms a deadline timer and a Content-Length check,
 * read() passes body bytes on while counting them, and failure() decides at the end whether the
 * transfer failed. Both kinds of stop go through stop(), which records one reason and aborts the
 * reply. failure() then reports that reason ahead of whatever error the abort left on the reply.
 */
#include "kit/network/ReplyGuard.h"

#include "kit/network/ReplyErrors.h"
#include "kit/network/URLSession.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <cmath>

namespace kit {

namespace {

// The announced length counts the bytes on the wire; with a content coding
// Qt hands over the decoded body, which is another length.
bool announcesPlainLength(const QNetworkReply& reply)
{
    // Any coding other than none or identity, such as gzip, makes the announced length unusable
    // for both length checks.
    QByteArray coding = reply.rawHeader("Content-Encoding").trimmed().toLower();
    return coding.isEmpty() || coding == "identity";
}

// Statuses and methods whose answer has no body whatever the headers say.
bool expectsBody(const QNetworkReply& reply, int status)
{
    // HEAD answers and 1xx, 204 and 304 answers carry no body. A status of 0, as when the reply
    // has none, also falls under status < 200.
    if (reply.operation() == QNetworkAccessManager::HeadOperation)
        return false;
    return !(status < 200 || status == 204 || status == 304);
}

} // namespace

std::shared_ptr<ReplyGuard> ReplyGuard::attach(QNetworkReply& reply, TransferLimits limits)
{
    std::shared_ptr<ReplyGuard> guard(new ReplyGuard(limits));
    if (limits.deadline > 0) {
        // The timer is parented to the reply, so it dies with it. Using the reply as the
        // connection context also drops the handler when the reply goes.
        auto* timer = new QTimer(&reply);
        timer->setSingleShot(true);
        // QTimer takes an int of milliseconds, so longer deadlines are cut to that maximum.
        // std::ceil keeps a deadline of 0.0004 s from becoming 0 ms.
        const double ms = std::min(limits.deadline * 1000.0, 2147483647.0);
        QObject::connect(timer, &QTimer::timeout, &reply, [weak = std::weak_ptr<ReplyGuard>(guard), reply = &reply] {
            // A reply that has already finished is left alone, and a released guard makes the
            // timer do nothing.
            if (auto self = weak.lock(); self && reply->isRunning())
                self->stop(*reply, kDeadline);
        });
        timer->start(static_cast<int>(std::ceil(ms)));
    }
    if (limits.maxBodyBytes > 0) {
        // A server that announces too much is stopped before it sends it.
        QObject::connect(&reply, &QNetworkReply::metaDataChanged, &reply, [weak = std::weak_ptr<ReplyGuard>(guard), reply = &reply] {
            auto self = weak.lock();
            if (!self)
                return;
            bool ok = false;
            const long long announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
            // With maxBodyBytes of 1000, an announced length of 5000 aborts the reply before any
            // body is read. An announced length of exactly 1000 is allowed.
            if (ok && announced > static_cast<long long>(self->m_limits.maxBodyBytes) && announcesPlainLength(*reply))
                self->stop(*reply, kTooLarge);
        });
    }
    return guard;
}

void ReplyGuard::stop(QNetworkReply& reply, int reason)
{
    // The first reason wins, so a deadline that fires after a size stop still reports the size.
    if (m_stopped != kNotStopped)
        return;
    m_stopped = reason;
    reply.abort();
}

bool ReplyGuard::read(QNetworkReply& reply, QByteArray& chunk)
{
    chunk.clear();
    if (m_stopped == kTooLarge)
        return false;
    const qint64 available = reply.bytesAvailable();
    if (available <= 0)
        return true;
    // The size is checked before reading, so nothing past the limit is kept. With a limit of 100,
    // 80 bytes received and 30 available, the reply is aborted and chunk stays empty.
    if (m_limits.maxBodyBytes > 0 && m_received + available > static_cast<long long>(m_limits.maxBodyBytes)) {
        stop(reply, kTooLarge);
        return false;
    }
    chunk = reply.read(available);
    m_received += chunk.size();
    return true;
}

std::optional<Error> ReplyGuard::failure(const QNetworkReply& reply) const
{
    switch (m_stopped) {
    case kTooLarge:
        return Error { kURLErrorDomain, kURLErrorDataLengthExceedsMaximum,
                       "The resource exceeds the largest size allowed for it." };
    case kDeadline:
        return Error { kURLErrorDomain, kURLErrorTimedOut, "The request timed out." };
    default:
        break;
    }
    // The guard's own stops are judged first because abort() leaves its own error on the reply.
    if (reply.error() != QNetworkReply::NoError && !replyWasAnswered(reply))
        return transferError(reply);
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    bool ok = false;
    const long long announced = reply.header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
    // m_received counts only what read() handed on, so every byte must pass through read() before
    // this call. For example, 600 bytes read of 1000 announced fails as a lost connection. Without
    // a parsable Content-Length, no length is checked.
    if (ok && expectsBody(reply, status) && announcesPlainLength(reply) && m_received != announced)
        return Error { kURLErrorDomain, kURLErrorNetworkConnectionLost,
                       "The network connection was lost: " + std::to_string(m_received) + " of "
                           + std::to_string(announced) + " bytes arrived." };
    return std::nullopt;
}

} // namespace kit
