/*
 * Shows the alert for an order whose outcome is unknown and ties it to the open database. show
 * marks the identity in a table shared by the whole program, registers the alert with the database
 * and keeps the object alive through its own self_. It ends by the user's OK, by a forced close,
 * by a quit the user did not ask for, or by the database manager going away; all of these run
 * through end, but only the OK settles the stored record. The same table later makes
 * sendAskingIfPossiblySent ask before sending again.
 */
#include "KvOrderInDoubtAlert.h"

#include "KvAlert.h"
#include "KvCDateFormatter.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCQuitRequest.h"
#include "KvDeferredRelease.h"
#include "KvHBCIError.h"
#include "KvHBCIOrderOutcome.h"
#include "KvHBCIResultObject.h"
#include "Localization.h"

#include <QtCore/QHash>

#include <utility>

namespace {

// Orders whose outcome is unknown, by identity, for as long as the program runs.
QHash<QString, QDateTime>& possiblySent() {
  // The table is built on first use and lives in memory only, so a restart forgets the marks.
  static QHash<QString, QDateTime> orders;
  return orders;
}

}  // namespace

KvOrderInDoubtAlert::~KvOrderInDoubtAlert() {
  if (KvCOpenDatabaseManager* database = std::exchange(database_, nullptr))
    database->removeObjectToCloseOnDatabaseClose(this);
}

bool KvOrderInDoubtAlert::isOutcomeUnknown(const KvErrorPtr& error) {
  return error && error->domain() == KvHBCIOrderOutcome::unknownDomain();
}

QString KvOrderInDoubtAlert::laterFaultNote(const std::shared_ptr<KvHBCIResultObject>& result) {
  const std::optional<KvHBCIErrorPtr> fault =
      result ? result->valueForKey<KvHBCIErrorPtr>(KvHBCIOrderOutcome::laterFaultKey())
             : std::nullopt;
  // Guards against a missing result or key as well as a stored null pointer. With title "A" and
  // description "B" the note says "A (B)"; with no title it says "B", and equal texts appear once.
  if (!fault || !*fault) return QString();
  QString what = (*fault)->title();
  const QString description = (*fault)->error_description();
  if (what.isEmpty())
    what = description;
  else if (!description.isEmpty() && description != what)
    what += QStringLiteral(" (") + description + QLatin1Char(')');
  return kvp::tr("_HBCI_JOB_LATER_FAULT").replace(QLatin1String("%@"), what);
}

std::shared_ptr<KvAlert> KvOrderInDoubtAlert::show(const KvErrorPtr& error,
                                                   KvCOpenDatabaseManager* database,
                                                   const KvCOrdersInDoubt::Order& order,
                                                   const QString& identity, QWidget* holder,
                                                   std::function<void()> answered) {
  // Other errors get a plain alert: nothing is marked or registered, and answered is not run.
  if (!isOutcomeUnknown(error)) {
    auto alert = std::make_shared<KvAlert>(error);
    if (holder) alert->setSheetHolderWindow(holder);
    alert->show();
    return alert;
  }
  if (!identity.isEmpty()) possiblySent().insert(identity, order.sentAt);
  std::shared_ptr<KvOrderInDoubtAlert> watch(new KvOrderInDoubtAlert());
  watch->order_ = order;
  watch->answered_ = std::move(answered);
  // This cycle is deliberate: no caller holds the object, so it lives until end gives self_ away.
  watch->self_ = watch;
  // The button's closure belongs to the error, which may outlive this object; the guard then turns
  // null and a press does nothing.
  const QPointer<KvOrderInDoubtAlert> guard(watch.get());
  error->addButtonWithNameTargetActionParameterObject(
      kvp::tr("_OK"), watch.get(),
      [guard](QObject*, const QVariant&) {
        if (!guard) return;
        const std::function<void()> answered = std::move(guard->answered_);
        guard->confirmed();
        if (answered) answered();
      },
      QVariant());
  watch->alert_ = std::make_shared<KvAlert>(error);
  if (holder) watch->alert_->setSheetHolderWindow(holder);
  watch->database_ = database;
  if (database) database->addObjectToCloseOnDatabaseClose(watch.get());
  watch->alert_->show();
  return watch->alert_;
}

QDateTime KvOrderInDoubtAlert::possiblySentAt(const QString& identity) {
  // An unmarked identity yields a default QDateTime, which is invalid; callers take that as "not
  // in doubt".
  return possiblySent().value(identity);
}

void KvOrderInDoubtAlert::forget(const QString& identity) { possiblySent().remove(identity); }

void KvOrderInDoubtAlert::sendAskingIfPossiblySent(const QString& identity, QWidget* holder,
                                                   std::function<void()> send) {
  const QDateTime sentAt = possiblySentAt(identity);
  if (!sentAt.isValid()) {
    if (send) send();
    return;
  }
  auto alert = std::make_shared<KvAlert>(
      sendAgainQuestion(sentAt, nullptr, [identity, send = std::move(send)] {
        // Forgotten before sending, so that a new mark made during send is not erased afterwards.
        forget(identity);
        if (send) send();
      }));
  if (holder) alert->setSheetHolderWindow(holder);
  alert->show();
}

KvErrorPtr KvOrderInDoubtAlert::sendAgainQuestion(const QDateTime& sentAt, QObject* target,
                                                  std::function<void()> sendAgain) {
  const QString when =
      KvCDateFormatter::standardDateFormatterWithShortTime()->stringFromDate(sentAt);
  KvErrorPtr question = KvError::questionWithInfoText(
      kvp::tr("_HBCI_RESEND_TITLE"),
      kvp::tr("_HBCI_RESEND_DESC").replace(QLatin1String("%@"), when));
  question->addButtonWithNameTargetActionParameterObject(
      kvp::tr("_HBCI_RESEND_SEND_AGAIN"), target,
      [sendAgain = std::move(sendAgain)](QObject*, const QVariant&) {
        if (sendAgain) sendAgain();
      },
      QVariant(), KvErrorButtonDefinition::Destructive);
  // Not sending is the default and the way out: Return and Escape send nothing.
  question
      ->addButtonWithNameTargetActionParameterObject(kvp::tr("_HBCI_RESEND_DONT_SEND"), nullptr, {},
                                                     QVariant())
      ->setKeyEquivalent(QStringLiteral("\r"));
  return question;
}

void KvOrderInDoubtAlert::confirmed() {
  // The user read it: the order's record, written before it went out, is no longer needed.
  if (database_) KvCOrdersInDoubt::settle(*database_, order_.id);
  end();
}

void KvOrderInDoubtAlert::end() {
  alert_.reset();
  if (KvCOpenDatabaseManager* database = std::exchange(database_, nullptr))
    database->removeObjectToCloseOnDatabaseClose(this);
  // The release is put off because end runs inside this object's own methods and button handler.
  KvDeferredRelease::afterThisTurn(std::move(self_));
}

// ---- Closing the database ----

bool KvOrderInDoubtAlert::canBeCancelClosed(KvErrorPtr* error) {
  if (!alert_ || !alert_->isShown()) return true;
  // The user has not read that the bank may have carried out the order.
  KvError::chainError(
      error, KvError::errorWithTitleDescription(kvp::tr("_DB_MANAGER_ERROR_CLOSE_DATABASE"),
                                                kvp::tr("_QUIT_AWAITS_ORDER_IN_DOUBT")));
  return false;
}

bool KvOrderInDoubtAlert::performCancelClose(void* /*sender*/) {
  // Holds the object through the closing, whatever the dialog's end sets off. alert_ is already
  // null while the dialog closes.
  const std::shared_ptr<KvOrderInDoubtAlert> keep = self_;
  if (alert_) std::exchange(alert_, nullptr)->closeDialogWithoutResult();
  end();
  return true;
}

void KvOrderInDoubtAlert::cancelPromptForQuit() {
  // A quit asked for by the user leaves the alert standing, so canBeCancelClosed can refuse the
  // close.
  if (KvCQuitRequest::isAskedByUser() || !alert_ || !alert_->isShown()) return;
  // Nobody may be there to read it: the order's record, written before it went out, stays for
  // the next opening to tell.
  const std::shared_ptr<KvOrderInDoubtAlert> keep = self_;
  std::exchange(alert_, nullptr)->closeDialogWithoutResult();
  end();
}

void KvOrderInDoubtAlert::openDatabaseManagerWillDeallocate(KvCOpenDatabaseManager* manager) {
  if (manager != database_) return;
  // Cleared first, so that end does not call back into a manager that is being destroyed.
  database_ = nullptr;
  // Its database went all the same: the alert goes with it.
  const std::shared_ptr<KvOrderInDoubtAlert> keep = self_;
  if (alert_) std::exchange(alert_, nullptr)->closeDialogWithoutResult();
  end();
}
