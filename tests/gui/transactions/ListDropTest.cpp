// Attachments dropped and pasted onto the transaction list, with the real attachments manager:
// the row under the pointer or the inspector, the size questions, statements beside files, and
// dragged attachments checked against this database before they are taken.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QMimeData>

#include "KvCDSplitEntry.h"
#include "KvCMediaObjectDraggingObject.h"
#include "KvDragDropFileView.h"
#include "KvErrorButtonDefinition.h"
#include "KvOsxTableView.h"
#include "KvTableView.h"
#include "KvTransactionListCtrl.h"
#include "KvTransactionListDrawing.h"
#include "KvTransactionListGuiCtrl.h"
#include "MediaTestSupport.h"
#include "UserDefaults.h"
#include <gtest/gtest.h>

namespace {

class ListDrop : public mediatest::MediaFixture {
 protected:
  void SetUp() override {
    mediatest::MediaFixture::SetUp();
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
        KvTransactionListCtrl::sortModeKey());
    other = tm->addNewTransactionWithDateAmountToAccount(mediatest::day(2026, 6, 2),
                                                         mediatest::dec("-20"), account);
    split = tm->addNewSplitToTransaction(entry);
    ctrl = std::make_unique<KvTransactionListGuiCtrl>(tm);
    ctrl->listView()->setFrame(QRectF(0, 0, 1000, 700));
    ctrl->transactionListCtrl()->timePeriodChangedToMinDateMaxDate(QDateTime(), QDateTime());
    ctrl->transactionListCtrl()->setErrorPresenter(
        [this](const KvErrorPtr& error) { errors << error; });
    ctrl->setAccounts({account});
    ctrl->showSplitsForEntry(entry, false);
  }
  void TearDown() override {
    ctrl.reset();
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
        KvTransactionListCtrl::sortModeKey());
    mediatest::MediaFixture::TearDown();
  }
  // The centre of an object's row, in the list view's coordinates.
  QPointF at(KvCDBasisEntry* object) {
    KvOsxTableView* inner = ctrl->tableView()->osxTableView();
    const int row = ctrl->indexOfObject(object);
    EXPECT_GE(row, 0);
    const QPointF local = inner->rectOfRow(row).center() - QPointF(0, inner->scrollOffset());
    return inner->mapTo(ctrl->listView(), local.toPoint());
  }
  QPointF inInspector() const { return ctrl->inspectorContainer()->frame().center(); }
  QUrl file(const char* name, qsizetype size = 10) {
    return QUrl::fromLocalFile(source(QString::fromLatin1(name), QByteArray(size, 'x')));
  }
  bool drop(QMimeData& data, const QPointF& position) {
    KvDragDropFileView& view = *ctrl->listView();
    if (!view.draggingEntered(&data, position)) return false;
    if (!view.draggingUpdated(&data, position)) return false;
    return view.performDragOperation(position);
  }
  bool dropFiles(const QList<QUrl>& urls, const QPointF& position) {
    QMimeData data;
    data.setUrls(urls);
    return drop(data, position);
  }
  bool dropAttachments(const QList<KvCMediaObjectDraggingObject>& objects,
                       const QPointF& position) {
    QMimeData data;
    data.setData(KvDragDropFileView::mediaDraggingType(),
                 KvCMediaObjectDraggingObject::archivedDataWithObjects(objects));
    return drop(data, position);
  }
  void press(const char* key) {
    ASSERT_FALSE(errors.isEmpty());
    QString name = KvTransactionListDrawing::core(key);
    if (name.contains(QLatin1String("%1")))
      name = name.arg(KvTransactionListGuiCtrl::kAttachmentSizeLimitMB).arg(QStringLiteral("MB"));
    for (const auto& button : errors.last()->buttonDefinitions())
      if (button->name() == name) {
        button->action()(button->target(), button->parameterObject());
        return;
      }
    FAIL() << "no button " << key;
  }
  static qsizetype count(KvCDBasisEntry* object) { return object->media_objects().size(); }
  void select(KvCDBasisEntry* object) {
    ctrl->osx_selectRowsInIndexSet(ctrl->indexSetForEntries({object}));
  }

  std::unique_ptr<KvTransactionListGuiCtrl> ctrl;
  KvCDEntry* other = nullptr;
  KvCDSplitEntry* split = nullptr;
  QList<KvErrorPtr> errors;
};

}  // namespace

TEST_F(ListDrop, FilesOnRowsWithStatementsAndSizeQuestions) {
  // A statement beside a picture: both become attachments of the row, nothing is imported.
  EXPECT_TRUE(dropFiles({file("a.csv"), file("b.png")}, at(other)));
  EXPECT_EQ(count(other), 2);
  EXPECT_TRUE(ctrl->lastDropItems().isEmpty());
  // Statements of both kinds are not imported together: the drop says why, nothing is queued
  // or attached. A file of no attachment kind is refused.
  const qsizetype before = errors.size();
  EXPECT_TRUE(dropFiles({file("c.csv"), file("d.sta")}, at(other)));
  ASSERT_EQ(errors.size(), before + 1);
  EXPECT_EQ(errors.last()->error_description(),
            KvTransactionListDrawing::core("_DRAG_DROP_MIXED_IMPORT_FILES_DESC"));
  EXPECT_FALSE(errors.last()->error_description().startsWith(QLatin1Char('_')));
  EXPECT_EQ(count(other), 2);
  EXPECT_TRUE(ctrl->lastDropItems().isEmpty());
  EXPECT_FALSE(dropFiles({file("e.zzz")}, at(other)));
  // The split row takes its own attachment.
  EXPECT_TRUE(dropFiles({file("f.pdf")}, at(split)));
  EXPECT_EQ(count(split), 1);
  // A 7 MB picture and a 1 MB document: the question; each answer adds what it says.
  const QList<QUrl> big = {file("big.png", 7'000'000), file("small.pdf", 1'000'000)};
  struct Case {
    const char* button;  // null: cancel
    qsizetype added;
  };
  for (const Case& c :
       {Case{"_ADD_ALL", 2}, Case{"_MEDIA_ADD_ALL_BELOW_SIZE", 1}, Case{nullptr, 0}}) {
    SCOPED_TRACE(c.button ? c.button : "cancel");
    const qsizetype before = count(other);
    const qsizetype questions = errors.size();
    EXPECT_TRUE(dropFiles(big, at(other)));
    ASSERT_EQ(errors.size(), questions + 1);
    EXPECT_EQ(count(other), before);
    if (c.button) press(c.button);
    EXPECT_EQ(count(other), before + c.added);
  }
  // 3 MB alone: no question.
  const qsizetype questions = errors.size();
  EXPECT_TRUE(dropFiles({file("three.png", 3'000'000)}, at(other)));
  EXPECT_EQ(errors.size(), questions);
  // A group row takes nothing.
  EXPECT_FALSE(dropFiles({file("g.png")}, QPointF(at(other).x(), at(other).y() - 42)));
}

TEST_F(ListDrop, RowsNeedDayGroupsTheInspectorTheSelection) {
  // Sorted by amount the groups are no days: no file on a row, but on the inspector.
  ctrl->transactionListCtrl()->setSortMode(2);
  ctrl->recalculateTableViewContents();
  EXPECT_FALSE(dropFiles({file("a.png")}, at(other)));
  EXPECT_FALSE(dropFiles({file("a.png")}, inInspector()));  // nothing selected
  select(other);
  EXPECT_TRUE(dropFiles({file("a.png")}, inInspector()));
  EXPECT_EQ(count(other), 1);
}

TEST_F(ListDrop, DraggedAttachmentsAreCheckedAndNeverGoBackToTheirEntry) {
  media->saveMediaObjectFromObjectForEntry(QVariant(file("scan.pdf")), entry);
  ASSERT_EQ(count(entry), 1);
  const std::optional<KvCMediaObjectDraggingObject> dragged =
      KvCMediaObjectDraggingObject::draggingObjectFromMediaObject(entry->media_objects().first());
  ASSERT_TRUE(dragged.has_value());
  // Back onto its own entry: refused, on the row and on the inspector.
  EXPECT_FALSE(dropAttachments({*dragged}, at(entry)));
  select(entry);
  EXPECT_FALSE(dropAttachments({*dragged}, inInspector()));
  // Onto its entry's split and onto another entry: a copy with the title.
  EXPECT_TRUE(dropAttachments({*dragged}, at(split)));
  EXPECT_EQ(count(split), 1);
  ctrl->transactionListCtrl()->setSortMode(2);
  ctrl->recalculateTableViewContents();
  EXPECT_TRUE(dropAttachments({*dragged}, at(other)));  // no day groups needed
  ASSERT_EQ(count(other), 1);
  EXPECT_EQ(other->media_objects().first()->title(), dragged->title);
  // Names outside the media folder, missing files and foreign entries are refused.
  struct Case {
    const char* why;
    QString fileName;
    QUrl uri;
  };
  const QUrl foreign(QStringLiteral("x-coredata://00000000-0000-0000-0000-000000000000/Entry/p1"));
  const Case cases[] = {
      {"parent path", QStringLiteral("../") + dragged->file_name, dragged->associatedEntryURI},
      {"dot dot", QStringLiteral(".."), dragged->associatedEntryURI},
      {"missing", QStringLiteral("nothing.pdf"), dragged->associatedEntryURI},
      {"foreign store", dragged->file_name, foreign}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    KvCMediaObjectDraggingObject bad = *dragged;
    bad.file_name = c.fileName;
    bad.associatedEntryURI = c.uri;
    EXPECT_FALSE(dropAttachments({bad}, at(other)));
  }
  EXPECT_EQ(count(other), 1);
}

TEST_F(ListDrop, PastedFilesGoToTheSingleSelection) {
  KvDragDropFileView& view = *ctrl->listView();
  const auto paste = [&](const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    view.pasteFilesFromMimeData(&data);
  };
  paste({file("a.png")});  // nothing selected: nothing added
  EXPECT_EQ(count(other), 0);
  select(other);
  paste({file("b.png")});
  EXPECT_EQ(count(other), 1);
  paste({file("big.png", 6'000'000)});
  ASSERT_EQ(errors.size(), 1);
  EXPECT_EQ(errors.last()->title(),
            KvTransactionListDrawing::core("_MEDIA_FILE_SIZE_WARNING_TITLE"));
  EXPECT_EQ(count(other), 1);
  press("_ADD");
  EXPECT_EQ(count(other), 2);
  // The entry deleted while the question is open: the answer adds nothing.
  paste({file("late.png", 6'000'000)});
  ASSERT_EQ(errors.size(), 2);
  ASSERT_TRUE(tm->deleteTransactionDeleteTransferPartner(other, 0));
  const qsizetype attachments = all<KvCDMediaObject>(QStringLiteral("MediaObject")).size();
  press("_ADD");
  EXPECT_EQ(all<KvCDMediaObject>(QStringLiteral("MediaObject")).size(), attachments);
}

// The database's own routing takes a "txt" file as an MT940 statement; on a list row it is a
// document for that row. Each file goes one way only: attached, or queued for import.
TEST_F(ListDrop, TextFilesAreAttachmentsAndStatementsAreImported) {
  struct Case {
    const char* name;
    bool attached;
  };
  const Case cases[] = {{"note.txt", true},  {"NOTES.TXT", true},   {"bank.sta", false},
                        {"bank.940", false}, {"bank.mt940", false}, {"bank.csv", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QUrl url = file(c.name);
    const qsizetype before = count(other);
    EXPECT_TRUE(dropFiles({url}, at(other)));
    EXPECT_EQ(count(other), before + (c.attached ? 1 : 0));
    const bool queued =
        !ctrl->lastDropItems().isEmpty() &&
        ctrl->lastDropItems().last().toMap().value(QStringLiteral("FileUrl")) == QVariant(url);
    EXPECT_EQ(queued, !c.attached);
  }
  // The stored copy of the text file holds its bytes under its own extension.
  KvCDMediaObject* note = nullptr;
  for (KvCDMediaObject* object : other->media_objects())
    if (object->file_name().endsWith(QLatin1String(".txt"), Qt::CaseInsensitive)) note = object;
  ASSERT_NE(note, nullptr);
  QFile copy(stored(note));
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
  EXPECT_EQ(copy.readAll(), QByteArray(10, 'x'));
  // Pasted onto the selected row it is attached too.
  select(other);
  const qsizetype before = count(other);
  QMimeData data;
  data.setUrls({file("pasted.txt")});
  ctrl->listView()->pasteFilesFromMimeData(&data);
  EXPECT_EQ(count(other), before + 1);
}
