/*
 * Keeps the last quit's origin in one unlocked, process-wide flag.
 */
#include "KvCQuitRequest.h"

namespace {
// Until set, a quit counts as the system's.
bool askedByUser = false;
}  // namespace

bool KvCQuitRequest::isAskedByUser() { return askedByUser; }

void KvCQuitRequest::setAskedByUser(bool byUser) { askedByUser = byUser; }
