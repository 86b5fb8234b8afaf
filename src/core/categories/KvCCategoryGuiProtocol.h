#pragma once

#include <QtCore/QString>

class KvCCategoryManager;
class KvCDCategory;

// What the category manager tells the GUI controllers registered with it. Main thread only.
class KvCCategoryGuiProtocol {
 public:
  virtual ~KvCCategoryGuiProtocol() = default;
  // The tree changed: a category was created, deleted, moved or merged, or the context reported
  // inserted, deleted or updated categories.
  virtual void categoryListUpdated() = 0;
  // One attribute of one category changed ("name", "key_words", "color", "image", "entries").
  virtual void updateCategoryKeyPath(KvCDCategory* category, const QString& keyPath) = 0;
  // The category is about to be deleted (for a subtree: children before their parent).
  virtual void categoryWillBeDeleted(KvCDCategory* category) = 0;
  // The manager goes away; the controller drops every reference to it.
  virtual void categoryManagerWillDeallocate(KvCCategoryManager* manager) = 0;
};
