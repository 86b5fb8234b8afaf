#pragma once

#include <QtGui/QImage>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>

#include "KvError.h"

class KvCDAccount;
class KvCDHBCIProvider;
class KvCHBCICommunicatorTargetProtocol;
class KvCOnlineManager;
class KvHBCIJobValues;
class KvHBCIParameterObject;
class KvHBCITanMedium;
class QWidget;

// What the orders pane asks of online banking: which jobs the bank offers, whether an import
// runs, the PIN prompt, the TAN methods and media, the job parameters, and the starts of the
// order lists and of a delete job. The application's form answers through the database's
// online manager (KvAccountOrdersOnlineManager); tests record. Main thread only.
class KvAccountOrdersOnline {
 public:
  using TanMethods = QMap<QString, QString>;  // method code → name
  using TanMedia = QList<std::shared_ptr<KvHBCITanMedium>>;
  // The PIN (empty for a chip card) when the user confirms; never called when cancelled.
  using PinAnswer = std::function<void(const QString& pin)>;

  virtual ~KvAccountOrdersOnline() = default;
  virtual KvCOnlineManager* onlineManager() const = 0;
  virtual bool isHBCIJobSupportedForAccount(const QString& job, KvCDAccount* account) = 0;
  virtual bool isImportingForAccount(KvCDAccount* account) = 0;
  // Asks for the provider's PIN in a dialog of `window`, answering only while `target` lives
  // (a chip card answers at once with an empty PIN); false with `error` when no dialog could be
  // opened. `cancelled` runs when the user cancels.
  virtual bool askPinForProvider(KvCDHBCIProvider* provider, QWidget* window, const QObject* target,
                                 PinAnswer answer, std::function<void()> cancelled,
                                 KvErrorPtr* error) = 0;
  virtual void startAccountOrdersSyncForPinError(KvCDAccount* account, const QString& pin,
                                                 KvErrorPtr* error) = 0;
  virtual std::optional<TanMethods> tanMethodsForAccountError(KvCDAccount* account,
                                                              KvErrorPtr* error) = 0;
  virtual std::optional<TanMedia> tanMediaForAccount(KvCDAccount* account) = 0;
  virtual std::shared_ptr<KvHBCIParameterObject> parameterForJobAccountError(const QString& job,
                                                                             KvCDAccount* account,
                                                                             KvErrorPtr* error) = 0;
  virtual std::optional<quint64> startJob(
      KvCDHBCIProvider* provider, const QString& accountID,
      const std::shared_ptr<KvCHBCICommunicatorTargetProtocol>& target,
      const std::shared_ptr<KvHBCIJobValues>& jobValues, const std::optional<QString>& pin,
      qint64 tanMethod, const std::optional<QString>& tanMedium, KvErrorPtr* error) = 0;
};
