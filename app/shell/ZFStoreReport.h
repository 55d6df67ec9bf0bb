#pragma once

#include "kit/store/Store.h"

#include <optional>
#include <string>

// What the reader is told when the store this run uses is not the one they
// had: a damaged one was replaced, or one that could not be opened has a
// temporary store standing in for it.
struct ZFStoreReport {
    std::string title;
    std::string message;
};

// Called once the store is set up at launch. For a replaced store, carries
// the reader's marks over from the damaged file and has the feeds filled
// in from the start again; says what happened, or nothing when the store
// opened as it should.
std::optional<ZFStoreReport> ZFCheckStoreAfterLaunch();

// Called when the store in use was found damaged while the application ran
// and was replaced (see kit::store::Store::setReplacementHandler): carries
// the reader's marks over as at launch (with those not yet written) and has
// the feeds filled in from the start again; says what happened.
ZFStoreReport ZFReportReplacedStore(const kit::store::Store::Replacement& replacement);
