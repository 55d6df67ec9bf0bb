#pragma once

#include "kit/foundation/Error.h"
#include "kit/network/TransferLimits.h"

#include <memory>
#include <optional>

class QByteArray;
class QNetworkReply;

namespace kit {

// Holds one reply to its transfer's limits and judges how it ended. The
// body is read as it arrives (so Qt buffers nothing of its own), a body past
// the size limit or a transfer past its deadline is aborted, and a body
// shorter than the length the server announced is a failed transfer, never
// a short success. Network thread only.
class ReplyGuard {
public:
    // Starts the deadline; the guard lives as long as someone holds it.
    static std::shared_ptr<ReplyGuard> attach(QNetworkReply& reply, TransferLimits limits);

    // Moves what has arrived into `chunk`. False once the transfer has been
    // stopped for passing its size limit (the reply is aborted then, and
    // `chunk` is left empty).
    bool read(QNetworkReply& reply, QByteArray& chunk);

    // Once the reply has finished: the transfer error, or none when the
    // server answered in full (with any status).
    std::optional<Error> failure(const QNetworkReply& reply) const;

private:
    explicit ReplyGuard(TransferLimits limits)
        : m_limits(limits)
    {
    }
    void stop(QNetworkReply& reply, int reason);

    enum Stop { kNotStopped, kTooLarge, kDeadline };
    TransferLimits m_limits;
    long long m_received { 0 };
    int m_stopped { kNotStopped };
};

} // namespace kit
