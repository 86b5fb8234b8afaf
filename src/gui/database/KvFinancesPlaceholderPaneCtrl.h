#pragma once

#include <QtCore/QPointer>
#include <QtCore/QStringList>

#include "KvFinancesContentCtrl.h"
#include "KvNibLoadingPaneController.h"

class KvLabel;
class KvView;

// The least content pane of every kind of the finances section: a view showing the title of the
// element it was last fed with (or the kind's heading) over a plain sentence saying what the
// pane will show, recording every feeding and command call (as "setAccounts",
// "showStockSettings", …). Built in code on loading. Main thread only.
class KvFinancesPlaceholderPaneCtrl : public KvNibLoadingPaneController,
                                      public KvFinancesContentCtrl {
 public:
  explicit KvFinancesPlaceholderPaneCtrl(Kind kind);
  ~KvFinancesPlaceholderPaneCtrl() override;

  // The kind's class name, for logs and tests; never shown.
  static QString nameOfKind(Kind kind);
  // What the pane shows: the heading when no element titles it, and the sentence under it.
  static QString headingOfKind(Kind kind);
  static QString sentenceOfKind(Kind kind);

  Kind kind() const override { return kind_; }
  KvContentControllerProtocol* contentController() override { return this; }
  QWidget* contentView() override { return KvNibLoadingPaneController::contentView(); }
  void loadNib() override;
  void unloadNib() override;

  // Every call received so far, oldest first.
  const QStringList& calls() const { return calls_; }
  // What the pane shows under its kind: the element's title (or the count of elements).
  QString elementText() const { return elementText_; }
  QString shownHeading() const;

  void setAccounts(const QList<kvp::ManagedObject*>& accounts) override;
  void setStocks(const QList<kvp::ManagedObject*>& stocks) override;
  void showStockSettings(QObject* sender) override;
  void setBudgetsAndBurrentBudgetList(const QList<kvp::ManagedObject*>& budgets,
                                      kvp::ManagedObject* budgetList) override;
  void showBudgetSettings() override;
  void setCurrentAccount(kvp::ManagedObject* account) override;
  void setCurrentAccountList(kvp::ManagedObject* accountList) override;
  void setRepresentetElement(kvp::ManagedObject* element) override;
  void setReader(KvSmartCardReader* reader) override;
  void selectEntriesFromArray(const QList<kvp::ManagedObject*>& entries) override;
  void searchButtonAction(QObject* sender) override;
  void printAction(QObject* sender) override;
  void exportCSVFile(QObject* sender) override;

 private:
  void record(const char* call, const QString& text);
  void record(const char* call, const QList<kvp::ManagedObject*>& elements);

  Kind kind_;
  QStringList calls_;
  QString elementText_;
  QPointer<KvView> view_;  // owned; deleted on unloading
  QPointer<KvLabel> kindLabel_;
  QPointer<KvLabel> elementLabel_;
};
