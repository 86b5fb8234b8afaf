/*
 * Completes German bank codes from what is typed into a field: digits are matched against the
 * start of the code, anything else against bank names and the start of BICs. doAutocompletion
 * reads the field and shows, updates or closes the list with the sorted matches. The last two
 * methods turn an entry into the text that represents it and into its row.
 */
#include "KvBankleitzahlAutocompletionCtrl.h"

#include <algorithm>

#include "KvAutocompletionView.h"
#include "KvAutocompletionViewTableCell.h"
#include "KvBankCompletionCells.h"
#include "KvBankInfoBank.h"
#include "KvCOnlineManagerInterface.h"
#include "KvLabel.h"
#include "KvTextField.h"

using BankPtr = std::shared_ptr<KvBankInfoBank>;

KvBankleitzahlAutocompletionCtrl::KvBankleitzahlAutocompletionCtrl(
    KvTextField* field, KvTextFieldDelegate* initialDelegate,
    KvCOnlineManagerInterface* onlineManager, Callback callback, const QObject* callbackObject)
    : KvBasicAutocompletionCtrl(field, initialDelegate, std::move(callback), callbackObject),
      onlineManager_(onlineManager) {
  setNeededTimeToOpen(0.4);
}

// An empty text counts as numeric, since all_of holds for an empty range; a single space or letter
// makes the text a name and BIC search.
bool KvBankleitzahlAutocompletionCtrl::isNumeric(const QString& text) {
  return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

QVariantList KvBankleitzahlAutocompletionCtrl::entriesForText(const QString& text) {
  if (!onlineManager()) return {};
  QList<BankPtr> banks;
  if (!isNumeric(text)) {
    banks = onlineManager()->findBanksWithNameCountry(text, kGermany);
    banks += onlineManager()->findBanksWithPrefixBICCountry(text, kGermany);
  } else if (text.size() > 7) {
    return {};
  } else {
    banks = onlineManager()->findBanksWithPrefixBankIDCountry(text, kGermany);
  }
  // The comparison below dereferences the entries, so nulls must go first.
  banks.removeAll(nullptr);
  // Stable: a bank found by name and by BIC keeps its two rows side by side.
  std::stable_sort(banks.begin(), banks.end(), [](const BankPtr& a, const BankPtr& b) {
    return a->bank_id().toLongLong() < b->bank_id().toLongLong();
  });
  QVariantList entries;
  for (const BankPtr& bank : banks) {
    // Cut after sorting, so the lowest bank codes are the ones kept.
    if (entries.size() >= kCap) break;
    entries.append(QVariant::fromValue(bank));
  }
  return entries;
}

void KvBankleitzahlAutocompletionCtrl::doAutocompletion() {
  if (!onlineManager() || !acTextField()) return;
  const QString text = acTextField()->text();
  if (isNumeric(text) && text.size() > 7) {
    closeList();  // a German bank code has 8 digits: nothing left to complete
    return;
  }
  const QVariantList entries = entriesForText(text);
  if (!text.isEmpty()) {
    showOrUpdateList(entries, 260);
  } else {
    closeList();
  }
}

std::optional<QString>
KvBankleitzahlAutocompletionCtrl::representedTextForTextfieldForAutocompletionObject(
    const QVariant& object) {
  const BankPtr bank = object.value<BankPtr>();
  // An object that holds no bank gives an empty text, not an empty optional.
  return bank ? bank->bank_id() : QString();
}

QWidget* KvBankleitzahlAutocompletionCtrl::autocompletionViewWantsViewForObject(
    KvAutocompletionView& list, const QVariant& object) {
  const BankPtr bank = object.value<BankPtr>();
  if (!bank) return nullptr;
  KvAutocompletionViewTableCell* cell =
      kvbankcells::cellForList(list, QStringLiteral("BankInfoAutocompletionView"),
                               object == list.completionObjects().last());
  cell->textLabel()->setText(bank->bank_id());
  // Both arguments go in with one call, so a percent sequence in the bank's name is not taken for
  // a place marker.
  cell->detailTextLabel()->setText(bank->city().isEmpty()
                                       ? bank->name()
                                       : QStringLiteral("%1 (%2)").arg(bank->name(), bank->city()));
  return cell;
}
