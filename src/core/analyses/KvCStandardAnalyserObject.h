#pragma once

#include "KvCAnalyserProtocol.h"

#include <QtCore/QList>

#include <memory>
#include <optional>

class KvAnalyserSettingsObjectProtocol;
class KvCAnalyserManager;
class KvCChartDataMatrixInterface;
class KvCDAccount;
class KvCDCategory;
class KvCDContact;

// The base of every analyser: its manager (a back reference the manager clears when it goes),
// its users, the grouping period and merge flag of its chart, its settings and its result list.
// An analyser computes when it is made and again only when a setter changed something; after a
// change of the data its users discard it and ask the manager for a new one. Used on the thread
// whose context its manager reads.
class KvCStandardAnalyserObject : public KvCAnalyserProtocol {
 public:
  explicit KvCStandardAnalyserObject(KvCAnalyserManager* manager);
  ~KvCStandardAnalyserObject() override;
  KvCStandardAnalyserObject(const KvCStandardAnalyserObject&) = delete;
  KvCStandardAnalyserObject& operator=(const KvCStandardAnalyserObject&) = delete;

  // The base only clears `needsUpdate`.
  virtual void updateAnalyse();
  bool needsUpdate() const { return m_needsUpdate; }

  // 0 day, 1 week, 2 month, 3 quarter, 4 year, 5 the whole range as one column.
  quint64 periodMergeMode() const { return m_periodMergeMode; }
  void setPeriodMergeMode(quint64 mode);
  bool mergeValues() const { return m_mergeValues; }
  virtual void setMergeValues(bool merge);

  QList<KvCAnalyserEntryWrapper> relevantDataObjects() const override {
    return m_relevant.value_or(QList<KvCAnalyserEntryWrapper>());
  }
  // Null in the base; the kinds that draw make it on the first request.
  virtual KvCChartDataMatrixInterface* chartDataSource() { return nullptr; }

  const std::shared_ptr<KvAnalyserSettingsObjectProtocol>& analyserSettingsObject() const {
    return m_settings;
  }
  void setAnalyserSettingsObject(std::shared_ptr<KvAnalyserSettingsObjectProtocol> settings);

  // The accounts of the settings: with an automatic flag the user's active, inactive and old
  // accounts (as flagged, each group in tree order) followed by the chosen accounts of the
  // groups not covered; without one the chosen accounts. None without settings.
  std::optional<QList<KvCDAccount*>> relevantAccountsFromAnalyserSettingsObject(
      KvAnalyserSettingsObjectProtocol* settings) const;
  // None when the filter is off or nothing is chosen; all categories for "all"; the chosen
  // ones, with merging followed by their sub-trees.
  std::optional<QList<KvCDCategory*>> relevantCategoriesFromAnalyserSettingsObject(
      KvAnalyserSettingsObjectProtocol* settings) const;
  std::optional<QList<KvCDContact*>> relevantContactsFromAnalyserSettingsObject(
      KvAnalyserSettingsObjectProtocol* settings) const;

  // False for no user; true when added or already there.
  bool addAnalyserUserObject(KvAnalyserUserObjectProtocol* user);
  // The last user's leaving hands the analyser back to its manager, which may destroy it: the
  // caller must hold its own reference to go on using it.
  void removeAnalyserUserObject(KvAnalyserUserObjectProtocol* user) override;
  const QList<KvAnalyserUserObjectProtocol*>& userObjects() const { return m_users; }

  KvCAnalyserManager* analyserManager() const { return m_manager; }
  virtual void setAnalyserManager(KvCAnalyserManager* manager) { m_manager = manager; }

 protected:
  std::unique_ptr<KvCChartDataMatrixInterface> newChartDataMatrix(qint64 rows,
                                                                  qint64 columns) const;
  void setNeedsUpdate(bool value) { m_needsUpdate = value; }

  // None before the first computation; made on request by the kinds that group.
  mutable std::optional<QList<KvCAnalyserEntryWrapper>> m_relevant;
  std::unique_ptr<KvCChartDataMatrixInterface> m_chart;

 private:
  KvCAnalyserManager* m_manager;                 // not owned
  QList<KvAnalyserUserObjectProtocol*> m_users;  // not owned
  quint64 m_periodMergeMode = 0;
  bool m_mergeValues = false;
  std::shared_ptr<KvAnalyserSettingsObjectProtocol> m_settings;
  bool m_needsUpdate = false;
};
