#pragma once

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>
#include <optional>
#include <vector>

#include "KvReconcileObjectHeader.h"

class KvCDReconcile;

// The rows of the periods list: the periods grouped by mode (week, month, quarter, year,
// custom; in this order), each non-empty group under a header row, each group newest start
// first. A period of another mode is in no group. Periods are not owned; header rows are.
// Main thread only.
class KvReconcileObjectsList {
 public:
  // One row: a header or a period (exactly one is set).
  struct Row {
    const KvReconcileObjectHeader* header = nullptr;
    KvCDReconcile* reconcile = nullptr;
  };

  explicit KvReconcileObjectsList(const QList<KvCDReconcile*>& reconciles = {});
  KvReconcileObjectsList(const KvReconcileObjectsList&) = delete;
  KvReconcileObjectsList& operator=(const KvReconcileObjectsList&) = delete;

  void rebuildWithAvailableReconciles(const QList<KvCDReconcile*>& reconciles);
  void buildPeriodsDictFromReconciles(const QList<KvCDReconcile*>& reconciles);
  // Regroups after a change of modes or dates.
  void updateAllReconciles();
  void addReconcile(KvCDReconcile* reconcile);
  void removeReconcile(KvCDReconcile* reconcile);
  void periodModeForReconcileChanged(KvCDReconcile* reconcile);
  void periodForReconcileChanged(KvCDReconcile* reconcile);
  static void sortReconcilesInArray(QList<KvCDReconcile*>& reconciles);
  void sortReconcilesForTimePeriod(qint64 mode);
  // The group of a mode; none for a mode without group.
  std::optional<QList<KvCDReconcile*>> periodArrayForTimePeriod(qint64 mode) const;
  static QString keyForTimePeriod(qint64 mode);
  static QString localizedNameForTimePeriod(qint64 mode);
  static QString localizedNameForPeriodKey(const QString& key);
  static const QStringList& keysArray();

  const QList<Row>& list();
  QList<int> headerRowIndexes();
  // The newest period of the mode's group; else the first period; none without periods.
  KvCDReconcile* nextReconcileForTimePeriod(qint64 mode) const;
  qsizetype reconcilesCount() const { return originalReconciles_.size(); }
  const QList<KvCDReconcile*>& currentReconciles() const { return originalReconciles_; }
  int numberOfReconcilesInSection(int section);
  int sections();
  KvCDReconcile* lastAddedReconcile() const { return lastAddedReconcile_; }

 private:
  QList<KvCDReconcile*> originalReconciles_;
  QMap<QString, QList<KvCDReconcile*>> reconcilePeriodsDict_;
  bool hasGroups_ = false;
  QStringList currentKeysArray_;
  QList<Row> cachedList_;
  std::vector<std::unique_ptr<KvReconcileObjectHeader>> headers_;
  bool needsUpdate_ = true;
  bool built_ = false;
  int sections_ = 0;
  KvCDReconcile* lastAddedReconcile_ = nullptr;
};
