/*
 * Collects the candidates for a typed transfer partner from the open database and builds the list
 * row for each. A search reads the field, gathers the entries and either hands them to the base
 * class's list or closes that list when there is nothing to offer. The list then comes back here
 * for each entry's row height and cell. Entries travel as variants that hold either a managed
 * object pointer or a plain string, and the cell builder tells the kinds apart from that alone.
 */
#include "KvTransferPartnerAutoCompletionCtrl.h"

#include <cmath>

#include "KvAutocompletionView.h"
#include "KvCAccountsManager.h"
#include "KvCContactManagerInterface.h"
#include "KvCDAccount.h"
#include "KvCDAccountRelationship.h"
#include "KvCDContact.h"
#include "KvCOnlineManagerInterface.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCTransactionsManager.h"
#include "KvColor.h"
#include "KvLabel.h"
#include "KvOsxTableView.h"
#include "KvSimpleTableViewCellView.h"
#include "KvTableView.h"
#include "KvTextField.h"
#include "Localization.h"
#include "ManagedObject.h"
#include "SVGData.h"

namespace {

QString partnerText(const char* key) {
  return kvp::Localization::localizedString(QString::fromLatin1(key),
                                            QStringLiteral("KvCoreLocalizable"));
}

// Accounts, contacts and bank accounts are all stored as the base pointer type, so the cell
// builder can read any of them with one value call and find the real class by dynamic_cast. An
// entry stored under its derived pointer type would not match that scheme.
QVariant entry(kvp::ManagedObject* object) { return QVariant::fromValue(object); }

// An icon of the resources that a row may recolour: the loaded documents are shared by every
// user of the same file, so each row tints its own copy.
std::shared_ptr<SVGData> partnerRowIcon(const QString& name) {
  const std::shared_ptr<SVGData> shared = SVGData::svgNamed(name);
  return shared ? shared->copyWithZone() : nullptr;
}

// The contact's icon: its picture, else its person or company symbol in its colour; without a
// colour in the row's text colour, so the symbol reads on the theme's background.
void showContactIcon(KvSimpleTableViewCellView& cell, KvCDContact* contact) {
  // A null contact is allowed, as for a bank account without an owner: it has no picture and ends
  // with the company symbol in the normal text colour.
  const QImage picture = contact ? contact->image() : QImage();
  if (!picture.isNull()) {
    cell.setImage(picture);
    return;
  }
  const bool person = contact && contact->is_person();
  std::shared_ptr<SVGData> svg = partnerRowIcon(person ? QStringLiteral("svg/contact_person.svg")
                                                       : QStringLiteral("svg/contact_company.svg"));
  if (!svg) {
    // Cells are reused, so the picture is cleared explicitly; otherwise the one from an earlier
    // entry could remain.
    cell.setImage(QImage());
    return;
  }
  const std::optional<KvColor> color = contact ? contact->colorObject() : std::nullopt;
  svg->setMainColor((color ? *color : KvColor::kavaroNormalTextColor()).systemColor());
  cell.setSvgData(svg);
}

}  // namespace

KvTransferPartnerAutoCompletionCtrl::KvTransferPartnerAutoCompletionCtrl(
    KvTextField* field, KvTextFieldDelegate* initialDelegate, KvCOpenDatabaseManager* database,
    Callback callback, const QObject* callbackObject)
    : KvBasicAutocompletionCtrl(field, initialDelegate, std::move(callback), callbackObject),
      database_(database) {}

KvCOpenDatabaseManager* KvTransferPartnerAutoCompletionCtrl::openDatabaseManager() const {
  return database_;
}

void KvTransferPartnerAutoCompletionCtrl::setOpenDatabaseManager(KvCOpenDatabaseManager* database) {
  database_ = database;
}

// The order of appending is the display order. One matching account, one contact with two bank
// accounts and one earlier text give 1 + 3 + 1 = 5 entries. A null database or empty text gives
// none.
QVariantList KvTransferPartnerAutoCompletionCtrl::entriesForText(const QString& text) {
  QVariantList entries;
  if (!database_ || text.isEmpty()) return entries;
  // If the manager is not of this class, both the accounts and the earlier partner texts drop out,
  // since the transactions manager is reached through it; contacts are still searched.
  auto* accounts = dynamic_cast<KvCAccountsManager*>(database_->accountsManager());
  if (accounts) {
    // The exclusion question is asked anew for each search, so it follows the current selection.
    // Without one, no account is excluded.
    const QList<KvCDAccount*> excluded =
        accountsOfSelectedEntries_ ? accountsOfSelectedEntries_() : QList<KvCDAccount*>();
    // A search that returns no value counts as one without matches, here and in the two searches
    // below, so the remaining sources are still asked.
    for (KvCDAccount* account :
         accounts->searchAccountsForTransferNotIncludingAccounts(text, excluded)
             .value_or(QList<KvCDAccount*>())) {
      entries << entry(account);
    }
  }
  if (KvCContactManagerInterface* contacts = database_->contactManager()) {
    for (KvCDContact* contact :
         contacts->searchDatabaseContacts(text).value_or(QList<KvCDContact*>())) {
      entries << entry(contact);
      // All bank accounts of a matching contact are added, whether or not they match the text
      // themselves.
      for (KvCDAccountRelationship* relation : contact->account_relationship())
        entries << entry(relation);
    }
  }
  if (accounts) {
    if (auto* transactions =
            dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager())) {
      for (const QString& partner :
           transactions->findTransferPartnerStringsForAutocompletion(text).value_or(
               QStringList())) {
        entries << partner;
      }
    }
  }
  return entries;
}

void KvTransferPartnerAutoCompletionCtrl::autocompletion() {
  KvTextField* field = acTextField();
  const QString text = field ? field->text() : QString();
  // A missing field yields an empty text and leaves here too, so field is not null when its width
  // is read below.
  if (!database_ || text.isEmpty()) {
    closeList();
    return;
  }
  const QVariantList entries = entriesForText(text);
  if (entries.isEmpty()) {
    closeList();
    return;
  }
  // The list is as wide as the field, rounded down, unless the minimum is larger: a field of 220.6
  // with a minimum of 300 gives 300, with a minimum of 0 it gives 220.
  const double fieldWidth = std::floor(field->bounds().width());
  showOrUpdateList(
      entries, minWidth_ > 0 && double(minWidth_) > fieldWidth ? double(minWidth_) : fieldWidth);
}

std::optional<QString>
KvTransferPartnerAutoCompletionCtrl::representedTextForTextfieldForAutocompletionObject(
    const QVariant& /*object*/) {
  return std::nullopt;  // the owner writes the field
}

void KvTransferPartnerAutoCompletionCtrl::autocompletionShouldShowForTextField(KvTextField& field) {
  // Unlike the base, a pending search stays and still runs when due.
  if (&field == acTextField()) autocompletion();
}

double KvTransferPartnerAutoCompletionCtrl::rowHeightForObject(const QVariant& /*object*/) {
  // Matches the height of 40 with which new cells are built below.
  return 40;
}

QWidget* KvTransferPartnerAutoCompletionCtrl::autocompletionViewWantsViewForObject(
    KvAutocompletionView& list, const QVariant& object) {
  // For a text entry this is null, and so are the three casts that follow. An entry of no known
  // kind is refused before a cell is taken or created.
  auto* managed = object.value<kvp::ManagedObject*>();
  const bool text = object.typeId() == QMetaType::QString;
  auto* contact = dynamic_cast<KvCDContact*>(managed);
  auto* relation = dynamic_cast<KvCDAccountRelationship*>(managed);
  auto* account = dynamic_cast<KvCDAccount*>(managed);
  if (!text && !contact && !relation && !account) return nullptr;
  const QString identifier = QStringLiteral("transferPartnerAutocompletionTextView");
  // A reused cell still shows its former entry, so each branch below must set the title, the
  // subtitle and the picture, even if only to an empty image.
  auto* cell = dynamic_cast<KvSimpleTableViewCellView*>(
      list.tableView()->osxTableView()->makeViewWithIdentifier(identifier));
  if (!cell) {
    // The fallback width of 200 applies when the field no longer exists.
    const double width = acTextField() ? acTextField()->frame().width() : 200;
    cell = new KvSimpleTableViewCellView(QRectF(0, 0, width, 40));
    cell->setObjectName(identifier);
    cell->titleLabel()->setLineBreakMode(4);
    cell->setShifting(4);
  }
  if (text) {
    cell->setTitle(object.toString());
    cell->setSubTitle(partnerText("_ENTRY_ASSIGN_AS_TEXT"));
    cell->setImage(QImage());
  } else if (contact) {
    const QString name = contact->representation_name_with_other_names();
    cell->setTitle(name.isEmpty() ? partnerText("_CONTACT_WITHOUT_NAME") : name);
    cell->setSubTitle(partnerText("_ENTRY_ASSIGN_AS_CONTACT"));
    showContactIcon(*cell, contact);
  } else if (relation) {
    // Each half falls back separately: account number, then IBAN, then a dash; bank number, then
    // BIC, then a dash. Account number 123 with neither bank number nor BIC shows as "(123, -)"
    // after the owner's name.
    const QString accountPart = !relation->account_id().isEmpty() ? relation->account_id()
                                : !relation->iban().isEmpty()     ? relation->iban()
                                                                  : QStringLiteral("-");
    const QString bankPart = !relation->bank_id().isEmpty() ? relation->bank_id()
                             : !relation->bic().isEmpty()   ? relation->bic()
                                                            : QStringLiteral("-");
    KvCDContact* owner = relation->contact();
    // The three values go into one arg call, which replaces all markers at once; with chained
    // calls, a name containing "%2" would be altered by the next one.
    cell->setTitle(
        owner ? QStringLiteral("%1 (%2, %3)")
                    .arg(owner->representation_name_with_other_names(), accountPart, bankPart)
              : QStringLiteral("(%1, %2)").arg(accountPart, bankPart));
    cell->setSubTitle(partnerText("_ENTRY_ASSIGN_AS_CONTACT"));
    showContactIcon(*cell, owner);
  } else {
    QString title =
        account->title().isEmpty() ? partnerText("_ACCOUNT_WITHOUT_TITLE") : account->title();
    // A pair is shown only when complete: account and bank number first, else IBAN and BIC. An
    // account number with only a BIC adds nothing to the title.
    if (!account->account_id().isEmpty() && !account->bank_id().isEmpty()) {
      QString bankName;
      if (database_ && database_->onlineManager()) {
        bankName = database_->onlineManager()->bankNameForBankIDAndCountry(
            account->bank_id(), int(account->country_id()));
      }
      // An unknown bank name falls back to the bank number, so 123 at bank 456 reads "(123, 456)".
      title += QStringLiteral(" (%1, %2)")
                   .arg(account->account_id(), bankName.isEmpty() ? account->bank_id() : bankName);
    } else if (!account->iban().isEmpty() && !account->bic().isEmpty()) {
      title += QStringLiteral(" (%1, %2)").arg(account->iban(), account->bic());
    }
    cell->setTitle(title);
    cell->setSubTitle(partnerText("_ENTRY_CREATE_TRANSFER"));
    // The variant may hold a finished picture or the name of a file below "svg/". A null picture
    // or any other content ends in the last branch, which clears the cell's image.
    const QVariant image = account->imageObjectForGui();
    if (image.canConvert<QImage>() && !image.value<QImage>().isNull()) {
      cell->setImage(image.value<QImage>());
    } else if (image.typeId() == QMetaType::QString) {
      std::shared_ptr<SVGData> svg = partnerRowIcon(QStringLiteral("svg/") + image.toString());
      if (svg) {
        svg->setMainColor(
            KvColor::colorWithName(QStringLiteral("kavaroOrganizerStdSymbolColor")).systemColor());
        cell->setSvgData(svg);
      } else {
        cell->setImage(QImage());
      }
    } else {
      cell->setImage(QImage());
    }
  }
  return cell;
}
