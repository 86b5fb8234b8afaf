// The attachments panel on a temporary media folder: rows and metrics, adding by panel, drop and
// table drop, deleting after the question, renaming, a missing file, export with safe names,
// revealing and dragging rows out.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QMimeData>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QFileDialog>

#include "KvButton.h"
#include "KvCMediaObjectDraggingObject.h"
#include "KvLabel.h"
#include "KvMediaObjectCell.h"
#include "KvMediaObjectsContentView.h"
#include "KvMediaObjectsGuiCtrl.h"
#include "KvOsxTableView.h"
#include "KvTableView.h"
#include "KvTextField.h"
#include "KvTransactionListDrawing.h"
#include "MediaTestSupport.h"
#include <gtest/gtest.h>

namespace {

// Drives the attachments controller and its widgets over the fixture's media store, with both
// presenters replaced by recorders so that no test waits for a user. Apart from the helper checks,
// a test binds the entry and lays out the panel with shown(), selects rows and then calls the
// controller or view directly. Row numbers mean positions in the sorted list as last refreshed, so
// changes to the store are followed by updateGui() before rows are used again. A recorded question
// is answered by handing its saved context back to the controller.
class MediaPanel : public mediatest::MediaFixture {
 protected:
  // The base fixture runs first because the controller is built on the media manager it provides.
  void SetUp() override {
    mediatest::MediaFixture::SetUp();
    ctrl = std::make_unique<KvMediaObjectsGuiCtrl>(media);
    ctrl->setErrorPresenter([this](const KvErrorPtr& error) { errors << error; });
    ctrl->setQuestionPresenter([this](const QString& title, const QString&, const QVariant& c) {
      questions << title;
      questionContext = c;
    });
  }
  // Reverse order of SetUp: the controller goes while the manager it was built on is still there.
  void TearDown() override {
    ctrl.reset();
    mediatest::MediaFixture::TearDown();
  }
  // Attaches one file per title (named "fN.txt") and gives each its title.
  void attach(const QStringList& titles) {
    // File names continue from the current attachment count, so repeated calls do not reuse one:
    // with one attachment present, the next two files are f1.txt and f2.txt. Each file's content
    // is its title, which later checks of exported content also rely on.
    QVariantList urls;
    for (qsizetype i = 0; i < titles.size(); ++i)
      urls << QVariant(QUrl::fromLocalFile(source(
          QStringLiteral("f%1.txt").arg(entry->media_objects().size() + i), titles[i].toUtf8())));
    const QList<KvCDMediaObject*> before = entry->media_objects();
    ctrl->addMediaItemsToEntry(urls, entry);
    QList<KvCDMediaObject*> now = added(before);
    // ASSERT_* leaves only this helper, not the calling test, and needs a void function.
    ASSERT_EQ(now.size(), titles.size());
    // The set does not keep the order: the content tells which is which.
    for (KvCDMediaObject* object : now) {
      QFile file(stored(object));
      ASSERT_TRUE(file.open(QIODevice::ReadOnly));
      media->updateTitleForMediaObject(QString::fromUtf8(file.readAll()), object);
    }
  }
  KvMediaObjectsContentView& shown() {
    ctrl->setCurrentEntry(entry);
    KvMediaObjectsContentView* view = ctrl->guiView();
    view->show();
    QCoreApplication::processEvents();
    return *view;
  }
  KvOsxTableView& inner() { return *ctrl->contentView()->mediaObjectsTableView()->osxTableView(); }
  // Runs the controller's selection handler explicitly after changing the rows, so the button
  // states and row actions checked next reflect the new selection.
  void select(const std::set<int>& rows) {
    inner().selectRowIndexes(rows, false);
    ctrl->tableViewSelectionDidChange();
  }
  KvCDMediaObject* row(int i) const { return ctrl->mediaObjectForItemAtIndex(i); }
  static QString core(const char* key) { return KvTransactionListDrawing::core(key); }

  std::unique_ptr<KvMediaObjectsGuiCtrl> ctrl;
  QList<KvErrorPtr> errors;
  QStringList questions;
  // Passed back unchanged to alertDidCloseWithResult, which gets from it what the question was
  // about.
  QVariant questionContext;
};

}  // namespace

TEST_F(MediaPanel, RowsMetricsAndButtonStates) {
  KvMediaObjectsContentView& view = shown();
  // No attachments: the caption instead of the table, one row's room, nothing but add enabled.
  EXPECT_EQ(view.frame().size(), QSizeF(350, 120));
  EXPECT_TRUE(view.mediaObjectsTableView()->isHidden());
  ASSERT_NE(view.noMediaObjectsAvailableLabel(), nullptr);
  for (KvButton* button :
       {view.finderButton(), view.exportButton(), view.quickLookButton(), view.deleteMediaButton()})
    EXPECT_FALSE(button->isEnabled());
  EXPECT_TRUE(view.addMediaButton()->isEnabled());
  struct Case {
    int count;
    double height;
  };
  // The height is 80 plus 40 per row, with at most five rows counted: 1 row gives 120, 3 give 200,
  // and 7 give 80 + 5 * 40 = 280.
  const Case cases[] = {{1, 120}, {3, 200}, {7, 280}};
  int have = 0;
  for (const Case& c : cases) {
    // Only the missing rows are added, numbered on from the last case: t00, then t01 and t02, then
    // t03 to t06. The zero padding keeps text order equal to number order.
    QStringList titles;
    for (int i = have; i < c.count; ++i)
      titles << QStringLiteral("t%1").arg(i, 2, 10, QLatin1Char('0'));
    attach(titles);
    have = c.count;
    ctrl->updateGui();
    EXPECT_EQ(ctrl->guiView()->frame().height(), c.height) << c.count;
    EXPECT_FALSE(view.mediaObjectsTableView()->isHidden());
    EXPECT_EQ(view.noMediaObjectsAvailableLabel(), nullptr);
    EXPECT_EQ(view.mediaObjectsTableView()->frame().height(), std::min(c.count, 5) * 40.0);
  }
  // Rows by title.
  for (int i = 0; i + 1 < have; ++i) EXPECT_LT(row(i)->title(), row(i + 1)->title());
  select({1});
  for (KvButton* button :
       {view.finderButton(), view.exportButton(), view.quickLookButton(), view.deleteMediaButton()})
    EXPECT_TRUE(button->isEnabled());
  // The preview shows the selected attachment under its title.
  EXPECT_TRUE(ctrl->acceptQuickLookPreviewForTableView(*view.mediaObjectsTableView()));
  EXPECT_EQ(ctrl->quickLookTextForTableView(*view.mediaObjectsTableView()), row(1)->title());
  // The delete keys of the table delete nothing.
  QTest::keyClick(&inner(), Qt::Key_Delete);
  // No question may appear either; checking the count alone would miss a deletion that is merely
  // waiting for an answer.
  QTest::keyClick(&inner(), Qt::Key_Backspace);
  EXPECT_TRUE(questions.isEmpty());
  EXPECT_EQ(entry->media_objects().size(), have);
}

TEST_F(MediaPanel, AddingByPanelDropAndTableDrop) {
  KvMediaObjectsContentView& view = shown();
  // The file panel: non-native and window-modal; accepting adds the chosen files.
  ctrl->addMediaToEntry(view.addMediaButton());
  QFileDialog* panel = ctrl->currentPanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->testOption(QFileDialog::DontUseNativeDialog));
  EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
  const QString chosen = source(QStringLiteral("scan.pdf"), "%PDF-1.4\n");
  panel->setDirectory(QFileInfo(chosen).absolutePath());
  panel->selectFile(chosen);
  // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the cast
  // still runs the file dialog's own version.
  static_cast<QDialog*>(panel)->accept();
  ASSERT_EQ(entry->media_objects().size(), 1);
  // A drop on the panel keeps accepted types when mixed; one unknown file alone is refused.
  const QUrl picture = QUrl::fromLocalFile(source(QStringLiteral("photo.PNG"), "x"));
  const QUrl unknown = QUrl::fromLocalFile(source(QStringLiteral("notes.zzz"), "x"));
  // Plays a drag in widget order: enter, move, drop. A refusal on entering ends it. The drop call
  // receives just the point, so the URLs reach the view through the earlier calls, and data has to
  // live until the drop returns.
  const auto drop = [&](const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    const QPointF at = view.bounds().center();
    if (!view.draggingEntered(&data, at)) return false;
    view.draggingUpdated(&data, at);
    return view.performDragOperation(at);
  };
  EXPECT_FALSE(drop({unknown}));
  EXPECT_TRUE(drop({picture, unknown}));
  EXPECT_EQ(entry->media_objects().size(), 2);
  // Files dropped on the rows go to the manager without the type filter.
  QMimeData rows;
  // Two URLs but one new attachment, from 2 to 3: a folder among the dropped items adds nothing
  // and does not make the drop fail.
  rows.setUrls({unknown, QUrl::fromLocalFile(sources.path())});
  EXPECT_TRUE(ctrl->tableViewAcceptDrop(rows));
  EXPECT_EQ(entry->media_objects().size(), 3);
  QMimeData none;
  // A web address names no local file, so a drop holding nothing else is refused.
  none.setUrls({QUrl(QStringLiteral("https://example.org/a.pdf"))});
  EXPECT_FALSE(ctrl->tableViewAcceptDrop(none));
}

TEST_F(MediaPanel, DeleteAsksAndRenameStoresTheText) {
  attach({QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma")});
  KvMediaObjectsContentView& view = shown();
  // One row: the single question; Cancel keeps it, OK deletes it.
  select({0});
  view.deleteMedia();
  ASSERT_EQ(questions.size(), 1);
  EXPECT_EQ(questions.last(), core("_MEDIA_DELETE_MEDIA_OBJECT_TITLE"));
  // The presenter shows no real alert, so its closing is simulated: result 1 is Cancel and result
  // 0 confirms.
  KvAlert alert(QString(), QString(), true);
  ctrl->alertDidCloseWithResult(alert, 1, QVariant(), questionContext);
  EXPECT_EQ(entry->media_objects().size(), 3);
  ctrl->alertDidCloseWithResult(alert, 0, QVariant(), questionContext);
  EXPECT_EQ(entry->media_objects().size(), 2);
  EXPECT_EQ(attachmentTitled(QStringLiteral("alpha")), nullptr);
  ctrl->updateGui();
  // Rows 0 and 1 are now beta and gamma. This question stays unanswered, so both survive for the
  // renaming below.
  select({0, 1});
  view.deleteMedia();
  EXPECT_EQ(questions.last(), core("_MEDIA_DELETE_MEDIA_OBJECTS_TITLE"));
  // Renaming through the row's title field; the same text changes nothing.
  QCoreApplication::processEvents();
  auto* cell = dynamic_cast<KvMediaObjectCell*>(inner().viewAtRow(0));
  // Covers both a row without a view and a view of another type, since the cast gives null in
  // either case.
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->title(), QStringLiteral("beta"));
  // Holds the object itself, because a new title can change its place in the sorted rows.
  KvCDMediaObject* beta = row(0);
  const QDateTime stamp = beta->last_modification_date();
  ctrl->mediaObjectCellViewDidChangeTitle(*cell, QStringLiteral("beta"));
  EXPECT_EQ(beta->last_modification_date(), stamp);
  ctrl->mediaObjectCellViewDidChangeTitle(*cell, QStringLiteral("Receipt"));
  EXPECT_EQ(beta->title(), QStringLiteral("Receipt"));
  // An empty title is stored as it is, with no fallback to the former one.
  ctrl->mediaObjectCellViewDidChangeTitle(*cell, QString());
  EXPECT_EQ(beta->title(), QString());
}

TEST_F(MediaPanel, MissingFileWarnsAndDisablesFileActions) {
  attach({QStringLiteral("kept"), QStringLiteral("lost")});
  KvMediaObjectsContentView& view = shown();
  ASSERT_EQ(row(1)->title(), QStringLiteral("lost"));
  // Only the file on disk goes; the attachment stays in the entry and keeps its row.
  ASSERT_TRUE(QFile::remove(stored(row(1))));
  ctrl->updateGui();
  QCoreApplication::processEvents();
  auto* cell = dynamic_cast<KvMediaObjectCell*>(inner().viewAtRow(1));
  ASSERT_NE(cell, nullptr);
  EXPECT_FALSE(cell->exists());
  EXPECT_FALSE(cell->availableFileWarningButton()->isHidden());
  // The title narrows by 35 points; the warning square fills the rest at the right.
  const QRectF title = cell->titleLabel()->frame();
  const QRectF warning = cell->availableFileWarningButton()->frame();
  // For a cell 300 wide, the title gets 300 - 10 - 45 - 35 = 210.
  EXPECT_DOUBLE_EQ(title.width(), (cell->bounds().width() - 10) - 45 - 35);
  EXPECT_DOUBLE_EQ(warning.width(), warning.height());
  EXPECT_DOUBLE_EQ(warning.right(), cell->bounds().width());
  select({1});
  EXPECT_FALSE(view.exportButton()->isEnabled());
  EXPECT_FALSE(view.finderButton()->isEnabled());
  EXPECT_FALSE(view.quickLookButton()->isEnabled());
  // Deleting must stay possible, as it is the way to get rid of an attachment whose file is gone.
  EXPECT_TRUE(view.deleteMediaButton()->isEnabled());
  EXPECT_FALSE(ctrl->acceptQuickLookPreviewForTableView(*view.mediaObjectsTableView()));
  QMimeData lone;
  EXPECT_FALSE(ctrl->writeRowsWithIndexesToMimeData({1}, lone));
  // With the other row: one copy and one dragging object.
  QMimeData both;
  ASSERT_TRUE(ctrl->writeRowsWithIndexesToMimeData({0, 1}, both));
  EXPECT_EQ(both.urls().size(), 1);
  const auto objects = KvCMediaObjectDraggingObject::objectsFromArchivedData(
      both.data(KvDragDropFileView::mediaDraggingType()));
  ASSERT_TRUE(objects.has_value());
  ASSERT_EQ(objects->size(), 1);
  EXPECT_EQ(objects->first().title, QStringLiteral("kept"));
  // Ends the drag begun by the successful write, which releases its temporary copies.
  ctrl->dragDidEnd();
  // Revealing takes the existing files only.
  QList<QUrl> revealed;
  // Records the URLs in place of opening a file manager.
  ctrl->setFileRevealer([&](const QList<QUrl>& urls) { revealed = urls; });
  select({0, 1});
  ctrl->showFileInFinder();
  ASSERT_EQ(revealed.size(), 1);
  EXPECT_EQ(revealed.first().toLocalFile(), stored(row(0)));
}

// The extension comes from the stored name. Separators, colons and control characters become
// underscores, while an empty title or one starting with a dot falls back to the whole stored
// name.
TEST_F(MediaPanel, SafeExportNames) {
  const QString longTitle(300, QLatin1Char('a'));
  // A name may take 255 bytes, and ".pdf" uses 4 of them, leaving 251. That is 251 times "a", but
  // only 125 umlauts: 125 * 2 + 4 = 254, and one more would make 256.
  const QString longUmlauts(200, QChar(0x00fc));  // two bytes each in UTF-8
  struct Case {
    QString title;
    QString expected;
  };
  const Case cases[] = {
      {QStringLiteral("Invoice"), QStringLiteral("Invoice.pdf")},
      {QStringLiteral("../../x"), QStringLiteral("stored.pdf")},
      {QStringLiteral("a/b"), QStringLiteral("a_b.pdf")},
      {QStringLiteral("a\\b"), QStringLiteral("a_b.pdf")},
      {QStringLiteral("con\nnul"), QStringLiteral("con_nul.pdf")},
      {QString(QStringLiteral("nul")) + QChar(0) + QStringLiteral("x"),
       QStringLiteral("nul_x.pdf")},
      {QStringLiteral("."), QStringLiteral("stored.pdf")},
      {QStringLiteral(".."), QStringLiteral("stored.pdf")},
      {QStringLiteral(".bashrc"), QStringLiteral("stored.pdf")},
      {QStringLiteral(":x"), QStringLiteral("_x.pdf")},
      {QString(), QStringLiteral("stored.pdf")},
      {longTitle, QString(251, QLatin1Char('a')) + QStringLiteral(".pdf")},
      {longUmlauts, QString(125, QChar(0x00fc)) + QStringLiteral(".pdf")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title.toStdString());
    const QString name =
        KvMediaObjectsGuiCtrl::safeExportFileName(c.title, QStringLiteral("stored.pdf"));
    EXPECT_EQ(name, c.expected);
    // Counts encoded bytes, not characters: the umlaut name has 129 characters but 254 bytes.
    EXPECT_LE(name.toUtf8().size(), 255);
  }
}

TEST_F(MediaPanel, ExportStaysInsideTheChosenFolder) {
  attach({QStringLiteral("../../x"), QStringLiteral("a/b"), QStringLiteral("con\nnul"),
          QStringLiteral("."), QString(300, QLatin1Char('z'))});
  shown();
  select({0, 1, 2, 3, 4});
  QTemporaryDir parent;
  // Two levels deep, so that a title of "../../x" used as a path would land in parent, where the
  // listing below would show it.
  const QString folder = QDir(parent.path()).filePath(QStringLiteral("out/inner"));
  ASSERT_TRUE(QDir().mkpath(folder));
  ctrl->exportFilesToURL(QUrl::fromLocalFile(folder));
  EXPECT_TRUE(errors.isEmpty());
  QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
  // The two titles starting with a dot take their stored names. Five files means that these differ
  // and that no copy overwrote another; hidden files are listed so that a dot name would show up
  // too.
  EXPECT_EQ(names.size(), 5) << names.join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(names.contains(QStringLiteral("a_b.txt")));
  EXPECT_TRUE(names.contains(QStringLiteral("con_nul.txt")));
  EXPECT_TRUE(names.contains(QString(251, QLatin1Char('z')) + QStringLiteral(".txt")));
  // Nothing beside or above the folder.
  EXPECT_EQ(QDir(parent.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList{QStringLiteral("out")});
  EXPECT_EQ(QDir(folder + QStringLiteral("/..")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("inner")});
  // Again: the names exist, so the warning asks; "_REPLACE" overwrites them all.
  QFile changed(QDir(folder).filePath(QStringLiteral("a_b.txt")));
  ASSERT_TRUE(changed.open(QIODevice::WriteOnly | QIODevice::Truncate));
  changed.write("old");
  changed.close();
  ctrl->exportFilesToURL(QUrl::fromLocalFile(folder));
  ASSERT_EQ(errors.size(), 1);
  EXPECT_EQ(errors.last()->title(), core("_MEDIA_SOME_FILES_ALREADY_EXIST_TITLE"));
  // The warning arrives through the error presenter, and its choices are button definitions.
  // Running the matching action stands for the click; if no button matched, the file would keep
  // "old" and the last check would fail.
  for (const auto& button : errors.last()->buttonDefinitions())
    if (button->name() == core("_REPLACE"))
      button->action()(button->target(), button->parameterObject());
  ASSERT_TRUE(changed.open(QIODevice::ReadOnly));
  EXPECT_EQ(changed.readAll(), QByteArray("a/b"));
}

TEST_F(MediaPanel, ExportOneAndDuplicateTitles) {
  attach({QStringLiteral("same"), QStringLiteral("same.txt")});
  shown();
  // Both rows now have the title "same" and a .txt file, so both export as same.txt.
  ctrl->mediaObjectsManager()->updateTitleForMediaObject(QStringLiteral("same"), row(1));
  ctrl->updateGui();
  QTemporaryDir out;
  // One row: copied to the chosen path, replacing a file there.
  select({0});
  const QString target = QDir(out.path()).filePath(QStringLiteral("chosen.txt"));
  // Leaves an empty file at the target, so any content read back must come from the copy.
  QFile(target).open(QIODevice::WriteOnly);
  // With one row selected the URL is the target file itself; with several it is the folder to
  // fill.
  ctrl->exportFilesToURL(QUrl::fromLocalFile(target));
  QFile one(target);
  ASSERT_TRUE(one.open(QIODevice::ReadOnly));
  EXPECT_FALSE(one.readAll().isEmpty());
  // Two rows of one name into an empty folder: the second copy fails and is presented.
  const QString folder = QDir(out.path()).filePath(QStringLiteral("two"));
  ASSERT_TRUE(QDir().mkpath(folder));
  select({0, 1});
  ctrl->exportFilesToURL(QUrl::fromLocalFile(folder));
  EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("same.txt")});
  // The folder was empty, so the question about existing files does not come up; the clash arises
  // only during copying. A count of one also shows that the single export above raised no error.
  ASSERT_EQ(errors.size(), 1);
  EXPECT_EQ(errors.last()->title(), core("_MEDIA_FILE_EXPORT_ERROR_TITLE"));
}

TEST_F(MediaPanel, DragOutCopiesIntoAPrivateFolderRemovedAtTheEnd) {
  attach({QStringLiteral("../evil"), QStringLiteral("Receipt")});
  shown();
  QMimeData data;
  ASSERT_TRUE(ctrl->writeRowsWithIndexesToMimeData({0, 1}, data));
  // Kept as a copy, because the controller clears its own value when the drag ends.
  const QString folder = ctrl->dragFolder();
  ASSERT_FALSE(folder.isEmpty());
  const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                          QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                          QFileDevice::WriteOther | QFileDevice::ExeOther;
  // Masks out the owner's bits: no group or other permission may be set on the folder.
  EXPECT_EQ(QFileInfo(folder).permissions() & others, QFileDevice::Permissions());
  ASSERT_EQ(data.urls().size(), 2);
  for (const QUrl& url : data.urls()) {
    // Each copy must lie directly in the drag folder, even the one whose title begins with "../".
    EXPECT_EQ(QFileInfo(url.toLocalFile()).absolutePath(), QFileInfo(folder).absoluteFilePath());
    EXPECT_TRUE(QFileInfo(url.toLocalFile()).isFile());
  }
  const auto objects = KvCMediaObjectDraggingObject::objectsFromArchivedData(
      data.data(KvDragDropFileView::mediaDraggingType()));
  ASSERT_TRUE(objects.has_value());
  ASSERT_EQ(objects->size(), 2);
  // "../evil" sorts before "Receipt", so the second object belongs to row 1; the archive keeps the
  // row order.
  EXPECT_EQ(objects->at(1).title, QStringLiteral("Receipt"));
  EXPECT_EQ(objects->at(1).associatedEntryURI, entry->objectID().URIRepresentation());
  ctrl->dragDidEnd();
  EXPECT_FALSE(QFileInfo::exists(folder));
  EXPECT_TRUE(ctrl->dragFolder().isEmpty());
}
