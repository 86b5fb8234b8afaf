// The commands of the transaction list model and the function bar that offers them.

#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>
#include <QtGui/QIcon>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>

#include <algorithm>
#include <cmath>

#include "BreloraStats.h"
#include "KavaroHBCIController.h"
#include "KvCAccountsManager.h"
#include "KvCDAccount.h"
#include "KvCDDayBalance.h"
#include "KvCDEntry.h"
#include "KvCDHBCIProvider.h"
#include "KvCDOFXProvider.h"
#include "KvCDOnlineProvider.h"
#include "KvCDOnlineProviderRelation.h"
#include "KvCDSplitEntry.h"
#include "KvCExportCSVManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCTransactionsManager.h"
#include "FileDialogStartFolder.h"
#include "KvError.h"
#include "KvErrorButtonDefinition.h"
#include "KvHBCICommunicationController.h"
#include "KvMenu.h"
#include "KvOsxDBWindow.h"
#include "KvTransactionListCtrl.h"
#include "KvRefusedInputHold.h"
#include "KvTransactionListDrawing.h"
#include "KvTransactionListFunctionBar.h"
#include "KvTransactionListGUIProtocol.h"
#include "KvTransactionListOnlineServices.h"
#include "KvTransactionListPrintCtrl.h"
#include "Localization.h"
#include "NotificationCenter.h"
#include "SVGData.h"
#include "UserDefaults.h"

namespace {

// Texts are taken from the same core lookup that the list's drawing code uses.
QString listCommandText(const char* key) { return KvTransactionListDrawing::core(key); }

// Puts one value into a localized text. The pattern takes object and integer placeholders alike,
// so "%@", "%d" and "%lu" all match: "Delete %ld entries?" with the value "3" becomes "Delete 3
// entries?". Each match receives the same value, so this suits texts with a single argument only;
// the merge error, which names two accounts, does its own replacement.
QString listCommandFormat(const char* key, const QString& value) {
  QString text = listCommandText(key);
  static const QRegularExpression placeholder(QStringLiteral("%(@|l?[dilu])"));
  return text.replace(placeholder, value);
}

// Counts one use of a command under a fixed statistics key. Where a command counts before its
// guards, a click that then does nothing is counted too.
void listCommandCount(const char* key) {
  BreloraStats::sharedStats().incrementCounterForStatsKey(QString::fromLatin1(key));
}

// An object is blank when it has a zero amount, no title, no import identifier and no import data,
// whether the key list is absent or merely empty. deleteSelectedEntries() skips its confirmation
// only when every selected object passes this test, so a new field worth keeping belongs in it.
bool listCommandIsBlank(const KvCDBasisEntry* object) {
  const auto keys = object->availableImportDataKeys();
  return object->amount().isZero() && object->title().isEmpty() &&
         object->import_data_identifier().isEmpty() && (!keys || keys->isEmpty());
}

// Drops the splits from a selection and keeps the entries in their order. The commands that act on
// whole entries, such as marking, duplicating and activating, go through here, so a selection of
// splits alone gives them nothing to do.
QList<KvCDEntry*> listCommandEntriesOnly(const QList<KvCDBasisEntry*>& objects) {
  QList<KvCDEntry*> entries;
  for (KvCDBasisEntry* object : objects)
    if (auto* entry = dynamic_cast<KvCDEntry*>(object)) entries << entry;
  return entries;
}

// Returns a tinted copy of a bundled icon, or null when the resources have none of that name.
// Callers must handle null: the bar builder draws a symbol instead, and the retinting leaves the
// button's picture alone.
std::shared_ptr<SVGData> listCommandIcon(const char* name, const KvColor& main,
                                         const std::optional<KvColor>& border = std::nullopt) {
  std::shared_ptr<SVGData> shared =
      SVGData::svgNamed(QStringLiteral("svg/") + QString::fromLatin1(name));
  if (!shared) return nullptr;
  std::shared_ptr<SVGData> svg = shared->copyWithZone();  // shared documents are not tinted
  svg->setMainColor(main.systemColor());
  if (border) svg->setBorderColor(border->systemColor());
  return svg;
}

}  // namespace

// Null is accepted and ignored, so callers can pass on the result of a service directly, with null
// meaning success. An installed presenter wins over the open database, and the log is the last
// resort, so an error is not lost when no database is open.
void KvTransactionListCtrl::presentError(const std::shared_ptr<KvError>& error) const {
  if (!error) return;
  if (errorPresenter_) {
    errorPresenter_(error);
  } else if (KvCOpenDatabaseManager* database = openDatabaseManager()) {
    database->presentError(error);
  } else {
    KvError::addErrorToLogger(error);
  }
}

// Empty without a controller, so callers that only loop over the selection need no check of their
// own.
QList<KvCDBasisEntry*> KvTransactionListCtrl::selection() const {
  return guiCtrl_ ? guiCtrl_->selectedEntriesForEvent(nullptr) : QList<KvCDBasisEntry*>();
}

// Adds an entry to the single listed account, on the day of the selection when that day is
// unambiguous. With no account or several there is no clear target and nothing happens.
void KvTransactionListCtrl::addNewTransaction() {
  if (!manager_ || accounts_.size() != 1) return;
  // The new entry would be chosen over an amount that was refused, leaving it unread.
  if (addTransactionButton_ && KvRefusedInputHold::holdsUserIn(addTransactionButton_->window()))
    return;
  listCommandCount("add_entry_manual");
  KvCDAccount* account = accounts_.first();
  KvCDDayBalance* day = nullptr;
  bool several = false;
  // Finds the one day the selection lies on. A split counts as its parent entry, and objects of
  // other accounts or without a day balance have no say. Two entries of the same day leave
  // `several` false and that day is used; entries of two different days set it, and it stays set
  // whatever follows.
  for (KvCDBasisEntry* object : selection()) {
    if (object->account() != account) continue;
    KvCDEntry* entry = dynamic_cast<KvCDEntry*>(object);
    if (!entry)
      if (auto* split = dynamic_cast<KvCDSplitEntry*>(object)) entry = split->entry();
    if (!entry || !entry->day_balance()) continue;
    if (day && day != entry->day_balance()) several = true;
    day = entry->day_balance();
  }
  KvCDEntry* created = nullptr;
  if (day && !several)
    created = manager_->addNewTransactionWithDateAmountToAccount(day->date(), kvp::Decimal::zero(),
                                                                 account);
  // Reached when the selection named no single day, and also when creating the entry on that day
  // gave nothing.
  if (!created) created = manager_->addNewTransactionToAccount(account);
  if (created && guiCtrl_) guiCtrl_->entryAdded(created);
}

// Adds a split to the one selected entry. When a split is selected, its parent entry receives the
// new one, so the result is a sibling and never a split of a split.
void KvTransactionListCtrl::addNewSplit() {
  if (!manager_ || !guiCtrl_) return;
  const QList<KvCDBasisEntry*> objects = selection();
  if (objects.size() != 1) return;
  listCommandCount("add_split_entry_manual");
  KvCDEntry* entry = dynamic_cast<KvCDEntry*>(objects.first());
  if (!entry)
    if (auto* split = dynamic_cast<KvCDSplitEntry*>(objects.first())) entry = split->entry();
  if (!entry) return;
  if (KvCDSplitEntry* split = manager_->addNewSplitRespectingRecurringRuleToTransaction(entry))
    guiCtrl_->selectSplitInGui(split);
}

// First of up to two questions: this one confirms the deletion itself, and the partner check that
// follows may ask about linked transfers. Neither this method nor its button deletes anything
// directly; both hand over to the partner check.
void KvTransactionListCtrl::deleteSelectedEntries() {
  if (!manager_ || !guiCtrl_) return;
  const QList<KvCDBasisEntry*> objects = selection();
  if (objects.isEmpty()) return;
  // Blank objects hold nothing to lose, so the first question is skipped. The partner check still
  // runs, because even a blank object may be linked to a transfer in another account. One object
  // with content is enough to bring the question back for the whole selection.
  if (std::all_of(objects.cbegin(), objects.cend(), listCommandIsBlank)) {
    deleteEntriesWithCheckForTransferPartnerQuestion(objects);
    return;
  }
  QString text;
  // Several objects are named by their number, a single one by its title. The title branch may
  // read first() because an empty selection has returned above.
  if (objects.size() >= 2) {
    text = listCommandFormat("_ENTRYS_DELETE_QUESTION", QString::number(objects.size()));
  } else {
    const QString title = objects.first()->title().isEmpty() ? listCommandText("_NO_TITLE")
                                                             : objects.first()->title();
    text = listCommandFormat(dynamic_cast<KvCDSplitEntry*>(objects.first())
                                 ? "_ENTRY_SPLIT_DELETE_QUESTION"
                                 : "_ENTRY_DELETE_QUESTION",
                             title);
  }
  KvErrorPtr question =
      KvError::questionWithInfoText(text, listCommandText("_ENTRY_DELETE_QUESTION_DESC"));
  // The deletion runs later on the selection taken now.
  // Return and the focus stay with Cancel: the alert gives the default to the button that keeps.
  question->addButtonWithNameTargetActionParameterObject(
      listCommandText("_DELETE"), this,
      [objects](QObject* target, const QVariant&) {
        // The button hands its target back as a plain QObject, so it is cast to the model again
        // before the call; a target that is no such model does nothing.
        if (auto* model = dynamic_cast<KvTransactionListCtrl*>(target))
          model->deleteEntriesWithCheckForTransferPartnerQuestion(objects);
      },
      QVariant(), KvErrorButtonDefinition::Destructive);
  question->addCancelButton();
  presentError(question);
}

// Looks for a transfer partner that the deletion would leave behind. If there is one, the user
// chooses what becomes of the partners; if not, the deletion runs at once. The search stops at the
// first survivor, since one is enough to need the question.
void KvTransactionListCtrl::deleteEntriesWithCheckForTransferPartnerQuestion(
    const QList<KvCDBasisEntry*>& objects) {
  const auto listed = [&](const KvCDBasisEntry* object) {
    return std::find(objects.cbegin(), objects.cend(), object) != objects.cend();
  };
  // A partner outside the deletion that would survive it.
  const auto survivor = [&](KvCDBasisEntry* partner) -> KvCDBasisEntry* {
    // A partner that is itself being deleted needs no decision: with both sides of a transfer
    // selected, no question appears.
    if (!partner || listed(partner)) return nullptr;
    if (dynamic_cast<KvCDEntry*>(partner)) return partner;
    // A split goes when its parent entry is deleted. If the partner is split S of entry E and E is
    // among the objects, S does not survive and does not count, although S itself is not listed.
    if (auto* split = dynamic_cast<KvCDSplitEntry*>(partner); split && !listed(split->entry()))
      return partner;
    return nullptr;
  };
  KvCDBasisEntry* found = nullptr;
  for (KvCDBasisEntry* object : objects) {
    // An object with a partner of its own is judged by that partner. An entry without one is asked
    // through its splits, because each split can be linked to a transfer separately.
    if (KvCDBasisEntry* partner = object->transfer_entry()) {
      found = survivor(partner);
    } else if (auto* entry = dynamic_cast<KvCDEntry*>(object)) {
      for (KvCDSplitEntry* split : entry->splits())
        if ((found = survivor(split->transfer_entry()))) break;
    }
    if (found) break;
  }
  if (!found) {
    // Nothing survives outside the deletion, so mode 0, which deletes no further partners, is
    // enough and no choice is offered.
    deleteEntriesWithoutQuestionDeleteTransferPartner(objects, 0);
    return;
  }
  // The question names the account of the first survivor found, even when further partners lie in
  // other accounts. A partner without an account, or in one without a title, gets a substitute
  // text so that the sentence is never left with a gap.
  QString accountTitle = found->account() ? found->account()->title() : QString();
  if (accountTitle.isEmpty()) accountTitle = listCommandText("_ACCOUNT_WITHOUT_TITLE");
  KvErrorPtr question = KvError::questionWithInfoText(
      listCommandText(objects.size() == 1 ? "_TRANSFER_FOUND" : "_TRANSFERS_FOUND"),
      listCommandFormat("_TRANSFER_ENTRIES_DELETE_QUEST", accountTitle));
  question->addCancelButton();
  // The mode is both the index into the names and the value handed to the manager, so the order of
  // `kNames` must match the meaning of modes 0, 1 and 2. Reordering the names alone would make a
  // button do something other than it says.
  for (quint64 mode : {0, 1, 2}) {
    static const char* const kNames[] = {"_TRANSFER_ENTRIES_DELETE_NONE",
                                         "_TRANSFER_ENTRIES_DELETE_ALL",
                                         "_TRANSFER_ENTRIES_DELETE_SMART"};
    question->addButtonWithNameTargetActionParameterObject(
        listCommandText(kNames[mode]), this,
        [objects, mode](QObject* target, const QVariant&) {
          if (auto* model = dynamic_cast<KvTransactionListCtrl*>(target))
            model->deleteEntriesWithoutQuestionDeleteTransferPartner(objects, mode);
        },
        QVariant(), KvErrorButtonDefinition::Destructive);
  }
  presentError(question);
}

// The last step of each deletion path, without further questions. Several objects go to the
// manager in one call. A single one is dispatched by its type to the calls that respect a
// recurring rule, which the call for several does not mention in its interface.
void KvTransactionListCtrl::deleteEntriesWithoutQuestionDeleteTransferPartner(
    const QList<KvCDBasisEntry*>& objects, quint64 mode) {
  if (!manager_ || !guiCtrl_ || objects.isEmpty()) return;
  listCommandCount("delete_entries_manual");
  if (objects.size() > 1)
    manager_->deleteTransactionsOrSplitsDeleteTransferPartner(objects, mode);
  else if (auto* split = dynamic_cast<KvCDSplitEntry*>(objects.first()))
    manager_->deleteSplitRespectingRecurringRuleDeleteTransferPartner(split, mode);
  else if (auto* entry = dynamic_cast<KvCDEntry*>(objects.first()))
    manager_->deleteTransactionRespectingRecurringRuleDeleteTransferPartner(entry, mode);
}

// `inChangeMode_` is raised around the manager call because the change can come back through the
// GUI to unmarkAsNewForEntry(), which returns while it is set. Without it, showing the entry again
// could clear the mark just made.
void KvTransactionListCtrl::markEntryAsNew(KvCDEntry* entry) {
  if (!entry || !manager_) return;
  inChangeMode_ = true;
  manager_->setFlagNewImportToForTransaction(true, entry);
  inChangeMode_ = false;
}

void KvTransactionListCtrl::markSelectedEntriesAsNew() {
  if (!manager_ || !guiCtrl_) return;
  // The mode spans the whole loop, so a reaction to the first entry cannot unmark it while later
  // ones are still being marked.
  inChangeMode_ = true;
  for (KvCDEntry* entry : listCommandEntriesOnly(selection()))
    manager_->setFlagNewImportToForTransaction(true, entry);
  inChangeMode_ = false;
}

void KvTransactionListCtrl::unmarkSelectedEntriesAsNew() {
  if (!manager_ || !guiCtrl_) return;
  inChangeMode_ = true;
  // Calls the manager directly rather than unmarkAsNewForEntry(): that method returns early while
  // `inChangeMode_` is set, so going through it here would change nothing.
  for (KvCDEntry* entry : listCommandEntriesOnly(selection()))
    manager_->setFlagNewImportToForTransaction(false, entry);
  inChangeMode_ = false;
}

// The way for the GUI to clear the mark, for one entry at a time. It yields to a marking command
// in progress, which is why it tests the mode instead of setting it.
void KvTransactionListCtrl::unmarkAsNewForEntry(KvCDEntry* entry) {
  if (inChangeMode_ || !manager_ || !entry) return;
  manager_->setFlagNewImportToForTransaction(false, entry);
}

// Covers the entries the controller currently shows, not all entries of the accounts. Entries not
// marked as new are passed over, which spares the manager needless changes.
void KvTransactionListCtrl::unmarkAllEntriesAsNew() {
  if (!guiCtrl_) return;
  for (KvCDEntry* entry : listCommandEntriesOnly(guiCtrl_->allShownEntries()))
    if (entry->isNewImport()) unmarkAsNewForEntry(entry);
}

void KvTransactionListCtrl::duplicateEntryWithTodaysDate(KvCDEntry* entry) {
  if (!entry || !manager_) return;
  if (KvCDEntry* copy = manager_->duplicateWithCurrentDateForEntry(entry); copy && guiCtrl_)
    guiCtrl_->selectEntriesFromArray({copy});
}

void KvTransactionListCtrl::duplicateSelectedEntriesWithTodaysDate() {
  if (!manager_ || !guiCtrl_) return;
  // Each entry is duplicated, but only the last copy is selected afterwards. `last` takes the
  // result of the latest call, so nothing is selected if that call gave none, or if the selection
  // held no entries.
  KvCDEntry* last = nullptr;
  for (KvCDEntry* entry : listCommandEntriesOnly(selection()))
    last = manager_->duplicateWithCurrentDateForEntry(entry);
  if (last) guiCtrl_->selectEntriesFromArray({last});
}

void KvTransactionListCtrl::changeCategoryForEntries(KvCDCategory* category, qint64 tag) {
  if (!manager_ || !guiCtrl_) return;
  const QList<KvCDBasisEntry*> objects = selection();
  // A null category alone is not a request to remove one: only the tag -10 makes it so. Any other
  // tag without a category leaves the selection as it is, so a menu item that merely lacks its
  // category cannot wipe existing assignments.
  if (category) {
    if (!objects.isEmpty()) manager_->changeCategoryToForTransactionsAndSplits(category, objects);
  } else if (tag == -10) {
    manager_->changeCategoryToForTransactionsAndSplits(nullptr, objects);
  }
}

void KvTransactionListCtrl::activateSelectedEntries() {
  if (manager_ && guiCtrl_)
    manager_->changeActiveStateToForTransactions(true, listCommandEntriesOnly(selection()));
}

void KvTransactionListCtrl::deactivateSelectedEntries() {
  if (manager_ && guiCtrl_)
    manager_->changeActiveStateToForTransactions(false, listCommandEntriesOnly(selection()));
}

void KvTransactionListCtrl::logInfoOfSelectedEntries() {
  for (KvCDBasisEntry* object : selection())
    qInfo().noquote() << QStringLiteral("Info: %1").arg(object->debugDescription());
}

// Starts the fast update for each listed account that has an online relation and skips the others.
// It needs no PIN from here, unlike completeSyncOnlineAccount().
void KvTransactionListCtrl::syncOnlineAccount() {
  listCommandCount("sync_selected_accounts_manually_fast");
  // Starting an update is the online-banking GUI's: it installs the services that do it.
  if (!manager_ || !guiCtrl_ || accounts_.isEmpty()) return;
  KvErrorPtr failure;
  // A failure does not end the loop: the remaining accounts are still tried, and the failures are
  // gathered in one chain shown once afterwards. If none occurred, `failure` stays null and
  // presentError() does nothing.
  for (KvCDAccount* account : std::as_const(accounts_)) {
    if (!account->online_relation()) continue;
    KvError::chainError(
        &failure,
        KvTransactionListOnlineServices::installed()->startOptimizedOnlineSyncForAccount(account));
    shouldUpdateOnlineSyncButton();
  }
  presentError(failure);
}

// Works for exactly one account and chooses its path by provider. HBCI with medium 1 starts at
// once with an empty PIN, HBCI with medium 0 and OFX ask for the PIN first, and anything else,
// including an account without a provider, ends without a message.
void KvTransactionListCtrl::completeSyncOnlineAccount(QWidget* sender) {
  listCommandCount("sync_selected_accounts_manually_complete");
  if (!manager_ || !guiCtrl_ || accounts_.size() != 1) return;
  KvCDAccount* account = accounts_.first();
  KvCDOnlineProvider* provider =
      account->online_relation() ? account->online_relation()->online_provider() : nullptr;
  // dynamic_cast gives null for a null provider too, so an account without online access needs no
  // check of its own: it fails both type tests below and returns.
  auto* hbci = dynamic_cast<KvCDHBCIProvider*>(provider);
  if (hbci && hbci->hbci_medium() == 1) {  // chip card: the reader asks
    startAccountSyncWithPINForAccount(QString(), account);
    return;
  }
  if (!(hbci && hbci->hbci_medium() == 0) && !dynamic_cast<KvCDOFXProvider*>(provider)) return;
  // The answer may arrive after the model has gone. The QPointer turns null in that case and the
  // callback does nothing, where a plain `this` would dangle.
  QPointer<KvTransactionListCtrl> self(this);
  presentError(KvTransactionListOnlineServices::installed()->askForPINOfProvider(
      provider, sender ? sender->window() : nullptr, [self, account](const QString& pin) {
        if (self) self->startAccountSyncWithPINForAccount(pin, account);
      }));
}

// Checks the provider again, since this method is public and can be reached without
// completeSyncOnlineAccount(). A chip card starts whatever `pin` holds, while the PIN providers
// start only with a non-empty one: dismissing the prompt with an empty text therefore starts
// nothing and shows no error.
void KvTransactionListCtrl::startAccountSyncWithPINForAccount(const QString& pin,
                                                              KvCDAccount* account) {
  if (!account || !account->online_relation()) return;
  KvCDOnlineProvider* provider = account->online_relation()->online_provider();
  auto* hbci = dynamic_cast<KvCDHBCIProvider*>(provider);
  const bool chipCard = hbci && hbci->hbci_medium() == 1;
  const bool withPIN =
      ((hbci && hbci->hbci_medium() == 0) || dynamic_cast<KvCDOFXProvider*>(provider)) &&
      !pin.isEmpty();
  if (!chipCard && !withPIN) return;
  presentError(KvTransactionListOnlineServices::installed()->startAccountSyncForAccountWithPIN(
      account, pin));
}

// One selected object is passed on as the template for the form. With none or several the choice
// would be ambiguous, so the form is opened with null instead.
void KvTransactionListCtrl::kavaroPrintTransfer() {
  const QList<KvCDBasisEntry*> selected =
      guiCtrl_ ? guiCtrl_->selectedEntriesForEvent(nullptr) : QList<KvCDBasisEntry*>();
  KvTransactionListOnlineServices::installed()->showTransferTemplatePrinting(
      selected.size() == 1 ? selected.first() : nullptr);
}

// The homepage stored with the account wins over the one looked up for its bank. The lookup needs
// both a bank and a country; valueForKey() is asked first because it can tell a country that was
// never set from a stored one.
std::optional<QString> KvTransactionListCtrl::hompageURL() const {
  if (accounts_.size() != 1) return std::nullopt;
  KvCDAccount* account = accounts_.first();
  if (!account->homepage().isEmpty()) return account->homepage();
  if (!account->bank_id().isEmpty() &&
      !account->valueForKey(QStringLiteral("country_id")).isNull()) {
    const QString url = KvTransactionListOnlineServices::installed()->hompageURLForBankIDAndCountry(
        account->bank_id(), account->country_id());
    if (!url.isEmpty()) return url;
  }
  return std::nullopt;
}

// Turns the stored homepage into an address fit to open, or none. updateFunctionBar() shows the
// homepage button only when this gives a value, so the button and the command follow the same
// rule.
std::optional<QUrl> KvTransactionListCtrl::bankURL() const {
  std::optional<QString> text = hompageURL();
  if (!text) return std::nullopt;
  QString address = text->trimmed();
  // Bank data comes from imports: only web addresses are opened, never a file or a script.
  if (!address.contains(QLatin1String("://")) &&
      !address.startsWith(QLatin1String("http"), Qt::CaseInsensitive))
    address = QStringLiteral("http://%1").arg(address);
  const QUrl url(address, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || url.host().isEmpty() ||
      (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
    return std::nullopt;
  return url;
}

// The address is worked out anew at the click, so an account changed since the bar was last
// updated is taken into account.
void KvTransactionListCtrl::openBankURL() {
  listCommandCount("homepage_btn");
  const std::optional<QUrl> url = bankURL();
  if (!url) return;
  if (urlOpener_)
    urlOpener_(*url);
  else
    QDesktopServices::openUrl(*url);
}

void KvTransactionListCtrl::mergeSelectedTransations() {
  if (manager_ && guiCtrl_) mergeTransactions(selection());
}

// Merges exactly two objects of the same account, in the order given. Any other input ends in an
// error that says which condition failed: two objects of different accounts are named by account,
// and any other number gets the text asking for exactly two.
void KvTransactionListCtrl::mergeTransactions(const QList<KvCDBasisEntry*>& objects) {
  const QString title = listCommandText("_ENTRIES_MERGE_ERROR_TITLE");
  if (objects.size() == 2 && objects[0]->account() == objects[1]->account()) {
    if (manager_) manager_->mergeTransactionsATransactionB(objects[0], objects[1]);
    return;
  }
  QString description;
  if (objects.size() == 2) {
    description = listCommandText("_ENTRIES_MERGE_ERROR_DIFFERENT_ACCOUNTS_DESC");
    static const QRegularExpression placeholder(QStringLiteral("%@|%\\d\\$@"));
    // Each pass fills the first placeholder still left in the text, so the first object's account
    // takes the first gap and the second object's the next. Replacing all matches at once would
    // put the same account into both. A translation with fewer gaps ends the loop early.
    for (KvCDBasisEntry* object : objects) {
      const QRegularExpressionMatch match = placeholder.match(description);
      if (!match.hasMatch()) break;
      description.replace(match.capturedStart(), match.capturedLength(),
                          object->account() ? object->account()->title_for_gui() : QString());
    }
  } else {
    description = listCommandText("_ENTRIES_MERGE_ERROR_EXACT_TWO_DESC");
  }
  presentError(KvError::errorWithTitleDescription(title, description));
}

void KvTransactionListCtrl::kavaroPrint() {
  // The print controller keeps the layout for its job; a request while it prints does nothing.
  KvTransactionListPrintCtrl::startPrintTransactionsWithCtrlWithSender(this, nullptr);
}

// Writes the entries in the order of the header objects, so the file follows the grouping and
// sorting of the list. It reads `headerObjects_` directly and does not rebuild a stale list: what
// is exported is what was last built.
bool KvTransactionListCtrl::exportCSVFileToURL(const QUrl& url) {
  QList<KvCDEntry*> entries;
  for (const HeaderObject& header : headerObjects_) {
    if (const auto* day = std::get_if<KvCDDayBalance*>(&header))
      entries << (*day)->entries();
    else
      entries << std::get<std::shared_ptr<KvStdHeaderObject>>(header)->entries();
  }
  if (entries.isEmpty()) return false;
  // Success and error are separate results: the error is shown if one was set, while the return
  // value is what the exporter reported.
  KvErrorPtr error;
  const bool written = KvCExportCSVManager::exportEntriesToCSVURLError(entries, url, &error);
  if (error) presentError(error);
  return written;
}

void KvTransactionListCtrl::exportCSVFile(QWidget* parent) {
  const QString folderKey = QStringLiteral("transactionsCSVExportDir");
  QFileDialog dialog(parent, listCommandText("_EXPORT_CSV_TRANSACTIONS"),
                     kvp::fileDialogStartFolder(folderKey));
  // Qt's own dialog is required here: the system's native one has no layout that could be read and
  // extended, so the explanation below would be missing.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // The explanation goes on a row of its own above the dialog's rows: beside the folder box it
  // would leave the box no room to name the folder.
  if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
    struct Placed {
      QLayoutItem* item;
      int row, column, rowSpan, columnSpan;
    };
    QList<Placed> placed;
    // Runs from the end because takeAt() moves later items down by one. The position must be read
    // before the item is taken, as the grid forgets it then; prepending restores the original
    // order for the second loop.
    for (int i = grid->count() - 1; i >= 0; --i) {
      Placed p{nullptr, 0, 0, 0, 0};
      grid->getItemPosition(i, &p.row, &p.column, &p.rowSpan, &p.columnSpan);
      p.item = grid->takeAt(i);
      placed.prepend(p);
    }
    int columns = 1;
    for (const Placed& p : placed) {
      // Everything moves down one row, which frees row 0 for the explanation. `columns` grows to
      // the right edge of the widest row: an item in column 1 spanning 2 gives 3, and the
      // explanation then spans all of them.
      grid->addItem(p.item, p.row + 1, p.column, p.rowSpan, p.columnSpan);
      columns = std::max(columns, p.column + p.columnSpan);
    }
    auto* explanation = new QLabel(listCommandText("_EXPORT_CSV_TRANSACTIONS_DESC"), &dialog);
    explanation->setObjectName(QStringLiteral("exportExplanation"));
    explanation->setWordWrap(true);
    grid->addWidget(explanation, 0, 0, 1, columns);
  }
  dialog.setNameFilter(QStringLiteral("CSV (*.csv)"));
  // Added by the dialog when the typed name has no suffix of its own.
  dialog.setDefaultSuffix(QStringLiteral("csv"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedUrls().isEmpty()) return;
  const QUrl url = dialog.selectedUrls().first();
  exportCSVFileToURL(url);
  // The folder is remembered once the dialog was accepted, whether or not the export wrote a file,
  // so a second try opens where the user last was. A cancelled dialog changes nothing.
  kvp::UserDefaults::standardUserDefaults().setObjectForKey(
      QFileInfo(url.toLocalFile()).absolutePath(), folderKey);
}

// ---- Function bar ----------------------------------------------------------------------------

KvTransactionListFunctionBar* KvTransactionListCtrl::functionBar() const { return functionBar_; }

// Prefers an icon of the desktop's theme, in the order of the names. The drawn symbol is the
// fallback where the theme has neither, and it uses the current text colour, which is why a theme
// change asks for this image again.
QImage KvTransactionListCtrl::homepageImage() {
  for (const char* name : {"web-browser", "network-workgroup"}) {
    const QIcon icon = QIcon::fromTheme(QString::fromLatin1(name));
    if (!icon.isNull()) return icon.pixmap(32, 32).toImage();
  }
  return KvTransactionListDrawing::symbolImage(
      QStringLiteral("network"), KvColor::kavaroNormalTextColor(), QSizeF(32, 32), 2.0);
}

// Fills the controller's function bar: creates the buttons, gives each its texts and overflow
// priority, subscribes to the notifications that change their state, and sets the first state with
// updateFunctionBar(). Without a bar there is nothing to build or subscribe to.
void KvTransactionListCtrl::buildFunctionBar() {
  functionBar_ = guiCtrl_ ? guiCtrl_->functionBar() : nullptr;
  if (!functionBar_) {
    updateFunctionBar();
    return;
  }
  const KvColor edit =
      KvColor::colorWithName(QStringLiteral("kavaroTransactionListEditButtonsColor"));
  functionBar_->setMoreButtonSymbolColor(edit);
  KvTransactionListFunctionBar* bar = functionBar_;
  const auto left = [&](const char* icon, const char* action, std::function<void()> run,
                        const std::optional<KvColor>& border = std::nullopt) {
    std::shared_ptr<SVGData> svg = listCommandIcon(icon, edit, border);
    const auto fire = [run](const QVariant&) { run(); };
    // Icons the resources lack are drawn plainly, so every button keeps a picture.
    return svg ? bar->addLeftBarButtonWithSVGData(svg, this, QString::fromLatin1(action), fire)
               : bar->addLeftBarButtonWithIcon(
                     KvTransactionListDrawing::symbolImage(QString::fromLatin1(icon), edit,
                                                           QSizeF(24, 24), 2.0, border),
                     this, QString::fromLatin1(action), fire);
  };
  // The drawn fallback uses the edit colour, not `main`. The difference matters for the
  // transfer-form button, whose main colour is the list's background and whose visible outline
  // comes from `border`, which the fallback does not draw.
  const auto right = [&](const char* icon, const char* action, std::function<void()> run,
                         const KvColor& main, const std::optional<KvColor>& border) {
    std::shared_ptr<SVGData> svg = listCommandIcon(icon, main, border);
    const auto fire = [run](const QVariant&) { run(); };
    return svg ? bar->addRightBarButtonWithSVGData(svg, this, QString::fromLatin1(action), fire)
               : bar->addRightBarButtonWithIcon(
                     KvTransactionListDrawing::symbolImage(QString::fromLatin1(icon), edit,
                                                           QSizeF(24, 24), 2.0),
                     this, QString::fromLatin1(action), fire);
  };
  // Sets the texts of one button. The two flags choose between the core table and the tooltip
  // table for the tip and the title; null for the accessible name or title, and 0 for the
  // priority, leave the button's own value untouched.
  const auto tips = [](KvFunctionBarButton* button, const char* tip, bool coreTip,
                       const char* accessible, const char* title, bool coreTitle, float priority) {
    if (!button) return;
    const QString tooltips = QStringLiteral("KvTooltipsLocalizable");
    const QString coreTable = QStringLiteral("KvCoreLocalizable");
    button->setToolTip(kvp::Localization::localizedString(QString::fromLatin1(tip),
                                                          coreTip ? coreTable : tooltips));
    if (accessible)
      button->setAccessibleName(kvp::Localization::localizedString(
          QString::fromLatin1(accessible), QStringLiteral("KvAccessibilityLocalizable")));
    if (title)
      button->setText(kvp::Localization::localizedString(QString::fromLatin1(title),
                                                         coreTitle ? coreTable : tooltips));
    if (priority > 0) button->setMoreButtonPriority(priority);
  };
  addTransactionButton_ = left("add.svg", "addNewTransaction:", [this] { addNewTransaction(); });
  tips(addTransactionButton_, "ADD_NEW_TRANSACTION", false,
       "_FUNCTIONBAR_ADD_TRANSACTIONBUTTON_TITLE", nullptr, false, 0);
  deleteTransactionButton_ =
      left("delete.svg", "deleteSelectedEntries:", [this] { deleteSelectedEntries(); });
  tips(deleteTransactionButton_, "DELETE_SELECTED_TRANSACTIONS", false,
       "_FUNCTIONBAR_DELETE_TRANSACTIONBUTTON_TITLE", nullptr, false, 0);
  addSplitButton_ = left("add_split.svg", "addNewSplit:", [this] { addNewSplit(); });
  tips(addSplitButton_, "ADD_NEW_SPLIT_TRANSACTION", false, "_FUNCTIONBAR_ADDSPLITBUTTON_TITLE",
       nullptr, false, 0);
  mergeButton_ =
      left("merge.svg", "mergeSelectedTransations:", [this] { mergeSelectedTransations(); });
  tips(mergeButton_, "MERGE_TRANSACTIONS", false, nullptr, nullptr, false, 0);
  onlineSyncButton_ = left("sync.svg", "syncOnlineAccount:", [this] { syncOnlineAccount(); });
  tips(onlineSyncButton_, "_SYNC_BTN_TOOLTIP", true, "_FUNCTIONBAR_SYNCBUTTON_TITLE",
       "_SYNC_BTN_TOOLTIP", true, 0.5f);
  if (onlineSyncButton_)
    onlineSyncButton_->setLongPressTargetAndAction(this, [this](const QVariant&) {
      if (std::unique_ptr<KvMenu> menu = syncMenu())
        menu->exec(
            onlineSyncButton_->mapToGlobal(QPoint(0, int(onlineSyncButton_->height()) + 40)));
    });
  // The click action is empty on purpose: this button works through the menu installed below,
  // which is built for the listed account when asked for.
  hbciButton_ = left(
      "banking.svg", "onlineBankingActionMenu:", [] {},
      KvColor::colorWithRedGreenBlueAlpha(1, 1, 1, 1));
  tips(hbciButton_, "_BANKING_BTN_TOOLTIP", true, "_FUNCTIONBAR_HBCIBUTTON_TITLE", nullptr, true,
       1.0f);
  if (hbciButton_) {
    hbciButton_->setText(QStringLiteral("Online Banking"));
    const std::shared_ptr<SVGData> banking = listCommandIcon("banking.svg", edit);
    const double w = banking ? banking->viewBox().width() : 0;
    // The width follows the icon's view box, a tenth of it plus 10, rounded up: a view box 245
    // wide gives 24.5 + 10, so 35. The height stays as it was.
    hbciButton_->setFrameSize(QSizeF(std::ceil(w / 10 + 10), hbciButton_->frame().height()));
    hbciButton_->setMenuActionAndTarget(
        [this](KvFunctionBarButton& button) -> std::unique_ptr<QObject> {
          // Conditions are checked when the menu is requested, not when the bar is built, because
          // the listed accounts change in between. No menu is given unless exactly one account
          // with an HBCI provider is listed.
          if (!guiCtrl_ || accounts_.size() != 1) return nullptr;
          if (!dynamic_cast<KvCDHBCIProvider*>(
                  accounts_.first()->online_relation()
                      ? accounts_.first()->online_relation()->online_provider()
                      : nullptr))
            return nullptr;
          Q_UNUSED(button);
          return guiCtrl_->hbciMethodsMenuForAccount(accounts_.first());
        },
        this);
  }
  homepageButton_ =
      bar->addLeftBarButtonWithIcon(homepageImage(), this, QStringLiteral("openBankURL:"),
                                    [this](const QVariant&) { openBankURL(); });
  tips(homepageButton_, "_HOMEPAGE_BTN_TOOLTIP", true, "_FUNCTIONBAR_HOMEPAGEBUTTON_TITLE",
       "_ACC_SETTINGS_BANK_HOMEPAGE_LABEL", true, 1.5f);
  if (homepageButton_) homepageButton_->setStandardImageSize(true);
  printTransactionButton_ = right(
      "print_template.svg", "kavaroPrintTransfer:", [this] { kavaroPrintTransfer(); },
      KvColor::kavaroTransactionListBackgroundColor(), edit);
  tips(printTransactionButton_, "OPEN_PRINT_TEMPLATE_GUI", false, nullptr,
       "_TRANSFER_PRINTING_WINDOW_TITLE", true, 100.0f);
  printButton_ = right(
      "print.svg", KvOsxDBWindow::kPrintCommand, [this] { kavaroPrint(); }, edit, std::nullopt);
  tips(printButton_, "PRINT_TRANSACTION_LIST", false, "_FUNCTIONBAR_PRINTBUTTON_TITLE", "_PRINT",
       true, 2.0f);
  if (printButton_) printButton_->setIsPushOnPushOff(false);
  toggleReconcileButton_ = right(
      "reconcile.svg", "toggleReconcileAction:",
      [this] {
        if (guiCtrl_) guiCtrl_->toggleReconcileAction();
      },
      edit, std::nullopt);
  tips(toggleReconcileButton_, "OPEN_RECONCILE_GUI", false, nullptr, "_RECONCILE", true, 2.0f);
  // The transfer-form button is in the bar only where the printing window exists.
  if (printTransactionButton_)
    printTransactionButton_->setVisible(
        KvTransactionListOnlineServices::installed()->transferTemplatePrintingAvailable());
  auto& center = kvp::NotificationCenter::defaultCenter();
  // Start and end of an import only affect the rotation of the sync button, so they take the
  // light, delayed update. The HBCI events that follow can change which services an account offers
  // and therefore update the whole bar.
  for (const QString& name : {KvCAccountsManager::onlineImportForAccountStartNotification(),
                              KvCAccountsManager::onlineImportForAccountFinishedNotification()})
    center.addObserver(
        name, nullptr, [this](const kvp::Notification&) { shouldUpdateOnlineSyncButton(); }, this);
  for (const QString& name : {KavaroHBCIController::newContextKeyRegisteredNotification(),
                              KavaroHBCIController::contextKeyUnregisteredNotification(),
                              KvHBCICommunicationController::updAndBPDUpdatedNotification()})
    center.addObserver(
        name, nullptr, [this](const kvp::Notification&) { updateFunctionBar(); }, this);
  center.addObserver(
      reconcilingAvailabilityChangedNotification(), nullptr,
      [this](const kvp::Notification& note) {
        // The notification carries the key of the setting that changed; those about another key
        // are ignored. For the right one the columns are reloaded as well as the bar.
        if (note.userInfo.value(kvp::UserDefaults::changedKeyUserInfoKey()).toString() !=
            reconcilingAvailabilityKey())
          return;
        updateFunctionBar();
        if (guiCtrl_) guiCtrl_->reloadTransactionTableViewColumns();
      },
      this);
  center.addObserver(
      KvColor::themeChangedNotification(), nullptr,
      [this](const kvp::Notification&) { retintFunctionBar(); }, this);
  updateFunctionBar();
}

// Gives the buttons' pictures the colours of the new theme. The icons are tinted copies, so they
// do not follow a theme change by themselves.
void KvTransactionListCtrl::retintFunctionBar() {
  if (!functionBar_) return;
  const KvColor edit =
      KvColor::colorWithName(QStringLiteral("kavaroTransactionListEditButtonsColor"));
  functionBar_->setMoreButtonSymbolColor(edit);
  const auto retint = [&](KvFunctionBarButton* button, const char* icon,
                          const std::optional<KvColor>& border = std::nullopt) {
    if (!button) return;
    // Without a bundled icon the button keeps the picture it has instead of losing it.
    if (std::shared_ptr<SVGData> svg = listCommandIcon(icon, edit, border)) button->setSvgData(svg);
  };
  retint(hbciButton_, "banking.svg", KvColor::colorWithRedGreenBlueAlpha(1, 1, 1, 1));
  retint(addTransactionButton_, "add.svg");
  retint(deleteTransactionButton_, "delete.svg");
  retint(addSplitButton_, "add_split.svg");
  retint(onlineSyncButton_, "sync.svg");
  if (homepageButton_) homepageButton_->setImage(homepageImage());
}

// Brings the visibility of the buttons in line with the listed accounts, the services of their
// provider and the selection. It can be called at any time and as often as wanted, since it works
// everything out from the current state.
void KvTransactionListCtrl::updateFunctionBar() {
  // The banking button stands for a built bar: before buildFunctionBar() has created it, there is
  // nothing to update.
  if (!hbciButton_) return;
  const bool hasGui = guiCtrl_ != nullptr;
  if (accounts_.size() == 1) {
    KvCDAccount* account = accounts_.first();
    toggleReconcileButton_->setVisible(hasGui && reconcilingAvailable());
    const auto online = KvTransactionListOnlineServices::installed();
    const bool sync = online->syncSupportedForAcount(account);
    const bool transfer = online->offersTransferForAccount(account);
    const bool orders = online->offersStockOrdersForAccount(account);
    KvCDOnlineProvider* provider =
        account->online_relation() ? account->online_relation()->online_provider() : nullptr;
    // With HBCI the banking button appears if the account offers transfers or stock orders, either
    // one being enough. OFX accounts can only be synchronized, so they never show it, and accounts
    // without either provider show neither button.
    if (dynamic_cast<KvCDHBCIProvider*>(provider)) {
      hbciButton_->setVisible(transfer || orders);
      onlineSyncButton_->setVisible(sync);
    } else if (dynamic_cast<KvCDOFXProvider*>(provider)) {
      hbciButton_->setVisible(false);
      onlineSyncButton_->setVisible(sync);
    } else {
      hbciButton_->setVisible(false);
      onlineSyncButton_->setVisible(false);
    }
    updateOnlineSyncButton();
    homepageButton_->setVisible(bankURL().has_value());
  } else {
    // Without a controller and with reconciling switched on, the reconcile button keeps the state
    // it has.
    if (hasGui || !reconcilingAvailable()) toggleReconcileButton_->setVisible(false);
    hbciButton_->setVisible(false);
    onlineSyncButton_->setVisible(false);
    homepageButton_->setVisible(false);
  }
  if (hasGui) {
    // With no account listed the add button is left as it was; otherwise it shows for exactly one
    // account, the same condition addNewTransaction() sets.
    if (!accounts_.isEmpty()) addTransactionButton_->setVisible(accounts_.size() == 1);
    // The limits match those of the commands: with one object selected, delete and add split show;
    // with two, delete and merge; with three, only delete.
    const qsizetype count = guiCtrl_->selectedEntriesForEvent(nullptr).size();
    deleteTransactionButton_->setVisible(count > 0);
    mergeButton_->setVisible(count == 2);
    addSplitButton_->setVisible(count == 1);
    // Comes last so that the controller finds the visibility of all the buttons already settled.
    guiCtrl_->functionBarUpdated();
  }
}

// The button rotates as long as at least one listed account is importing, and stops only when none
// is. With no accounts any_of is false, so a rotation left from the previous accounts ends.
void KvTransactionListCtrl::updateOnlineSyncButton() {
  if (!onlineSyncButton_) return;
  const auto online = KvTransactionListOnlineServices::installed();
  const bool importing = std::any_of(accounts_.cbegin(), accounts_.cend(), [&](KvCDAccount* a) {
    return online->isImportingForAccount(a);
  });
  if (importing)
    onlineSyncButton_->startRotationOfImageView();
  else
    onlineSyncButton_->stopRotationOfImageView();
}

// Calls are not merged: five within 0.1 s lead to five updates. That does no harm, because each
// one looks at the import state at the time it runs and not at the time it was requested.
void KvTransactionListCtrl::shouldUpdateOnlineSyncButton() {
  // The model is the timer's context: a model gone before it fires cancels it.
  QTimer::singleShot(100, this, [this] { updateOnlineSyncButton(); });
}

// Builds a new menu for each call, owned by the caller. The complete update receives the sync
// button as its sender, so that the PIN prompt gets the window the button is in.
std::unique_ptr<KvMenu> KvTransactionListCtrl::syncMenu() {
  auto menu = std::make_unique<KvMenu>();
  QObject::connect(menu->addAction(listCommandText("_SYNC_BTN_FAST_SYNC_MENU")),
                   &QAction::triggered, this, [this] { syncOnlineAccount(); });
  QObject::connect(menu->addAction(listCommandText("_SYNC_BTN_COMPLETE_SYNC_MENU")),
                   &QAction::triggered, this,
                   [this] { completeSyncOnlineAccount(onlineSyncButton_); });
  return menu;
}
