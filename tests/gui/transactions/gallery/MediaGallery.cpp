// Pictures of the attachments panel: thumbnails of pictures, a document, a missing file and a
// selected row; the empty panel; the source chooser; a picture dragged over a list row. Two themes,
// ratio 1 and 2, for a reviewer.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

#include <cmath>

#include "Bundle.h"
#include "GalleryThemes.h"
#include "KvColor.h"
#include "KvMediaObjectsContentView.h"
#include "KvMediaObjectsGuiCtrl.h"
#include "KvMediaObjectsSourceSelectionView.h"
#include "KvOsxTableView.h"
#include "KvTableView.h"
#include "KvTransactionListCtrl.h"
#include "KvTransactionListGuiCtrl.h"
#include <QtCore/QMimeData>
#include "MediaTestSupport.h"
#include "UserDefaults.h"
#include <gtest/gtest.h>

namespace {

// Fills the image with the theme's background colour, so panels that paint no background of their
// own don't end up transparent. The colour is read per call and follows the theme loaded last. A
// panel of 300 x 400 gives 600 x 800 pixels at ratio 2.
QImage mediaGalleryRender(QWidget& widget, double ratio) {
  QImage image(
      QSize(int(std::lround(widget.width() * ratio)), int(std::lround(widget.height() * ratio))),
      QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(KvColor::kavaroBackgroundColor().systemColor());
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

class MediaGallery : public mediatest::MediaFixture {};

}  // namespace

// The attachments are stored once, before the theme loop, and both themes draw the same ones.
// Within a turn the panel, the drop on the list and the source chooser use separate objects in
// their own blocks.
TEST_F(MediaGallery, WritesPicturesOfTheAttachmentsPanel) {
  QTemporaryDir temporary;
  const QString out = qEnvironmentVariable("KV_GALLERY_DIR", temporary.path());
  ASSERT_TRUE(QDir().mkpath(out));
  QTemporaryDir themeFolder;
  ASSERT_TRUE(gallery::writeNightTheme(
      kvp::Bundle::pathForResource(QStringLiteral("VerdaniTheme"), QStringLiteral("theme"),
                                   QStringLiteral("themes")),
      themeFolder.path()));
  // Two pictures, a text document and one whose file goes missing.
  const auto picture = [&](const char* name, QColor color) {
    // Writes a coloured 320 x 240 picture with a white disc into the sources folder and returns
    // its file URL. A failed save is checked with EXPECT, because ASSERT can't be used in a lambda
    // that returns a value.
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(color);
    QPainter painter(&image);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRect(110, 70, 100, 100));
    // Painting has to be finished before the image is saved; the painter itself would live until
    // the lambda returns.
    painter.end();
    const QString path = QDir(sources.path()).filePath(QString::fromLatin1(name));
    EXPECT_TRUE(image.save(path));
    return QVariant(QUrl::fromLocalFile(path));
  };
  media->saveMediaObjectsFromObjectsForEntry(
      {picture("Receipt.png", QColor(40, 120, 200)),
       picture("Warranty card.png", QColor(200, 90, 40)),
       QVariant(QUrl::fromLocalFile(source(QStringLiteral("Contract notes.txt"), "terms"))),
       QVariant(QUrl::fromLocalFile(source(QStringLiteral("Lost scan.pdf"), "%PDF-1.4")))},
      entry);
  // Removes the stored file and keeps the media object, which gives the panel an attachment whose
  // file is gone. This comes before the panel asks for thumbnails.
  for (KvCDMediaObject* object : entry->media_objects())
    if (object->title().startsWith(QLatin1String("Lost"))) QFile::remove(stored(object));
  auto& defaults = kvp::UserDefaults::standardUserDefaults();
  // Writes the scene at both ratios after pending events have run, with focus taken away so that
  // no focus mark shows.
  const auto save = [&](QWidget& widget, const char* scene, const QString& theme) {
    widget.show();
    QApplication::processEvents();
    if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
    for (double ratio : {1.0, 2.0}) {
      const QString file = QStringLiteral("%1/transactions_%2_%3_%4x.png")
                               .arg(out, QString::fromLatin1(scene), theme)
                               .arg(int(ratio));
      ASSERT_TRUE(mediaGalleryRender(widget, ratio).save(file)) << file.toStdString();
    }
  };
  // VerdaniTheme uses the regular resources and must come first; the override for NightTheme lasts
  // until after the loop.
  for (QString theme : {QStringLiteral("VerdaniTheme"), QStringLiteral("NightTheme")}) {
    if (theme == QStringLiteral("NightTheme")) {
      for (const char* folder : {"/svg", "/images", "/localization"})
        QFile::link(kvp::Bundle::resourcesFolder() + QLatin1String(folder),
                    themeFolder.path() + QLatin1String(folder));
      kvp::Bundle::setResourcesFolderForTesting(themeFolder.path());
    }
    defaults.setObjectForKey(theme, QStringLiteral("ThemeKey"));
    KvColor::reloadKavaroColors();
    {
      KvMediaObjectsGuiCtrl ctrl(media);
      ctrl.setCurrentEntry(entry);
      KvMediaObjectsContentView* view = ctrl.guiView();
      view->show();
      // Thumbnails are made in the background: wait for them, bounded.
      driveUntil([&] { return media->pendingThumbnailRequests() == 0; });
      // Run again after the wait, so the rows pick up the thumbnails that were finished in the
      // meantime.
      ctrl.updateGui();
      // Selects the second row in the inner table; the controller is then told of the change by a
      // direct call.
      view->mediaObjectsTableView()->osxTableView()->selectRowIndexes({1}, false);
      ctrl.tableViewSelectionDidChange();
      save(*view, "attachments", theme);
      // Nothing attached.
      ctrl.setCurrentEntry(tm->addNewTransactionWithDateAmountToAccount(
          ledgertest::day(2026, 6, 2), ledgertest::dec("-1"), account));
      // The entry set just before is new and has no attachments, so the same controller now shows
      // its empty state.
      save(*ctrl.guiView(), "attachments_empty", theme);
    }
    {
      // A picture dragged over an entry row of the list: the row's visible part is marked.
      KvTransactionListGuiCtrl list(tm);
      list.transactionListCtrl()->timePeriodChangedToMinDateMaxDate(QDateTime(), QDateTime());
      list.listView()->setFrame(QRectF(0, 0, 900, 400));
      list.setAccounts({account});
      list.listView()->show();
      // Lets the layout settle, since the row's rectangle is measured next.
      QApplication::processEvents();
      KvOsxTableView* inner = list.tableView()->osxTableView();
      const int row = list.indexOfObject(entry);
      // The drag calls take a point in the list view's coordinates, so the centre of the row is
      // mapped there from the inner table.
      const QPointF at = inner->mapTo(list.listView(), inner->rectOfRow(row).center().toPoint());
      QMimeData data;
      data.setUrls({picture("Dragged.png", QColor(60, 160, 90)).toUrl()});
      // The drag is played by direct calls. The picture is taken between the update and the exit,
      // while the row is still marked.
      list.listView()->draggingEntered(&data, at);
      list.listView()->draggingUpdated(&data, at);
      save(*list.listView(), "list_attachment_drop", theme);
      // Ends the drag while data still exists; data is declared after list and so is destroyed
      // before it.
      list.listView()->draggingExited();
    }
    for (bool camera : {true, false}) {
      KvMediaObjectsSourceSelectionView chooser(camera);
      // The size is asked from the chooser after it was built for its variant, so both variants
      // get a fitting frame.
      chooser.setFrame(QRectF(0, 0, chooser.neededWidth(), chooser.neededHeightValue()));
      save(chooser, camera ? "attachments_source_camera" : "attachments_source_file", theme);
    }
  }
  // Theme and folder are shared with other tests in the process, so they are undone before the
  // temporary folder goes, with the colours reloaded last.
  defaults.removeObjectForKey(QStringLiteral("ThemeKey"));
  kvp::Bundle::setResourcesFolderForTesting(QString());
  KvColor::reloadKavaroColors();
}
