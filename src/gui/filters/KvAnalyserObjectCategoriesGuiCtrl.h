#pragma once

#include <set>

#include "KvAnalyserTablePopoverCtrl.h"
#include "ObjectID.h"

class KvCDCategory;
class KvCheckbox;

// The categories filter of a budget, chart or report: the use checkbox, a search field and the
// list of the special rows (entries without category, include subcategories) and the category
// tree, opened level by level. The open categories are kept by ID across shows of the same
// controller; a category deleted meanwhile drops out. Main thread only.
class KvAnalyserObjectCategoriesGuiCtrl : public KvAnalyserTablePopoverCtrl {
 public:
  KvAnalyserObjectCategoriesGuiCtrl();
  ~KvAnalyserObjectCategoriesGuiCtrl() override;

  KvCheckbox* useCategoriesCheckbox() const { return useCategoriesCheckbox_; }
  const std::set<kvp::ObjectID>& openCats() const { return openCats_; }
  bool isOpen(const KvCDCategory* category) const;
  bool searchModus() const { return searchModus_; }
  const QFont& assignedCategoryFont() const { return assignedCategoryFont_; }
  const QFont& unassignedCategoryFont() const { return unassignedCategoryFont_; }

  void updateCategories();

  void changeUseCategories(QObject* sender);
  void changeIsAllCategories(QObject* sender);
  void changeUseNoCategoryObjects(QObject* sender);
  void changeMergeSubcategories(QObject* sender);
  void toggleConntectionToCategory(KvCDCategory* category);
  void toggleIndicatorForCategory(KvCDCategory* category);

 protected:
  std::unique_ptr<KvView> loadGui() override;
  void unloadGui() override;
  void updateFromCurrentAnalyserObject() override;
  void layoutContent(const QRectF& bounds) override;
  QWidget* cellForRow(KvTableView& table, const KvAnalyserObjectRow& row) override;

 private:
  double checkboxHeight() const;

  KvCheckbox* useCategoriesCheckbox_ = nullptr;
  QFont assignedCategoryFont_;
  QFont unassignedCategoryFont_;
  std::set<kvp::ObjectID> openCats_;
  bool showCategoriesCheckboxes_ = true;
  bool includeSubcategories_ = false;
  bool searchModus_ = false;
};
