/*
 * Suggests bank accounts for the text typed into a field. Candidates come from two sources: the
 * accounts the online manager lists for HBCI logins, and the account relationships stored with
 * contacts. doAutocompletion reads the field, entriesForText collects the candidates, and the list
 * then asks autocompletionViewWantsViewForObject for a row per entry, which tells the two kinds
 * apart by the type held in the variant. Transfer mode restricts the search to the login of one
 * account and leaves out the stored relationships.
 */
#include "KvAccountRelationsAutocompletionCtrl.h"

#include "KvAutocompletionView.h"
#include "KvAutocompletionViewTableCell.h"
#include "KvBankCompletionCells.h"
#include "KvCContactManager.h"
#include "KvCContactManagerInterface.h"
#include "KvCDAccount.h"
#include "KvCDAccountRelationship.h"
#include "KvCDContact.h"
#include "KvCDHBCIProvider.h"
#include "KvCDOnlineProviderRelation.h"
#include "KvCOnlineManagerInterface.h"
#include "KvCOpenDatabaseManager.h"
#include "KvColor.h"
#include "KvDummyAccountRelationObject.h"
#include "KvHBCIUPDAccountObject.h"
#include "KvImageView.h"
#include "KvLabel.h"
#include "KvTextField.h"
#include "Localization.h"
#include "ManagedObject.h"
#include "SVGData.h"
#include "StringMatching.h"

namespace {

using Dummy = std::shared_ptr<KvDummyAccountRelationObject>;

// An icon of the resources that a row may recolour (a selected row tints it too): the loaded
// documents are shared by every user of the same file, so each row tints its own copy.
std::shared_ptr<SVGData> relationRowIcon(const QString& name) {
  const std::shared_ptr<SVGData> shared = SVGData::svgNamed(name);
  return shared ? shared->copyWithZone() : nullptr;
}

QString relationText(const char* key) {
  return kvp::Localization::localizedString(QString::fromLatin1(key),
                                            QStringLiteral("KvCoreLocalizable"));
}

bool containsFolded(const QString& value, const QString& text) {
  return !value.isEmpty() &&
         kvp::StringMatching::search(value, text, 3, kvp::StringMatching::SearchMode::Contains);
}

// Matches only at either end, exactly and with case: for "12345678" the texts "123" and "678"
// match but "456" does not. The empty text is refused because every string starts with it.
bool beginsOrEnds(const QString& value, const QString& text) {
  return !value.isEmpty() && !text.isEmpty() && (value.startsWith(text) || value.endsWith(text));
}

// The two halves are chosen independently: the IBAN goes before the account number, and the BIC
// before the bank number. With only the account number "123" known, the line shows that number
// after its label and a dash after the bank number's label.
QString detailLine(const QString& iban, const QString& accountID, const QString& bic,
                   const QString& bankID) {
  const QString first =
      !iban.isEmpty()
          ? QStringLiteral("%1:%2").arg(relationText("_IBAN"), iban)
          : QStringLiteral("%1:%2").arg(relationText("_ACCOUNT_ID_SHORT"),
                                        accountID.isEmpty() ? QStringLiteral("-") : accountID);
  const QString second =
      !bic.isEmpty() ? QStringLiteral("%1:%2").arg(relationText("_BIC"), bic)
                     : QStringLiteral("%1:%2").arg(relationText("_BANK_ID_SHORT"),
                                                   bankID.isEmpty() ? QStringLiteral("-") : bankID);
  return first + QLatin1Char(' ') + second;
}

}  // namespace

KvAccountRelationsAutocompletionCtrl::KvAccountRelationsAutocompletionCtrl(
    KvTextField* field, KvTextFieldDelegate* initialDelegate,
    KvCContactManagerInterface* contactManager, Callback callback, const QObject* callbackObject)
    : KvBasicAutocompletionCtrl(field, initialDelegate, std::move(callback), callbackObject),
      contactManager_(contactManager) {
  setNeededTimeToOpen(0.3);
}

// Passing null switches transfer mode off, just as the deactivate method does.
void KvAccountRelationsAutocompletionCtrl::activateSupportForTransferAccoutsWithAccount(
    KvCDAccount* account) {
  accountToCheck_ = account;
  transferMode_ = account != nullptr;
}

void KvAccountRelationsAutocompletionCtrl::deactivateSupportForTransferAccouts() {
  transferMode_ = false;
  accountToCheck_ = nullptr;
}

QVariantList KvAccountRelationsAutocompletionCtrl::autoCompletionObjectsForTransfersForString(
    const QString& text) {
  QVariantList found;
  // The online manager is reached through the concrete contact manager and its open database. With
  // another implementation of the interface, or without a database, the result is empty.
  auto* contacts = dynamic_cast<KvCContactManager*>(contactManager());
  KvCOpenDatabaseManager* database = contacts ? contacts->openDatabaseManager() : nullptr;
  KvCOnlineManagerInterface* online = database ? database->onlineManager() : nullptr;
  if (!online) return found;
  QList<KvCDHBCIProvider*> logins;
  if (transferMode_) {
    // In transfer mode only the login behind the given account is searched. If that account has no
    // online relation, or its provider is not an HBCI one, the login list stays empty and nothing
    // is found.
    KvCDOnlineProviderRelation* relation =
        accountToCheck_ ? accountToCheck_->online_relation() : nullptr;
    if (auto* provider =
            relation ? dynamic_cast<KvCDHBCIProvider*>(relation->online_provider()) : nullptr) {
      logins << provider;
    }
  } else {
    logins = online->allHBCIProviders();
  }
  for (KvCDHBCIProvider* login : logins) {
    for (const std::shared_ptr<KvHBCIUPDAccountObject>& upd :
         online->updAccountObjectsForHBCIProvider(login)) {
      if (!upd) continue;
      const QList<KvCDAccount*> connected = online->connectedAccountsForUpdAccount(login, *upd);
      // Leaves out the bank account that is connected to the given account itself, so it is not
      // suggested as its own counterpart.
      if (transferMode_ && connected.contains(accountToCheck_)) continue;
      const QString holder1 = upd->account_holder_name.value_or(QString());
      const QString holder2 = upd->account_holder_name2.value_or(QString());
      // A holder the bank split over its two fields is joined without a space.
      const QString holder = !holder1.isEmpty() && !holder2.isEmpty() ? holder1 + holder2
                             : !holder1.isEmpty()                     ? holder1
                                                                      : holder2;
      auto dummy = std::make_shared<KvDummyAccountRelationObject>();
      // Picture and names are taken over only when exactly one stored account is connected. With
      // none or several there is no single account to describe the row, so the holder's name
      // serves as its title.
      if (connected.size() == 1) {
        KvCDAccount* account = connected.first();
        dummy->image = account->image();
        if (!account->bank_name().isEmpty()) dummy->bankName = account->bank_name();
        if (!account->title().isEmpty()) dummy->accountName = account->title();
      }
      const QString accountID = upd->accountID.value_or(QString());
      const QString iban = upd->iban.value_or(QString());
      // An entry with neither number identifies no account, so it is dropped even if its holder
      // would match.
      if (accountID.isEmpty() && iban.isEmpty()) continue;
      // Names match anywhere in the text, numbers only at their start or end. The account name
      // reported by the login is searched too but not copied into the entry, so a row can appear
      // without showing the typed text.
      const bool matches = containsFolded(holder, text) || beginsOrEnds(accountID, text) ||
                           beginsOrEnds(iban, text) || containsFolded(dummy->accountName, text) ||
                           containsFolded(upd->account_name.value_or(QString()), text);
      if (!matches) continue;
      dummy->accountID = accountID;
      dummy->bankID = upd->bank_id.value_or(QString());
      dummy->iban = iban;
      dummy->bic = upd->bic.value_or(QString());
      dummy->accountHolderName = holder;
      found << QVariant::fromValue(dummy);
    }
  }
  return found;
}

// Returns the candidates and, through the optional pointer, the text length from which they may be
// shown: 1 in transfer mode, otherwise 2. Login accounts come first, stored relationships after
// them; the two are not compared, so one account can appear from both sources.
QVariantList KvAccountRelationsAutocompletionCtrl::entriesForText(const QString& text,
                                                                  int* minimumLength) {
  if (transferMode_ && accountToCheck_) {
    if (minimumLength) *minimumLength = 1;
    return autoCompletionObjectsForTransfersForString(text);
  }
  if (minimumLength) *minimumLength = 2;
  QVariantList entries = autoCompletionObjectsForTransfersForString(text);
  if (KvCContactManagerInterface* contacts = contactManager()) {
    // A search that returns no value counts as an empty list, and the login accounts are still
    // offered.
    for (KvCDAccountRelationship* relation :
         contacts->searchAccountRelationsForNameFetchLimt(text, 0).value_or(
             QList<KvCDAccountRelationship*>())) {
      // The row method asks the variant for a kvp::ManagedObject pointer, so the entry is stored
      // as exactly that type and narrowed again there.
      entries << QVariant::fromValue(static_cast<kvp::ManagedObject*>(relation));
    }
  }
  return entries;
}

void KvAccountRelationsAutocompletionCtrl::doAutocompletion() {
  if (!acTextField()) return;
  const QString text = acTextField()->text();
  int minimum = 2;
  const QVariantList entries = entriesForText(text, &minimum);
  // The minimum is known only once entriesForText has run, so the length is checked after the
  // search. A single letter opens the list in transfer mode and closes it otherwise.
  if (text.size() >= minimum) {
    showOrUpdateList(entries, std::nullopt);
  } else {
    closeList();
  }
}

std::optional<QString>
KvAccountRelationsAutocompletionCtrl::representedTextForTextfieldForAutocompletionObject(
    const QVariant& /*object*/) {
  return std::nullopt;  // the callback fills the form
}

QWidget* KvAccountRelationsAutocompletionCtrl::autocompletionViewWantsViewForObject(
    KvAutocompletionView& list, const QVariant& object) {
  const Dummy dummy = object.value<Dummy>();
  auto* relation = dynamic_cast<KvCDAccountRelationship*>(object.value<kvp::ManagedObject*>());
  // An object of neither kind gets no row.
  if (!dummy && !relation) return nullptr;
  // The last argument tells whether this object equals the list's last one. The list must hold at
  // least one object here, since last() may not be called on an empty list.
  KvAutocompletionViewTableCell* cell =
      kvbankcells::cellForList(list, QStringLiteral("ContactBankAccountAutocompletionView"),
                               object == list.completionObjects().last());
  if (relation) {
    KvCDContact* contact = relation->contact();
    QString first = contact ? contact->representation_name_with_other_names() : QString();
    if (first.isEmpty()) first = relationText("_CONTACT_WITHOUT_NAME");
    if (!relation->bank_name().isEmpty())
      first = QStringLiteral("%1 (%2)").arg(first, relation->bank_name());
    cell->textLabel()->setText(first);
    cell->detailTextLabel()->setText(
        detailLine(relation->iban(), relation->account_id(), relation->bic(), relation->bank_id()));
    // The contact's own picture comes first, then a tinted symbol. A relationship without a
    // contact gets the company symbol.
    const QImage picture = contact ? contact->image() : QImage();
    if (!picture.isNull()) {
      cell->imageView()->setImage(picture);
    } else if (auto svg = relationRowIcon(contact && contact->is_person()
                                              ? QStringLiteral("svg/contact_person.svg")
                                              : QStringLiteral("svg/contact_company.svg"))) {
      // Without a colour of its own the symbol takes the row's text colour of the theme.
      const std::optional<KvColor> color = contact ? contact->colorObject() : std::nullopt;
      svg->setMainColor((color ? *color : KvColor::kavaroNormalTextColor()).systemColor());
      cell->imageView()->setSvgData(svg);
    } else {
      cell->imageView()->setImage(QImage());
    }
  } else {
    // The account name is filled only for a single connected account; otherwise the holder's name
    // is the title. A bank name follows in brackets when there is one.
    QString first = !dummy->accountName.isEmpty() ? dummy->accountName : dummy->accountHolderName;
    if (!dummy->bankName.isEmpty()) first = QStringLiteral("%1 (%2)").arg(first, dummy->bankName);
    cell->textLabel()->setText(first);
    cell->detailTextLabel()->setText(
        detailLine(dummy->iban, dummy->accountID, dummy->bic, dummy->bankID));
    if (!dummy->image.isNull()) {
      cell->imageView()->setImage(dummy->image);
    } else if (auto svg = relationRowIcon(QStringLiteral("svg/bank.svg"))) {
      svg->setMainColor(
          KvColor::colorWithName(QStringLiteral("kavaroOrganizerStdSymbolColor")).systemColor());
      cell->imageView()->setSvgData(svg);
    } else {
      cell->imageView()->setImage(QImage());
    }
  }
  // Texts and picture were set after the cell was obtained, so its parts are placed again before
  // it is handed to the list.
  cell->layoutSubviews();
  return cell;
}
