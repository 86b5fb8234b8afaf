#pragma once

#include "KvCObjectToCloseOnDatabaseCloseProtocol.h"
#include "KvCOrdersInDoubt.h"
#include "KvError.h"

#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <functional>
#include <memory>

class KvAlert;
class KvHBCIResultObject;
class KvCOpenDatabaseManager;
class QWidget;

// The alert of a job that moves money whose outcome is unknown (the order went to the bank and
// its answer was not read), shown by every window that runs such a job outside the payment-order
// form. Until the user answered it, its database does not close: a quit the user asked for waits
// for its OK; a quit by the system ends the alert, and the order's record (KvCOrdersInDoubt,
// written before the order went out) stays for the database's next opening. The OK drops it. Orders
// are known by an identity their starter gives (the job and what it acts on): starting one again
// after an unknown outcome first asks whether to send it again, not sending being the default. Main
// thread only.
class KvOrderInDoubtAlert : public QObject,
                            public KvCObjectToCloseOnDatabaseCloseProtocol,
                            public std::enable_shared_from_this<KvOrderInDoubtAlert> {
 public:
  ~KvOrderInDoubtAlert() override;

  // Whether `error` says that its order's outcome is unknown.
  static bool isOutcomeUnknown(const KvErrorPtr& error);
  // The note beside a carried-out order whose dialog failed after the bank's verdict (what failed,
  // in a sentence); empty when nothing failed.
  static QString laterFaultNote(const std::shared_ptr<KvHBCIResultObject>& result);
  // Shows `error` over `holder` (on its own without one). When its order's outcome is unknown, the
  // alert holds `database` as above, `order` is the order (its id the record its OK drops), and
  // `identity` is marked as possibly sent; `answered` runs once the user answered it (never when
  // it ends unanswered). Answers the alert shown.
  static std::shared_ptr<KvAlert> show(const KvErrorPtr& error, KvCOpenDatabaseManager* database,
                                       const KvCOrdersInDoubt::Order& order,
                                       const QString& identity, QWidget* holder,
                                       std::function<void()> answered = {});

  // When the order of `identity` may have gone out; invalid when its outcome is known.
  static QDateTime possiblySentAt(const QString& identity);
  // The order of `identity` was carried out (or the user sends it again knowingly).
  static void forget(const QString& identity);
  // Runs `send` at once for an order whose outcome is known; otherwise first asks over `holder`
  // whether to send it again (Return, Escape and Space send nothing).
  static void sendAskingIfPossiblySent(const QString& identity, QWidget* holder,
                                       std::function<void()> send);
  // The question before an order that may have gone out at `sentAt` is sent again: its "Send
  // Again" runs `sendAgain` (on `target`); not sending is its default and its way out.
  static KvErrorPtr sendAgainQuestion(const QDateTime& sentAt, QObject* target,
                                      std::function<void()> sendAgain);

  // ---- Closing the database ----
  bool canBeCancelClosed(KvErrorPtr* error) override;
  bool shouldBeCancelClosed(KvErrorPtr* error) override { return canBeCancelClosed(error); }
  bool performCancelClose(void* sender) override;
  void cancelPromptForQuit() override;
  void openDatabaseManagerWillDeallocate(KvCOpenDatabaseManager* manager) override;

 private:
  KvOrderInDoubtAlert() = default;
  // The user read it (OK): the order's record goes, and the alert ends.
  void confirmed();
  // The user read it, or the system's quit left the order's record: nothing is held any more.
  void end();

  KvCOpenDatabaseManager* database_ = nullptr;  // registered with while set; not owned
  KvCOrdersInDoubt::Order order_;
  std::shared_ptr<KvAlert> alert_;
  std::function<void()> answered_;
  std::shared_ptr<KvOrderInDoubtAlert> self_;
};
