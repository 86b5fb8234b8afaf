// The import run of KvCImportQIFManager: the thread, its progress, and the three phases
// (categories, accounts, entries) with their work on the main thread.
#include "KvCImportQIFManager.h"

#include "KvCAmountCharacters.h"

#include "KvCAccountsManager.h"
#include "KvCCategoryManager.h"
#include "KvCCurrency.h"
#include "KvCCurrencyManager.h"
#include "KvCDAccount.h"
#include "KvCDCategory.h"
#include "KvCDDayBalance.h"
#include "KvCDEntry.h"
#include "KvCDSplitEntry.h"
#include "KvCImportAhead.h"
#include "KvCImportCSVDataSource.h"
#include "KvCImportCSVEntryObject.h"
#include "KvCImportQIFAccountObject.h"
#include "KvCImportQIFCategoryObject.h"
#include "KvCImportQIFEntryObject.h"
#include "KvCImportQIFGuiCtrlProtocol.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCTransactionsManager.h"
#include "KvColor.h"
#include "KvHelper.h"

#include "FetchRequest.h"
#include "ManagedObjectContext.h"
#include "Predicate.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QElapsedTimer>
#include <QtCore/QSet>
#include <QtCore/QThread>

#include <algorithm>
#include <map>

namespace {

// Records handed to the main thread at a time for the duplicate test and for creation: one
// hand-over per record would spend a large import waiting for the main thread.
constexpr size_t kQIFHandOverSize = 500;

// Milliseconds since the first call, so a single reading means little; callers compare two of
// them. A local static is initialised once even when threads race to it, and after that the timer
// is only read.
qint64 qifNowMs() {
  static const QElapsedTimer clock = [] {
    QElapsedTimer timer;
    timer.start();
    return timer;
  }();
  return clock.elapsed();
}

// The archives made on the helper threads and the import data set in createAndImportEntry both
// carry this name, so the two places have to use the same value.
const QString kQIFDataSource = QStringLiteral("qif_transaction");

}  // namespace

// Gives null when no database is open or when its manager is of another type, so callers test the
// result before use.
KvCCategoryManager* KvCImportQIFManager::categoryManager() const {
  return openDatabaseManager()
             ? dynamic_cast<KvCCategoryManager*>(openDatabaseManager()->categoryManager())
             : nullptr;
}

// Runs the work on the thread this object lives in and returns when it is done. That is why the
// callers may capture their locals by reference. The direct call is needed because a blocking
// queued call to one's own thread would deadlock. In the other case the object's thread must keep
// delivering events, or the import thread waits here for good.
void KvCImportQIFManager::onMainThread(const std::function<void()>& work) {
  if (QThread::currentThread() == thread()) {
    work();
    return;
  }
  QMetaObject::invokeMethod(this, work, Qt::BlockingQueuedConnection);
}

void KvCImportQIFManager::startImportingWithSettings(const QVariantMap& settings) {
  database_.startsWriting(KvCImportQueue::QIF);
  settingsForImport_ = settings;
  progressValue_ = 0;
  if (KvCImportQIFGuiCtrlProtocol* gui = guiCtrl()) gui->showImportProgress();
  if (importThread_) {
    // Imports cannot be cancelled: an earlier one of this importer runs to its end first.
    while (!importThread_->wait(QDeadlineTimer(5)))
      QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    importThread_.reset();
  }
  // The new thread reads settingsForImport_ without a lock, so the settings are stored before it
  // starts.
  importThread_.reset(QThread::create([this] { importDataWithSettings(); }));
  importThread_->start();
}

// Body of the import thread. The phases run in this order because each leaves results for the last
// one: categories fill in realCategory, accounts fill in realAccount and importThisAccount, and
// the entries are built from these. The batch begun here is ended in importThreadDidEnd, after the
// thread has finished.
void KvCImportQIFManager::importDataWithSettings() {
  onMainThread([this] {
    if (KvCTransactionsManager* manager = transactionsManager()) manager->beginBatchImport();
  });
  createCategoryObjectsFromTemporaryCategoryObjects();
  createAccountObjectsFromTemporaryAccountObjects();
  createEntryObjectsFromTemporaryEntryObjects();
  QThread* self = QThread::currentThread();
  // Queued and not blocking: importThreadDidEnd waits for this very thread to finish, so waiting
  // here for that call to return would leave the two threads waiting for each other.
  QMetaObject::invokeMethod(
      this, [this, self] { importThreadDidEnd(self); }, Qt::QueuedConnection);
}

void KvCImportQIFManager::importThreadDidEnd(QThread* thread) {
  if (!importThread_ || importThread_.get() != thread) return;
  // The call can arrive while the thread is still returning from its function, and a QThread must
  // not be destroyed while it runs. The wait therefore comes before the reset.
  importThread_->wait();
  // Comes before the test of tearingDown_, so the batch is also ended when the importer is going
  // away; the window, the warning and finishImport are then left out.
  if (KvCTransactionsManager* manager = transactionsManager()) manager->endBatchImport();
  importThread_.reset();
  if (tearingDown_) return;
  if (KvCImportQIFGuiCtrlProtocol* gui = guiCtrl()) gui->dismissImportProgress();
  if (const KvErrorPtr unread = unreadRecords_.warning()) {
    KvError::addErrorToLogger(unread);
    if (KvCOpenDatabaseManager* database = openDatabaseManager()) database->presentError(unread);
  }
  finishImport();
}

// Builds a progress report from the values that are given: a negative maximum or count, a value of
// -1 or less, or an empty subtitle leaves its key out. Zero counts as given. The call in
// objectDone passes -1 and an empty subtitle, so its report holds just EntriesImported and
// BarValue.
QVariantMap
KvCImportQIFManager::progressDictionaryWithMaxEntriesCurrentImportedEntriesProgressValueSubTitle(
    qint64 maximum, qint64 count, double value, const QString& subtitle) {
  QVariantMap info;
  if (maximum >= 0) info.insert(QStringLiteral("MaxEntries"), maximum);
  if (count >= 0) info.insert(QStringLiteral("EntriesImported"), count);
  if (value > -1) info.insert(QStringLiteral("BarValue"), value);
  if (!subtitle.isEmpty()) info.insert(QStringLiteral("Subtitle"), subtitle);
  return info;
}

// Every report blocks the import thread until the window has been updated, so the time noted here
// is what objectDone uses to space the reports out.
void KvCImportQIFManager::postProgress(const QVariantMap& info) {
  lastProgressMs_ = qifNowMs();
  onMainThread([this, info] {
    if (KvCImportQIFGuiCtrlProtocol* gui = guiCtrl()) gui->updateProgressWithInfo(info);
  });
}

// Sets the counters for a new phase and reports at once, without regard to the 100 ms spacing, so
// the new title and total are shown even for a very short phase. Without resetBar the first report
// repeats the bar value of the phase before; the first objectDone then computes it anew.
void KvCImportQIFManager::beginPhase(qint64 total, const QString& subtitle, bool resetBar) {
  countOfObjectsImported_ = 0;
  countOfObjectsToImport_ = total;
  if (resetBar) progressValue_ = 0;
  postProgress(progressDictionaryWithMaxEntriesCurrentImportedEntriesProgressValueSubTitle(
      total, 0, progressValue_, subtitle));
}

// Counts one finished object and derives the bar value from it, for example 250 of 1000 gives
// 0.25. A total of zero gives 1 and avoids the division.
void KvCImportQIFManager::objectDone() {
  ++countOfObjectsImported_;
  progressValue_ = countOfObjectsToImport_ > 0
                       ? double(countOfObjectsImported_) / double(countOfObjectsToImport_)
                       : 1;
  // The counters are already up to date here, so a report left out loses nothing: the next one
  // carries the current figures. The last objects of a phase may go without a report of their own.
  if (qifNowMs() - lastProgressMs_ < 100) return;
  postProgress(progressDictionaryWithMaxEntriesCurrentImportedEntriesProgressValueSubTitle(
      -1, countOfObjectsImported_, progressValue_, QString()));
}

// ---------------------------------------------------------------------------------------------
// Phase 1: categories.

void KvCImportQIFManager::createCategoryObjectsFromTemporaryCategoryObjects() {
  // A setting that is absent reads as false. When this phase is left out, the records get no
  // realCategory here, and an entry without one is treated in createAndImportEntry like an entry
  // that names no category.
  if (topCategories_.isEmpty() ||
      !settingsForImport_.value(QStringLiteral("ImportCategories")).toBool())
    return;
  // The total counts top categories only. The categories below them are created within the step of
  // their top category and do not move the bar.
  beginPhase(topCategories_.size(), QStringLiteral("_IMPORT_QIF_PROGRESS_CATEGORIES_TITLE"), true);
  for (KvCImportQIFCategoryObject* category : std::as_const(topCategories_)) {
    onMainThread([this, category] { createAndImportCategory(category); });
    objectDone();
  }
}

// Finds or creates one top category and then everything below it. It works on database objects and
// so has to be called on the main thread.
void KvCImportQIFManager::createAndImportCategory(KvCImportQIFCategoryObject* category) {
  KvCCategoryManager* manager = categoryManager();
  kvp::ManagedObjectContext* context =
      openDatabaseManager() ? openDatabaseManager()->managedObjectContext() : nullptr;
  if (!manager || !context) return;
  kvp::FetchRequest request;
  request.setEntityName(QStringLiteral("Category"));
  // The condition on super_category keeps a category of the same name further down the tree from
  // being taken for the top one.
  request.setPredicate(kvp::Predicate::format(
      QStringLiteral("name == %@ AND super_category == nil"), category->name));
  KvCDCategory* real = nullptr;
  // A failed fetch counts as no match. Of several matches the first one that is not deleted is
  // taken.
  for (kvp::ManagedObject* object :
       context->executeFetchRequest(request).value_or(QList<kvp::ManagedObject*>()))
    if (auto* found = dynamic_cast<KvCDCategory*>(object); found && !found->isDeleted()) {
      real = found;
      break;
    }
  // Keywords and a random colour go to new categories only; a category that was already there
  // keeps its own.
  if (!real) {
    real = manager->addNewCategoryWithNameSuperCategory(category->name, nullptr);
    if (real) {
      manager->changeKeywordsForCategory(category->keywords, real);
      manager->changeColorForCategory(KvColor::randomColorWithAlpha(1.0), real);
    }
  }
  // Entries and splits reach the database category through this pointer. It stays null when the
  // creation failed, and the categories below are then not created either.
  category->realCategory = real;
  if (real) createSubcatsFromArrayInRealCat(category->subCategories, real);
}

// Finds or creates the categories of the list under the given parent, and then all levels below. A
// parent is settled before its children are put on the stack, so each record popped comes with an
// existing super category.
void KvCImportQIFManager::createSubcatsFromArrayInRealCat(
    const QList<KvCImportQIFCategoryObject*>& list, KvCDCategory* parent) {
  KvCCategoryManager* manager = categoryManager();
  if (!manager || !parent) return;
  // Depth first in list order, without recursion: a path may be thousands of levels deep.
  std::vector<std::pair<KvCImportQIFCategoryObject*, KvCDCategory*>> pending;
  // Pushed in reverse because the stack is taken from its end. For a list A, B where A has the
  // children a1 and a2, B and A are pushed, A is popped, then a2 and a1 go on top of B, which
  // gives the order A, a1, a2, B.
  for (auto it = list.crbegin(); it != list.crend(); ++it) pending.emplace_back(*it, parent);
  while (!pending.empty()) {
    // The pair is copied out before pop_back destroys it; a reference would be left dangling.
    auto [record, superCategory] = pending.back();
    pending.pop_back();
    KvCDCategory* real = nullptr;
    // Names are compared under this one parent only, so the same name may occur in different
    // branches.
    for (KvCDCategory* existing :
         superCategory->relatedObjectsAs<KvCDCategory>(QStringLiteral("sub_categories")))
      if (existing && !existing->isDeleted() && existing->name() == record->name) {
        real = existing;
        break;
      }
    if (!real) {
      real = manager->addNewCategoryWithNameSuperCategory(record->name, superCategory);
      if (real) {
        manager->changeKeywordsForCategory(record->keywords, real);
        manager->changeColorForCategory(KvColor::randomColorWithAlpha(1.0), real);
      }
    }
    record->realCategory = real;
    // Without a database category there is nothing to attach the children to, so the whole branch
    // below is left out.
    if (!real) continue;
    for (auto it = record->subCategories.crbegin(); it != record->subCategories.crend(); ++it)
      pending.emplace_back(*it, real);
  }
}

// ---------------------------------------------------------------------------------------------
// Phase 2: accounts.

void KvCImportQIFManager::createAccountObjectsFromTemporaryAccountObjects() {
  if (accounts_.empty()) return;
  beginPhase(qint64(accounts_.size()), QStringLiteral("_IMPORT_QIF_PROGRESS_ACCOUNTS_TITLE"),
             false);
  // The index ties a record to its tick, its currency and its mapping, which are kept in separate
  // lists. It must advance for every record, unticked ones included.
  accountImportIndex_ = 0;
  for (const auto& account : accounts_) {
    KvCImportQIFAccountObject* record = account.get();
    const qsizetype index = accountImportIndex_;
    onMainThread([this, record, index] { createAndImportAccount(record, index); });
    ++accountImportIndex_;
    objectDone();
  }
}

// Decides what the record at this index stands for in the database: nothing, a chosen account, or
// a newly created one.
void KvCImportQIFManager::createAndImportAccount(KvCImportQIFAccountObject* account,
                                                 qsizetype index) {
  // An account the user did not tick brings nothing: neither an account nor its entries.
  if (index >= checkArray_.size() || !checkArray_[index]) {
    // The entries phase reads this flag and passes over the records of the account. An index
    // beyond the end of the ticks counts as not ticked.
    account->importThisAccount = false;
    return;
  }
  account->importThisAccount = true;
  // A missing or unknown currency number leaves the record's currency code as it was.
  if (index < currencies_.size())
    if (const auto currency =
            KvCCurrencyManager::sharedManager().currencyForIsoNum(quint64(currencies_[index])))
      account->currencyCode = currency->iso_code();
  // Values from 2 up name a database account, shifted by two: 2 is the first in the list, 5 the
  // one at index 3. Lower values, and a missing mapping, go on to the comparison by title and, if
  // none matches, to a new account.
  const qint64 mapping = mapping_ && index < mapping_->size() ? (*mapping_)[index] : 0;
  if (mapping >= 2) {
    // A position outside the list (a window out of step) maps to nothing.
    if (mapping - 2 < availableDatabaseAccounts_.size())
      account->realAccount = availableDatabaseAccounts_[mapping - 2];
    return;
  }
  for (KvCDAccount* existing : std::as_const(availableDatabaseAccounts_))
    if (existing->title() == account->name) return;
  KvCAccountsManager* manager = accountsManager();
  if (!manager) return;
  KvCDAccount* created = manager->addNewAccountToAccountList(nullptr);
  if (!created) return;
  manager->changeTitleForAccount(account->name, created);
  manager->changeCurrencyForAccount(account->currencyCode, created);
  account->realAccount = created;
  // Lets createAndImportEntry tell an account made by this import from an existing one: only the
  // former takes its start amount from the file.
  account->realAccountCreated = true;
}

// ---------------------------------------------------------------------------------------------
// Phase 3: entries.

std::array<QString, 4> KvCImportQIFManager::targetTextsForEntry(
    const KvCImportQIFEntryObject& entry) const {
  // Fields by position: PAYEE, MEMO, ADDRESS, NUMBER; each target takes its fields in its
  // own order.
  const std::array<const std::optional<QString>*, 4> fields{&entry.remittee, &entry.name,
                                                            &entry.comment, &entry.checkNumber};
  // Each row begins with the target's own field, and the others follow by position. With the memo
  // assigned to the payee, payee "Shop" and memo "Milk" give "Shop Milk" for the payee and an
  // empty memo.
  static constexpr int kOrder[4][4] = {{0, 1, 2, 3}, {1, 0, 2, 3}, {2, 0, 1, 3}, {3, 0, 1, 2}};
  static const QString kSeparators[4] = {QStringLiteral(" "), QStringLiteral(" "),
                                         QStringLiteral("\n"), QStringLiteral(" ")};
  std::array<QString, 4> texts;
  for (int target = 0; target < 4; ++target)
    for (const int field : kOrder[target]) {
      // A field without an assignment stays with the target of its own position. As each field has
      // exactly one target, its text appears in one result only.
      if (advancedAssignments_.value(field, field) != target || !*fields[size_t(field)]) continue;
      if (!texts[size_t(target)].isEmpty()) texts[size_t(target)] += kSeparators[target];
      texts[size_t(target)] += **fields[size_t(field)];
    }
  return texts;
}

// Collects the fields the record has; absent ones get no key. By the time of its calls the texts
// are those already spread over their targets, while date and amount are still the text from the
// file.
QVariantMap KvCImportQIFManager::importDataDictionaryForEntry(
    const KvCImportQIFEntryObject& entry) const {
  QVariantMap data;
  auto put = [&data](const char* key, const std::optional<QString>& text) {
    if (text) data.insert(QLatin1String(key), *text);
  };
  put("date", entry.date);
  put("amount", entry.amount);
  put("check_number", entry.checkNumber);
  put("name", entry.name);
  put("remittee", entry.remittee);
  put("comment", entry.comment);
  return data;
}

// Keeps the amount as the text of the file, not the value whose sign may have been turned for the
// database.
QVariantMap KvCImportQIFManager::importDataDictionaryForSplitEntry(
    const KvCImportQIFSplitEntryObject& split) {
  QVariantMap data;
  if (split.amount) data.insert(QStringLiteral("amount"), *split.amount);
  if (split.name) data.insert(QStringLiteral("name"), *split.name);
  return data;
}

namespace {

// The entries of the database by import identifier, for the duplicate tests of one file: all
// of them are made before the first entry of the file is created, so one look-up serves all.
// Only identifiers in `wanted` (those of the file's records) are kept.
QHash<QString, QList<KvCDEntry*>> qifEntriesByIdentifier(kvp::ManagedObjectContext* context,
                                                         const QSet<QString>& wanted) {
  // The result holds database objects, so it has to be made and used on the main thread. Without a
  // context or after a failed fetch it is empty, and then no record counts as a duplicate.
  QHash<QString, QList<KvCDEntry*>> index;
  if (!context) return index;
  kvp::FetchRequest request;
  request.setEntityName(QStringLiteral("Entry"));
  request.setPredicate(kvp::Predicate::format(QStringLiteral("import_data_identifier != nil")));
  kvp::StoreError error;
  const std::optional<QList<kvp::ManagedObject*>> found =
      context->executeFetchRequest(request, &error);
  if (!found) {
    qWarning().noquote() << error.description();
    return index;
  }
  for (kvp::ManagedObject* object : *found)
    if (auto* entry = dynamic_cast<KvCDEntry*>(object); entry && !entry->isDeleted()) {
      QString identifier = entry->import_data_identifier();
      // The identifier is tested first and moved afterwards, as it is not usable after the move.
      // Several entries may share one identifier, hence a list for each.
      if (wanted.contains(identifier)) index[std::move(identifier)].append(entry);
    }
  return index;
}

}  // namespace

// Works in three steps: every record is read and prepared, then all are compared with the
// database, then those left are created by date. Reading runs on the import thread; whatever
// touches database objects is handed over.
void KvCImportQIFManager::createEntryObjectsFromTemporaryEntryObjects() {
  if (entries_.empty()) return;
  const bool mark = settingsForImport_.value(QStringLiteral("MarkImportedEntries")).toBool();
  const bool inactive = settingsForImport_.value(QStringLiteral("MarkEntriesAsInactive")).toBool();
  // The map is searched by the exact key, so this spelling has to be the one the settings are
  // filled with.
  const bool autoCategory = settingsForImport_.value(QStringLiteral("AutoAssingCategory")).toBool();
  realCreatedTransferEntries_.clear();
  createdTransfersByAccountAndAmount_.clear();
  // A second batch inside the one of importDataWithSettings, ended at the bottom of this method. A
  // return added in between would have to end it too.
  onMainThread([this] {
    if (KvCTransactionsManager* manager = transactionsManager()) manager->beginBatchImport();
  });
  const quint64 dateFormat = currentDateFormat_;
  const quint64 numberFormat = currentNumberFormat_;

  // Preparation: dates, amounts, transfers, texts.
  std::vector<KvCImportQIFEntryObject*> candidates;
  std::vector<KvCDAccount*> targets;
  unreadRecords_ = KvCImportUnreadRecords();
  std::map<KvCDAccount*, KvCAmountCharacters::LandingCurrency> landings;
  qsizetype number = 0;
  for (const auto& owned : entries_) {
    KvCImportQIFEntryObject* entry = owned.get();
    // Counted before any record is passed over, so the number in a message is the record's
    // position among all entries of the file.
    ++number;
    if (entry->account && !entry->account->importThisAccount) continue;
    entry->realDate = entry->date ? dateFromString(*entry->date, dateFormat) : std::nullopt;
    KvCImportQIFAccountObject* transfer = nullptr;
    if (entry->transferAccountName) transfer = getAccountForName(*entry->transferAccountName);
    // createAndImportEntry picks the account by the same rule. The two must agree, as the amount
    // is read in this account's currency and the duplicate test looks in this account.
    KvCDAccount* target = entry->account && entry->account->realAccount
                              ? entry->account->realAccount
                              : accountForImport_;
    // The amount is read in the currency of the account it lands in, asked on the main thread
    // once per account.
    KvCAmountCharacters::LandingCurrency landing;
    if (target) {
      auto known = landings.find(target);
      if (known == landings.end()) {
        onMainThread([&landing, target] {
          landing = KvCCurrencyManager::landingCurrencyForIsoCode(target->currency());
        });
        known = landings.emplace(target, landing).first;
      }
      landing = known->second;
    }
    // A record without a readable date or amount is left out and told at the end.
    const std::optional<kvp::Decimal> amount =
        entry->amount ? amountFromString(*entry->amount, numberFormat, landing) : std::nullopt;
    // One reason is given for each record, the date before the amount. An amount that is empty or
    // all blanks counts as missing, not as unreadable, since all_of is true for an empty text.
    if (!entry->realDate || !amount || amount->isNaN()) {
      QString reason;
      if (!entry->date)
        reason = KvCImportUnreadRecords::noDate();
      else if (!entry->realDate)
        reason = KvCImportUnreadRecords::unreadableDate(*entry->date);
      else if (!entry->amount || std::all_of(entry->amount->cbegin(), entry->amount->cend(),
                                             KvCAmountCharacters::isBlank))
        reason = KvCImportUnreadRecords::noAmount();
      else
        reason = unreadableAmountReason(*entry->amount, landing);
      unreadRecords_.add(KvCImportUnreadRecords::recordAtLine(number, entry->line), reason);
      continue;
    }
    // Rounded before the identifier is made, so that the identifier, the duplicate test and the
    // created entry all rest on the same value: 12.344 counts as 12.34 in all three.
    entry->realAmount = amount->rounded(2);
    entry->importIdentifier =
        KvCImportCSVEntryObject::importIdentifierForDateAmount(entry->realDate, entry->realAmount);
    // Stands after the reading on purpose of order: an unreadable record is reported even when
    // there is no account for it to land in.
    if (!target) continue;
    // All four texts are worked out before any field is overwritten below, because they are made
    // from these same fields.
    const std::array<QString, 4> texts = targetTextsForEntry(*entry);
    // An empty text becomes no value, so createAndImportEntry leaves that property of the new
    // entry alone.
    auto noneIfEmpty = [](const QString& text) {
      return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    };
    entry->markTransaction = mark;
    entry->isInactive = inactive;
    entry->transferAccount = transfer;
    entry->remittee = noneIfEmpty(texts[0]);
    entry->name = noneIfEmpty(texts[1]);
    entry->comment = noneIfEmpty(texts[2]);
    entry->checkNumber = noneIfEmpty(texts[3]);
    for (KvCImportQIFSplitEntryObject& split : entry->splits) {
      split.transferAccount =
          split.transferAccountName ? getAccountForName(*split.transferAccountName) : nullptr;
      split.realAmount.reset();
      // In a withdrawal the signs of the splits are turned: an entry of -50 with splits of -30 and
      // -20 gets split amounts of 30 and 20. A split whose amount can't be read keeps no value,
      // but it is still created.
      if (split.amount)
        if (const std::optional<kvp::Decimal> value =
                amountFromString(*split.amount, numberFormat, landing);
            value && !value->isNaN())
          split.realAmount = entry->realAmount->isNegative() ? value->negated() : *value;
    }
    // The two lists run in parallel: the duplicate test finds the account of candidate k at
    // targets[k].
    candidates.push_back(entry);
    targets.push_back(target);
  }

  // Duplicate tests, all before the first creation: records of one file are never
  // duplicates of each other.
  std::vector<char> duplicate(candidates.size(), 0);
  QSet<QString> wanted;
  wanted.reserve(qsizetype(candidates.size()));
  for (const KvCImportQIFEntryObject* entry : candidates) wanted.insert(entry->importIdentifier);
  QHash<QString, QList<KvCDEntry*>> known;
  onMainThread([this, &known, &wanted] {
    known = qifEntriesByIdentifier(
        openDatabaseManager() ? openDatabaseManager()->managedObjectContext() : nullptr, wanted);
  });
  // With 1200 candidates the ranges are 0 to 500, 500 to 1000 and 1000 to 1200, the end not
  // included.
  for (size_t start = 0; start < candidates.size(); start += kQIFHandOverSize) {
    const size_t end = std::min(candidates.size(), start + kQIFHandOverSize);
    onMainThread([&, start, end] {
      for (size_t k = start; k < end; ++k) {
        const KvCImportQIFEntryObject& entry = *candidates[k];
        const QString& identifier = entry.importIdentifier;
        const QDateTime first = KvHelper::helper()->getFirstDayTimeOfDay(*entry.realDate);
        const QDateTime last = KvHelper::helper()->getLastDayTimeOfDay(*entry.realDate);
        // An equal identifier only narrows the search; account, day and amount must agree as well.
        // An entry whose amount was edited after its import is therefore no duplicate any more. A
        // match is not used up, so one existing entry can mark several records.
        for (KvCDEntry* existing : known.value(identifier)) {
          if (existing->isDeleted() || KvCTransactionsManager::accountOf(existing) != targets[k])
            continue;
          const KvCDDayBalance* day = existing->day_balance();
          if (!day || day->date() < first || day->date() > last) continue;
          if (existing->amount() != *entry.realAmount) continue;
          duplicate[k] = 1;
          break;
        }
      }
    });
  }
  // From here on the positions no longer correspond to those in targets, which is why
  // createAndImportEntry works out the account again.
  std::vector<KvCImportQIFEntryObject*> kept;
  for (size_t k = 0; k < candidates.size(); ++k)
    if (!duplicate[k]) kept.push_back(candidates[k]);
  unreadRecords_.setOthers(qsizetype(kept.size()), qsizetype(candidates.size() - kept.size()));

  // Creation, earliest first.
  std::stable_sort(kept.begin(), kept.end(),
                   [](const auto* a, const auto* b) { return *a->realDate < *b->realDate; });
  beginPhase(qint64(kept.size()), QStringLiteral("_IMPORT_QIF_PROGRESS_ENTRIES_TITLE"), false);
  // The import data of each record are archived on helper threads ahead of its hand-over:
  // archiving was a large part of creating an entry on the main thread.
  for (KvCImportQIFEntryObject* entry : kept)
    entry->importData = importDataDictionaryForEntry(*entry);
  // The helper function refers to kept by reference, so the list must not be changed or reordered
  // from here on. It is declared before this object and so outlives it.
  KvCImportAhead ahead(qsizetype(kept.size()), [&kept](qsizetype begin, qsizetype end) {
    for (qsizetype k = begin; k < end; ++k)
      kept[size_t(k)]->importDataArchive = KvCDBasisEntry::importDataArchiveForDataSource(
          kept[size_t(k)]->importData, kQIFDataSource);
  });
  for (size_t start = 0; start < kept.size(); start += kQIFHandOverSize) {
    const size_t end = std::min(kept.size(), start + kQIFHandOverSize);
    // The main thread reads the archives of this range next, so they have to be finished before
    // the hand-over.
    ahead.waitFor(qsizetype(end));
    onMainThread([&, start, end] {
      for (size_t k = start; k < end; ++k) createAndImportEntry(kept[k]);
    });
    // Counted after the hand-over has returned, so the figures cover entries that were dealt with,
    // in steps of up to 500.
    for (size_t k = start; k < end; ++k) objectDone();
  }
  // createAndImportEntry gathers these entries. They are passed on in one call once all are
  // created.
  const QList<KvCDBasisEntry*> uncategorised = entriesForAutoCatAssignment();
  if (!uncategorised.isEmpty() && autoCategory)
    onMainThread([this, &uncategorised] {
      if (KvCCategoryManager* manager = categoryManager())
        manager->autoCategoryForTransactions(uncategorised);
    });
  // The pointers to created entries serve this run only and are dropped before the inner batch
  // ends.
  onMainThread([this] {
    realCreatedTransferEntries_.clear();
    createdTransfersByAccountAndAmount_.clear();
    if (KvCTransactionsManager* manager = transactionsManager()) manager->endBatchImport();
  });
}

// Files a created transfer under its own account and amount, where takeOtherSideOfCreatedTransfer
// looks for it. The amount is normalized because 50 and 50.00 are equal but would give different
// texts. A split of 30 is filed under -30.
void KvCImportQIFManager::rememberCreatedTransfer(KvCDBasisEntry* object) {
  realCreatedTransferEntries_.append(object);
  auto* split = dynamic_cast<KvCDSplitEntry*>(object);
  auto* owner = split ? split->entry() : dynamic_cast<KvCDEntry*>(object);
  if (!owner) return;
  // A split's amount counts negated (its sign is that of its transaction's withdrawal).
  const kvp::Decimal amount = split ? split->amount().negated() : owner->amount();
  createdTransfersByAccountAndAmount_.insert(
      {KvCTransactionsManager::accountOf(object), amount.normalized().toString()}, object);
}

// Tells whether the record is the second listing of a transfer created earlier in this run. If
// Checking listed -50 to Savings, that entry is filed under Checking and -50. The listing of
// Savings then has account Savings, other Checking and amount 50; it looks for Checking and -50,
// finds the entry and needs none of its own.
bool KvCImportQIFManager::takeOtherSideOfCreatedTransfer(const KvCImportQIFEntryObject& entry,
                                                         KvCDAccount* account, KvCDAccount* other) {
  // Two listings of one transfer name each other's accounts, fall on one day and carry opposite
  // amounts; their memos often differ ("Transfer to Savings" / "Transfer from Checking"), so the
  // title only chooses among several transfers that fit. Each created transfer stands for one
  // listing of the other account and is taken by it.
  const kvp::Decimal opposite = entry.realAmount->negated();
  const QPair<const KvCDAccount*, QString> key{other, opposite.normalized().toString()};
  const QString title = entry.name.value_or(QString());
  KvCDBasisEntry* chosen = nullptr;
  for (KvCDBasisEntry* object : createdTransfersByAccountAndAmount_.values(key)) {
    if (object->isDeleted() || KvCTransactionsManager::accountOf(object) != other) continue;
    // The other end must lie in the account of this record; otherwise the transfer went to a third
    // account that happens to share amount and day.
    const KvCDBasisEntry* counterpart = object->transfer_entry();
    if (!counterpart || counterpart->isDeleted() ||
        KvCTransactionsManager::accountOf(counterpart) != account)
      continue;
    auto* split = dynamic_cast<KvCDSplitEntry*>(object);
    auto* owner = split ? split->entry() : dynamic_cast<KvCDEntry*>(object);
    if (!owner || !owner->day_balance()) continue;
    const kvp::Decimal amount = split ? split->amount().negated() : owner->amount();
    if (amount != opposite) continue;
    // The comparison is exact to the moment, so realDate has to be the first moment of its day.
    if (KvHelper::helper()->getFirstDayTimeOfDay(owner->day_balance()->date()) != *entry.realDate)
      continue;
    // Transfers that fit alike are interchangeable; an equal title picks one of them.
    const QString objectTitle = split ? split->title() : owner->title();
    // The first one that fits is kept, and one with an equal title replaces it and ends the
    // search.
    if (!chosen || objectTitle == title) chosen = object;
    if (objectTitle == title) break;
  }
  if (!chosen) return false;
  // Taken out so that it can't answer a second time: two transfers of 50 on one day need two
  // listings on the other side, and a third listing is imported as an entry of its own.
  createdTransfersByAccountAndAmount_.remove(key, chosen);
  return true;
}

// Turns one prepared record into a database entry with its splits and transfers. It relies on
// realDate and realAmount being set, which holds for all records that pass the preparation, and
// has to run on the main thread.
void KvCImportQIFManager::createAndImportEntry(KvCImportQIFEntryObject* entry) {
  KvCTransactionsManager* manager = transactionsManager();
  if (!manager) return;
  KvCDAccount* account = entry->account && entry->account->realAccount ? entry->account->realAccount
                                                                       : accountForImport_;
  KvCDAccount* other = entry->transferAccount ? entry->transferAccount->realAccount : nullptr;
  // A record that names its own account as the transfer target creates no entry. An account that
  // existed before the import keeps its start amount.
  if (account && other == account) {
    // The opening balance of the account the record lists.
    if (entry->transferAccount->realAccountCreated)
      if (KvCAccountsManager* accounts = accountsManager())
        accounts->changeStartAmountForAccount(*entry->realAmount, account);
    return;
  }
  // Has to come before the creation, or a transfer listed by both accounts would be entered twice.
  if (other && takeOtherSideOfCreatedTransfer(*entry, account, other)) return;
  if (!account) return;
  KvCDEntry* created = manager->addNewTransactionWithDateAmountToAccount(
      *entry->realDate, *entry->realAmount, account);
  if (!created) return;
  if (entry->name) manager->setTitleForTransaction(*entry->name, created);
  if (entry->comment) manager->changeCommentForTransaction(*entry->comment, created);
  if (entry->checkNumber) manager->changeCheckNumberForTransaction(*entry->checkNumber, created);
  KvCDCategory* category = entry->category ? entry->category->realCategory : nullptr;
  // A category that has no database counterpart, for example because categories were not imported,
  // counts as none and leaves the entry open for a guessed one.
  if (category) {
    manager->changeCategoryToForTransaction(category, created);
  } else if (!entry->transferAccountName) {
    // Only an entry without a category gets a guessed one: a transfer (its "L" value names an
    // account) carries none.
    const QMutexLocker locker(&lock_);
    entriesForAutoCatAssignment_.append(created);
  }
  if (entry->remittee) manager->changeTransferTextForEntry(*entry->remittee, created);
  manager->setFlagNewImportToForTransaction(entry->markTransaction, created);
  manager->changeActiveStateToForTransaction(!entry->isInactive, created);
  manager->changeReconcileStateToForTransaction(entry->isCleared ? 2 : 0, created);
  // This is what the duplicate test of a later import searches for.
  created->setImport_data_identifier(entry->importIdentifier);
  // The archive made ahead holds the import data the record has now (nothing changes them
  // after the preparation; compared all the same, as they are cheap to make).
  const QVariantMap importData = importDataDictionaryForEntry(*entry);
  created->setImportDataArchiveForDataSource(
      importData == entry->importData ? entry->importDataArchive : QByteArray(), importData,
      kQIFDataSource);

  // The other end of a transfer is created by the manager and not from a record. Giving it an
  // identifier from its own date and amount lets the duplicate test find it when the other
  // account's file is imported later.
  auto identifyCounterpart = [](KvCDBasisEntry* counterpart) {
    auto* split = dynamic_cast<KvCDSplitEntry*>(counterpart);
    auto* owner = split ? split->entry() : dynamic_cast<KvCDEntry*>(counterpart);
    if (!owner) return;
    const kvp::Decimal amount = split ? split->amount() : owner->amount();
    counterpart->setImport_data_identifier(
        KvCImportCSVEntryObject::importIdentifierForDateAmount(owner->date(), amount));
  };
  bool splitTransferred = false;
  for (const KvCImportQIFSplitEntryObject& record : entry->splits) {
    KvCDSplitEntry* split = manager->addNewSplitToTransaction(created);
    if (!split) continue;
    if (record.name) manager->setTitleForSplit(*record.name, split);
    if (record.category && record.category->realCategory)
      manager->changeCategoryToForSplit(record.category->realCategory, split);
    // Set before the transfer is made, because rememberCreatedTransfer files the split under the
    // amount it has at that moment.
    if (record.realAmount) manager->changeAmountToForSplit(*record.realAmount, split);
    if (record.transferAccount && record.transferAccount->realAccount) {
      KvErrorPtr error;
      // A refused transfer is not remembered: the other account's listing must then be
      // imported on its own, not skipped as this one's counterpart.
      if (KvCDBasisEntry* counterpart = manager->transferEntryToAccountError(
              split, record.transferAccount->realAccount, &error)) {
        identifyCounterpart(counterpart);
        rememberCreatedTransfer(split);
        splitTransferred = true;
      }
    }
    // Made from the date of the entry and the split's own amount, as a split has no date in the
    // file.
    split->setImport_data_identifier(
        KvCImportCSVEntryObject::importIdentifierForDateAmount(entry->realDate, record.realAmount));
    split->setImportDataDictionaryForDataSource(importDataDictionaryForSplitEntry(record),
                                                QStringLiteral("qif_transaction"));
  }
  // The entry as a whole is transferred only if none of its splits was; otherwise the same money
  // would be moved twice. The other account can't be the entry's own here, since that case
  // returned above.
  if (!splitTransferred && other) {
    KvErrorPtr error;
    if (KvCDBasisEntry* counterpart =
            manager->transferEntryToAccountError(created, other, &error)) {
      identifyCounterpart(counterpart);
      rememberCreatedTransfer(created);
    }
  }
}
