#pragma once

#include <QtCore/QPointer>
#include <QtCore/QVariantList>

#include <memory>
#include <optional>

#include "KvAttachedWindow.h"
#include "KvOsxTableViewDelegateProtocol.h"

class KvAutocompletionViewDataSource;
class KvAutocompletionViewProtocol;
class KvTableView;
class KvTextField;

// The list of suggestions under a text field: an attached window holding a one-column table of
// the entries, as high as at most `maxItemsToShowBeforeScrolling` rows (a half row shows that it
// scrolls), with the keyboard selection the field drives. Data source and delegate are not
// owned; rows and row views are reused by identifier. Main thread only.
class KvAutocompletionView : public KvAttachedWindow, public KvTableViewDataSource {
 public:
  explicit KvAutocompletionView(QWidget* attachmentTarget);
  ~KvAutocompletionView() override;

  // Creates, configures and shows a list under `field`; null without field, data source,
  // delegate or entries. The caller owns the list.
  static std::unique_ptr<KvAutocompletionView> showAutocompletionForTextField(
      KvTextField* field, const QVariantList& objects, KvAutocompletionViewDataSource* dataSource,
      KvAutocompletionViewProtocol* delegate, double visibleRows,
      std::optional<double> minimumWidth);
  static double preferedVisibleItemLines() { return 4.5; }

  const QVariantList& completionObjects() const { return objects_; }
  // Replaces the entries, reloads and resizes; no entries: asks the delegate to close the list.
  void setCompletionObjects(const QVariantList& objects);
  void selectNextAutocompletionObject();
  void selectPreviousAutocompletionObject();
  // Gives the selected entry to the delegate; false without a selection.
  bool useSelectedAutocompletionObject();
  // Asks the delegate to close the list.
  void shouldClose();
  // Detaches from the field and closes the window.
  void close();
  void tableViewClicked();
  void layoutSubviews();

  KvTableView* tableView() const;
  KvTextField* textField() const;
  KvAutocompletionViewDataSource* autocompletionDatasource() const { return dataSource_; }
  void setAutocompletionDatasource(KvAutocompletionViewDataSource* source) { dataSource_ = source; }
  KvAutocompletionViewProtocol* autocompletionDelegate() const { return delegate_; }
  void setAutocompletionDelegate(KvAutocompletionViewProtocol* delegate) { delegate_ = delegate; }
  double maxItemsToShowBeforeScrolling() const { return maxItems_; }
  void setMaxItemsToShowBeforeScrolling(double count) { maxItems_ = count; }
  // The height the entries ask for (the sum of the first rows, half of the next).
  double neededListHeight() const;

  // The table's questions.
  int numberOfRowsInTableView(KvTableView& table) override;
  std::optional<double> heightOfRow(KvTableView& table, int row) override;
  QWidget* viewForRow(KvTableView& table, int row) override;
  QWidget* rowViewForRow(KvTableView& table, int row) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void autocompletionViewSetup();
  void detachFromField();

  QPointer<KvTableView> table_;
  QVariantList objects_;
  KvAutocompletionViewDataSource* dataSource_ = nullptr;
  KvAutocompletionViewProtocol* delegate_ = nullptr;
  double maxItems_ = 4.5;
};
