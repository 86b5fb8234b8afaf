// The drop view's drag steps with test-made data, its paste of local files, and the content
// bar's two buttons at two widths.
#include <QtCore/QFile>
#include <QtCore/QMimeData>
#include <QtCore/QTemporaryDir>

#include "KvButton.h"
#include "KvDragDropFileView.h"
#include "KvDragDropFileViewDelegate.h"
#include "KvTransactionListContentBar.h"
#include <gtest/gtest.h>

namespace {

class DropRecorder : public KvDragDropFileViewDelegate {
 public:
  QRectF allowedRect = QRectF(0, 0, 100, 50);  // where a drop may land
  QRectF answerAnywhere;                       // when set: the answer wherever the pointer is
  QStringList pasted;
  QList<QPointF> asked;
  QVariantList dropped;
  bool isAllowedFileExtensionForPasteWithPath(const QString& path) override {
    return !path.endsWith(QLatin1String(".exe"));
  }
  void viewPasteDidEndWithFilePath(KvDragDropFileView&, const QString& path) override {
    pasted << path;
  }
  QVariantList allowedObjectsForDraggingInArrayWithDraggingType(const QVariantList& objects,
                                                                const QString&) override {
    return objects;
  }
  QRectF rectForAllowedDragAndDropInViewForObjectsAtPositionWithDraggingType(
      KvDragDropFileView&, const QVariantList&, const QPointF& position, const QString&) override {
    asked << position;
    if (!answerAnywhere.isNull()) return answerAnywhere;
    return allowedRect.contains(position) ? allowedRect : QRectF();
  }
  void viewDraggingDidEndWithObjectsAtPositionWithDraggingType(KvDragDropFileView&,
                                                               const QVariantList& objects,
                                                               const QPointF&,
                                                               const QString&) override {
    dropped = objects;
  }
};

}  // namespace

TEST(DropView, DragStepsIndicationAndPaste) {
  QTemporaryDir dir;
  QList<QUrl> files;
  for (const char* name : {"a.pdf", "b.exe", "c.jpg"}) {
    QFile file(dir.filePath(QString::fromLatin1(name)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    files << QUrl::fromLocalFile(file.fileName());
  }
  DropRecorder recorder;
  KvDragDropFileView view(QRectF(0, 0, 300, 200));
  view.setDragDropFileDelegate(&recorder);
  view.setDraggedTypes({KvDragDropFileView::fileNamesType()});
  QMimeData data;
  data.setUrls({files[0]});
  // Allowed place, refused place, back again: the rectangle follows.
  EXPECT_TRUE(view.draggingEntered(&data, QPointF(10, 10)));
  EXPECT_TRUE(view.draggingUpdated(&data, QPointF(20, 20)));
  EXPECT_TRUE(view.isIndicationShown());
  EXPECT_FALSE(view.draggingUpdated(&data, QPointF(200, 150)));
  EXPECT_FALSE(view.isIndicationShown());
  EXPECT_FALSE(view.canDragDropFileOnView());
  EXPECT_FALSE(view.performDragOperation(QPointF(200, 150)));
  EXPECT_TRUE(view.draggingEntered(&data, QPointF(10, 10)));
  EXPECT_TRUE(view.draggingUpdated(&data, QPointF(30, 30)));
  EXPECT_TRUE(view.performDragOperation(QPointF(30, 30)));
  EXPECT_EQ(recorder.dropped, QVariantList{QVariant(files[0])});
  EXPECT_TRUE(view.draggingObjects().isEmpty());
  EXPECT_FALSE(view.isIndicationShown());
  // A drop away from the place the last move accepted is refused and ends the drag, whether
  // the delegate answers no rectangle there or one the drop point lies outside of.
  for (const QRectF anywhere : {QRectF(), QRectF(0, 100, 100, 50)}) {
    SCOPED_TRACE(anywhere.y());
    recorder.dropped.clear();
    EXPECT_TRUE(view.draggingEntered(&data, QPointF(10, 10)));
    EXPECT_TRUE(view.draggingUpdated(&data, QPointF(30, 30)));
    recorder.answerAnywhere = anywhere;
    EXPECT_FALSE(view.performDragOperation(QPointF(200, 30)));
    recorder.answerAnywhere = QRectF();
    EXPECT_TRUE(recorder.dropped.isEmpty());
    EXPECT_FALSE(view.isIndicationShown());
    EXPECT_FALSE(view.canDragDropFileOnView());
    EXPECT_TRUE(view.draggingObjects().isEmpty());
  }
  // A delegate that draws never sees the view's indication, and hears of the end.
  view.setDelegateDraws(true);
  recorder.asked.clear();
  EXPECT_TRUE(view.draggingEntered(&data, QPointF(10, 10)));
  EXPECT_TRUE(view.draggingUpdated(&data, QPointF(10, 10)));
  EXPECT_FALSE(view.isIndicationShown());
  view.draggingExited();
  ASSERT_FALSE(recorder.asked.isEmpty());
  EXPECT_GT(recorder.asked.last().x(), 9e18);
  // Paste: three files, one refused by extension, plus a folder and a remote URL skipped.
  QMimeData clipboard;
  clipboard.setUrls(files + QList<QUrl>{QUrl::fromLocalFile(dir.path()),
                                        QUrl(QStringLiteral("https://example.org/x.pdf"))});
  view.pasteFilesFromMimeData(&clipboard);
  EXPECT_EQ(recorder.pasted.size(), 2);
  // Data of a type the view does not take reads as nothing.
  QMimeData other;
  other.setText(QStringLiteral("hello"));
  EXPECT_TRUE(view.objectsFromMimeData(&other).isEmpty());
  EXPECT_FALSE(view.draggingEntered(&other, QPointF(10, 10)));
}

TEST(ContentBar, ButtonsShareANarrowBar) {
  struct Case {
    double width, button;
  };
  for (const Case& c : {Case{200, 96}, Case{400, 150}}) {
    KvTransactionListContentBar bar(QRectF(0, 0, 100, 40));
    bar.setFrame(QRectF(0, 0, c.width, 40));
    EXPECT_DOUBLE_EQ(bar.transferButton()->frame().width(), c.button);
    EXPECT_DOUBLE_EQ(bar.transferButton()->frame().right(), c.width);
    EXPECT_DOUBLE_EQ(bar.transferButton()->frame().x() - bar.bestandButton()->frame().right(), 8);
  }
}
