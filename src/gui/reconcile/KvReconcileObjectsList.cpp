/*
 * Groups periods by mode in a dictionary and flattens the groups into header and period rows on
 * demand. Changes edit the groups and set needsUpdate_; the next call of list() then rebuilds the
 * rows, the headers and the section data together. Methods that need rows or sections therefore
 * call list() first. The flat list of originals is kept beside the groups as the source for a full
 * regrouping.
 */
#include "KvReconcileObjectsList.h"

#include <algorithm>

#include "KvCDReconcile.h"
#include "KvTransactionListDrawing.h"

namespace {

// The modes that get a group. A further mode also needs a case in keyForTimePeriod and an entry in
// keysArray(), or list() makes no rows for it. The order on screen comes from keysArray(), not
// from here.
constexpr qint64 kModes[] = {2, 3, 4, 5, -1};

}  // namespace

KvReconcileObjectsList::KvReconcileObjectsList(const QList<KvCDReconcile*>& reconciles) {
  if (!reconciles.isEmpty()) buildPeriodsDictFromReconciles(reconciles);
}

void KvReconcileObjectsList::rebuildWithAvailableReconciles(
    const QList<KvCDReconcile*>& reconciles) {
  reconcilePeriodsDict_.clear();
  hasGroups_ = false;
  cachedList_.clear();
  built_ = false;
  originalReconciles_.clear();
  buildPeriodsDictFromReconciles(reconciles);
}

// Appends to the periods already held and regroups all of them, so a second call adds to the
// first. To replace the periods, use rebuildWithAvailableReconciles, which empties everything
// beforehand. An empty list changes nothing here.
void KvReconcileObjectsList::buildPeriodsDictFromReconciles(
    const QList<KvCDReconcile*>& reconciles) {
  if (reconciles.isEmpty()) return;
  originalReconciles_.append(reconciles);
  reconcilePeriodsDict_.clear();
  // A mode without periods still gets an empty group, because addReconcile accepts a period only
  // if its key is already in the dictionary.
  for (qint64 mode : kModes) {
    QList<KvCDReconcile*> group;
    for (KvCDReconcile* reconcile : originalReconciles_)
      if (reconcile->period_modus() == mode) group.append(reconcile);
    sortReconcilesInArray(group);
    reconcilePeriodsDict_.insert(keyForTimePeriod(mode), group);
  }
  hasGroups_ = true;
  needsUpdate_ = true;
}

void KvReconcileObjectsList::updateAllReconciles() {
  // The copy is needed because the rebuild clears originalReconciles_ before it reads its
  // argument; passing the member itself would lose all periods.
  const QList<KvCDReconcile*> copy = originalReconciles_;
  rebuildWithAvailableReconciles(copy);
}

void KvReconcileObjectsList::addReconcile(KvCDReconcile* reconcile) {
  if (!reconcile) return;
  const QString key = keyForTimePeriod(reconcile->period_modus());
  if (!hasGroups_ || key.isEmpty() || !reconcilePeriodsDict_.contains(key)) return;
  QList<KvCDReconcile*>& group = reconcilePeriodsDict_[key];
  group.append(reconcile);
  sortReconcilesInArray(group);
  originalReconciles_.append(reconcile);
  lastAddedReconcile_ = reconcile;
  needsUpdate_ = true;
}

// Finds the group by the period's present mode. After a change of mode,
// periodModeForReconcileChanged must run first, otherwise the period is still in its old group and
// nothing is removed.
void KvReconcileObjectsList::removeReconcile(KvCDReconcile* reconcile) {
  if (!reconcile) return;
  const QString key = keyForTimePeriod(reconcile->period_modus());
  auto it = reconcilePeriodsDict_.find(key);
  if (it == reconcilePeriodsDict_.end() || !it->contains(reconcile)) return;
  it->removeAll(reconcile);
  originalReconciles_.removeAll(reconcile);
  needsUpdate_ = true;
}

// The old mode is no longer known here, so the period is taken out of every group before it goes
// into the one for its new mode. If the new mode has no group, it stays in the originals but gets
// no row.
void KvReconcileObjectsList::periodModeForReconcileChanged(KvCDReconcile* reconcile) {
  if (!reconcile) return;
  for (auto it = reconcilePeriodsDict_.begin(); it != reconcilePeriodsDict_.end(); ++it)
    it->removeAll(reconcile);
  const QString key = keyForTimePeriod(reconcile->period_modus());
  auto it = reconcilePeriodsDict_.find(key);
  if (it != reconcilePeriodsDict_.end()) {
    it->append(reconcile);
    sortReconcilesInArray(*it);
  }
  needsUpdate_ = true;
}

// Sorts only the group of the period's present mode, which is enough when just the dates have
// changed.
void KvReconcileObjectsList::periodForReconcileChanged(KvCDReconcile* reconcile) {
  if (!reconcile || !originalReconciles_.contains(reconcile)) return;
  sortReconcilesForTimePeriod(reconcile->period_modus());
  needsUpdate_ = true;
}

// Newest start first; the stable sort leaves periods with equal start dates in the order they had.
void KvReconcileObjectsList::sortReconcilesInArray(QList<KvCDReconcile*>& reconciles) {
  std::stable_sort(reconciles.begin(), reconciles.end(),
                   [](const KvCDReconcile* a, const KvCDReconcile* b) {
                     return a->start_date() > b->start_date();
                   });
}

void KvReconcileObjectsList::sortReconcilesForTimePeriod(qint64 mode) {
  auto it = reconcilePeriodsDict_.find(keyForTimePeriod(mode));
  if (it != reconcilePeriodsDict_.end()) sortReconcilesInArray(*it);
}

std::optional<QList<KvCDReconcile*>> KvReconcileObjectsList::periodArrayForTimePeriod(
    qint64 mode) const {
  const auto it = reconcilePeriodsDict_.constFind(keyForTimePeriod(mode));
  if (it == reconcilePeriodsDict_.cend()) return std::nullopt;
  return *it;
}

QString KvReconcileObjectsList::keyForTimePeriod(qint64 mode) {
  switch (mode) {
    case 2:
      return QStringLiteral("week");
    case 3:
      return QStringLiteral("month");
    case 4:
      return QStringLiteral("quarter");
    case 5:
      return QStringLiteral("year");
    case -1:
      return QStringLiteral("manual");
    default:
      return QString();
  }
}

QString KvReconcileObjectsList::localizedNameForPeriodKey(const QString& key) {
  static const QMap<QString, const char*> titles = {{QStringLiteral("week"), "_WEEK"},
                                                    {QStringLiteral("month"), "_MONTH"},
                                                    {QStringLiteral("quarter"), "_QUARTER"},
                                                    {QStringLiteral("year"), "_YEAR"},
                                                    {QStringLiteral("manual"), "_MANUAL"}};
  const auto it = titles.constFind(key);
  return it == titles.cend() ? QString() : KvTransactionListDrawing::core(*it);
}

QString KvReconcileObjectsList::localizedNameForTimePeriod(qint64 mode) {
  return localizedNameForPeriodKey(keyForTimePeriod(mode));
}

const QStringList& KvReconcileObjectsList::keysArray() {
  static const QStringList keys = {QStringLiteral("week"), QStringLiteral("month"),
                                   QStringLiteral("quarter"), QStringLiteral("year"),
                                   QStringLiteral("manual")};
  return keys;
}

// Two months and one year give five rows: header, month, month, header, year, with 2 sections and
// headers at rows 0 and 3. The returned reference and the header pointers in it hold only until a
// rebuild, so don't keep them across a change of the periods.
const QList<KvReconcileObjectsList::Row>& KvReconcileObjectsList::list() {
  if (built_ && !needsUpdate_) return cachedList_;
  needsUpdate_ = false;
  built_ = true;
  cachedList_.clear();
  headers_.clear();
  currentKeysArray_.clear();
  sections_ = 0;
  for (const QString& key : keysArray()) {
    const auto it = reconcilePeriodsDict_.constFind(key);
    if (it == reconcilePeriodsDict_.cend() || it->isEmpty()) continue;
    ++sections_;
    currentKeysArray_.append(key);
    // Each header is allocated on its own, so the pointers in the rows stay valid while the vector
    // grows.
    headers_.push_back(std::make_unique<KvReconcileObjectHeader>(localizedNameForPeriodKey(key)));
    cachedList_.append(Row{headers_.back().get(), nullptr});
    for (KvCDReconcile* reconcile : *it) cachedList_.append(Row{nullptr, reconcile});
  }
  return cachedList_;
}

QList<int> KvReconcileObjectsList::headerRowIndexes() {
  QList<int> indexes;
  const QList<Row>& rows = list();
  for (int i = 0; i < rows.size(); ++i)
    if (rows.at(i).header) indexes.append(i);
  return indexes;
}

// The first entry of a group is its newest because groups are kept sorted. The fallback is the
// first period in the order they were handed in, which need not be the newest.
KvCDReconcile* KvReconcileObjectsList::nextReconcileForTimePeriod(qint64 mode) const {
  const auto it = reconcilePeriodsDict_.constFind(keyForTimePeriod(mode));
  if (it != reconcilePeriodsDict_.cend() && !it->isEmpty()) return it->first();
  return originalReconciles_.isEmpty() ? nullptr : originalReconciles_.first();
}

int KvReconcileObjectsList::numberOfReconcilesInSection(int section) {
  // Brings sections_ and currentKeysArray_ up to date before the index is checked. Sections count
  // only groups that have periods, so section 0 is the month group when there are no weeks.
  list();
  if (section < 0 || section >= sections_) return 0;
  return int(reconcilePeriodsDict_.value(currentKeysArray_.at(section)).size());
}

int KvReconcileObjectsList::sections() {
  list();
  return sections_;
}
