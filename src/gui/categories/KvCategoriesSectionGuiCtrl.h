#pragma once

#include <QtCore/QPointer>

#include <memory>

#include "KvCategoriesSectionGuiCtrlInterface.h"

class KvCategoryDataSource;
class KvCategoryEditView;
class KvFunctionBar;
class KvOpenDatabaseGuiCtrl;
class KvTableView;
class KvView;
class KvVisualEffectView;

// The categories section of the open-database window: on the left the category tree with a
// bar below it, on the right the editor of the selected category. All category behaviour lives
// in the data source; the section builds the two sides and hands it the table, bar and database.
// Main thread only.
class KvCategoriesSectionGuiCtrl : public KvCategoriesSectionGuiCtrlInterface {
 public:
  explicit KvCategoriesSectionGuiCtrl(KvOpenDatabaseGuiCtrl* openDBGuiCtrl);
  ~KvCategoriesSectionGuiCtrl() override;

  KvOpenDatabaseGuiCtrl* openDBGuiCtrl() const { return openDBGuiCtrl_; }
  KvCOpenDatabaseManager* openDatabaseManager() const { return manager_; }
  void setOpenDatabaseManager(KvCOpenDatabaseManager* manager) override;
  void loadOrganizerGuiElements() override;
  void unloadOrganizerGuiElements() override;
  QWidget* currentOrganizerView() override;
  QWidget* currentOrganizerBar() override { return nullptr; }
  void organizerViewIsVisibleNow() override {}
  std::optional<KvColor> sectionBorderColor() override;
  bool hasContentViews() override { return true; }
  void loadContentGuiElements() override;
  void unloadContentGuiElements() override;
  void fireFirstResponderActionsBeforeUnload() override;
  QWidget* currentContentView() override;
  QWidget* currentContentBarView() override { return nullptr; }
  void contentViewIsVisibleNow() override {}

  void selectCategory(kvp::ManagedObject* category) override;
  void restoreCachedCategories() override;

  KvCategoryDataSource* categoryDatasource() const { return datasource_.get(); }
  KvTableView* categoryTableView() const;
  KvFunctionBar* categoryEditBar() const;

 private:
  KvOpenDatabaseGuiCtrl* openDBGuiCtrl_;       // not owned
  KvCOpenDatabaseManager* manager_ = nullptr;  // not owned
  std::unique_ptr<KvCategoryDataSource> datasource_;
  bool organizerGuiIsLoaded_ = false, contentGuiIsLoaded_ = false;
  QPointer<KvVisualEffectView> organizerContainer_;
  QPointer<KvView> contentContainer_;
  QPointer<KvTableView> table_;
  QPointer<KvFunctionBar> bar_;
  QPointer<KvCategoryEditView> catEditView_;
};
