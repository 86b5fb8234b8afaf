/*
 * Passes the orders pane's requests on to the online manager and opens the PIN prompt through the
 * password controller. Without a manager the queries answer no or none, a sync does nothing and no
 * job starts, with `error` left untouched. The PIN prompt is the exception: it needs a provider
 * but goes ahead without a manager. A confirmed PIN comes back through the callback, and it is up
 * to the caller to hand it to a sync or a job.
 */
#include "KvAccountOrdersOnlineManager.h"

#include "KvCDAccount.h"
#include "KvCDHBCIProvider.h"
#include "KvCOnlineManager.h"
#include "KvHBCIJobValues.h"
#include "KvHBCITanMedium.h"
#include "KvPasswordController.h"
#include "SecureBuffer.h"

bool KvAccountOrdersOnlineManager::isHBCIJobSupportedForAccount(const QString& job,
                                                                KvCDAccount* account) {
  return manager_ && manager_->isHBCIJobSupportedForAccount(job, account);
}

bool KvAccountOrdersOnlineManager::isImportingForAccount(KvCDAccount* account) {
  return manager_ && manager_->isImportingForAccount(account);
}

bool KvAccountOrdersOnlineManager::askPinForProvider(KvCDHBCIProvider* provider, QWidget* window,
                                                     const QObject* target, PinAnswer answer,
                                                     std::function<void()> cancelled,
                                                     KvErrorPtr* error) {
  if (!provider) return false;
  KvPasswordController::Answer request;
  request.target = target;
  // The callbacks are captured by value, so they outlive this call if the user answers later. Each
  // is tested before use because calling an empty std::function throws.
  request.result = [answer](const QString& secret, const QVariant&) {
    if (answer) answer(secret);
  };
  request.cancel = [cancelled](const QVariant&) {
    if (cancelled) cancelled();
  };
  // Without a manager the prompt gets a null image as its logo.
  const QImage logo =
      manager_ ? manager_->imageForBankIDAndCountry(provider->bank_id(), provider->country_id())
               : QImage();
  return KvPasswordController::startHbciPinForHBCIProvider(provider, manager_, window, logo, error,
                                                           request);
}

void KvAccountOrdersOnlineManager::startAccountOrdersSyncForPinError(KvCDAccount* account,
                                                                     const QString& pin,
                                                                     KvErrorPtr* error) {
  // Without a manager nothing is reported, so a caller that needs to know must check
  // onlineManager() first.
  if (manager_) manager_->startAccountOrdersSyncForPinError(account, pin, error);
}

std::optional<KvAccountOrdersOnline::TanMethods>
KvAccountOrdersOnlineManager::tanMethodsForAccountError(KvCDAccount* account, KvErrorPtr* error) {
  if (!manager_) return std::nullopt;
  return manager_->tanMethodsForAccountError(account, error);
}

std::optional<KvAccountOrdersOnline::TanMedia> KvAccountOrdersOnlineManager::tanMediaForAccount(
    KvCDAccount* account) {
  if (!manager_) return std::nullopt;
  // This call has no error parameter in the interface, so the manager gets null and the caller
  // learns no reason for a failure.
  return manager_->tanMediaForAccountError(account, nullptr);
}

std::shared_ptr<KvHBCIParameterObject> KvAccountOrdersOnlineManager::parameterForJobAccountError(
    const QString& job, KvCDAccount* account, KvErrorPtr* error) {
  // A null result can mean that there is no manager, in which case `error` says nothing.
  return manager_ ? manager_->parameterForJobAccountError(job, account, error) : nullptr;
}

std::optional<quint64> KvAccountOrdersOnlineManager::startJob(
    KvCDHBCIProvider* provider, const QString& accountID,
    const std::shared_ptr<KvCHBCICommunicatorTargetProtocol>& target,
    const std::shared_ptr<KvHBCIJobValues>& jobValues, const std::optional<QString>& pin,
    qint64 tanMethod, const std::optional<QString>& tanMedium, KvErrorPtr* error) {
  if (!manager_) return std::nullopt;
  // The PIN is turned into a SecureBuffer for the manager. tanMethod must not be negative, as the
  // cast to unsigned would turn -1 into the largest 64-bit value.
  return manager_->startJobForProviderAccountIDTargetJobValuesPINTAN_methodTAN_mediumError(
      provider, accountID, target, jobValues, kvp::SecureBuffer::fromText(pin), quint64(tanMethod),
      tanMedium, error);
}
