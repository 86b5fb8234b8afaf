#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QString>

#include "SecureBuffer.h"

#include <optional>

class KvCDAccount;
class KvCOnlineAccountSyncDelegateProtocol;

// One account synchronisation, running or waiting: its kind, the account, who hears of it and,
// while it waits, the PIN and earliest date to start it with. The account belongs to the
// database's context, which outlives every job; it is checked for deletion before each use.
// Main thread only.
class KvAccountSyncManagerDataObject {
 public:
  QString jobType;
  KvCOnlineAccountSyncDelegateProtocol* target = nullptr;  // not owned; may be null
  KvCDAccount* account = nullptr;
  kvp::SecureBuffer pin;                    // waiting jobs only; held masked while it waits
  std::optional<QDateTime> specialMinDate;  // waiting jobs only
};
