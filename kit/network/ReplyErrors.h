#pragma once

#include "kit/foundation/Error.h"

class QNetworkReply;

namespace kit {

// Whether a finished reply had its answer from the server. Qt restates some
// HTTP statuses as reply errors; a reply that carries a status is no
// transfer failure, and the status is the caller's to judge.
bool replyWasAnswered(const QNetworkReply& reply);

// The transfer error of a reply that failed without an answer, in the URL
// error domain.
Error transferError(const QNetworkReply& reply);

} // namespace kit
