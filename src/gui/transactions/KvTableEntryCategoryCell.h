#pragma once

#include <QtCore/QPointer>

#include <memory>

#include "KvTableBasisEntryCell.h"

class KvButton;
class KvCDCategory;
class KvCategorySymbolView;
class KvEntryInspectorGuiCtrl;
class KvLabel;
class KvMenu;
class KvMenuItem;

// The category column: the category's symbol and name; the button over the symbol opens the
// inspector's category menu for this one entry, which sets, removes or creates a category.
class KvTableEntryCategoryCell : public KvTableBasisEntryCell {
 public:
  explicit KvTableEntryCategoryCell(const QRectF& frame = QRectF(), QWidget* parent = nullptr);

  KvEntryInspectorGuiCtrl* inspectorGuiCtrl() const;
  void setInspectorGuiCtrl(KvEntryInspectorGuiCtrl* inspector);
  KvButton* button() const { return button_; }
  KvCategorySymbolView* catView() const { return catView_; }
  KvLabel* categoryNameLabel() const { return nameLabel_; }

  void updateDataFromEntry() override;
  void updateDataFromSplitRemainderObject() override { updateDataFromEntry(); }
  void updateEntriesKeyPath(const QList<KvCDBasisEntry*>& entries, const QString& keyPath) override;
  // The menu for this entry (null without entry or inspector, or when it cannot be built).
  std::unique_ptr<KvMenu> categoryMenu();
  void changeCategoryForEntry(KvMenuItem& item);
  void changeToNewCat();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void openMenu();
  void setCategory(KvCDCategory* category);
  void place();

  QPointer<KvEntryInspectorGuiCtrl> inspector_;
  KvButton* button_ = nullptr;
  KvCategorySymbolView* catView_ = nullptr;
  KvLabel* nameLabel_ = nullptr;
};
