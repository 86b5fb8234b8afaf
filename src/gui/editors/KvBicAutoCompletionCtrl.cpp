/*
 * Looks up German banks for the typed text and offers one entry per BIC. entriesForText merges the
 * directory searches, drops repeats, then ranks and cuts the result; doAutocompletion hands it to
 * the inherited list. Each entry carries its bank record, from which the row and the field's text
 * are read.
 */
#include "KvBicAutoCompletionCtrl.h"

#include <QtCore/QSet>

#include <algorithm>

#include "KvAutocompletionView.h"
#include "KvAutocompletionViewTableCell.h"
#include "KvBankCompletionCells.h"
#include "KvBankInfoBank.h"
#include "KvCOnlineManagerInterface.h"
#include "KvLabel.h"
#include "KvTextField.h"

using BankPtr = std::shared_ptr<KvBankInfoBank>;

QVariantList KvBicAutoCompletionCtrl::entriesForText(const QString& text) {
  if (!onlineManager()) return {};
  QList<BankPtr> found = onlineManager()->findBanksWithPrefixBICCountry(text, kGermany);
  found += onlineManager()->findBanksWithNameCountry(text, kGermany);
  // Up to seven digits are also tried as the beginning of a bank code: "3704" is, an eight-digit
  // text is not.
  if (isNumeric(text) && text.size() <= 7)
    found += onlineManager()->findBanksWithPrefixBankIDCountry(text, kGermany);
  QList<BankPtr> banks;
  QSet<QString> seen;
  for (const BankPtr& bank : found) {
    // The first hit for a BIC stands for it, so the order of the searches decides: BIC prefix,
    // then name, then bank code.
    if (!bank || bank->bic().isEmpty() || seen.contains(bank->bic())) continue;
    seen.insert(bank->bic());
    banks.append(bank);
  }
  const QString upper = text.toUpper();
  // startsWith is case-sensitive, hence the upper-case copy: "deu" puts a BIC beginning with DEU
  // before a bank found only by name, even if the former is marked for deletion.
  std::stable_sort(banks.begin(), banks.end(), [&upper](const BankPtr& a, const BankPtr& b) {
    const bool aPrefix = a->bic().startsWith(upper);
    const bool bPrefix = b->bic().startsWith(upper);
    if (aPrefix != bPrefix) return aPrefix;
    if (a->marked_to_delete() != b->marked_to_delete()) return !a->marked_to_delete();
    if (const int byBic = QString::compare(a->bic(), b->bic()); byBic != 0) return byBic < 0;
    return a->bank_id().toLongLong() < b->bank_id().toLongLong();
  });
  QVariantList entries;
  for (const BankPtr& bank : banks) {
    // Cutting after the sort drops the lowest ranked banks, not the last ones found.
    if (entries.size() >= kCap) break;
    entries.append(QVariant::fromValue(bank));
  }
  return entries;
}

void KvBicAutoCompletionCtrl::doAutocompletion() {
  if (!onlineManager() || !acTextField()) return;
  const QString text = acTextField()->text();
  const QVariantList entries = entriesForText(text);
  // An empty text closes the list whatever the searches returned.
  if (entries.isEmpty() || text.isEmpty()) {
    closeList();
    return;
  }
  showOrUpdateList(entries, 260);
}

std::optional<QString> KvBicAutoCompletionCtrl::representedTextForTextfieldForAutocompletionObject(
    const QVariant& object) {
  const BankPtr bank = object.value<BankPtr>();
  return bank ? bank->bic() : QString();
}

QWidget* KvBicAutoCompletionCtrl::autocompletionViewWantsViewForObject(KvAutocompletionView& list,
                                                                       const QVariant& object) {
  const BankPtr bank = object.value<BankPtr>();
  if (!bank) return nullptr;
  KvAutocompletionViewTableCell* cell =
      kvbankcells::cellForList(list, QStringLiteral("BankInfoAutocompletionView"),
                               object == list.completionObjects().last());
  cell->textLabel()->setText(bank->bic());
  cell->detailTextLabel()->setText(bank->name());
  return cell;
}
