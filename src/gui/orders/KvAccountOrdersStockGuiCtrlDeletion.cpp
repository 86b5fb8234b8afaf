// The deletion of an order held at the bank: the TAN method (PIN/TAN) or a question (chip card),
// the PIN, and the kind's delete job in a job progress sheet; the orders load again when the
// sheet closes.

#include <QtCore/QLoggingCategory>

#include <algorithm>

#include "DEG_Betrag.h"
#include "DEG_KTV_Kontoverbindung.h"
#include "DEG_Kreditinstitutskennung.h"
#include "KvAccountOrdersOnline.h"
#include "KvAccountOrdersStockGuiCtrl.h"
#include "KvCDAccount.h"
#include "KvCDHBCIProvider.h"
#include "KvCDOnlineProviderRelation.h"
#include "KvCOnlineManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvDeferredRelease.h"
#include "KvHBCISegmentHICDB.h"
#include "KvHBCISegmentHICSB.h"
#include "KvHBCI_HKCDL_JobValues.h"
#include "KvHBCI_HKCSL_JobValues.h"
#include "KvHBCI_HKDAL_JobValues.h"
#include "KvHBCI_HKTUL_JobValues.h"
#include "KvHBCI_ResultObject_HIDAB.h"
#include "KvHBCITanMedium.h"
#include "KvHbciJobProgressSheet.h"
#include "KvOrderInDoubtAlert.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvMultiPopUpAlert.h"
#include "KvPopUpButton.h"
#include "KvSheetQueueCtrl.h"
#include "DEG_Dauerauftragdetails.h"
#include "Localization.h"
#include "NotificationCenter.h"
#include "SepaPainMessage.h"
#include "UserDefaults.h"
#include "SecureBuffer.h"

namespace {

using Hidab = std::shared_ptr<const KvHBCI_ResultObject_HIDAB>;
using Hitub = std::shared_ptr<const KvHBCI_ResultObject_HITUB>;
using Hicdb = std::shared_ptr<const KvHBCISegmentHICDB>;
using Hicsb = std::shared_ptr<const KvHBCISegmentHICSB>;

// Which order a delete acts on: its database, its job, the account and the bank's identification
// of the order (its payee, amount and purpose where the bank gave none).
QString deleteIdentity(const KvCOpenDatabaseManager* database,
                       const KvTransactionListHeldOrder& order, const KvCDAccount* account) {
  // The bank's own identification is preferred. Without one, payee, amount and purpose stand in,
  // so two such orders that agree in all three get the same identity. An amount that cannot be
  // read adds an empty line.
  QString which = KvHeldOrder::identification(order);
  if (which.isEmpty()) {
    const std::optional<kvp::Decimal> amount = KvHeldOrder::amount(order);
    which = QStringList{KvHeldOrder::recipientLine(order), amount ? amount->toString() : QString(),
                        KvHeldOrder::purpose(order)}
                .join(QLatin1Char('\n'));
  }
  // The delete job is part of the key so that equal identifications of two kinds of order stay
  // apart. A null database or account leaves its place empty instead of moving the others up. Both
  // the check in deleteOrderElement and setOrder in startDeleteElementWithPIN build the key here,
  // and it must come out the same in both or a delete in doubt is not found again.
  return QStringList{database ? database->databaseURL().toString() : QString(),
                     KvHeldOrder::deleteJobOfKind(KvHeldOrder::kindOf(order)),
                     account ? account->account_id() : QString(), which}
      .join(QLatin1Char('\n'));
}

// In this class 0 leads to the TAN method chooser and 1 to the plain question. The -1 for a
// missing provider matches neither.
qint64 mediumOf(const KvCDHBCIProvider* provider) {
  return provider ? provider->valueForKey(QStringLiteral("hbci_medium")).toLongLong() : -1;
}

// The domestic transfer fields, in the order the job values list them.
template <typename Values>
void fillDomestic(Values& values, const KvHBCI_ResultObject_HITUB& order) {
  // This is a template because two job value classes carry the same field names. A standing order
  // can be passed as well, since HIDAB derives from HITUB. A missing bank connection, bank code or
  // amount leaves the matching fields as the constructor set them.
  values.empfaengerName1 = order.nameEmpfaenger1();
  values.empfaengerName2 = order.nameEmpfaenger2();
  const auto& ktv = order.kontoverbindungEmpfaenger();
  if (ktv) {
    values.empfaengerKontonummer = ktv->kontonummer();
    if (ktv->kreditinstitutskennung()) {
      values.empfaengerBLZ = ktv->kreditinstitutskennung()->BLZ();
      values.empfaengerLandeskennung = ktv->kreditinstitutskennung()->countryCode();
    }
  }
  values.auftragsidentifikation = order.auftragsidentifikation();
  if (order.betrag()) {
    values.betrag = order.betrag()->betrag();
    values.waehrung = order.betrag()->waehrung();
  }
  values.textschluessel = order.textschluessel();
  values.verwendungszweckArray = order.verwendungszweck();
}

}  // namespace

// The values repeat what the bank reported about the order, next to its identification. The
// parameter object is moved into the values of the one branch that runs. An empty order has no
// delete job and gives null.
std::shared_ptr<KvHBCIJobValues> KvAccountOrdersStockGuiCtrl::deleteJobValuesForOrder(
    const KvTransactionListHeldOrder& order, std::shared_ptr<KvHBCIParameterObject> parameter) {
  switch (KvHeldOrder::kindOf(order)) {
    case KvHeldOrder::Kind::Scheduled: {
      // kindOf answers Scheduled only for a non-null Hitub, so neither the get nor the dereference
      // below can fail.
      const Hitub& hitub = std::get<Hitub>(order);
      auto values = std::make_shared<KvHBCI_HKTUL_JobValues>(std::move(parameter));
      fillDomestic(*values, *hitub);
      values->ausfuehrungsdatum = hitub->ausfuehrungsdatum();
      return values;
    }
    case KvHeldOrder::Kind::Standing: {
      const Hidab& hidab = std::get<Hidab>(order);
      auto values = std::make_shared<KvHBCI_HKDAL_JobValues>(std::move(parameter));
      fillDomestic(*values, *hidab);
      // A standing order is deleted as a whole: no execution date.
      values->ausfuehrungsdatum = QString();
      // An order without rule details keeps the defaults of the five rule fields.
      if (const auto& rule = hidab->dauerauftragdetails()) {
        values->erstmalsAusfuehrenAm = rule->erstmalsAusfuhren();
        values->letztmalsAusfuehrenAm = rule->letztmaligeAusfuehrung();
        values->ausfuehrungstag = rule->ausfuehrungstag();
        values->turnus = rule->turnus();
        values->zeiteinheit = rule->zeiteinheit();
      }
      return values;
    }
    case KvHeldOrder::Kind::SepaScheduled: {
      const Hicsb& hicsb = std::get<Hicsb>(order);
      auto values = std::make_shared<KvHBCI_HKCSL_JobValues>(std::move(parameter));
      // SEPA orders hand over the whole pain message instead of single fields for payee, amount
      // and purpose.
      values->sepaPainMessage = hicsb->sepaPainMessage();
      values->auftragsidentifikation = hicsb->auftragsidentifikation();
      return values;
    }
    case KvHeldOrder::Kind::SepaStanding: {
      const Hicdb& hicdb = std::get<Hicdb>(order);
      auto values = std::make_shared<KvHBCI_HKCDL_JobValues>(std::move(parameter));
      values->sepaPainMessage = hicdb->sepaPainMessage();
      // As for the domestic standing order, the date stays empty because the whole series goes.
      // The rule travels as one object here, not field by field.
      values->ausfuehrungsdatum = QString();
      values->auftragsidentifikation = hicdb->auftragsidentifikation();
      values->dauerauftragdetails = hicdb->dauerauftragdetails();
      return values;
    }
    default:
      return nullptr;
  }
}

// The same text serves as the label of the TAN method chooser, as the chip card question and as
// the description given to the progress sheet.
QString KvAccountOrdersStockGuiCtrl::deleteQuestionText(const KvTransactionListHeldOrder& order) {
  QString purpose = KvHeldOrder::purpose(order);
  // Without the placeholder title, the question would name nothing for an order that has no
  // purpose.
  if (purpose.isEmpty()) purpose = kvp::tr("_NO_TITLE");
  return kvp::tr("_DELETE_STOCK_ORDER_QUEST").replace(QStringLiteral("%@"), purpose);
}

// online_ must be set, which deleteOrderElement checks first. The bank has to support the kind's
// delete job for this account. A domestic standing order can also carry its own flag, and a
// missing flag counts as deletable. The other kinds rest on the job support alone.
bool KvAccountOrdersStockGuiCtrl::deletionOffered(const KvTransactionListHeldOrder& order,
                                                  KvCDAccount* account) {
  const KvHeldOrder::Kind kind = KvHeldOrder::kindOf(order);
  if (!online_->isHBCIJobSupportedForAccount(KvHeldOrder::deleteJobOfKind(kind), account))
    return false;
  if (kind == KvHeldOrder::Kind::Standing)
    return std::get<Hidab>(order)->auftragLoeschbar().value_or(true);
  return true;
}

// Only the first selected row is deleted, even when several are selected.
void KvAccountOrdersStockGuiCtrl::deleteSelectedElement() {
  const QList<Row> selected = selectedElements();
  if (!selected.isEmpty()) deleteOrderElement(selected.first().order);
}

// The checks run from cheap to costly: a usable order and provider, whether the bank offers the
// deletion, whether an earlier attempt is in doubt, and only then the user's confirmation. Nothing
// is sent from here. The way on leads through the chooser or the question to the PIN and then to
// startDeleteElementWithPIN.
void KvAccountOrdersStockGuiCtrl::deleteOrderElement(const KvTransactionListHeldOrder& order) {
  if (!online_ || !KvHeldOrder::isOrder(order)) return;
  KvCDAccount* account = accountForObject(order);
  KvCDHBCIProvider* provider = hbciProviderOfAccount(account);
  if (!provider) return;
  // Said before any PIN: the bank would only refuse the job after the TAN.
  if (!deletionOffered(order, account)) {
    presentError(
        KvError::informationWithTitleDescription(kvp::tr("_HBCI_ORDER_DELETE_NOT_OFFERED_TITLE"),
                                                 kvp::tr("_HBCI_ORDER_DELETE_NOT_OFFERED")));
    return;
  }
  // A delete whose outcome is unknown is not sent again without the user's word.
  const QString identity = deleteIdentity(openDatabaseManager_, order, account);
  // The callback runs this method again from the top, so this test is made a second time. The mark
  // for the identity must be gone by then, or the user is asked once more. The QPointer covers a
  // controller destroyed while the alert is open, and the order is captured by value because the
  // selection may change meanwhile.
  if (KvOrderInDoubtAlert::possiblySentAt(identity).isValid()) {
    const QPointer<KvAccountOrdersStockGuiCtrl> self(this);
    KvOrderInDoubtAlert::sendAskingIfPossiblySent(identity, window(), [self, order] {
      if (self) self->deleteOrderElement(order);
    });
    return;
  }
  const qint64 medium = mediumOf(provider);
  // Medium 1 needs no TAN method, so a plain question is enough. Any other value except 0, the -1
  // of mediumOf included, ends the method below without a message.
  if (medium == 1) {
    askToDeleteSelectedElementForNonPinTanMethod(order);
    return;
  }
  if (medium != 0) return;
  KvErrorPtr error;
  const std::optional<KvAccountOrdersOnline::TanMethods> methods =
      online_->tanMethodsForAccountError(account, &error);
  // No answer and an empty list both stop here. The general text is used only when the service
  // gave no error of its own.
  if (!methods || methods->isEmpty()) {
    if (!error)
      error =
          KvError::errorWithTitleDescription(kvp::tr("_ERROR"), kvp::tr("_HBCI_NO_TAN_METHODS"));
    presentError(error);
    return;
  }
  // The map runs from name to code, the reverse of methods, because the pop-up shows the key and
  // returns the value. Two methods with the same name would fall together here, but the menu built
  // below from the codes lists both.
  QVariantMap methodItems;
  for (auto it = methods->cbegin(); it != methods->cend(); ++it)
    methodItems.insert(it.value(), it.key());
  // A medium is known by its name alone, so the name is both title and value. Media without a name
  // are left out, and equal names appear once.
  QVariantMap mediaItems;
  if (const auto media = online_->tanMediaForAccount(account))
    for (const auto& item : *media)
      if (item && item->bezeichnung_des_tan_mediums())
        mediaItems.insert(*item->bezeichnung_des_tan_mediums(),
                          *item->bezeichnung_des_tan_mediums());
  // Pop-ups and labels must stay in step: index 0 is the method, and index 1 exists only when
  // there are named media. alertDidCloseWithResult reads the answers by the same positions.
  QList<QVariantMap> popUps{methodItems};
  // The chooser names the order above the methods: for a PIN/TAN access it is the only
  // confirmation before the PIN.
  QStringList labels{deleteQuestionText(order)};
  if (!mediaItems.isEmpty()) {
    popUps << mediaItems;
    labels << kvp::tr("_HBCI_SPECIFY_TAN_MEDIUM");
  }
  auto alert = std::make_shared<KvMultiPopUpAlert>(kvp::tr("_HBCI_SPECIFY_TAN_METHOD"), QString(),
                                                   popUps, labels, this, QVariant());
  // The methods in code order (the bank's order is not kept with the names).
  if (KvPopUpButton* popUp = alert->popUpButtonAtIndex(0)) {
    auto menu = std::make_unique<KvMenu>();
    QStringList codes = methods->keys();
    // The codes are compared as numbers, because as text "1000" would come before "912".
    std::sort(codes.begin(), codes.end(),
              [](const QString& a, const QString& b) { return a.toLongLong() < b.toLongLong(); });
    for (const QString& code : codes) {
      auto* item = new KvMenuItem(methods->value(code), menu.get());
      item->setData(code);
      menu->addItem(item);
    }
    // The items are children of the menu and go with it. After release() the unique_ptr no longer
    // deletes the menu, which now belongs with the pop-up.
    popUp->setMenu(menu.release());
  }
  const qint64 remembered = kvp::UserDefaults::standardUserDefaults().integerForKey(
      KvCOnlineManager::tanMethodPrefKeyForAccount(account));
  // The method used last is offered again only if the bank still lists it, otherwise the lowest
  // code is. With 900 and 912 on offer and 911 remembered, 900 is preselected. The dereference of
  // min_element is valid because an empty list has already returned.
  const QString preselected = methods->contains(QString::number(remembered))
                                  ? QString::number(remembered)
                                  : std::min_element(methods->keyBegin(), methods->keyEnd(),
                                                     [](const QString& a, const QString& b) {
                                                       return a.toLongLong() < b.toLongLong();
                                                     })
                                        .
                                        operator*();
  alert->popUpButtonAtIndexShouldSelectItemWithRepresentedObject(0, QVariant(preselected));
  if (!mediaItems.isEmpty())
    alert->popUpButtonAtIndexShouldSelectItemWithRepresentedObject(1, mediaItems.first());
  // The order is stored before the alert is shown, because the alert's answer carries only the
  // chosen values and alertDidCloseWithResult takes the order from here.
  pendingDeletion_ = order;
  if (QWidget* holder = window()) alert->setSheetHolderWindow(holder);
  selectTanMethodAlert_ = alert;
  alert->show();
}

void KvAccountOrdersStockGuiCtrl::alertDidCloseWithResult(KvAlert& alert, int32_t result,
                                                          const QVariant& userInput,
                                                          const QVariant& /*contextInfo*/) {
  // Only the TAN chooser is handled here. Any other alert that reports to this controller is
  // ignored.
  if (&alert != selectTanMethodAlert_.get()) return;
  // The alert is still running its own close call, so it must not be destroyed before this turn
  // ends.
  KvDeferredRelease::afterThisTurn(std::move(selectTanMethodAlert_));
  // The order is copied out and the member cleared before the result is looked at, so a cancelled
  // chooser leaves no pending deletion behind.
  const KvTransactionListHeldOrder order = pendingDeletion_;
  pendingDeletion_ = std::monostate();
  const QVariantList chosen = userInput.toList();
  if (result != 0 || chosen.isEmpty()) return;
  DeleteRequest request{order, std::nullopt, std::nullopt};
  bool ok = false;
  const qint64 method = chosen.at(0).toString().toLongLong(&ok);
  // A code that is not a number leaves the method unset, and startDeleteElementWithPIN then
  // refuses a PIN/TAN job.
  if (ok) request.tanMethod = method;
  KvCDAccount* account = accountForObject(order);
  // The choice is remembered before the PIN is asked for, so it is kept even if the user stops
  // there. The key is the one the preselection reads.
  if (request.tanMethod && account)
    kvp::UserDefaults::standardUserDefaults().setIntegerForKey(
        *request.tanMethod, KvCOnlineManager::tanMethodPrefKeyForAccount(account));
  if (chosen.size() > 1 && !chosen.at(1).toString().isEmpty())
    request.tanMedium = chosen.at(1).toString();
  deleteSelectedElementTanMethodTanMedium(request);
}

// No TAN method or medium goes into the request on this path. The alert and its error are kept in
// members because both must outlive this call.
void KvAccountOrdersStockGuiCtrl::askToDeleteSelectedElementForNonPinTanMethod(
    const KvTransactionListHeldOrder& order) {
  KvErrorPtr question = KvError::questionWithInfoText(deleteQuestionText(order), QString());
  const QPointer<KvAccountOrdersStockGuiCtrl> self(this);
  question->addButtonWithNameTargetActionParameterObject(
      kvp::tr("_DELETE"), this,
      [self, order](QObject*, const QVariant&) {
        if (self) self->deleteElementWithDictionaryDesc(DeleteRequest{order, std::nullopt, {}});
      },
      QVariant(), KvErrorButtonDefinition::Destructive);
  question->addCancelButton();
  questionError_ = question;
  questionAlert_ = std::make_shared<KvAlert>(question);
  if (QWidget* holder = window()) questionAlert_->setSheetHolderWindow(holder);
  // The database's dialog manager gets the alert first. Without one, or if it declines, the alert
  // shows itself, so the question appears either way.
  if (!(openDatabaseManager_ && openDatabaseManager_->dialogManager() &&
        questionAlert_->runWithDialogManager(openDatabaseManager_->dialogManager())))
    questionAlert_->show();
}

void KvAccountOrdersStockGuiCtrl::deleteElementWithDictionaryDesc(const DeleteRequest& request) {
  deleteSelectedElementTanMethodTanMedium(request);
}

void KvAccountOrdersStockGuiCtrl::deleteSelectedElementTanMethodTanMedium(
    const DeleteRequest& request) {
  if (!online_ || !KvHeldOrder::isOrder(request.order)) return;
  KvCDAccount* account = accountForObject(request.order);
  if (!account) return;
  const QPointer<KvAccountOrdersStockGuiCtrl> self(this);
  KvErrorPtr error;
  // The PIN may arrive long after this call has returned. The callback therefore holds its own
  // copy of the request and checks whether the controller still exists. The empty second callback
  // means that a cancelled prompt ends the deletion silently.
  pinForAccount(
      account,
      [self, request](const QString& secret) {
        QString pin = secret;
        if (self)
          self->startDeleteElementWithPIN(std::move(pin), request);
        else
          kvp::SecureBuffer::wipe(pin);
      },
      [] {}, &error);
  presentError(error);
}

void KvAccountOrdersStockGuiCtrl::startDeleteElementWithPIN(QString pin,
                                                            const DeleteRequest& request) {
  // Account and provider are looked up again because they may have changed while the PIN prompt
  // was open.
  KvCDAccount* account = accountForObject(request.order);
  KvCDHBCIProvider* provider = hbciProviderOfAccount(account);
  if (!provider || !online_) {
    kvp::SecureBuffer::wipe(pin);
    return;
  }
  // These values remain for a medium other than PIN/TAN: the job then starts with method -1, no
  // medium and no PIN.
  qint64 tanMethod = -1;
  std::optional<QString> tanMedium;
  std::optional<QString> usedPin;
  if (mediumOf(provider) == 0) {
    // A PIN/TAN job needs a PIN and a method of 0 or more. An unset or negative method ends here,
    // before any sheet is opened.
    if (pin.isEmpty() || !request.tanMethod || *request.tanMethod < 0) {
      kvp::SecureBuffer::wipe(pin);
      return;
    }
    tanMethod = *request.tanMethod;
    tanMedium = request.tanMedium;
    usedPin = pin;
  }
  kvp::SecureBuffer::wipe(pin);
  // The old sheet's observer goes first. Otherwise the close of that sheet could still reach
  // jobProgressSheetWillClose, which would clear the new sheet from the member and reload the
  // orders.
  if (jobProgressSheet_) {
    kvp::NotificationCenter::defaultCenter().removeObserver(sheetObserver_);
    sheetObserver_ = 0;
    jobProgressSheet_.reset();
  }
  jobProgressSheet_ = KvTransactionListOnlineServices::installed()->newJobProgressSheet(
      online_->onlineManager(), account);
  if (!jobProgressSheet_) {
    if (usedPin) kvp::SecureBuffer::wipe(*usedPin);
    qWarning() << "The order cannot be deleted: no job progress sheet is available";
    return;
  }
  // The observer is bound to this one sheet and set before the job starts, so that the close()
  // after a failed start is noticed too.
  sheetObserver_ = kvp::NotificationCenter::defaultCenter().addObserver(
      KvHbciJobProgressSheet::willCloseNotification(), jobProgressSheet_.get(),
      [this](const kvp::Notification&) { jobProgressSheetWillClose(); }, this);
  KvSheetQueueCtrl::stdSheetCtrl().showWindowInParentWindow(jobProgressSheet_.get(), window());
  const KvHeldOrder::Kind kind = KvHeldOrder::kindOf(request.order);
  {
    // The sheet gets a readable description and the identity under which an unknown outcome is
    // looked up later. The amount is left empty if it cannot be read, and its currency is the
    // account's.
    KvCOrdersInDoubt::Order order;
    order.what = deleteQuestionText(request.order);
    order.from = account->title();
    order.to = KvHeldOrder::recipientLine(request.order);
    if (const std::optional<kvp::Decimal> amount = KvHeldOrder::amount(request.order))
      order.amount = amount->toString() + QLatin1Char(' ') + account->currency();
    jobProgressSheet_->setOrder(order,
                                deleteIdentity(openDatabaseManager_, request.order, account));
  }
  KvErrorPtr error;
  std::shared_ptr<KvHBCIParameterObject> parameter =
      online_->parameterForJobAccountError(KvHeldOrder::deleteJobOfKind(kind), account, &error);
  const std::shared_ptr<KvHBCIJobValues> values =
      deleteJobValuesForOrder(request.order, std::move(parameter));
  // The local pointer keeps the sheet alive through close() below, because the close notification
  // clears the member.
  const std::shared_ptr<KvHbciJobProgressSheet> sheet = jobProgressSheet_;
  const std::optional<quint64> jobID = online_->startJob(
      provider, account->account_id(), sheet, values, usedPin, tanMethod, tanMedium, &error);
  if (usedPin) kvp::SecureBuffer::wipe(*usedPin);
  if (jobID) {
    sheet->setRunningJob(jobID);
    // A started job can still come with an error text, which is shown while the sheet stays open.
    presentError(error);
    return;
  }
  // A sheet without an outcome would block its window: it goes before the error is shown.
  sheet->close();
  if (!error)
    error = KvError::errorWithTitleDescription(kvp::tr("_ERROR"), kvp::tr("_HBCI_JOB_FAILED"));
  presentError(error);
}

void KvAccountOrdersStockGuiCtrl::jobProgressSheetWillClose() {
  // The observer is removed first so that one sheet cannot trigger this twice.
  if (sheetObserver_) kvp::NotificationCenter::defaultCenter().removeObserver(sheetObserver_);
  sheetObserver_ = 0;
  // A delete whose outcome is unknown is told first: the reload (which may ask for the PIN) waits
  // until the user has answered that alert.
  const QPointer<KvAccountOrdersStockGuiCtrl> self(this);
  // True means that the callback will reload later, and false that the reload is due now. Exactly
  // one of the two paths calls updateOrders.
  const bool waits = jobProgressSheet_ && jobProgressSheet_->whenOutcomeAlertAnswered([self] {
    if (self) self->updateOrders(false);
  });
  // The sheet is still sending its close notification, so its release waits until this turn is
  // over. The explicit reset makes sure that the next deletion finds the member empty.
  KvDeferredRelease::afterThisTurn(std::move(jobProgressSheet_));
  jobProgressSheet_.reset();
  if (!waits) updateOrders(false);
}
