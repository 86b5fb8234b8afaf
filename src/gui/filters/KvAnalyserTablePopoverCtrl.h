#pragma once

#include <QtCore/QString>

#include <optional>
#include <vector>

#include "KvAnalyserSettingsPopoverCtrl.h"
#include "KvOsxTableViewDelegateProtocol.h"

class KvAnalyserObjectAccountsTitleCell;
class KvCheckbox;
class KvSearchField;
class KvTableView;
class KvViewBorderedContainerView;
namespace kvp {
class ManagedObject;
}

// One row of a filter popover's list: a section title, a spacer between sections, a row of an
// account, category or contact, or a special row of a section (entries without category, …).
struct KvAnalyserObjectRow {
  enum class Kind { Title, Spacer, Object, Special };
  Kind kind = Kind::Spacer;
  QString title;    // title and special rows
  QString section;  // title rows: which all-checkbox the row carries
  QString type;     // special rows
  kvp::ManagedObject* object = nullptr;
  bool showCheckbox = false;
  bool showCurrency = false;
};

// What the accounts, categories and contacts popovers share: their list in a bordered frame
// (spacer rows 12 pt, all others 22 pt, never a selected row, the inspector's row background),
// the search field of the categories and contacts popovers and the use checkbox's collapsing.
// Main thread only.
class KvAnalyserTablePopoverCtrl : public KvAnalyserSettingsPopoverCtrl,
                                   public KvTableViewDataSource {
 public:
  static constexpr double kSpacerHeight = 12;
  static constexpr double kRowHeight = 22;
  static constexpr double kWidth = 300;
  static constexpr double kOpenHeight = 400;

  KvAnalyserTablePopoverCtrl();
  ~KvAnalyserTablePopoverCtrl() override;

  const std::vector<KvAnalyserObjectRow>& objectsArray() const { return objectsArray_; }
  KvTableView* tableView() const { return tableView_; }
  KvViewBorderedContainerView* borderView() const { return borderView_; }
  KvSearchField* searchField() const { return searchField_; }
  const QString& searchString() const { return searchString_; }

  // Section titles are group rows; a row beyond the list is none.
  bool isGroupRow(int row) const;
  bool shouldSelectRow(int /*row*/) const { return false; }

  // The search text changed: a new non-empty text, or an emptied one, refreshes.
  void updateSearchStatus();
  void searchFieldResignFirstResponder();

  // ---- KvTableViewDataSource
  int numberOfRowsInTableView(KvTableView& table) override;
  std::optional<double> heightOfRow(KvTableView& table, int row) override;
  QWidget* rowViewForRow(KvTableView& table, int row) override;
  QWidget* viewForRow(KvTableView& table, int row) override;

 protected:
  // The bordered list, added to the content view.
  void loadTable(QWidget* content);
  // The search field, added to the content view.
  void loadSearchField(QWidget* content);
  // Forgets the list and search field (the content view drops them).
  void unloadTable();
  void reloadTable();
  // The cell of a non-spacer row.
  virtual QWidget* cellForRow(KvTableView& table, const KvAnalyserObjectRow& row) = 0;
  // Resizes the popover (animated) or, before it shows, the content view to the wanted height.
  void applyWantedHeight(double wanted);
  // A parked cell with this identifier, or none.
  static QWidget* reusableCell(KvTableView& table, const QString& identifier);
  // A section's title row titled `title`, one the table has to spare when it can.
  static KvAnalyserObjectAccountsTitleCell* reusableTitleCell(KvTableView& table,
                                                              const QString& title);

  bool eventFilter(QObject* watched, QEvent* event) override;

  std::vector<KvAnalyserObjectRow> objectsArray_;
  QString searchString_;

 private:
  KvTableView* tableView_ = nullptr;
  KvViewBorderedContainerView* borderView_ = nullptr;
  KvSearchField* searchField_ = nullptr;
};
