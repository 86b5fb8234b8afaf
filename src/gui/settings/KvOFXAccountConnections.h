#pragma once

#include <QtCore/QList>

#include <memory>

#include "KvError.h"

class KvCDAccount;
class KvCDOFXProvider;
class KvCOnlineManager;
class KvOFXAccount;

// The connections between an OFX provider's bank accounts and database accounts, as the OFX
// pane shows and changes them: found by account number (and bank identifier for candidates),
// made like the online manager makes its own connections. Main thread only.
namespace KvOFXAccountConnections {

// The provider's cached account list (empty when none is known).
QList<std::shared_ptr<KvOFXAccount>> cachedAccounts(KvCOnlineManager& online,
                                                    KvCDOFXProvider* provider);
// The database accounts connected to the provider whose number is the bank account's.
QList<KvCDAccount*> connectedAccounts(KvCDOFXProvider* provider, const KvOFXAccount& account);
// Unconnected database accounts with the bank account's number and bank identifier.
QList<KvCDAccount*> possibleAccounts(KvCDOFXProvider* provider, const KvOFXAccount& account);
// Connects the bank account to `dbAccount`, or to a new account made from it when null; a bank
// account whose banking service is not active is refused with an error.
void connect(KvCOnlineManager& online, KvCDOFXProvider* provider, const KvOFXAccount& account,
             KvCDAccount* dbAccount, KvErrorPtr* error);

}  // namespace KvOFXAccountConnections
