#pragma once

#include "KvCAnalyserLineGroup.h"
#include "KvCStandardAnalyserObject.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QStringList>

class KvAnalyserSettingsObjectProtocol;
class KvCDBasisEntry;
class KvCDContact;
class KvColor;
class KvCDChart;
namespace kvp {
class ManagedObject;
}

// The expense lines of its settings: the active entries of the relevant accounts in the period,
// split transactions taken apart (each split signed like its transaction, plus the remainder),
// filtered by transfer option, category, contact and tags, foreign amounts converted at the
// current rate (rounded to cents per line); grouped by period and by account, category or
// contact into chart rows. Income and profit-and-loss analysers differ only in which amounts
// count and in how a sum is written.
class KvCExpensesAnalyser : public KvCStandardAnalyserObject {
 public:
  // Column sums by group key (an account, category or contact; null for lines without one).
  using ColumnSums = QHash<kvp::ManagedObject*, kvp::Decimal>;
  struct StructuredData {
    QList<std::optional<ColumnSums>> structData;  // none for a column without lines
    QStringList periodLabels;                     // one per column, none for the whole range
    QList<kvp::ManagedObject*> allKeys;           // in the order met
  };

  using KvCStandardAnalyserObject::KvCStandardAnalyserObject;

  // Expenses: below zero.
  virtual bool isAmountCompatibleToAnalyserType(const kvp::Decimal& amount) const {
    return amount < kvp::Decimal::zero();
  }
  static bool isTransferModeCompatibleToEntry(qint64 option, const KvCDBasisEntry* entry,
                                              const QSet<KvCDAccount*>& relevantAccounts);
  // Tags compare without regard to case; a line without tags fails positive tags and passes
  // negative ones.
  static bool isEntryTagsCompatible(const QString& entryTags, const QStringList& positive,
                                    const QStringList& negative, bool useANDTags);
  // Appends the selected lines of [start, end] to `target`: read from the saved rows by column,
  // the entries that unsaved changes touch from their objects.
  void updateAnalyseWithStartDateEndDateAndTargetArray(
      const QDateTime& start, const QDateTime& end, QList<KvCAnalyserEntryWrapper>* target) const;
  // The same lines from every entry read as an object (the reference the rows are checked
  // against; slow over many entries).
  void objectLinesWithStartDateEndDate(const QDateTime& start, const QDateTime& end,
                                       QList<KvCAnalyserEntryWrapper>* target) const;
  // Appends the groups of the selected lines of [start, end]: from grouped store rows, or from
  // the lines above while unsaved entries, splits or day balances would make the store's wrong.
  void updateGroupsWithStartDateEndDate(const QDateTime& start, const QDateTime& end,
                                        QList<KvCAnalyserLineGroup>* target) const;
  // The store path alone; false (nothing appended) while unsaved lines exist.
  bool aggregateGroupsWithStartDateEndDate(const QDateTime& start, const QDateTime& end,
                                           QList<KvCAnalyserLineGroup>* target) const;
  struct GroupsTarget {
    const KvCExpensesAnalyser* analyser = nullptr;
    QList<KvCAnalyserLineGroup>* groups = nullptr;
  };
  // The store path for several analysers at once (expenses and income side by side): for those
  // of one settings object and manager each statement runs once, and each line goes to every
  // analyser whose amounts it fits. False (nothing appended) while unsaved lines exist.
  static bool aggregateGroupsOfAnalysers(const QList<GroupsTarget>& targets, const QDateTime& start,
                                         const QDateTime& end);
  // updateAnalyse() of each analyser, those that need it and share the first one's settings,
  // manager and main range computed together.
  static void updateAnalysesTogether(const QList<KvCExpensesAnalyser*>& analysers);
  static QList<KvCAnalyserLineGroup> groupsOfLines(const QList<KvCAnalyserEntryWrapper>& lines);
  // The payee a line's object counts for in the payee lists: its own contact and text, or, for a
  // part of a split transaction without a payee of its own, the transaction's.
  static std::pair<KvCDContact*, QString> payeeOfLineObject(const KvCDBasisEntry* own);
  // Drops the groups and lines of changed settings; both are made on first request.
  void updateAnalyse() override;
  // The groups of the main range (the charts and reports read these), made on first request.
  const QList<KvCAnalyserLineGroup>& lineGroups();
  // The currencies whose lines were left out of the sums for want of a rate into the settings'
  // currency (a line added as it is would be a wrong figure drawn as exact), sorted.
  QStringList missingRateCurrencies() const override;
  void noteMissingRate(const QString& currency) const {
    if (!m_missingRates.contains(currency)) m_missingRates.append(currency);
  }
  // A line left out for want of a rate, kept while the lines of relevantDataObjects() are made.
  void noteUnconvertedLine(const KvCAnalyserEntryWrapper& line) const {
    if (m_unconvertedTarget) m_unconvertedTarget->append(line);
  }
  // `subtitle` followed by the mark of the currencies without a rate, if any.
  static QString subtitleNamingMissingRates(const QString& subtitle, const QStringList& missing);
  // The lines of the main range, made on the first request.
  QList<KvCAnalyserEntryWrapper> relevantDataObjects() const override;
  // The lines of the main range left out for want of a rate, made with relevantDataObjects().
  QList<KvCAnalyserEntryWrapper> unconvertedDataObjects() const override;
  // Groups the lines (sorted by date in place) into the columns of [start, end].
  std::optional<StructuredData> structuredDataFromRelevantObjectsOfArray(
      QList<KvCAnalyserEntryWrapper>* list, const QDateTime& start, const QDateTime& end);
  std::optional<StructuredData> structuredDataFromGroups(QList<KvCAnalyserLineGroup>* groups,
                                                         const QDateTime& start,
                                                         const QDateTime& end) const;
  virtual void updateChartDataSource();
  KvCChartDataMatrixInterface* chartDataSource() override;
  virtual QString valuesLabel();
  // A sum into the chart as the exact decimal (the chart draws its float); merged rows add up
  // exactly too.
  virtual void setFloatValueIntoDataSourceAtRowColumn(const kvp::Decimal& value, qint64 row,
                                                      qint64 column);
  // The exact sum of merged row 0 in `column` after `value`.
  kvp::Decimal mergedSumWith(const kvp::Decimal& value, qint64 column) const;
  // The colour of the single row of merged values.
  virtual KvColor mergedRowColor() const;

  // Helpers shared with the income-and-expenses analyser.
  // 0 account, 1 category, 2 contact (a chart's `chart_result_mode`; 0 for other settings).
  qint64 resultMode() const;
  KvCDChart* chart() const;
  QString nullGroupLabel() const;
  // Null first, then by name ignoring case and diacritics, nameless last.
  static void sortKeys(QList<kvp::ManagedObject*>* keys);
  static std::optional<QString> keyName(kvp::ManagedObject* key);
  // The name shown for a key: its name, the "without" text of its kind, or the null label.
  static QString keyLabel(kvp::ManagedObject* key, const QString& nullLabel);
  static std::optional<KvColor> keyColor(kvp::ManagedObject* key);
  // The localised format of `key` filled with the symbol of the settings' currency ("?" unknown).
  static QString valuesLabelForSettings(KvAnalyserSettingsObjectProtocol* settings,
                                        const char* key);
  QString valuesLabelWithKey(const char* key) {
    return valuesLabelForSettings(analyserSettingsObject().get(), key);
  }
  // The widened main range of the settings and the groupings of the periods around it.
  bool mainRange(QDateTime* start, QDateTime* end) const;
  std::optional<StructuredData> groupingOfPeriod(const QDateTime& from, const QDateTime& to);

 protected:
  std::optional<QList<KvCAnalyserLineGroup>> m_groups;  // none before the first computation
  // Noted by the line and group collectors, which read the analyser as const.
  mutable QStringList m_missingRates;
  // The unconverted lines of the main range, made with `m_relevant`, and the list the line
  // collector notes them in while it is made (none otherwise).
  mutable std::optional<QList<KvCAnalyserEntryWrapper>> m_unconverted;
  mutable QList<KvCAnalyserEntryWrapper>* m_unconvertedTarget = nullptr;
  kvp::ManagedObject* groupKey(const KvCAnalyserEntryWrapper& line, qint64 mode) const;
};
