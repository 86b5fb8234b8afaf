/*
 * Adds the profile job before the account-list job, and the inherited result method returns
 * answers in that order.
 */
#include "KvOFXJobGetFIProfileAndAccounts.h"

#include "KvOFXJobGetAccounts.h"
#include "KvOFXJobGetFIProfile.h"

KvOFXJobGetFIProfileAndAccounts::KvOFXJobGetFIProfileAndAccounts()
    : KvOFXJob(QStringLiteral("Get FI profile and user accounts.")) {
  addSubJob(std::make_shared<KvOFXJobGetFIProfile>());
  addSubJob(std::make_shared<KvOFXJobGetAccounts>());
}
