#pragma once

#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include "KvView.h"

class KvCDAccount;
class KvCOnlineManager;
class KvHBCIAvailableTransactionTypeView;
class KvLabel;

// The business transactions a bank allows for an account and the program supports, in four
// groups (general, SEPA, legacy, other) with a heading each. Statements and balance are always
// listed, marked missing when the bank does not offer them (unless a credit-card job stands in).
// Shows only. Account and online manager are not owned. Main thread only.
class KvHBCIAvailableTransactionTypesView : public KvView {
 public:
  enum JobType { General = 0, Sepa = 1, Legacy = 2, Other = 3, None = 4 };

  KvHBCIAvailableTransactionTypesView(KvCOnlineManager* onlineManager, KvCDAccount* account);

  KvCDAccount* account() const { return account_; }
  void setAccount(KvCDAccount* account);
  KvCOnlineManager* onlineManager() const { return onlineManager_; }
  void setOnlineManager(KvCOnlineManager* manager) { onlineManager_ = manager; }
  void update();
  void updateGuiFromAccount();

  // The group of a job code, by the first prefix of the group table it begins with.
  static JobType jobTypeForJobIdentifier(const QString& code);
  // The codes of `jobs` beginning with `prefix`, in list order (sorted inside a prefix by the
  // caller's order).
  static QStringList jobsForHBCIPredicateKeyInAccountJobs(const QString& prefix,
                                                          const QStringList& jobs);
  // The rows to build, in build order: codes (available) or markers of missing basic jobs.
  static QVariantList rowsForAvailableJobs(const std::optional<QStringList>& jobs);
  std::optional<QStringList> jobsAvailableInAccountAndKavaro() const;

  std::optional<double> neededHeightForWidth(double width) const override;
  void setFrame(const QRectF& frame) override;
  void setFrameSize(const QSizeF& size) override;
  void layoutSubviews() override;

  // The rows of a group in display order, and its heading.
  QList<KvHBCIAvailableTransactionTypeView*> rowsOfGroup(JobType type) const;
  KvLabel* headingOfGroup(JobType type) const;

 private:
  void removeAllRows();
  void buildViewsForAvailableJobs(const QVariantList& jobs);

  KvCOnlineManager* onlineManager_ = nullptr;  // not owned
  KvCDAccount* account_ = nullptr;             // not owned
  bool built_ = false;
  QPointer<KvLabel> headings_[4];
  QList<QPointer<KvHBCIAvailableTransactionTypeView>> groups_[4];
};
