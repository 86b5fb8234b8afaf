/*
 * Binds the abstract interface of the orders pane to a concrete online manager, so that the pane
 * itself can work with any implementation. The manager is given once at construction, and the
 * overrides share no other state, so their order is left to the caller.
 */
#pragma once

#include "KvAccountOrdersOnline.h"

// The orders pane's online banking answered by one database's online manager and the PIN
// prompt of the password controller. Main thread only; the manager is not owned.
class KvAccountOrdersOnlineManager : public KvAccountOrdersOnline {
 public:
  // Null is allowed and stands for a database without online banking; the overrides check for it.
  explicit KvAccountOrdersOnlineManager(KvCOnlineManager* manager) : manager_(manager) {}

  // May be null, so callers must test it before use.
  KvCOnlineManager* onlineManager() const override { return manager_; }
  bool isHBCIJobSupportedForAccount(const QString& job, KvCDAccount* account) override;
  bool isImportingForAccount(KvCDAccount* account) override;
  bool askPinForProvider(KvCDHBCIProvider* provider, QWidget* window, const QObject* target,
                         PinAnswer answer, std::function<void()> cancelled,
                         KvErrorPtr* error) override;
  void startAccountOrdersSyncForPinError(KvCDAccount* account, const QString& pin,
                                         KvErrorPtr* error) override;
  std::optional<TanMethods> tanMethodsForAccountError(KvCDAccount* account,
                                                      KvErrorPtr* error) override;
  std::optional<TanMedia> tanMediaForAccount(KvCDAccount* account) override;
  std::shared_ptr<KvHBCIParameterObject> parameterForJobAccountError(const QString& job,
                                                                     KvCDAccount* account,
                                                                     KvErrorPtr* error) override;
  std::optional<quint64> startJob(KvCDHBCIProvider* provider, const QString& accountID,
                                  const std::shared_ptr<KvCHBCICommunicatorTargetProtocol>& target,
                                  const std::shared_ptr<KvHBCIJobValues>& jobValues,
                                  const std::optional<QString>& pin, qint64 tanMethod,
                                  const std::optional<QString>& tanMedium,
                                  KvErrorPtr* error) override;

 private:
  // A plain pointer that is not reset when the manager is destroyed, so the manager must outlive
  // this object.
  KvCOnlineManager* manager_ = nullptr;
};
