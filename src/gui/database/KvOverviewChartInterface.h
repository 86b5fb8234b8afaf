#pragma once

class KvCOpenDatabaseManager;
class QFont;
class QWidget;

// One chart of the overview page (the account balances of the last 90 days, the top expense
// categories). The overview section owns it, places its view and asks it to recompute after
// changes of the database. Main thread only.
class KvOverviewChartInterface {
 public:
  virtual ~KvOverviewChartInterface() = default;
  virtual QWidget* view() = 0;
  virtual void setOpenDatabaseManager(KvCOpenDatabaseManager* manager) = 0;
  virtual void setTitleFont(const QFont& font) = 0;
  // Rebuilds the chart from the database.
  virtual void updateContent() = 0;
};
