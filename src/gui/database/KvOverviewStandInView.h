#pragma once

#include <QtGui/QFont>

#include "KvOverviewChartInterface.h"
#include "KvOverviewTransactionListInterface.h"
#include "KvView.h"

// What the overview shows until its list and charts are built: an empty page with the part's
// title at its top. It counts the refreshes it is asked for and keeps the entries it is given,
// so the overview's refresh can be followed. Main thread only.
class KvOverviewStandInView : public KvView,
                              public KvOverviewTransactionListInterface,
                              public KvOverviewChartInterface {
 public:
  KvOverviewStandInView(const QRectF& frame, const QString& title);
  ~KvOverviewStandInView() override;

  QWidget* view() override { return this; }
  void setTransactions(const QList<KvCDEntry*>& entries) override;
  void setTitle(const QString& title) override;
  void setFont(const QFont& font) override;
  void setTitleFont(const QFont& font) override { setFont(font); }
  void setInsetTop(double inset) override;
  void setOpenDatabaseManager(KvCOpenDatabaseManager* manager) override { manager_ = manager; }
  void updateContent() override { ++updateCount_; }

  const QString& title() const { return title_; }
  const QList<KvCDEntry*>& transactions() const { return transactions_; }
  int updateCount() const { return updateCount_; }
  KvCOpenDatabaseManager* openDatabaseManager() const { return manager_; }

 protected:
  void drawRect(QPainter& painter, const QRectF& dirty) override;

 private:
  QString title_;
  QFont font_;
  double insetTop_ = 10;
  QList<KvCDEntry*> transactions_;
  KvCOpenDatabaseManager* manager_ = nullptr;  // not owned
  int updateCount_ = 0;
};
