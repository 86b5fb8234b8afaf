/*
 * Reads an XML category tree into dummy objects, then replays that tree into the open database
 * through its category manager. The whole file is parsed first, with flags and a current-node
 * pointer carrying the state from one XML event to the next, so nothing is written until the read
 * has succeeded. If a root name from the file already exists, the work pauses until one of the two
 * merge answers arrives; otherwise it goes straight on. Creation then walks the tree parents
 * first, counts additions and merges, shows the summary and calls finish(), which reports the end
 * once.
 */
#include "KvCCategoryImportManager.h"

#include "KvCCategoryImportCategoryDummyObject.h"
#include "KvCCategoryManager.h"
#include "KvCDCategory.h"
#include "KvCImportQueue.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCTagKeywordManager.h"
#include "KvColor.h"
#include "KvError.h"
#include "Localization.h"
#include "ReadOnlyFile.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QXmlStreamReader>

namespace {

QString categoryCoreText(const char* key) { return kvp::tr(key, "KvCoreLocalizable"); }

// The number at the start of `text` (leading whitespace skipped), single precision; 0 when
// there is none.
double categoryLeadingNumber(const QString& text) {
  // Built once and reused. The match stops at the first character that no longer fits: " 0.5abc"
  // gives 0.5, ".5" gives 0.5, and "0,5" gives 0 because a comma is no decimal point here.
  static const QRegularExpression number(
      QStringLiteral("^\\s*([+-]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][+-]?\\d+)?)"));
  const QRegularExpressionMatch match = number.match(text);
  if (!match.hasMatch()) return 0;
  return double(match.captured(1).toFloat());
}

// The first category of `candidates` named `name`, compared case-insensitively as literal text.
KvCDCategory* categoryNamedCategory(const QList<KvCDCategory*>& candidates, const QString& name) {
  // Null entries and deleted categories are passed over, so a deleted category neither counts as
  // existing nor receives merged key words.
  for (KvCDCategory* category : candidates)
    if (category && !category->isDeleted() &&
        category->name().compare(name, Qt::CaseInsensitive) == 0)
      return category;
  return nullptr;
}

}  // namespace

KvCCategoryImportManager::KvCCategoryImportManager(const QUrl& file) : categoryFileURL_(file) {
  // Each pair holds a translation key and an SVG file. The lookup table is keyed by the translated
  // name in lower case, so matching follows the user's language: where _CAR reads "Auto", a file's
  // "AUTO" looks up "auto" and gets car.svg.
  static const char* const kSymbols[][2] = {
      {"_CAR", "car.svg"},          {"_FUEL", "fuel.svg"},        {"_SERVICE", "service.svg"},
      {"_CLOTHING", "shirt.svg"},   {"_PHONE", "phone.svg"},      {"_COMPUTER", "computer.svg"},
      {"_GROCERY", "apple.svg"},    {"_INSURANCE", "shield.svg"}, {"_RENT", "rent.svg"},
      {"_SALARY", "money.svg"},     {"_LEISURE", "vacation.svg"}, {"_TARVEL", "case.svg"},
      {"_GIFT", "gift.svg"},        {"_HEALTH", "health.svg"},    {"_PETS", "pets.svg"},
      {"_ELECTRICITY", "light.svg"}};
  for (const auto& symbol : kSymbols)
    standardCategories_.insert(kvp::tr(symbol[0], "KvCCategories").toLower(),
                               QString::fromLatin1(symbol[1]));
}

KvCCategoryImportManager::~KvCCategoryImportManager() = default;

KvCOpenDatabaseManager* KvCCategoryImportManager::openDBManager() const {
  // The guarded openDBObject_ turns null by itself when the database object is destroyed, while
  // the raw pointer would keep its old value. The raw pointer is therefore handed out only while
  // the guard is set.
  return openDBObject_.isNull() ? nullptr : openDBManager_;
}

void KvCCategoryImportManager::setOpenDBManager(KvCOpenDatabaseManager* manager) {
  openDBManager_ = manager;
  openDBObject_ = manager;
}

KvCCategoryManager* KvCCategoryImportManager::categoryManager() const {
  return openDBManager() ? dynamic_cast<KvCCategoryManager*>(openDBManager_->categoryManager())
                         : nullptr;
}

void KvCCategoryImportManager::finish() {
  if (ended_) return;
  // Set before the database is looked up, so the importer counts as ended even without one, and a
  // second call or a late merge answer does nothing.
  ended_ = true;
  const QPointer<KvCCategoryImportManager> self(this);
  KvCOpenDatabaseManager* database = openDBManager();
  if (!database) return;
  // From the event loop: the open database releases this importer when told.
  QMetaObject::invokeMethod(
      database,
      [self, database] {
        // The database is the context object of this queued call, so Qt drops the call if the
        // database is destroyed first. The guarded pointer covers the importer going away in the
        // meantime.
        if (self) database->importEnded(KvCImportQueue::CategoryFile, self.data());
      },
      Qt::QueuedConnection);
}

void KvCCategoryImportManager::startImportingCategoryFile() {
  QFile file;
  if (categoryFileURL_.isEmpty() || !kvp::openReadOnly(file, categoryFileURL_.toLocalFile())) {
    finish();
    return;
  }
  foundMainCategories_.clear();
  currentCategoryDummyObject_ = nullptr;
  foundCategoriesTag_ = currentCategoryHasSubcategories_ = false;
  colorDefinitionRed_ = colorDefinitionGreen_ = colorDefinitionBlue_ = categoryKeywordsDefinition_ =
      false;
  tooDeep_ = false;
  QXmlStreamReader xml(&file);
  parse(xml);
  // A reading error can appear after several categories were already collected, and stopping for
  // depth leaves no XML error, hence the separate tests. Clearing the tree keeps a partly read
  // file from being imported in part.
  if (xml.hasError() || tooDeep_ || foundMainCategories_.empty()) {
    if (xml.hasError()) qWarning().noquote() << "Category file not read:" << xml.errorString();
    foundMainCategories_.clear();
    finish();
    return;
  }
  importFoundCategories();
}

void KvCCategoryImportManager::parse(QXmlStreamReader& xml) {
  // atEnd() is also true after a reading error, so malformed XML ends the loop and the caller
  // learns of it through hasError().
  while (!xml.atEnd() && !tooDeep_) {
    switch (xml.readNext()) {
      case QXmlStreamReader::StartElement:
        startElement(xml);
        break;
      case QXmlStreamReader::EndElement:
        endElement(xml.name().toString());
        break;
      case QXmlStreamReader::Characters:
        foundCharacters(xml.text().toString());
        break;
      default:
        break;
    }
  }
}

void KvCCategoryImportManager::startElement(QXmlStreamReader& xml) {
  const QStringView name = xml.name();
  if (name == u"categories") {
    foundCategoriesTag_ = true;
    return;
  }
  // Everything before the first "categories" tag is ignored; the flag then stays set for the rest
  // of the file.
  if (!foundCategoriesTag_) return;
  if (name == u"category") {
    if (!currentCategoryDummyObject_) {
      foundMainCategories_.push_back(std::make_unique<KvCCategoryImportCategoryDummyObject>());
      currentCategoryDummyObject_ = foundMainCategories_.back().get();
    } else if (currentCategoryHasSubcategories_) {
      // Counts the level the new category would have: 1 for itself plus one for each ancestor, the
      // current one included. A child of a root gets 2; level 200 is still accepted and level 201
      // stops the parse. The limit also bounds the recursion that later creates the subcategories.
      int depth = 1;
      for (auto* up = currentCategoryDummyObject_; up; up = up->superCat()) ++depth;
      if (depth > kMaxDepth) {
        tooDeep_ = true;
        return;
      }
      currentCategoryDummyObject_ = currentCategoryDummyObject_->addSubcategory(
          std::make_unique<KvCCategoryImportCategoryDummyObject>(currentCategoryDummyObject_));
    }
    const QString categoryName = xml.attributes().value(QStringLiteral("name")).toString();
    if (!categoryName.isEmpty()) currentCategoryDummyObject_->setCategoryName(categoryName);
  } else if (name == u"subcategories") {
    if (currentCategoryDummyObject_) currentCategoryDummyObject_->setFinished(false);
    currentCategoryHasSubcategories_ = true;
  } else if (name.startsWith(u"color_")) {
    // Only the prefix and the ending decide, so whatever stands between "color_" and "red" makes
    // no difference. endElement() uses the same tests, which keeps each flag set exactly while its
    // element is open.
    if (name.endsWith(u"red"))
      colorDefinitionRed_ = true;
    else if (name.endsWith(u"green"))
      colorDefinitionGreen_ = true;
    else if (name.endsWith(u"blue"))
      colorDefinitionBlue_ = true;
  } else if (name == u"keywords") {
    categoryKeywordsDefinition_ = true;
  }
}

void KvCCategoryImportManager::foundCharacters(const QString& text) {
  // Drops the line breaks and indentation between elements, which arrive as character events too
  // and would otherwise set a colour to 0 or be appended to the key words.
  if (!currentCategoryDummyObject_ || text.trimmed().isEmpty()) return;
  if (colorDefinitionRed_)
    currentCategoryDummyObject_->setRedColorValue(categoryLeadingNumber(text));
  else if (colorDefinitionGreen_)
    currentCategoryDummyObject_->setGreenColorValue(categoryLeadingNumber(text));
  else if (colorDefinitionBlue_)
    currentCategoryDummyObject_->setBlueColorValue(categoryLeadingNumber(text));
  else if (categoryKeywordsDefinition_)
    currentCategoryDummyObject_->appendKeywords(text);
}

void KvCCategoryImportManager::endElement(const QString& name) {
  if (name == u"category") {
    if (!currentCategoryDummyObject_) return;
    currentCategoryDummyObject_->setFinished(true);
    currentCategoryDummyObject_ = currentCategoryDummyObject_->superCat();
    // Being back in a parent means its "subcategories" element is still open, but a nested list
    // may have cleared the flag. Example: A holds B and D, and B holds C. The end of B's list sets
    // the flag to false; closing B sets it to true again, so D becomes a child of A.
    if (currentCategoryDummyObject_) currentCategoryHasSubcategories_ = true;
  } else if (name.startsWith(u"color_")) {
    if (name.endsWith(u"red"))
      colorDefinitionRed_ = false;
    else if (name.endsWith(u"green"))
      colorDefinitionGreen_ = false;
    else if (name.endsWith(u"blue"))
      colorDefinitionBlue_ = false;
  } else if (name == u"subcategories") {
    currentCategoryHasSubcategories_ = false;
  } else if (name == u"keywords") {
    categoryKeywordsDefinition_ = false;
  }
}

bool KvCCategoryImportManager::checkForExistingRootCategories() const {
  KvCCategoryManager* categories = categoryManager();
  // Without a category manager no question is asked. The import runs on, createOrMerge() creates
  // nothing, and finish() still marks the end.
  if (!categories) return false;
  const QList<KvCDCategory*> roots = categories->rootCategories();
  for (const auto& dummy : foundMainCategories_)
    if (categoryNamedCategory(roots, dummy->categoryName())) return true;
  return false;
}

void KvCCategoryImportManager::importFoundCategories() {
  if (!checkForExistingRootCategories()) {
    createAndAddCategories();
    return;
  }
  const KvErrorPtr question = KvError::questionWithInfoText(
      categoryCoreText("_IMPORT_CATEGORIES_ALREADY_EXISTING_CATEGORIES_FOUND_TITLE"),
      categoryCoreText("_IMPORT_CATEGORIES_ALREADY_EXISTING_CATEGORIES_FOUND_IN_FILE_DESC")
          .arg(QFileInfo(categoryFileURL_.toLocalFile()).fileName()));
  // The button handlers may run long after this method has returned, so they hold a guarded
  // pointer and do nothing once the importer is gone. Until an answer comes, the parsed tree stays
  // in foundMainCategories_.
  const QPointer<KvCCategoryImportManager> self(this);
  question->addButtonWithNameTargetActionParameterObject(
      categoryCoreText("_MERGE_GUI_BUTTONTITLE_MERGE"), nullptr,
      [self](QObject*, const QVariant&) {
        if (self) self->mergeWithExistingCategories();
      },
      QVariant());
  question->addButtonWithNameTargetActionParameterObject(
      categoryCoreText("_MERGE_GUI_BUTTONTITLE_NOTMERGE"), nullptr,
      [self](QObject*, const QVariant&) {
        if (self) self->noMergeWithExistingCategories();
      },
      QVariant());
  if (KvCOpenDatabaseManager* database = openDBManager()) database->presentError(question);
}

void KvCCategoryImportManager::mergeWithExistingCategories() {
  // createAndAddCategories() ends the import, so a second answer finds ended_ set and cannot
  // create the categories twice.
  if (ended_) return;
  mergeExisting_ = true;
  createAndAddCategories();
}

void KvCCategoryImportManager::noMergeWithExistingCategories() {
  if (ended_) return;
  mergeExisting_ = false;
  createAndAddCategories();
}

QString KvCCategoryImportManager::summaryKeyForMergedAdded(qint64 m, qint64 a) {
  if (m == 0 && a == 0) return QStringLiteral("_IMPORT_CATEGORIES_FINISHED_NO_CHANGES_DESC");
  if (m == 0)
    return a == 1
               ? QStringLiteral("_IMPORT_CATEGORIES_FINISHED_IMPORTING_WITH_SINGLE_ADDING_DESC")
               : QStringLiteral("_IMPORT_CATEGORIES_FINISHED_IMPORTING_WITH_MULTIPLE_ADDING_DESC");
  if (a == 0)
    return m == 1
               ? QStringLiteral("_IMPORT_CATEGORIES_FINISHED_IMPORTING_WITH_SINGLE_MERGE_DESC")
               : QStringLiteral("_IMPORT_CATEGORIES_FINISHED_IMPORTING_WITH_MULTIPLE_MERGE_DESC");
  // Both counts are above zero here. One merged and three added give the key part
  // "SINGLE_MERGING_AND_MULTIPLE_ADDING".
  const QString merged =
      m == 1 ? QStringLiteral("SINGLE_MERGING") : QStringLiteral("MULTIPLE_MERGING");
  const QString added =
      a == 1 ? QStringLiteral("SINGLE_ADDING") : QStringLiteral("MULTIPLE_ADDING");
  return QStringLiteral("_IMPORT_CATEGORIES_FINISHED_IMPORTING_WITH_%1_AND_%2_DESC")
      .arg(merged, added);
}

void KvCCategoryImportManager::createAndAddCategories() {
  if (KvCOpenDatabaseManager* database = openDBManager())
    database->importStartsWriting(KvCImportQueue::CategoryFile);
  importedCategories_ = 0;
  mergedCategories_ = 0;
  for (const auto& dummy : foundMainCategories_) createCategoryFromDummyObject(*dummy);
  const qint64 m = mergedCategories_;
  const qint64 a = importedCategories_;
  // Only counts of 2 or more are filled in. With a = 3 and m = 2 the first placeholder gets 3 and
  // the second 2; with a = 3 and m = 1 only the 3 is inserted.
  QString text = kvp::Localization::localizedString(summaryKeyForMergedAdded(m, a),
                                                    QStringLiteral("KvCoreLocalizable"));
  // The texts name the added count first, then the merged one.
  if (m >= 2 && a >= 2)
    text = text.arg(a).arg(m);
  else if (a >= 2)
    text = text.arg(a);
  else if (m >= 2)
    text = text.arg(m);
  const KvErrorPtr summary = KvError::informationWithTitleDescription(
      categoryCoreText("_IMPORT_CATEGORIES_FINISHED_IMPORTING_TITLE"), text);
  if (KvCOpenDatabaseManager* database = openDBManager()) database->presentError(summary);
  finish();
}

KvCDCategory* KvCCategoryImportManager::createOrMerge(
    const KvCCategoryImportCategoryDummyObject& dummy, KvCDCategory* parent) {
  KvCCategoryManager* categories = categoryManager();
  if (!categories) return nullptr;
  if (mergeExisting_) {
    // Only categories at the same place in the tree are compared: a "Food" below "Travel" does not
    // match a root "Food".
    const QList<KvCDCategory*> candidates =
        parent ? parent->sub_categories() : categories->rootCategories();
    if (KvCDCategory* existing = categoryNamedCategory(candidates, dummy.categoryName())) {
      QStringList tags = KvCTagKeywordManager::tagsFromString(existing->key_words());
      bool appended = false;
      // Appending to the list that is being searched also catches repeats within the file:
      // existing "a" with "B" and "b" from the file gives "a", "B". Existing key words keep their
      // spelling and order.
      for (const QString& tag : KvCTagKeywordManager::tagsFromString(dummy.keywords())) {
        const bool known = std::any_of(tags.cbegin(), tags.cend(), [&](const QString& t) {
          return t.compare(tag, Qt::CaseInsensitive) == 0;
        });
        if (known) continue;
        tags.append(tag);
        appended = true;
      }
      // A match that gains no key word is neither written nor counted, so an import that changes
      // nothing ends with the "no changes" summary. Colour and symbol of an existing category are
      // left alone, and it is still returned so that its children are processed.
      if (appended) {
        categories->changeKeywordsForCategory(KvCTagKeywordManager::tagsStringFromTagsArray(tags),
                                              existing);
        ++mergedCategories_;
      }
      return existing;
    }
  }
  KvCDCategory* created =
      categories->addNewCategoryWithNameSuperCategory(dummy.categoryName(), parent);
  // A null result makes the callers skip the whole subtree, since its children would have no
  // parent.
  if (!created) return nullptr;
  ++importedCategories_;
  categories->changeColorForCategory(
      KvColor(dummy.redColorValue(), dummy.greenColorValue(), dummy.blueColorValue(), 1.0),
      created);
  categories->changeKeywordsForCategory(dummy.keywords(), created);
  const QString symbol = checkForSVGNameToAssignToCategoryWithName(dummy.categoryName());
  if (!symbol.isEmpty()) categories->changeSymbolToFileNameForCategory(symbol, created);
  return created;
}

void KvCCategoryImportManager::createCategoryFromDummyObject(
    const KvCCategoryImportCategoryDummyObject& dummy) {
  if (KvCDCategory* category = createOrMerge(dummy, nullptr))
    createSubcategoriesFromDummyObjects(dummy, category);
}

void KvCCategoryImportManager::createSubcategoriesFromDummyObjects(
    const KvCCategoryImportCategoryDummyObject& dummy, KvCDCategory* parent) {
  if (!parent) return;
  // Each child is created or merged before its own children, because they need it as their parent.
  for (const auto& child : dummy.subcategories())
    if (KvCDCategory* category = createOrMerge(*child, parent))
      createSubcategoriesFromDummyObjects(*child, category);
}

QString KvCCategoryImportManager::checkForSVGNameToAssignToCategoryWithName(
    const QString& name) const {
  if (name.isEmpty()) return QString();
  return standardCategories_.value(name.toLower());
}
