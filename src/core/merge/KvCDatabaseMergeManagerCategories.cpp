// The categories: every category of B mapped to one of A (by sync ID within one family, by name
// with the user's confirmation otherwise), B-only categories created in A, attributes merged by
// the winner rule or by asking, then the super-categories under a cycle guard, then the image
// files.

#include "KvCDatabaseMergeManager.h"

#include "Localization.h"

#include "KvCDCategory.h"
#include "KvCTagKeywordManager.h"
#include "KvColor.h"

#include "ManagedObject.h"
#include "ManagedObjectContext.h"

#include <QtCore/QDebug>
#include <QtGui/QImage>

#include <algorithm>

namespace {

QString categoryMergeText(const char* key) { return kvp::tr(key, "KvCDatabaseMerge"); }

// Gives null both for a null object and for one of another class, so callers test the result
// before using it.
KvCDCategory* asCategory(kvp::ManagedObject* object) { return dynamic_cast<KvCDCategory*>(object); }

QVariant objectVariant(kvp::ManagedObject* object) {
  return QVariant::fromValue<kvp::ManagedObject*>(object);
}

// The name as compared across databases of different families: decomposed, without combining
// marks, case folded ("Café" and "cafe" compare equal).
QString foldedName(const QString& name) {
  const QString decomposed = name.normalized(QString::NormalizationForm_D);
  QString folded;
  folded.reserve(decomposed.size());
  // Decomposition has split "é" into "e" plus a combining mark, so dropping the non-spacing marks
  // leaves the bare letter. Different names can fold to the same text, which is why a match is
  // only offered to the user as a question.
  for (const QChar c : decomposed)
    if (c.category() != QChar::Mark_NonSpacing) folded.append(c);
  return folded.toCaseFolded();
}

// A file name, not a built-in symbol.
bool isImageFileName(const QString& name) { return !name.isEmpty() && !name.startsWith('#'); }

// Fetch order made reproducible: by sync ID.
void sortBySyncID(QList<kvp::ManagedObject*>& objects) {
  // Objects with equal sync IDs, including several with an empty one, keep their fetch order
  // because the sort is stable.
  std::stable_sort(objects.begin(), objects.end(),
                   [](const kvp::ManagedObject* a, const kvp::ManagedObject* b) {
                     return a->stringValue(QStringLiteral("sync_unique_id")) <
                            b->stringValue(QStringLiteral("sync_unique_id"));
                   });
}

// After a pair is merged, A's category is never older than B's: a conflict answered with A's
// values would otherwise leave B's later date standing, and the next synchronisation would hand
// the category to B's values the user just turned down. Never later than the merge clock, and
// never earlier than a stamp the merge itself gave.
void raiseCategoryDateToB(kvp::ManagedObject* a, const QDateTime& dateB,
                          const QDateTime& mergeClock) {
  static const QString key = QStringLiteral("sync_last_change_date");
  if (!dateB.isValid()) return;
  QDateTime raised = dateB;
  // With B at 12:00 and the merge clock at 11:00 the limit is 11:00: an A dated 10:00 is raised to
  // 11:00, an A dated 11:30 stays as it is. An invalid clock sets no limit.
  if (mergeClock.isValid() && raised > mergeClock) raised = mergeClock;
  const QDateTime dateA = a->dateValue(key);
  if (!dateA.isValid() || dateA < raised) a->setPrimitiveValueForKey(raised, key);
}

}  // namespace

std::optional<QList<kvp::ManagedObject*>> KvCDatabaseMergeManager::allCatergoriesOfMocWithError(
    kvp::ManagedObjectContext* context, KvErrorPtr* error) {
  // An empty optional means the fetch failed, while an empty list means there are no categories;
  // callers stop on the first and carry on with the second.
  auto categories =
      allObjectsOfEntityNamedOfMocWithError(QStringLiteral("Category"), context, error);
  if (categories) sortBySyncID(*categories);
  return categories;
}

QImage KvCDatabaseMergeManager::askDelegateForCategoryImageWithNameForDatabaseURL(
    const QString& name, const QUrl& databaseURL) {
  return askDelegateForImageOfKindWithNameForDatabaseURL(ResourceFileKind::CategoryImages, name,
                                                         databaseURL);
}

// Collects the pictures shown beside a question. A key is present only when its picture was found,
// so a built-in symbol, an empty name or a missing file simply leaves the entry out.
QVariantMap KvCDatabaseMergeManager::categoryImagesUserInfo(kvp::ManagedObject* a,
                                                            kvp::ManagedObject* b) {
  QVariantMap info;
  const auto add = [&](const char* key, kvp::ManagedObject* category, const QUrl& first,
                       const QUrl& second) {
    if (!category) return;
    const QString name = category->stringValue(QStringLiteral("image_name"));
    if (!isImageFileName(name)) return;
    QImage image = askDelegateForCategoryImageWithNameForDatabaseURL(name, first);
    if (image.isNull() && !second.isEmpty())
      image = askDelegateForCategoryImageWithNameForDatabaseURL(name, second);
    if (!image.isNull()) info.insert(QLatin1String(key), image);
  };
  // Each side is looked up in its own database here; the empty second URL switches the fallback
  // off.
  add("catAImage", a, m_databaseAURL, QUrl());
  add("catBImage", b, m_databaseBURL, QUrl());
  return info;
}

// The result holds either a picture or a text. "#star" is drawn by the renderer as "star" in the
// given colour; without a renderer, or when it returns a null image, the text "star" is returned
// instead.
QVariant KvCDatabaseMergeManager::symbolPicture(const QString& imageName, const QColor& color,
                                                bool isA) {
  if (imageName.isEmpty()) return categoryMergeText("_CAT_WITHOUT_IMAGE");
  if (imageName.startsWith('#')) {
    if (m_symbolRenderer) {
      const QImage picture = m_symbolRenderer(imageName.mid(1), color);
      if (!picture.isNull()) return picture;
    }
    return imageName.mid(1);
  }
  const QImage image = askDelegateForCategoryImageWithNameForDatabaseURL(
      imageName, isA ? m_databaseAURL : m_databaseBURL);
  if (image.isNull()) return categoryMergeText("_CAT_WITHOUT_IMAGE");
  return image;
}

bool KvCDatabaseMergeManager::mergeCategoriesWithErrorMinProgressMaxProgress(KvErrorPtr* error,
                                                                             float min, float max) {
  // Progress is scaled into the caller's range: with min 0.2 and max 0.6 the span is 0.4, so the
  // steps report 0.28, 0.48 and 0.56.
  const float span = max - min;
  updateGuiProgressDescription(categoryMergeText("_MERGE_CATEGORIES"));
  const auto categoriesB = allCatergoriesOfMocWithError(m_mocB.get(), error);
  if (!categoriesB) return false;
  // Everything below reads mappedCategories, which has a B category as key and its A counterpart
  // as value, so the table must be complete before any attribute or parent is merged.
  if (!buildCategoriesMapTableWithWithBCatgeoriesWithError(*categoriesB, error)) return false;
  updateGuiProgressTo(min + 0.2f * span);
  // Mapping returns true even when the user cancels in the middle of it, so the cancel state is
  // tested separately here.
  if (mappedCategories.count() > 0 && !isThreadCancelled()) {
    for (kvp::ManagedObject* b : *categoriesB) {
      const auto mapped = mappedCategories.objectForKey(b);
      KvCDCategory* a = mapped ? asCategory(*mapped) : nullptr;
      // Categories just created from B pass through here too; their name, key words and image name
      // were copied, so those comparisons find no difference and raise no question.
      if (a && !mergeCategoryAWithCategoryBWithError(a, asCategory(b), error)) return false;
    }
    updateGuiProgressTo(min + 0.7f * span);
    mergeSuperCategories(*categoriesB);
    if (isThreadCancelled()) return false;
    // This must follow mergeSuperCategories, which picks its winner from the same dates: raising
    // A's date earlier would hide that B was newer. Created categories are left out because they
    // took over B's date when they were copied.
    for (kvp::ManagedObject* b : *categoriesB) {
      const auto mapped = mappedCategories.objectForKey(b);
      if (mapped && *mapped && !addedCategoriesInDatabaseA.contains(*mapped))
        raiseCategoryDateToB(*mapped, b->dateValue(QStringLiteral("sync_last_change_date")),
                             m_currentSyncDate);
    }
  }
  updateGuiProgressTo(min + 0.9f * span);
  // Comes after the attribute merge, because that is where the image name kept by each A category
  // is decided.
  if (!mergeCategoryImageFiles(error)) return false;
  for (kvp::ManagedObject* b : *categoriesB) m_mocB->refreshObject(b, false);
  return true;
}

bool KvCDatabaseMergeManager::buildCategoriesMapTableWithWithBCatgeoriesWithError(
    const QList<kvp::ManagedObject*>& categoriesB, KvErrorPtr* error) {
  auto candidates = allCatergoriesOfMocWithError(m_mocA.get(), error);
  if (!candidates) return false;
  const auto deleted = deletedSyncIDsForKindWithError(QStringLiteral("Category"), error);
  if (!deleted) return false;
  // Walking backwards keeps the indexes still to be visited valid while entries are removed.
  for (qsizetype i = candidates->size() - 1; i >= 0; --i) {
    kvp::ManagedObject* candidate = candidates->at(i);
    if (deleted->contains(candidate->stringValue(QStringLiteral("sync_unique_id")))) {
      candidates->removeAt(i);
      // A category whose sync ID is listed as deleted is noted here and is no longer a candidate,
      // so no B category can be mapped to it.
      categoriesToDelete.insert(candidate);
    }
  }
  // Cleared before the early return, so that an empty B leaves a count of zero and the caller
  // skips its merge steps.
  mappedCategories.removeAllObjects();
  if (categoriesB.isEmpty()) return true;
  if (m_isMergeOfCompleteDifferentDatabases)
    return fillMapTableWithNameMappingForCategoriesAAndCategoriesB(*candidates, categoriesB);

  // Entries without a sync ID stay out of the index; otherwise two unrelated categories with empty
  // IDs would count as the same one.
  QHash<QString, kvp::ManagedObject*> byID;
  for (kvp::ManagedObject* candidate : std::as_const(*candidates)) {
    const QString id = candidate->stringValue(QStringLiteral("sync_unique_id"));
    if (!id.isEmpty()) byID.insert(id, candidate);
  }
  QList<kvp::ManagedObject*> unmatched;
  for (kvp::ManagedObject* b : categoriesB) {
    const QString id = b->stringValue(QStringLiteral("sync_unique_id"));
    if (!id.isEmpty() && byID.contains(id)) {
      // Taking the entry out of the index means an A category is matched by ID at most once and is
      // not offered again for matching by name.
      mappedCategories.setObjectForKey(byID.take(id), b);
    } else if (!deleted->contains(id)) {
      // A B category whose ID is listed as deleted does not get here. It stays unmapped, so it is
      // not created again in A, and the later steps skip it.
      unmatched << b;
    }
  }
  // The hash returns its values in no fixed order; sorting them makes the questions come in the
  // same order on each run.
  QList<kvp::ManagedObject*> left = byID.values();
  sortBySyncID(left);
  return fillMapTableWithNameMappingForCategoriesAAndCategoriesB(left, unmatched);
}

bool KvCDatabaseMergeManager::fillMapTableWithNameMappingForCategoriesAAndCategoriesB(
    const QList<kvp::ManagedObject*>& categoriesA, const QList<kvp::ManagedObject*>& categoriesB) {
  for (kvp::ManagedObject* b : categoriesB) {
    const QString nameB = b->stringValue(QStringLiteral("name"));
    bool confirmed = false;
    if (!nameB.isEmpty()) {
      const QString foldedB = foldedName(nameB);
      for (kvp::ManagedObject* a : categoriesA) {
        const QString nameA = a->stringValue(QStringLiteral("name"));
        if (nameA.isEmpty() || foldedName(nameA) != foldedB) continue;
        const quint64 answer = askTheUserAboutSameObjectsObjectAObjectBUserDict(
            categoryMergeText("_CAT_SAME_CATS_QUEST"), objectVariant(a), objectVariant(b),
            categoryImagesUserInfo(a, b));
        // The search goes on with the next A category of the same folded name; if the user turns
        // them all down, a new category is created below.
        if (answer == AnswerNotSameObject) continue;
        // Pairs found so far stay in the table, while the B categories not yet reached are neither
        // mapped nor created.
        if (answer != AnswerSameObject) return true;  // cancelled: nothing more is matched
        mappedCategories.setObjectForKey(a, b);
        confirmed = true;
        break;
      }
    }
    if (confirmed) continue;
    // Reached when B has no name, when no name in A matches, or when each match was turned down.
    KvCDCategory* created = KvCDCategory::insertNewObjectInContext(m_mocA.get());
    if (!created) continue;
    // The parent is not copied: it belongs to B's context and has to be translated through the
    // table, which mergeSuperCategories does once all pairs are known. Copying the sync ID lets
    // the new category be recognised by ID later.
    for (const char* key :
         {"sync_unique_id", "name", "color", "image_name", "key_words", "sync_last_change_date"})
      created->setPrimitiveValueForKey(b->primitiveValueForKey(QLatin1String(key)),
                                       QLatin1String(key));
    mappedCategories.setObjectForKey(created, b);
    // Remembered because the parent merge and the date step treat created categories differently
    // from matched ones.
    addedCategoriesInDatabaseA.insert(created);
  }
  return true;
}

bool KvCDatabaseMergeManager::mergeCategoryAWithCategoryBWithError(KvCDCategory* a, KvCDCategory* b,
                                                                   KvErrorPtr*) {
  if (!a || !b) return true;
  // The winner is a, b or null. When A wins, neither flag below is set and A's differing values
  // stand; null means the user is asked about each difference.
  kvp::ManagedObject* w = winnerObjectForSyncDateAObjectAAndSyncDateBObjectB(
      a->sync_last_change_date(), a, b->sync_last_change_date(), b);
  const bool bWins = w == b;
  const bool noWinner = !w;
  std::optional<QVariantMap> info;
  // The pictures are loaded at the first question that needs them and reused for the next ones, so
  // a pair without conflicts costs no image lookups.
  const auto defaultInfo = [&]() -> std::optional<QVariantMap> {
    if (!info) info = categoryImagesUserInfo(a, b);
    return info;
  };
  const auto ask = [&](const char* key, const QVariant& valueA, const QVariant& valueB, bool both,
                       const char* highlight) {
    return askTheUserAboutConflictObjectsObjectAObjectBAllowBothPropertyToHighlightUserDictContextObject(
        categoryMergeText(key), valueA, valueB, both, QLatin1String(highlight), defaultInfo(),
        objectVariant(a));
  };

  // 1. Name.
  const QString nameA = a->name(), nameB = b->name();
  // A missing name is filled from B whoever wins, and an empty name in B does not blank A's.
  if (nameA.isEmpty() && !nameB.isEmpty()) {
    a->setName(nameB);
  } else if (!nameA.isEmpty() && !nameB.isEmpty() && nameA != nameB) {
    if (bWins) {
      a->setName(nameB);
    } else if (noWinner) {
      const QString none = categoryMergeText("_CAT_NO_CATEGORY_NAME");
      if (ask("_CAT_CONFLICT_NAME", nameA.isEmpty() ? none : nameA, nameB.isEmpty() ? none : nameB,
              false, "name") == AnswerTakeB)
        a->setName(nameB);
    }
  }

  // 2. Key words.
  if (!isThreadCancelled()) {
    // Unlike the name, empty key words count as a value: if B wins with none, A's are cleared.
    const QString wordsA = a->key_words(), wordsB = b->key_words();
    if (wordsA != wordsB) {
      if (bWins) {
        a->setKey_words(wordsB);
      } else if (noWinner) {
        const QString none = categoryMergeText("_CAT_NO_CATEGORY_KEYWORDS");
        const quint64 answer = ask("_CAT_CONFLICT_KEYWORDS", wordsA.isEmpty() ? none : wordsA,
                                   wordsB.isEmpty() ? none : wordsB, true, "key_words");
        if (answer == AnswerTakeB) {
          a->setKey_words(wordsB);
        } else if (answer == AnswerBoth) {
          const QStringList tagsA = KvCTagKeywordManager::tagsFromString(wordsA);
          const QStringList tagsB = KvCTagKeywordManager::tagsFromString(wordsB);
          if (!wordsA.isEmpty() && !wordsB.isEmpty()) {
            // A's tags keep their order and B's new ones follow: "sea, sun" and "sun, boat" give
            // sea, sun, boat. If one side is empty, the other side's text is kept unchanged.
            QStringList joined = tagsA;
            for (const QString& tag : tagsB)
              if (!joined.contains(tag)) joined << tag;
            a->setKey_words(KvCTagKeywordManager::tagsStringFromTagsArray(joined));
          } else if (wordsA.isEmpty() && !wordsB.isEmpty()) {
            a->setKey_words(wordsB);
          }
        }
      }
    }
  }

  // 3. Colour.
  if (!isThreadCancelled()) {
    // A colour missing in A is taken from B whoever wins; a colour missing in B leaves A's alone.
    const std::optional<KvColor> colorA = a->colorObject(), colorB = b->colorObject();
    if (!colorA && colorB) {
      a->setColorObject(colorB);
    } else if (colorA && colorB && !colorA->isEqualToColor(*colorB)) {
      if (bWins)
        a->setColorObject(colorB);
      else if (noWinner &&
               ask("_CAT_CONFLICT_COLORS", QVariant::fromValue(colorA->systemColor()),
                   QVariant::fromValue(colorB->systemColor()), false, "color") == AnswerTakeB)
        a->setColorObject(colorB);
    }
  }

  // 4. Symbol or picture.
  if (!isThreadCancelled()) {
    // An empty image name is a value of its own here, so a winning B without an image removes A's.
    const QString imageA = a->image_name(), imageB = b->image_name();
    if (!(imageA.isEmpty() && imageB.isEmpty()) && imageA != imageB) {
      if (bWins) {
        a->setImage_name(imageB);
      } else if (noWinner) {
        // Read after the colour step, so both symbols are previewed in the colour the merged
        // category will have, or in black if it has none.
        const std::optional<KvColor> tint = a->colorObject();
        const QColor color = tint ? tint->systemColor() : QColor(Qt::black);
        const quint64 answer =
            askTheUserAboutConflictObjectsObjectAObjectBAllowBothPropertyToHighlightUserDictContextObject(
                categoryMergeText("_CAT_CONFLICT_SYMBOLS").arg(a->name_for_gui()),
                symbolPicture(imageA, color, true), symbolPicture(imageB, color, false), false,
                QString(), std::nullopt, QVariant());
        // Any other answer, a cancel included, keeps A's image.
        if (answer == AnswerTakeB) a->setImage_name(imageB);
      }
    }
  }
  return true;
}

void KvCDatabaseMergeManager::mergeSuperCategories(const QList<kvp::ManagedObject*>& categoriesB) {
  for (kvp::ManagedObject* object : categoriesB) {
    if (isThreadCancelled()) return;
    KvCDCategory* b = asCategory(object);
    const auto mapped = mappedCategories.objectForKey(object);
    KvCDCategory* a = mapped ? asCategory(*mapped) : nullptr;
    if (!a || !b) continue;
    KvCDCategory* current = a->super_category();
    // Stays null both when B's category has no parent and when that parent has no counterpart in
    // A; either way, taking B's side then means no parent.
    KvCDCategory* proposed = nullptr;
    if (KvCDCategory* superB = b->super_category()) {
      const auto superMapped = mappedCategories.objectForKey(superB);
      proposed = superMapped ? asCategory(*superMapped) : nullptr;
    }
    if (proposed == current) continue;
    // Cycle guard: never under itself or one of its descendants, never after a chain too long
    // to be a tree.
    if (proposed) {
      if (proposed == a) continue;
      bool refused = false;
      int steps = 0;
      // Parents set earlier in this loop are already seen by this walk. If A has Coast under Sea
      // and B wants Sea under Coast, the walk from Coast meets Sea, and the change is dropped
      // before any question is asked.
      for (KvCDCategory* up = proposed->super_category(); up; up = up->super_category()) {
        if (up == a || ++steps > 1000) {
          refused = true;
          break;
        }
      }
      if (refused) continue;
    }
    bool takeB = false;
    bool ask = false;
    if (addedCategoriesInDatabaseA.contains(a)) {
      // Equal parents were skipped above, so a null proposal here means the created category
      // already has a parent in A; the user then decides whether it is removed.
      takeB = proposed != nullptr;
      ask = !takeB;
    } else {
      kvp::ManagedObject* w = winnerObjectForSyncDateAObjectAAndSyncDateBObjectB(
          a->sync_last_change_date(), a, b->sync_last_change_date(), b);
      takeB = w == b;
      ask = !w;
    }
    if (ask) {
      const QString none = categoryMergeText("_CAT_WITHOUT_SUPERCATEGORY");
      QVariantMap info;
      const auto addImage = [&](const char* key, KvCDCategory* category, const QUrl& first,
                                const QUrl& second) {
        if (!category || !isImageFileName(category->image_name())) return;
        QImage image =
            askDelegateForCategoryImageWithNameForDatabaseURL(category->image_name(), first);
        if (image.isNull())
          image = askDelegateForCategoryImageWithNameForDatabaseURL(category->image_name(), second);
        if (!image.isNull()) info.insert(QLatin1String(key), image);
      };
      // Both parents are objects of A, but one created during this merge may still have its
      // picture file in B, so each lookup falls back to the other database.
      addImage("catAImage", current, m_databaseAURL, m_databaseBURL);
      addImage("catBImage", proposed, m_databaseBURL, m_databaseAURL);
      const quint64 answer =
          askTheUserAboutConflictObjectsObjectAObjectBAllowBothPropertyToHighlightUserDictContextObject(
              categoryMergeText("_CAT_CONFLICT_SUPERCATEGORY").arg(a->name_for_gui()),
              current ? objectVariant(current) : QVariant(none),
              proposed ? objectVariant(proposed) : QVariant(none), false, QString(), info,
              QVariant());
      takeB = answer == AnswerTakeB;
    }
    // A null proposal clears the parent and makes the category top-level.
    if (takeB) a->setSuper_category(proposed);
  }
}
