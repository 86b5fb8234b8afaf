#pragma once

#include "KvCImportManagerInterface.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QUrl>

#include <memory>
#include <vector>

class KvCCategoryImportCategoryDummyObject;
class KvCCategoryManager;
class KvCDCategory;
class KvCOpenDatabaseManager;
class QXmlStreamReader;

// Imports a category file of the previous version (XML: "categories" holding "category"
// elements with a "name", "subcategories", colour elements "color_…red/green/blue" and
// "keywords") into the open database: reads the tree, asks whether top-level categories that
// already exist are to be merged (their key words gain the file's missing ones), creates the
// others through the category manager with colour, key words and, for standard names, the
// standard symbol, shows a summary and tells the open database its end. A file that is missing,
// not well-formed XML (entities limited as QXmlStreamReader limits them; no external ones), nested
// deeper than kMaxDepth or without categories ends the import without message or change.
//
// Main thread only. The open database is not owned; the end is told from the event loop, so the
// importer is never released inside one of its own calls.
class KvCCategoryImportManager : public QObject, public KvCImportManagerInterface {
 public:
  static constexpr int kMaxDepth = 200;

  // `initWithCategoryFileURL:`.
  explicit KvCCategoryImportManager(const QUrl& file);
  ~KvCCategoryImportManager() override;

  KvCOpenDatabaseManager* openDBManager() const;
  void setOpenDBManager(KvCOpenDatabaseManager* manager);

  void startImport() override { startImportingCategoryFile(); }
  // Parses the file and, when it holds categories, asks or creates at once.
  void startImportingCategoryFile();

  // The answers of the merge question.
  void mergeWithExistingCategories();
  void noMergeWithExistingCategories();

  // ---- State (for the tests).
  const std::vector<std::unique_ptr<KvCCategoryImportCategoryDummyObject>>& foundMainCategories()
      const {
    return foundMainCategories_;
  }
  qint64 importedCategories() const { return importedCategories_; }
  qint64 mergedCategories() const { return mergedCategories_; }
  bool hasEnded() const { return ended_; }
  // The SVG file of a standard category name in the user's language (any case); empty for none.
  QString checkForSVGNameToAssignToCategoryWithName(const QString& name) const;
  // The summary's localisation key for `merged` and `added` categories.
  static QString summaryKeyForMergedAdded(qint64 merged, qint64 added);

 private:
  void parse(QXmlStreamReader& xml);
  void startElement(QXmlStreamReader& xml);
  void endElement(const QString& name);
  void foundCharacters(const QString& text);
  void importFoundCategories();
  bool checkForExistingRootCategories() const;
  void createAndAddCategories();
  void createCategoryFromDummyObject(const KvCCategoryImportCategoryDummyObject& dummy);
  void createSubcategoriesFromDummyObjects(const KvCCategoryImportCategoryDummyObject& dummy,
                                           KvCDCategory* parent);
  // Creates or merges one category under `parent` (none: a root category); answers it.
  KvCDCategory* createOrMerge(const KvCCategoryImportCategoryDummyObject& dummy,
                              KvCDCategory* parent);
  KvCCategoryManager* categoryManager() const;
  void finish();

  QUrl categoryFileURL_;
  QPointer<QObject> openDBObject_;
  KvCOpenDatabaseManager* openDBManager_ = nullptr;
  bool foundCategoriesTag_ = false;
  bool currentCategoryHasSubcategories_ = false;
  bool colorDefinitionRed_ = false;
  bool colorDefinitionGreen_ = false;
  bool colorDefinitionBlue_ = false;
  bool categoryKeywordsDefinition_ = false;
  bool mergeExisting_ = false;
  bool tooDeep_ = false;
  bool ended_ = false;
  std::vector<std::unique_ptr<KvCCategoryImportCategoryDummyObject>> foundMainCategories_;
  qint64 importedCategories_ = 0;
  qint64 mergedCategories_ = 0;
  KvCCategoryImportCategoryDummyObject* currentCategoryDummyObject_ = nullptr;
  QHash<QString, QString> standardCategories_;
};
