/*
 * Turns a missing exchange rate into a question and a stored rate. offerRateForError() finds the
 * refusal inside an error and gives that error a button; the button's action calls ask(), whose
 * alert hands the typed text to rateFromText(). A usable rate goes to the database and then the
 * caller's callback runs, while an unusable one leads back to ask(). The answer arrives through a
 * callback after ask() has set the alert up, so database and holder are kept as guarded pointers.
 */
#include "KvExchangeRateQuestion.h"

#include "KvAlert.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCNumberFormatter.h"
#include "KvCTransactionsManager.h"
#include "KvError.h"
#include "Localization.h"

#include <QtCore/QLocale>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <memory>

std::optional<kvp::Decimal> KvExchangeRateQuestion::rateFromText(const QString& text) {
  // Read as every amount field reads a number, so that "1,0823" and "1.0823" mean one rate
  // under every locale.
  const KvCNumberFormatter* formatter = KvCNumberFormatter::standardNumberFormatter();
  if (!formatter) return std::nullopt;
  const std::optional<kvp::Decimal> rate = formatter->plainNumberFromString(text);
  // Zero, negative numbers and NaN count as no rate: "0" and "-1.2" are refused, "1.0823" passes.
  if (!rate || rate->isNaN() || rate->sign() <= 0) return std::nullopt;
  return rate;
}

bool KvExchangeRateQuestion::ask(KvCOpenDatabaseManager* database, QWidget* holder,
                                 const QString& from, const QString& to, const QDateTime& date,
                                 std::function<void()> stored) {
  // Without two different names and a valid date nothing is queued and `stored` does not run.
  if (!database || from.isEmpty() || to.isEmpty() || from == to || !date.isValid()) return false;
  const QString day = QLocale().toString(date.date(), QLocale::ShortFormat);
  const QString description = kvp::tr("_EXCHANGE_RATE_QUESTION").arg(from, to, day);
  auto alert = std::make_shared<KvAlert>(kvp::tr("_EXCHANGE_RATE_QUESTION_TITLE"), description,
                                         true, nullptr, QVariant(), 1, QList<bool>{false},
                                         QString(), -1, kvp::tr("_EXCHANGE_RATE_PLACEHOLDER"), 0);
  alert->setDescriptionStringForTextField(kvp::tr("_EXCHANGE_RATE_FIELD").arg(from, to), 0);
  // Only a visible window becomes the sheet's holder; otherwise the alert is queued without one.
  if (holder && holder->window()->isVisible()) alert->setSheetHolderWindow(holder->window());
  alert->setDialogResultMode(1);
  alert->setDialogResultTarget(database);
  QPointer<KvCOpenDatabaseManager> guarded(database);
  QPointer<QWidget> guardedHolder(holder);
  // The database or the holder may be destroyed before the answer comes, hence the QPointers; the
  // other values are captured as copies.
  alert->setDialogResultAction(
      [guarded, guardedHolder, from, to, date, stored](const QVariant& answer, const QVariant&) {
        if (!guarded) return;
        const std::optional<kvp::Decimal> rate = rateFromText(answer.toString());
        if (!rate) {
          // Asked again, so that a typing slip does not end the way to the missing rate.
          guarded->presentError(KvError::errorWithTitleDescription(
              kvp::tr("_EXCHANGE_RATE_INVALID_TITLE"),
              kvp::tr("_EXCHANGE_RATE_INVALID").arg(answer.toString())));
          // `stored` is passed on, so the caller's step still runs once a later answer is good. A
          // holder that has gone arrives as null.
          ask(guarded, guardedHolder, from, to, date, stored);
          return;
        }
        if (!guarded->setUserExchangeRateFromToForDate(*rate, from, to, date)) {
          guarded->presentError(KvError::errorWithTitleDescription(
              kvp::tr("_EXCHANGE_RATE_NOT_STORED_TITLE"), QString()));
          return;
        }
        if (stored) stored();
      });
  return alert->runWithDialogManager(database->dialogManager());
}

namespace {

// Depth-first search that returns the first match carrying debugInfos, which hold the names and
// the date for the question. Depths 0 to 8 are looked at, so a chain that leads back to itself
// still ends.
KvErrorPtr missingRateError(const KvErrorPtr& error, int depth = 0) {
  if (!error || depth > 8) return nullptr;
  if (error->domain() == KvCTransactionsManager::kMissingExchangeRateErrorDomain &&
      error->debugInfos())
    return error;
  for (const KvErrorPtr& sub : error->subErrors())
    if (KvErrorPtr found = missingRateError(sub, depth + 1)) return found;
  return nullptr;
}

}  // namespace

bool KvExchangeRateQuestion::offerRateForError(const KvErrorPtr& error,
                                               KvCOpenDatabaseManager* database, QWidget* holder,
                                               std::function<void()> retry) {
  const KvErrorPtr refusal = missingRateError(error);
  // An error that already has buttons stays as it is, so a second call cannot add the same button
  // again.
  if (!refusal || !database || !error->buttonDefinitions().isEmpty()) return false;
  const QVariantMap infos = refusal->debugInfos().value_or(QVariantMap());
  const QString from = infos.value(QStringLiteral("from")).toString();
  const QString to = infos.value(QStringLiteral("to")).toString();
  const QDateTime date = infos.value(QStringLiteral("date")).toDateTime();
  if (from.isEmpty() || to.isEmpty() || !date.isValid()) return false;
  QPointer<QWidget> guardedHolder(holder);
  error->addButtonWithNameTargetActionParameterObject(
      kvp::tr("_TRANSFER_ENTER_EXCHANGE_RATE"), database,
      [guardedHolder, from, to, date, retry](QObject* target, const QVariant&) {
        // Asked once the refusal's alert has gone: the question waits in the same queue.
        ask(qobject_cast<KvCOpenDatabaseManager*>(target), guardedHolder, from, to, date, retry);
      },
      QVariant());
  // Return is bound to OK, so pressing it leaves without entering a rate.
  error->addOkButtonWithTitle(kvp::tr("_OK"))->setKeyEquivalent(QStringLiteral("\r"));
  return true;
}
