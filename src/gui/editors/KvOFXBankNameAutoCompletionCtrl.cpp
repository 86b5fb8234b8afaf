/*
 * Completes bank names in a text field from the banks the online manager finds for the typed text.
 * doAutocompletion reads the field, lets entriesForText search, sort and cut the matches, and then
 * updates or closes the list. Each bank travels as a shared pointer inside a QVariant, which the
 * last two methods unpack again for the field's text and for a row of the list.
 */
#include "KvOFXBankNameAutoCompletionCtrl.h"

#include <algorithm>

#include "KvAutocompletionView.h"
#include "KvAutocompletionViewTableCell.h"
#include "KvBankCompletionCells.h"
#include "KvCOnlineManagerInterface.h"
#include "KvLabel.h"
#include "KvOFXBankInfoBank.h"
#include "KvTextField.h"

using OFXBankPtr = std::shared_ptr<KvOFXBankInfoBank>;

KvOFXBankNameAutoCompletionCtrl::KvOFXBankNameAutoCompletionCtrl(
    KvTextField* field, KvTextFieldDelegate* initialDelegate,
    KvCOnlineManagerInterface* onlineManager, Callback callback, const QObject* callbackObject)
    : KvBasicAutocompletionCtrl(field, initialDelegate, std::move(callback), callbackObject),
      onlineManager_(onlineManager) {
  setNeededTimeToOpen(0.4);
}

QVariantList KvOFXBankNameAutoCompletionCtrl::entriesForText(const QString& text) {
  if (!onlineManager_) return {};
  QList<OFXBankPtr> banks = onlineManager_->findOFXBanksWithString(text);
  // Goes before the sort, whose comparison dereferences both banks.
  banks.removeAll(nullptr);
  // Compared by character code, so "Zebra" comes before "alpha"; banks of one name keep the order
  // of the search.
  std::stable_sort(banks.begin(), banks.end(), [](const OFXBankPtr& a, const OFXBankPtr& b) {
    return QString::compare(a->name(), b->name()) < 0;
  });
  QVariantList entries;
  for (const OFXBankPtr& bank : banks) {
    // Cut after sorting: of 1200 matches the first 1000 by name remain.
    if (entries.size() >= 1000) break;
    entries.append(QVariant::fromValue(bank));
  }
  return entries;
}

void KvOFXBankNameAutoCompletionCtrl::doAutocompletion() {
  if (!onlineManager_ || !acTextField()) return;
  const QString text = acTextField()->text();
  const QVariantList entries = entriesForText(text);
  if (!text.isEmpty()) {
    showOrUpdateList(entries, 260);
  } else {
    closeList();
  }
}

std::optional<QString>
KvOFXBankNameAutoCompletionCtrl::representedTextForTextfieldForAutocompletionObject(
    const QVariant& object) {
  // A variant of another type unpacks to a null pointer; the answer is then a null string in a
  // filled optional, not nullopt.
  const OFXBankPtr bank = object.value<OFXBankPtr>();
  return bank ? bank->name() : QString();
}

QWidget* KvOFXBankNameAutoCompletionCtrl::autocompletionViewWantsViewForObject(
    KvAutocompletionView& list, const QVariant& object) {
  const OFXBankPtr bank = object.value<OFXBankPtr>();
  if (!bank) return nullptr;
  KvAutocompletionViewTableCell* cell =
      kvbankcells::cellForList(list, QStringLiteral("BankInfoAutocompletionView"),
                               object == list.completionObjects().last());
  cell->textLabel()->setText(bank->name());
  if (!bank->onlineServices().isEmpty()) {
    const KvOFXBankInfoBank::OnlineService& service = bank->onlineServices().first();
    cell->detailTextLabel()->setText(QStringLiteral("%1 %2").arg(service.fid, service.org));
  } else {
    cell->detailTextLabel()->setText(QString());
  }
  return cell;
}
