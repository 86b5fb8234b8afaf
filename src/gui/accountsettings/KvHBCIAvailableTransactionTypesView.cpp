/*
 * Lists the bank jobs an account can use, as rows under four headings. The codes both the account
 * and the program support are turned into an ordered list, with markers for missing basic jobs;
 * each entry then becomes a row in the group its prefix selects. Headings and rows share the group
 * number as index, and layoutSubviews stacks the groups that have rows. Building only appends, so
 * the old rows must be removed before each rebuild.
 */
#include "KvHBCIAvailableTransactionTypesView.h"

#include <QtCore/QVariantMap>

#include <cmath>

#include "FontTable.h"
#include "KavaroHBCIController.h"
#include "KvCOnlineManager.h"
#include "KvHBCIAvailableTransactionTypeView.h"
#include "KvLabel.h"
#include "Localization.h"

namespace {

const QString kJobSegmentKey = QStringLiteral("JobSegmentKey");
const QString kAvailableKey = QStringLiteral("Available");
const QString kStatements = QStringLiteral("HKKAZ");
const QString kBalance = QStringLiteral("HKSAL");
const QString kCardStatements = QStringLiteral("DKKKS");
const QString kCardBalance = QStringLiteral("DKKKU");

struct GroupPrefix {
  const char* prefix;
  KvHBCIAvailableTransactionTypesView::JobType type;
};

using Type = KvHBCIAvailableTransactionTypesView::JobType;
// Maps a code's prefix to its group. A prefix listed here also needs a step in
// rowsForAvailableJobs, and the reverse: without a step the code never enters the list, without a
// group its row is skipped.
constexpr GroupPrefix kGroupPrefixes[] = {
    {"HKSPA", Type::Sepa},    {"HKCD", Type::Sepa},    {"HKCS", Type::Sepa},
    {"HKCC", Type::Sepa},     {"HKCUM", Type::Sepa},   {"HKKAZ", Type::General},
    {"HKSAL", Type::General}, {"HKDA", Type::Legacy},  {"HKTU", Type::Legacy},
    {"HKUEB", Type::Legacy},  {"HKUMB", Type::Legacy}, {"HKTAB", Type::Other},
    {"HKWPD", Type::Other},   {"HKPAE", Type::Other},  {"DKKK", Type::Other},
};

// The build steps after the general list: the prefixes in the order their rows are made.
constexpr const char* kSepaSteps[] = {"HKCD", "HKCS", "HKSPA", "HKCC", "HKCUM"};
// These steps run after the remaining card jobs, so within the last group the card rows come
// before HKPAE, HKTAB and HKWPD.
constexpr const char* kLaterSteps[] = {"HKDA", "HKTU", "HKUEB", "HKUMB", "HKPAE", "HKTAB", "HKWPD"};

// The order must follow the values of JobType, because headings_ is filled by position here and
// read by type in headingOfGroup.
const char* const kHeadingKeys[] = {
    "_ACC_SETTINGS_GENERAL_TRANSACTIONS_TITLE", "_ACC_SETTINGS_SEPA_TRANSACTIONS_TITLE",
    "_ACC_SETTINGS_LEGACY_TRANSACTIONS_TITLE", "_ACC_SETTINGS_OTHER_TRANSACTIONS_TITLE"};

// Stands for a basic job the account lacks. Being a map, it can be told apart from the plain
// strings used for available jobs.
QVariantMap marker(const QString& code) { return {{kJobSegmentKey, code}, {kAvailableKey, false}}; }

}  // namespace

KvHBCIAvailableTransactionTypesView::KvHBCIAvailableTransactionTypesView(
    KvCOnlineManager* onlineManager, KvCDAccount* account)
    : KvView(QRectF(0, 0, 10, 10)), onlineManager_(onlineManager) {
  for (int i = 0; i < 4; ++i) {
    auto* heading = new KvLabel(QRectF(0, 0, 10, 10));
    heading->setFont(kvp::FontTable::boldSystemFont(13));
    heading->setText(kvp::tr(kHeadingKeys[i]));
    heading->setLineBreakMode(0);
    addSubview(heading);
    headings_[i] = heading;
  }
  setAccount(account);
  if (!built_) updateGuiFromAccount();
}

void KvHBCIAvailableTransactionTypesView::setAccount(KvCDAccount* account) {
  // Accounts are compared by pointer, so setting the same one again keeps the rows even if its
  // jobs have changed; update() rebuilds them in that case.
  if (built_ && account == account_) return;
  removeAllRows();
  account_ = account;
  updateGuiFromAccount();
}

void KvHBCIAvailableTransactionTypesView::update() {
  removeAllRows();
  updateGuiFromAccount();
}

void KvHBCIAvailableTransactionTypesView::removeAllRows() {
  for (auto& group : groups_) {
    for (const auto& row : group)
      if (row) {
        // deleteLater leaves the row alive until control returns to the event loop; hiding it
        // first keeps it from showing among the new rows.
        row->hide();
        row->deleteLater();
      }
    group.clear();
  }
}

KvHBCIAvailableTransactionTypesView::JobType
KvHBCIAvailableTransactionTypesView::jobTypeForJobIdentifier(const QString& code) {
  // The first matching prefix decides: HKCCS matches HKCC and gives Sepa, DKKKU matches DKKK and
  // gives Other. None must not be used as an index into groups_ or headings_.
  if (code.isEmpty()) return None;
  for (const GroupPrefix& row : kGroupPrefixes)
    if (code.startsWith(QLatin1String(row.prefix))) return row.type;
  return None;
}

QStringList KvHBCIAvailableTransactionTypesView::jobsForHBCIPredicateKeyInAccountJobs(
    const QString& prefix, const QStringList& jobs) {
  QStringList result;
  // Every string starts with the empty string, so without this test an empty prefix would return
  // all jobs.
  if (prefix.isEmpty()) return result;
  for (const QString& job : jobs)
    if (job.startsWith(prefix)) result << job;
  return result;
}

// No value means the jobs could not be determined; rowsForAvailableJobs treats that like an empty
// list, which yields both markers.
std::optional<QStringList> KvHBCIAvailableTransactionTypesView::jobsAvailableInAccountAndKavaro()
    const {
  if (!onlineManager_ || !account_) return std::nullopt;
  const auto allowed = onlineManager_->hbciJobsAvailableForAccount(account_);
  if (!allowed) return std::nullopt;
  // The supported-job table is sorted, so the order inside a prefix is ascending and stable.
  QStringList jobs;
  for (const QString& code : KvCOnlineManager::hbciJobsSupportedByKavaroHBCI())
    if (allowed->contains(code)) jobs << code;
  return jobs;
}

// Available basic jobs come first, then markers, card jobs that replace a marker, SEPA, other
// cards and the later steps. For DKKKS, HKCCS and HKSAL, general starts as HKSAL plus a marker for
// HKKAZ; DKKKS removes that marker, and the result is HKSAL, DKKKS, HKCCS.
QVariantList KvHBCIAvailableTransactionTypesView::rowsForAvailableJobs(
    const std::optional<QStringList>& available) {
  const QStringList jobs = available.value_or(QStringList());
  QStringList basics = jobsForHBCIPredicateKeyInAccountJobs(kStatements, jobs);
  basics += jobsForHBCIPredicateKeyInAccountJobs(kBalance, jobs);
  const QStringList cards = jobsForHBCIPredicateKeyInAccountJobs(QStringLiteral("DKKK"), jobs);
  QVariantList general;
  for (const QString& code : basics) general << code;
  bool statementsMarker = false, balanceMarker = false;
  // This asks for the exact code, while basics was collected by prefix: a longer code that merely
  // starts with HKKAZ does not prevent the marker.
  if (!basics.contains(kStatements)) {
    general << marker(kStatements);
    statementsMarker = true;
  }
  if (!basics.contains(kBalance)) {
    general << marker(kBalance);
    balanceMarker = true;
  }
  QStringList restCards = cards;
  // Only removes the marker; the caller appends the card job at the end of general. The type test
  // leaves plain strings with the same code alone.
  const auto replaceMarker = [&general](const QString& code) {
    for (qsizetype i = 0; i < general.size(); ++i)
      if (general[i].typeId() == QMetaType::QVariantMap &&
          general[i].toMap().value(kJobSegmentKey).toString() == code) {
        general.removeAt(i);
        return;
      }
  };
  if (cards.contains(kCardStatements) && statementsMarker) {
    replaceMarker(kStatements);
    general << kCardStatements;
    // Taken out of the remaining cards so that the job does not get a second row further down.
    restCards.removeAll(kCardStatements);
  }
  if (cards.contains(kCardBalance) && balanceMarker) {
    replaceMarker(kBalance);
    general << kCardBalance;
    restCards.removeAll(kCardBalance);
  }
  QVariantList rows = general;
  for (const char* prefix : kSepaSteps)
    for (const QString& code : jobsForHBCIPredicateKeyInAccountJobs(QLatin1String(prefix), jobs))
      rows << code;
  for (const QString& code : restCards) rows << code;
  for (const char* prefix : kLaterSteps)
    for (const QString& code : jobsForHBCIPredicateKeyInAccountJobs(QLatin1String(prefix), jobs))
      rows << code;
  return rows;
}

void KvHBCIAvailableTransactionTypesView::updateGuiFromAccount() {
  built_ = true;
  buildViewsForAvailableJobs(rowsForAvailableJobs(jobsAvailableInAccountAndKavaro()));
  // Places the new rows at the current width but leaves this view's own height alone; the owner
  // gets the height from neededHeightForWidth.
  layoutSubviews();
}

void KvHBCIAvailableTransactionTypesView::buildViewsForAvailableJobs(const QVariantList& jobs) {
  for (const QVariant& job : jobs) {
    QString code;
    bool available = true;
    // A plain string is an available job, a map carries its own flag. An entry of another type
    // leaves the code empty, which maps to None and is skipped.
    if (job.typeId() == QMetaType::QString) {
      code = job.toString();
    } else if (job.typeId() == QMetaType::QVariantMap) {
      code = job.toMap().value(kJobSegmentKey).toString();
      available = job.toMap().value(kAvailableKey).toBool();
    }
    const JobType type = jobTypeForJobIdentifier(code);
    // A row that belongs to no group would never be shown: it is not made.
    if (type == None) continue;
    auto* row = new KvHBCIAvailableTransactionTypeView(QRectF(0, 0, 10, 10));
    // The interface's language; the bank's own (German) name only for a job without a text.
    row->setTransactionTypeTitle(kvp::Localization::localizedString(
        QStringLiteral("_HBCI_JOB_NAME_") + code, QStringLiteral("KvCoreLocalizable"),
        KavaroHBCIController::segmentCodeToName(code).value_or(code)));
    row->setTransactionTypeAvailable(available);
    row->setSegmentIdentifier(code);
    addSubview(row);
    // Qt keeps a child hidden when it is added to a parent that is already visible, until show()
    // is called.
    row->show();
    // Appending keeps the order of the list within each group, even where entries of different
    // groups alternate.
    groups_[type] << row;
  }
}

QList<KvHBCIAvailableTransactionTypeView*> KvHBCIAvailableTransactionTypesView::rowsOfGroup(
    JobType type) const {
  QList<KvHBCIAvailableTransactionTypeView*> rows;
  if (type == None) return rows;
  for (const auto& row : groups_[type])
    if (row) rows << row;
  return rows;
}

KvLabel* KvHBCIAvailableTransactionTypesView::headingOfGroup(JobType type) const {
  return type == None ? nullptr : headings_[type].data();
}

// Adds up the same gaps as layoutSubviews, 4 below a heading and 2 below a row: a heading of 16
// with two rows of 20 gives 20 + 22 + 22 = 64. Groups without rows add nothing.
std::optional<double> KvHBCIAvailableTransactionTypesView::neededHeightForWidth(
    double width) const {
  double height = 0;
  for (int i = 0; i < 4; ++i) {
    if (groups_[i].isEmpty() || !headings_[i]) continue;
    height += std::ceil(headings_[i]->currentNeededSizeForWidth(width).height()) + 4;
    for (const auto& row : groups_[i])
      if (row) height += std::ceil(row->neededSizeForWidth(width).height()) + 2;
  }
  return height;
}

void KvHBCIAvailableTransactionTypesView::setFrame(const QRectF& frame) {
  const bool changed = frame.size() != this->frame().size();
  KvView::setFrame(frame);
  if (changed) layoutSubviews();
}

void KvHBCIAvailableTransactionTypesView::setFrameSize(const QSizeF& size) {
  const bool changed = size != frame().size();
  KvView::setFrameSize(size);
  if (changed) layoutSubviews();
}

// y runs on across the groups, so an empty group hides its heading and takes no space. Rows must
// be measured at the same width they are given.
void KvHBCIAvailableTransactionTypesView::layoutSubviews() {
  const double width = bounds().width();
  double y = 0;
  for (int i = 0; i < 4; ++i) {
    if (!headings_[i]) continue;
    if (groups_[i].isEmpty()) {
      headings_[i]->hide();
      continue;
    }
    headings_[i]->show();
    const double hh = std::ceil(headings_[i]->currentNeededSizeForWidth(width).height());
    headings_[i]->setFrame(QRectF(0, y, width, hh));
    y += hh + 4;
    for (const auto& row : groups_[i]) {
      if (!row) continue;
      const QSizeF needed = row->neededSizeForWidth(width);
      row->setFrame(QRectF(0, y, std::ceil(needed.width()), std::ceil(needed.height())));
      y += needed.height() + 2;
    }
  }
}
