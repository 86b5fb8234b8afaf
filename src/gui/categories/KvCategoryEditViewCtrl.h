#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <memory>

#include "KvCCategoryGuiProtocol.h"
#include "KvImagePickerProtocol.h"
#include "KvPopoverDelegate.h"

class KvCCategoryManager;
class KvCDCategory;
class KvCOpenDatabaseManager;
class KvCategoryEditView;
class KvImagePicker;
class KvSymbolSelectorPopOver;
class QImage;

// The editor of the category selected in the tree: fills the edit view and writes every finished
// edit (title, key words, colour, symbol, picture) through the category manager, refreshing from
// its callbacks. Switching categories ends the edit first, so a typed title lands on the category
// being left. A category deleted or undone while shown empties the editor and closes the symbol
// chooser. The database and manager are not owned. Main thread only.
class KvCategoryEditViewCtrl : public QObject,
                               public KvCCategoryGuiProtocol,
                               public KvPopoverDelegate,
                               public KvImagePickerProtocol {
 public:
  KvCategoryEditViewCtrl();
  ~KvCategoryEditViewCtrl() override;

  void setOpenDatabaseManager(KvCOpenDatabaseManager* manager);
  KvCOpenDatabaseManager* openDatabaseManager() const { return openDatabaseManager_; }
  KvCCategoryManager* categoryMgr() const { return categoryMgr_; }
  // Built on first request; owned by the controller.
  KvCategoryEditView* editView();
  bool guiIsLoaded() const;
  KvCDCategory* category() const { return category_; }
  void setCategory(KvCDCategory* category);
  bool loadGuiForSimpleModus() const { return simpleModus_; }
  void setLoadGuiForSimpleModus(bool on) { simpleModus_ = on; }

  // Ends an edit inside the edit view (its value is written); true.
  bool resignFirstResponderInEditViewHierachie();
  void makeTitleFieldFirstResponder();
  void updateGuiFromRepresentetElement();
  void updateColor();

  // ---- Writing changes.
  void changeCategoryName();
  void changeCategoryKeywords();
  void changeCategoryColor(bool fromColorButton);
  void changeCategorySymbolTo(const QString& fileName);
  void changeCategoryImageTo(const QImage& image);
  void deleteCategoryImage();

  // ---- Symbol chooser.
  void popoverAction();
  void choosePixelImage();
  KvSymbolSelectorPopOver* symbolPopover() const { return symbolPopover_.get(); }
  void closeSymbolPopover();
  // The picture dialog while open.
  KvImagePicker* imagePicker() const { return picker_.get(); }

  // ---- KvCCategoryGuiProtocol.
  void categoryListUpdated() override;
  void updateCategoryKeyPath(KvCDCategory* category, const QString& keyPath) override;
  void categoryWillBeDeleted(KvCDCategory* category) override;
  void categoryManagerWillDeallocate(KvCCategoryManager* manager) override;
  void popoverDidClose(KvPopover& popover) override;
  void imagePickerDidEndPickingWithMedia(KvImagePicker& picker, const QImage& image) override;
  void imagePickerDidCancelPicking(KvImagePicker& picker) override;

 private:
  // Drops a category that was deleted or lost its context (undo of its insertion).
  bool dropGoneCategory();

  KvCOpenDatabaseManager* openDatabaseManager_ = nullptr;  // not owned
  KvCCategoryManager* categoryMgr_ = nullptr;              // not owned
  KvCDCategory* category_ = nullptr;                       // owned by its context
  // Owned; deleted with the controller unless a parent widget deleted it first.
  QPointer<KvCategoryEditView> editView_;
  std::shared_ptr<KvSymbolSelectorPopOver> symbolPopover_;
  std::unique_ptr<KvImagePicker> picker_;
  bool simpleModus_ = true;
};
