#pragma once

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtGui/QFont>

#include <functional>
#include <optional>
#include <variant>

#include "KvOsxTableViewDelegateProtocol.h"
#include "KvView.h"

class KvCDBasisEntry;
class KvCDDayBalance;
class KvCDEntry;
class KvCOpenDatabaseManager;
class KvLabel;
class KvTableView;

// A read-only list of given transactions outside the transaction list, grouped under their day
// balances, newest day first, with an optional title and a text for the empty case. A click on a
// transaction shows it in the transaction list of its account. It keeps no registration with the
// transactions manager: its owner sets the transactions again when they change. Main thread only;
// the entries and the open database are not owned.
class KvExternalTransactionListView : public KvView,
                                      public KvTableViewDataSource,
                                      public KvOsxTableViewDelegateProtocol {
 public:
  using Row = std::variant<KvCDDayBalance*, KvCDEntry*>;
  // Shows a transaction in the list of its account (the open database's showEntryInGui when
  // none is set).
  using ShowEntryHandler = std::function<void(KvCDBasisEntry*)>;

  explicit KvExternalTransactionListView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvExternalTransactionListView() override;

  const QSet<KvCDEntry*>& transactions() const { return transactions_; }
  void setTransactions(const QSet<KvCDEntry*>& transactions);
  const QString& title() const { return title_; }
  void setTitle(const QString& title);
  const std::optional<QFont>& font() const { return font_; }
  void setFont(const QFont& font);
  double insetTop() const { return insetTop_; }
  void setInsetTop(double inset);
  KvCOpenDatabaseManager* openDatabaseManager() const { return database_; }
  void setOpenDatabaseManager(KvCOpenDatabaseManager* database) { database_ = database; }
  void setShowEntryHandler(ShowEntryHandler handler) { showEntry_ = std::move(handler); }

  const QList<Row>& dataSourceStore() const { return rows_; }
  KvLabel* titleLabel() const { return titleLabel_; }
  KvLabel* emptyLabel() const { return emptyLabel_; }
  KvTableView* transactionsTableView() const { return table_; }
  void setFrame(const QRectF& frame) override;
  void layoutSubviews() override;
  void buildDataSourceStore();
  void tableViewSelectionDidChange();

  int numberOfRowsInTableView(KvTableView& table) override;
  std::optional<double> heightOfRow(KvTableView& table, int row) override;
  QWidget* viewForRow(KvTableView& table, int row) override;
  QWidget* rowViewForRow(KvTableView& table, int row) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QSet<KvCDEntry*> transactions_;
  QList<Row> rows_;
  QString title_;
  std::optional<QFont> font_;
  double insetTop_ = 8.0;
  KvCOpenDatabaseManager* database_ = nullptr;
  ShowEntryHandler showEntry_;
  KvLabel* titleLabel_ = nullptr;
  KvLabel* emptyLabel_ = nullptr;
  KvTableView* table_ = nullptr;  // a child
};
