/*
 * Assigns categories to entries and splits by scoring their texts against the categories' key
 * words. A run flattens the listed objects into items holding copied texts, scores each item,
 * collects pairs of object and category, and passes these to the transactions manager. The copying
 * and the applying go through onContextThread because they touch entity objects, while the scoring
 * between them works on strings alone. m_categories and m_keys share their indexes, so the index
 * that bestCategoryIndex finds in one picks the category in the other.
 */
#include "KvCAutoCategoryManager.h"

#include "KvCCategoryManager.h"
#include "KvCDCategory.h"
#include "KvCDContact.h"
#include "KvCDEntry.h"
#include "KvCDSplitEntry.h"
#include "KvCNSCharacterSetAdditions.h"
#include "KvCTagKeywordManager.h"
#include "KvCTransactionsManager.h"

#include "Localization.h"
#include "ManagedObjectContext.h"
#include "UserDefaults.h"

#include <QtCore/QMetaObject>
#include <QtCore/QRegularExpression>
#include <QtCore/QThread>

#include <vector>

namespace {

// Missing counts as YES.
bool settingOrYes(const char* key) {
  const QString name = QString::fromLatin1(key);
  const kvp::UserDefaults& defaults = kvp::UserDefaults::standardUserDefaults();
  // The validity test comes first because boolForKey alone would not tell a missing setting from a
  // stored NO.
  return !defaults.objectForKey(name).isValid() || defaults.boolForKey(name);
}

// A key with a space inside can't equal one piece of a text cut at spaces, so scoreKey searches
// the whole text for such keys.
bool isPhraseKey(const QString& key) {
  const QSet<char16_t>& separators = KvCNSCharacterSetAdditions::manySpacesAndNewLineCharaterSet();
  for (QChar c : key)
    if (separators.contains(c.unicode())) return true;
  return false;
}

// Runs `work` on the thread of `context`, waiting for it when that is another thread.
template <typename Work>
void onContextThread(kvp::ManagedObjectContext* context, Work work) {
  // A call already on the context's thread must run directly, as a blocking queued call to its own
  // thread would deadlock. Without a context the work runs in place too.
  if (!context || QThread::currentThread() == context->thread()) {
    work();
    return;
  }
  // The context's thread has to be running its event loop, or this wait does not end.
  QMetaObject::invokeMethod(context, work, Qt::BlockingQueuedConnection);
}

// The localised format with its printf-style placeholders (%i, %d, %u, %ld, %lu, %@) filled in
// order.
QString fillFormat(QString format, const QList<qint64>& numbers) {
  static const QRegularExpression placeholder(QStringLiteral("%(?:l{0,2}[diu]|@)"));
  qsizetype from = 0;
  for (qint64 number : numbers) {
    const QRegularExpressionMatch match = placeholder.match(format, from);
    // Surplus numbers are dropped; surplus placeholders stay in the text as they are.
    if (!match.hasMatch()) break;
    const QString text = QString::number(number);
    format.replace(match.capturedStart(), match.capturedLength(), text);
    // The search resumes behind the inserted number: "%d of %d" with 3 and 12 becomes "3 of %d",
    // continues from position 1 and ends as "3 of 12".
    from = match.capturedStart() + text.size();
  }
  return format;
}

}  // namespace

KvCAutoCategoryManager::KvCAutoCategoryManager(const QList<KvCDBasisEntry*>& entries,
                                               KvCCategoryManager* manager)
    : m_categoryMgr(manager), m_entries(entries) {}

// The text, lower-case and phrase lists of each sign grow together, since scoresForTexts reads all
// three with one index. The words "rent" and "!Deposit" give the positive key "rent" and the
// negative key "Deposit" with the lower-case form "deposit".
KvCAutoCategoryManager::Keys KvCAutoCategoryManager::keysFromKeyWords(const QString& keyWords) {
  Keys keys;
  if (keyWords.isEmpty()) return keys;
  for (const QString& word : KvCTagKeywordManager::tagsFromString(keyWords)) {
    if (word.isEmpty()) continue;
    if (word.startsWith(u'!')) {
      // A lone "!" would match every text and rule its category out everywhere.
      const QString negative = word.mid(1);
      if (negative.isEmpty()) continue;
      keys.negative.append(negative);
      keys.negativeLower.append(negative.toLower());
      keys.negativePhrase.append(isPhraseKey(negative));
    } else {
      keys.positive.append(word);
      keys.positiveLower.append(word.toLower());
      keys.positivePhrase.append(isPhraseKey(word));
    }
  }
  return keys;
}

// Each lower-case piece sits at the index of its original. An empty text has no pieces and scores
// 0 for any key.
KvCAutoCategoryManager::PreparedText KvCAutoCategoryManager::prepareText(const QString& text) {
  PreparedText prepared;
  prepared.text = text;
  if (text.isEmpty()) return prepared;
  prepared.pieces = text.split(u' ', Qt::SkipEmptyParts);
  prepared.lowerPieces.reserve(prepared.pieces.size());
  for (const QString& piece : prepared.pieces) prepared.lowerPieces.append(piece.toLower());
  return prepared;
}

float KvCAutoCategoryManager::scoreKey(const QString& key, const QString& lowerKey, bool phrase,
                                       const PreparedText& text) {
  // An empty key has to stop here: every piece starts with it, and the phrase search below would
  // advance by zero and not end.
  if (key.isEmpty() || text.text.isEmpty()) return 0.0f;
  float score = 0.0f;
  if (!phrase) {
    for (qsizetype i = 0; i < text.pieces.size(); ++i) {
      const QString& piece = text.pieces[i];
      // Both comparisons fold code unit by code unit, so only texts of one length can match.
      const bool sameLength = piece.size() == key.size();
      if (sameLength && piece == key) {
        score += 1.0f;
      } else if (sameLength && piece.compare(key, Qt::CaseInsensitive) == 0) {
        score += 0.9f;
      } else {
        const QString& lowerPiece = text.lowerPieces[i];
        if (lowerPiece.startsWith(lowerKey) || lowerPiece.endsWith(lowerKey)) score += 0.5f;
      }
    }
    return score;
  }
  if (text.text == key) return 1.0f;
  if (text.text.compare(key, Qt::CaseInsensitive) == 0) return 0.9f;
  // Occurrences don't overlap, as the search moves on by the key's length: "gas bill" in "Gas bill
  // and gas bill" gives 1.6.
  for (qsizetype at = text.text.indexOf(key, 0, Qt::CaseInsensitive); at >= 0;
       at = text.text.indexOf(key, at + key.size(), Qt::CaseInsensitive))
    score += 0.8f;
  return score;
}

float KvCAutoCategoryManager::testKeyOnString(const QString& key, const QString& text) {
  return scoreKey(key, key.toLower(), isPhraseKey(key), prepareText(text));
}

// The result has one score per element of `keys`, in the same order. The four texts are prepared
// once, before the loop, rather than for each key.
std::vector<float> KvCAutoCategoryManager::scoresForTexts(const QList<Keys>& keys,
                                                          const Texts& texts) {
  std::vector<float> scores(static_cast<std::size_t>(keys.size()), 0.0f);
  const PreparedText title = prepareText(texts.title);
  const PreparedText comment = prepareText(texts.comment);
  const PreparedText tags = prepareText(texts.tags);
  const PreparedText payee = prepareText(texts.payee);
  for (qsizetype i = 0; i < keys.size(); ++i) {
    const Keys& own = keys[i];
    bool ruledOut = false;
    for (qsizetype k = 0; k < own.negative.size(); ++k) {
      const QString& key = own.negative[k];
      const QString& lower = own.negativeLower[k];
      const bool phrase = own.negativePhrase[k];
      float sum = scoreKey(key, lower, phrase, title);
      sum += scoreKey(key, lower, phrase, comment);
      sum += scoreKey(key, lower, phrase, tags);
      sum += scoreKey(key, lower, phrase, payee);
      // The unweighted sum is enough here, since even a half match rules the category out: "!car"
      // does so for the title "Carpet".
      if (sum > 0.0f) {
        ruledOut = true;
        break;
      }
    }
    if (ruledOut) continue;
    float& score = scores[static_cast<std::size_t>(i)];
    for (qsizetype k = 0; k < own.positive.size(); ++k) {
      const QString& key = own.positive[k];
      const QString& lower = own.positiveLower[k];
      const bool phrase = own.positivePhrase[k];
      // An exact match in the payee and a word starting with the key in the title give 4 + 1.5 =
      // 5.5. Keep the order and grouping of these additions, because float sums depend on them and
      // a change could turn a tie into a win.
      float add = 3.0f * scoreKey(key, lower, phrase, title);
      add += 0.5f * scoreKey(key, lower, phrase, comment);
      add += 1.0f * scoreKey(key, lower, phrase, tags);
      add += 4.0f * scoreKey(key, lower, phrase, payee);
      score += add;
    }
  }
  return scores;
}

// The strict comparison keeps the earlier category on a tie: scores of 0, 2.5 and 2.5 give index
// 1. The check for empty keys also protects the final read of the best score.
qsizetype KvCAutoCategoryManager::bestCategoryIndex(const QList<Keys>& keys, const Texts& texts) {
  if (keys.isEmpty()) return -1;
  const std::vector<float> scores = scoresForTexts(keys, texts);
  qsizetype best = 0;
  for (qsizetype i = 1; i < keys.size(); ++i)
    if (scores[static_cast<std::size_t>(i)] > scores[static_cast<std::size_t>(best)]) best = i;
  return scores[static_cast<std::size_t>(best)] > 0.0f ? best : -1;
}

// A child is appended before its own descendants, which fixes the order that decides ties: a root
// A with children B and D, where B holds C, is walked as A, B, C, D.
void KvCAutoCategoryManager::addSubcategories(KvCDCategory* category) {
  for (KvCDCategory* child : category->sub_categories()) {
    if (m_categories.contains(child)) continue;  // a damaged tree must not loop
    m_categories.append(child);
    addSubcategories(child);
  }
}

void KvCAutoCategoryManager::createKeywordsArray() {
  m_categories.clear();
  m_keys.clear();
  if (!m_categoryMgr) return;
  for (KvCDCategory* root : m_categoryMgr->rootCategories()) {
    if (m_categories.contains(root)) continue;
    m_categories.append(root);
    addSubcategories(root);
  }
  m_keys.reserve(m_categories.size());
  // A category without key words still gets an element, or the indexes of the two lists would
  // drift apart.
  for (KvCDCategory* category : m_categories)
    m_keys.append(keysFromKeyWords(category->key_words()));
}

// Needs the lists filled beforehand, for example by createKeywordsArray; while they are empty the
// answer is null.
KvCDCategory* KvCAutoCategoryManager::categoryForNameCommentTagsRemittee(
    const QString& title, const QString& comment, const QString& tags, const QString& payee) const {
  const qsizetype best = bestCategoryIndex(m_keys, Texts{title, comment, tags, payee});
  return best < 0 ? nullptr : m_categories[best];
}

KvCAutoCategoryManager::Texts KvCAutoCategoryManager::textsOf(const KvCDBasisEntry* object) {
  Texts texts{object->title(), object->comment(), object->tags(), QString()};
  if (object->transfer_entry()) return texts;  // a transfer between own accounts has no payee
  if (const KvCDContact* contact = object->transfer_contact())
    texts.payee = contact->allNamesForAutoCategorySearch();
  // The free transfer text stands in when there is no contact or the contact yields no names.
  if (texts.payee.isEmpty()) texts.payee = object->transfer_text();
  return texts;
}

void KvCAutoCategoryManager::appendItem(KvCDBasisEntry* object, bool counted) {
  Item item;
  item.object = object;
  item.counted = counted;
  auto* entry = dynamic_cast<KvCDEntry*>(object);
  auto* split = dynamic_cast<KvCDSplitEntry*>(object);
  // The object is tested for null before isDeleted is called on it. The item is still stored, so a
  // listed object of this sort counts as one without a result.
  if (!object || (!entry && !split) || object->isDeleted()) {
    item.skip = true;
    m_items.append(item);
    return;
  }
  // Splits are queued ahead of their entry, and also when the entry itself is then skipped for
  // having a category. Each split goes through the same checks.
  if (entry && m_autoCategoryForSplitEntries)
    for (KvCDSplitEntry* child : entry->splits()) appendItem(child, false);
  if (m_onlyEntriesWithoutCategory && object->category())
    item.skip = true;
  else
    item.texts = textsOf(object);
  m_items.append(item);
}

// The settings are read first because appendItem depends on them. Without a manager,
// createKeywordsArray just empties both lists and no object finds a category.
void KvCAutoCategoryManager::copyOnContextThread() {
  m_onlyEntriesWithoutCategory = settingOrYes("auto_categories_only_for_nocat_entries");
  m_autoCategoryForSplitEntries = settingOrYes("auto_categories_for_spit_entries");
  if (m_categoryMgr) {
    const std::shared_ptr<const KvCCategoryManager::KeyWordWalk> walk =
        m_categoryMgr->keyWordWalk();
    m_categories = walk->categories;
    m_keys = walk->keys;
  } else {
    createKeywordsArray();
  }
  m_items.clear();
  m_itemsPerListed.clear();
  for (KvCDBasisEntry* object : m_entries) {
    // The difference in size covers the splits as well: an entry with two splits produces three
    // items.
    const qsizetype before = m_items.size();
    appendItem(object, true);
    m_itemsPerListed.append(m_items.size() - before);
  }
}

void KvCAutoCategoryManager::doAutoCategoryAssignProgress(
    const std::function<void(double)>& progress, double indicatorEnd, KvErrorPtr* error) {
  // An empty list ends the run without any call to `progress`, not even the final one.
  if (m_entries.isEmpty()) return;
  m_resultArray.clear();
  m_resultArray.reserve(m_entries.size());
  kvp::ManagedObjectContext* context =
      m_categoryMgr ? m_categoryMgr->managedObjectContext() : nullptr;
  onContextThread(context, [this] { copyOnContextThread(); });

  qsizetype found = 0;
  qsizetype notFound = 0;
  qsizetype next = 0;
  for (qsizetype listed = 0; listed < m_itemsPerListed.size(); ++listed) {
    // `next` runs on across all items while `n` restarts for each listed object: with counts of 3
    // and 1, items 0 to 2 belong to the first and item 3 to the second, and progress reports 1,
    // then 2.
    for (qsizetype n = 0; n < m_itemsPerListed[listed]; ++n, ++next) {
      const Item& item = m_items[next];
      KvCDCategory* category = nullptr;
      if (!item.skip) {
        const qsizetype best = bestCategoryIndex(m_keys, item.texts);
        if (best >= 0) {
          category = m_categories[best];
          // Only pointers are stored here; the objects behind them are not read until the work is
          // back on the context's thread.
          m_resultArray.append({item.object, category});
        }
      }
      // A skipped item that is counted adds to `notFound`, as its category stays null. Results of
      // splits handled for their entry change neither number.
      if (item.counted) ++(category ? found : notFound);
    }
    if (progress) progress(double(listed + 1));
  }

  if (!m_resultArray.isEmpty()) onContextThread(context, [this] { finishWithResultArray(); });

  // The decisions have been handed over by now, so this information does not stop them. With 2
  // found and 3 not, the last message receives 2 and then 3.
  if (error && notFound > 0) {
    QString description;
    if (found == 0 && notFound == 1)
      description = kvp::tr("_AUTO_CATEGORY_RESULT_NO_CAT_FOR_ENTRY");
    else if (found == 0)
      description = kvp::tr("_AUTO_CATEGORY_RESULT_NO_CAT_FOR_ENTRIES");
    else
      description = fillFormat(kvp::tr("_AUTO_CATEGORY_RESULT_CAT_AND_NO_CAT_FOR_ENTRIES"),
                               {found, notFound});
    KvError::chainError(
        error, KvError::informationWithTitleDescription(kvp::tr("_AUTO_CATEGORY"), description));
  }
  if (progress) progress(indicatorEnd);
}

// Clears the decisions on both ways out, so a second call does not apply them again.
void KvCAutoCategoryManager::finishWithResultArray() {
  KvCTransactionsManager* tm = m_categoryMgr ? m_categoryMgr->transactionsManager() : nullptr;
  if (!tm || m_resultArray.isEmpty()) {
    m_resultArray.clear();
    return;
  }
  const bool batch = m_resultArray.size() > 1;
  // Begin and end must stay paired: the loop skips deleted objects with `continue` instead of
  // returning, so the batch is closed even if nothing was changed.
  if (batch) tm->beginBatchImport();
  for (const auto& [object, category] : m_resultArray) {
    // A worker's run may outlive an object or category deleted meanwhile on the main thread.
    if (!category || category->isDeleted() || !object || object->isDeleted()) continue;
    if (auto* split = dynamic_cast<KvCDSplitEntry*>(object))
      tm->changeCategoryToForSplit(category, split);
    else
      tm->changeCategoryToForTransaction(category, object);
  }
  if (batch) tm->endBatchImport();
  m_resultArray.clear();
}
