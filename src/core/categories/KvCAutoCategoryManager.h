#pragma once

#include "KvError.h"

#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <utility>
#include <vector>

class KvCCategoryManager;
class KvCDBasisEntry;
class KvCDCategory;

// One run of the key-word assignment of categories over a list of entries and splits. Every
// category's key words are scored against four texts of each object (title ×3, comment ×0.5,
// tags ×1, payee ×4); a negative key word ("!word") found in any text rules its category out;
// the best score above 0 wins, ties going to the category met first in the walk of the tree
// (roots in fetch order, each followed depth-first by its descendants).
//
// Scores are 32-bit floats added in a fixed order, so ties come out the same on every machine.
//
// Threads: a run may start on any thread. Entity objects are read only on the thread of the
// database's context: the category walk, the key words and the four texts of every object are
// copied there in one step (a blocking hop when the run is elsewhere), the copy is scored on the
// caller's thread, and the decisions are applied on the context's thread, the caller waiting.
// One instance serves one run; not copyable.
class KvCAutoCategoryManager {
 public:
  // What one object offers to the scoring, copied on the context's thread.
  struct Texts {
    QString title, comment, tags, payee;
  };
  // The key words of one category, split (and lower-cased, and told phrase or word) once per
  // run.
  struct Keys {
    QStringList positive;
    QStringList negative;  // without their "!"
    QStringList positiveLower, negativeLower;
    QList<bool> positivePhrase, negativePhrase;
  };

  // `entries` (entries and splits) and the manager are not owned; the manager outlives the run.
  KvCAutoCategoryManager(const QList<KvCDBasisEntry*>& entries, KvCCategoryManager* manager);
  KvCAutoCategoryManager(const KvCAutoCategoryManager&) = delete;
  KvCAutoCategoryManager& operator=(const KvCAutoCategoryManager&) = delete;

  void doAutoCategoryAssign() { doAutoCategoryAssignProgress({}, 0, nullptr); }
  void doAutoCategoryAssignWithError(KvErrorPtr* error) {
    doAutoCategoryAssignProgress({}, 0, error);
  }
  // The full run. `progress` (may be empty) receives the number of listed objects handled after
  // each, and `indicatorEnd` once at the end. `error` (may be null) receives, when an object got
  // no category, an information (as a sub-error when it already holds an error).
  void doAutoCategoryAssignProgress(const std::function<void(double)>& progress,
                                    double indicatorEnd, KvErrorPtr* error);

  // ---- Steps (public for tests and benchmarks).
  // The key words of a category text: empty words and a lone "!" dropped.
  static Keys keysFromKeyWords(const QString& keyWords);
  // The score of one key in one text.
  static float testKeyOnString(const QString& key, const QString& text);
  // One text cut at U+0020 once for all keys.
  struct PreparedText {
    QString text;
    QStringList pieces, lowerPieces;
  };
  static PreparedText prepareText(const QString& text);
  // testKeyOnString over a prepared text.
  static float scoreKey(const QString& key, const QString& lowerKey, bool phrase,
                        const PreparedText& text);
  // One score per category of `keys` (0 for a category ruled out by a negative key).
  static std::vector<float> scoresForTexts(const QList<Keys>& keys, const Texts& texts);
  // The index of the best category among `keys` (walk order) for the texts; -1 for none.
  static qsizetype bestCategoryIndex(const QList<Keys>& keys, const Texts& texts);
  // Main thread: the walk of `m_categories` below `category`, depth first.
  void addSubcategories(KvCDCategory* category);
  // Main thread: `m_categories` and `m_keys` from the current tree.
  void createKeywordsArray();
  // The decision for the texts against the walk; null for none.
  KvCDCategory* categoryForNameCommentTagsRemittee(const QString& title, const QString& comment,
                                                   const QString& tags, const QString& payee) const;
  // Context's thread: applies the decisions (one batch of the transactions manager when more than
  // one) and forgets them.
  void finishWithResultArray();

  // The walk and its key words after createKeywordsArray.
  const QList<KvCDCategory*>& categories() const { return m_categories; }
  const QList<Keys>& keys() const { return m_keys; }

  // The decisions of the run in order (object, category).
  const QList<std::pair<KvCDBasisEntry*, KvCDCategory*>>& resultArray() const {
    return m_resultArray;
  }

 private:
  struct Item {
    KvCDBasisEntry* object = nullptr;
    bool counted = false;  // a listed object (splits handled for their entry are not counted)
    bool skip = false;     // neither entry nor split, or left alone
    Texts texts;
  };
  // Context's thread: the settings, the walk, the key words and the items to score.
  void copyOnContextThread();
  void appendItem(KvCDBasisEntry* object, bool counted);
  static Texts textsOf(const KvCDBasisEntry* object);

  KvCCategoryManager* m_categoryMgr;  // not owned
  QList<KvCDBasisEntry*> m_entries;
  bool m_onlyEntriesWithoutCategory = true;
  bool m_autoCategoryForSplitEntries = true;
  QList<KvCDCategory*> m_categories;
  QList<Keys> m_keys;  // parallel to m_categories
  QList<Item> m_items;
  QList<qsizetype> m_itemsPerListed;  // how many items each listed object produced
  QList<std::pair<KvCDBasisEntry*, KvCDCategory*>> m_resultArray;
};
