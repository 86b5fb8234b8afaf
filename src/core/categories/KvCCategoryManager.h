#pragma once

#include "KvCAutoCategoryManager.h"
#include "KvCCategoryManagerInterface.h"
#include "KvCControllerRegistry.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QMetaObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <functional>
#include <memory>
#include <optional>

class KvCResourceFilesSliceCollector;

class KvCCategoryGuiProtocol;
class KvCDBasisEntry;
class KvCDCategory;
class KvCTransactionsManager;
class KvColor;
class QImage;

namespace kvp {
class ManagedObjectContext;
struct ObjectsDidChangeInfo;
}  // namespace kvp

// The category tree of one open database: creating categories, changing their name, key words,
// colour, symbol and picture, moving them (never below themselves), deleting them (their entries
// go to the parent or to no category), merging a category into its parent, searches, the
// ordering of every list shown, the key-word assignment of categories (KvCAutoCategoryManager),
// and the clean-up of picture files no category uses any more.
//
// Change operations return false, changing nothing, for a null, deleted or context-less
// category; true otherwise, also when the value was already equal (then nothing is stored and no
// controller is told).
//
// Main thread only (the thread of the database's context), except autoCategoryForTransactions,
// which may be called from any thread (see KvCAutoCategoryManager). Not copyable. Controllers
// are not owned.
class KvCCategoryManager : public KvCCategoryManagerInterface {
 public:
  // `database` is the back reference (not owned; may be null, then every query is empty).
  explicit KvCCategoryManager(KvCOpenDatabaseManager* database);
  ~KvCCategoryManager() override;
  KvCCategoryManager(const KvCCategoryManager&) = delete;
  KvCCategoryManager& operator=(const KvCCategoryManager&) = delete;

  KvCOpenDatabaseManager* openDatabaseManager() const { return m_openDatabaseManager; }
  kvp::ManagedObjectContext* managedObjectContext() const;
  // The ledger's transactions manager of the database; null without one.
  KvCTransactionsManager* transactionsManager() const;

  // ---- Registration and callbacks (each walks a snapshot of the registered controllers).
  // False for null.
  bool addCategoryGuiController(KvCCategoryGuiProtocol* controller);
  // True when it was registered and has been removed.
  bool removeCategoryGuiController(KvCCategoryGuiProtocol* controller);
  void guiUpdateCategoriesList() override;
  void guiUpdateCategoryKeyPath(KvCDCategory* category, const QString& keyPath);
  void guiUpdateWillDeleteCategory(KvCDCategory* category);

  // ---- Creating and changing.
  // A new category named `name` (empty for null) below `parent` (null: a root with a random
  // colour). A child takes the parent's colour and, only when it is a built-in symbol ("#…"),
  // its symbol. Null without a context.
  KvCDCategory* addNewCategoryWithNameSuperCategory(const QString& name, KvCDCategory* parent);
  // An empty new name leaves a category without name unchanged.
  bool changeNameForCategory(const QString& name, KvCDCategory* category);
  bool changeKeywordsForCategory(const QString& keyWords, KvCDCategory* category);
  bool changeColorForCategory(const std::optional<KvColor>& color, KvCDCategory* category);
  // A custom picture is given up first. A non-empty `fileName` is reduced to its last path
  // component without extension; false when that is empty (the custom picture stays given up),
  // else the symbol "#<base name>" is set. An empty `fileName` clears the symbol.
  bool changeSymbolToFileNameForCategory(const QString& fileName, KvCDCategory* category);
  // Stores the picture (a null image removes picture and symbol).
  bool setImageForCategory(const QImage& image, KvCDCategory* category);

  // ---- Moving. A category never goes below itself or one of its descendants.
  bool isChangeFromSupercategoryAllowedForTo(KvCDCategory* category, KvCDCategory* parent) const;
  bool changeSupercategoryForCategoryTo(KvCDCategory* category, KvCDCategory* parent);

  // ---- Deleting and merging. Entries of a deleted subtree go to the replacement chosen for the
  // top category (its parent when `useSuperCategory` is set and it has one, else none), all in
  // one batch of the transactions manager.
  // True for null; else the result of the deletion.
  bool deleteCategoryUseSuperCatForEntriesIfPossible(KvCDCategory* category, bool useSuperCategory);
  // Categories below another category of the list go with that one's subtree. True for an
  // empty list; else true only when every deletion succeeded.
  bool deleteCategoriesUseSuperCatForEntriesIfPossible(const QList<KvCDCategory*>& categories,
                                                       bool useSuperCategory);
  // The recursive step; false for a null, deleted or context-less category or when a step below
  // failed.
  bool internalDeleteOfCategoryReplacementCategoryForEntries(KvCDCategory* category,
                                                             KvCDCategory* replacement);
  // Entries, splits and children go to the parent, key words are merged into the parent's, the
  // category is deleted. False for null; true without change for a root category.
  bool mergeCategoryAndSubCategorysIntoSupercategory(KvCDCategory* category);

  // ---- Queries (failed fetches answer as stated, never an error).
  // Categories without parent in fetch order; empty without context.
  QList<KvCDCategory*> rootCategories() const;
  QList<KvCDCategory*> sortedRootCategories() const;
  // The order of every category list: names compared ignoring case and diacritics, categories
  // without a (non-empty) name after the named ones. Stateless; true when `a` sorts before `b`.
  static bool categoryLessThan(const KvCDCategory* a, const KvCDCategory* b);
  // <0, 0, >0 as `a` sorts before, with or after `b`.
  static int compareCategories(const KvCDCategory* a, const KvCDCategory* b);
  using CategoryComparator = std::function<bool(const KvCDCategory*, const KvCDCategory*)>;
  static CategoryComparator sortComperatorBlockForCategories();
  // None for a null context.
  static std::optional<QList<KvCDCategory*>> allCategoriesForManagedObjectContext(
      kvp::ManagedObjectContext* context);
  std::optional<QList<KvCDCategory*>> allCategories() const;
  // Name or key words containing `text` (case and diacritics ignored; the text is a predicate
  // argument). None for an empty text, no context or no hit; sorted when `sort` and 2+ hits.
  std::optional<QList<KvCDCategory*>> searchCategoriesWithSort(const QString& text,
                                                               bool sort) const override;
  // Categories whose name contains every white-space separated word of `text`; none when empty.
  std::optional<QList<KvCDCategory*>> searchDatabaseCategories(const QString& text) const;
  // Categories whose name contains `word`; none for an empty word, empty when nothing matches.
  static std::optional<QSet<KvCDCategory*>> categoriesInDatabaseForOneWordInManagedContext(
      const QString& word, kvp::ManagedObjectContext* context);

  // ---- Key-word assignment (see KvCAutoCategoryManager): nothing for an empty list; `error`
  // receives the information about objects that got no category.
  bool autoCategoryForTransactionsError(const QList<KvCDBasisEntry*>& objects, KvErrorPtr* error);
  bool autoCategoryForTransactions(const QList<KvCDBasisEntry*>& objects) {
    return autoCategoryForTransactionsError(objects, nullptr);
  }
  // The walk of the tree with each category's key words split, as a key-word run scores them
  // (KvCAutoCategoryManager::createKeywordsArray). Made once and kept until a category is
  // inserted, changed or deleted (the context's change notice, or a change through this
  // manager), so the runs of a long import, one per batch, do not read the tree again each.
  // Context's thread only.
  struct KeyWordWalk {
    QList<KvCDCategory*> categories;
    QList<KvCAutoCategoryManager::Keys> keys;  // parallel to categories
    // What the walk was made from, per category: a change notice naming a category whose key
    // words or parent are still these (an entry joined or left it) keeps the walk.
    struct Source {
      QString keyWords;
      const KvCDCategory* parent = nullptr;
    };
    QHash<const KvCDCategory*, Source> sources;
  };
  std::shared_ptr<const KeyWordWalk> keyWordWalk();

  // ---- Picture clean-up, in slices of about 0.1 s.
  // True when the pass has finished, false when work is left for a later slice.
  bool runCategoryImagesGarbageCollector();
  void clearCategoryImagesGarbageCollectorCache();
  bool categoryImagesGarbageCollectorSlice() override {
    return runCategoryImagesGarbageCollector();
  }
  void resetGarbageCollectorCaches() override { clearCategoryImagesGarbageCollectorCache(); }

 private:
  bool isUsable(const KvCDCategory* category) const;
  void afterTreeChange(kvp::ManagedObjectContext* context);
  void forgetKeyWordWalk() { m_keyWordWalk.reset(); }
  // Whether the notice changes what the kept walk was made from.
  bool changesKeyWordWalk(const kvp::ObjectsDidChangeInfo& info) const;
  // Follows the change notices of `context` for the kept walk, dropping the walk of another.
  void watchContextForKeyWordWalk(kvp::ManagedObjectContext* context);

  KvCOpenDatabaseManager* m_openDatabaseManager;  // not owned; the open database outlives it
  KvCControllerRegistry<KvCCategoryGuiProtocol> m_controllers;
  std::unique_ptr<KvCResourceFilesSliceCollector> m_imagesCollector;
  std::shared_ptr<const KeyWordWalk> m_keyWordWalk;
  kvp::ManagedObjectContext* m_walkContext = nullptr;  // not owned; null once it is gone
  QMetaObject::Connection m_walkContextChanged;
  QMetaObject::Connection m_walkContextGone;
};
