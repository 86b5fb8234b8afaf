#pragma once

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <set>
#include <utility>

#include "KvAnalyserTablePopoverCtrl.h"
#include "ObjectID.h"

class KvCCategoryManager;
class KvCDCategory;
class KvCheckbox;
namespace kvp {
struct ObjectsDidChangeInfo;
}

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
  // Walks the open part of the tree again (dropping gone categories from the open set).
  void rebuildTree(KvCCategoryManager& categories);
  void categoriesMayHaveChanged(const kvp::ObjectsDidChangeInfo& info);
  // The object's chosen categories, read once per refresh.
  const QSet<const KvCDCategory*>& chosenCategories();

  KvCheckbox* useCategoriesCheckbox_ = nullptr;
  QFont assignedCategoryFont_;
  QFont unassignedCategoryFont_;
  std::set<kvp::ObjectID> openCats_;
  bool showCategoriesCheckboxes_ = true;
  bool includeSubcategories_ = false;
  bool searchModus_ = false;
  // The last walk of the open tree with each listed category's name and parent then.
  QList<KvCDCategory*> treeRows_;
  QHash<const KvCDCategory*, std::pair<QString, const KvCDCategory*>> treeSnapshot_;
  bool treeValid_ = false;
  QMetaObject::Connection contextConnection_;
  QSet<const KvCDCategory*> chosenCategories_;
  bool chosenValid_ = false;
};
