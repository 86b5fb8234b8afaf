// Pictures of the inspector's attachments row with the attachments popover open beside it, and
// of the multi-column transaction list with every column, a selected row, expanded splits and the
// header's column menu, and of the camera sheet live and with a picture taken. Two themes, ratio 1
// and 2, for a reviewer.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtMultimedia/QVideoFrame>
#include <QtMultimedia/QVideoFrameFormat>
#include <QtWidgets/QApplication>

#include <cmath>
#include <cstring>

#include "../EntryPaneTestSupport.h"
#include "Bundle.h"
#include "GalleryThemes.h"
#include "KvAutocompletionView.h"
#include "KvButton.h"
#include "KvCDContact.h"
#include "KvCDMediaObject.h"
#include "KvCMediaObjectsManager.h"
#include "KvCameraSource.h"
#include "KvMenu.h"
#include "KvOsxMediaObjectsCameraView.h"
#include "KvOsxTableView.h"
#include "KvPopover.h"
#include "KvPopoverFrame.h"
#include "KvTableEntryContactCell.h"
#include "KvTextField.h"
#include "KvTransferPartnerAutoCompletionCtrl.h"
#include "KvTransactionListCtrl.h"
#include "KvTransactionListGuiCtrl.h"

using namespace inspectortest;

namespace {

// The picture is as large as the widget's logical size times the ratio, each side rounded to whole
// pixels: a widget 332 wide gives 332 pixels at ratio 1 and 664 at ratio 2. The caller shows and
// lays out the widget first, because its size is read as it stands.
QImage multiColumnGalleryRender(QWidget& widget, double ratio) {
  QImage image(
      QSize(int(std::lround(widget.width() * ratio)), int(std::lround(widget.height() * ratio))),
      QImage::Format_ARGB32_Premultiplied);
  // Set before rendering, so that the widget paints in logical coordinates and is scaled up.
  // Without it a picture at ratio 2 would hold the widget at half size in its top left corner.
  image.setDevicePixelRatio(ratio);
  // A new QImage holds undefined pixels, and the render below does not cover them all.
  image.fill(Qt::transparent);
  // The flags leave out DrawWindowBackground, which the default would include. Where neither the
  // widget nor its children paint, the picture stays transparent and the caller can lay it over a
  // background.
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

class MultiColumnGallery : public InspectorFixture {
 protected:
  // These defaults are shared by the whole process, so the keys set by the tests are removed here.
  // Google Test also runs this after an ASSERT has ended a test body early.
  void TearDown() override {
    auto& defaults = kvp::UserDefaults::standardUserDefaults();
    for (const char* key : {"isTransactionMultiColumnMode", "transactionListColumnOrder",
                            "ReconcilingAvailabilityKey", "ThemeKey"})
      defaults.removeObjectForKey(QString::fromLatin1(key));
    InspectorFixture::TearDown();
  }
};

}  // namespace

TEST_F(MultiColumnGallery, WritesPicturesOfTheAttachmentsRowAndTheMultiColumnList) {
  // When KV_GALLERY_DIR is not set, the pictures go to this temporary folder and vanish with it at
  // the end. The run then still checks that every scene can be built, drawn and saved.
  QTemporaryDir temporary;
  const QString out = qEnvironmentVariable("KV_GALLERY_DIR", temporary.path());
  ASSERT_TRUE(QDir().mkpath(out));
  QTemporaryDir themeFolder;
  ASSERT_TRUE(gallery::writeNightTheme(
      kvp::Bundle::pathForResource(QStringLiteral("VerdaniTheme"), QStringLiteral("theme"),
                                   QStringLiteral("themes")),
      themeFolder.path()));
  auto& defaults = kvp::UserDefaults::standardUserDefaults();
  // Shows the widget, lets pending events settle its layout, and writes one file for each ratio.
  // The ASSERT inside leaves only the lambda, so after a failed save the test is marked as failed
  // but goes on with the next scene.
  const auto save = [&](QWidget& widget, const QString& scene, const QString& theme) {
    widget.show();
    QApplication::processEvents();
    // A focused field could show its caret or focus mark, which would make the pictures differ
    // between runs.
    if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
    for (double ratio : {1.0, 2.0}) {
      // The three strings are put in at once and the number fills the place that is left, which
      // gives names such as transactions_multicolumn_list_NightTheme_2x.png.
      const QString file =
          QStringLiteral("%1/transactions_%2_%3_%4x.png").arg(out, scene, theme).arg(int(ratio));
      ASSERT_TRUE(multiColumnGalleryRender(widget, ratio).save(file)) << file.toStdString();
    }
  };

  KvCDCategory* home = category(QStringLiteral("Home"));
  KvCDCategory* food = category(QStringLiteral("Food"));
  // The rent carries a value for many columns at once: category, partner text, comment, check
  // number, flag and a recurring rule. It is also the entry that the inspector shows and whose
  // partner cell is used for the completion.
  KvCDEntry* rent = add(giro, 1, "-850", QStringLiteral("Rent June"));
  rent->setCategory(home);
  rent->setTransfer_text(QStringLiteral("Haus & Grund GmbH"));
  rent->setComment(QStringLiteral("Paid on time"));
  rent->setCheck_number(QStringLiteral("0042"));
  tm->setFlagColorToForTransaction(2, rent);
  KvErrorPtr error;
  tm->createRecurringTransactionRuleFromTransactionRepeatModusRepeatFactorError(rent, 102, 2,
                                                                                &error);
  // The only entry with a split. The list scene opens it by this pointer, so the expanded rows
  // come from here.
  KvCDEntry* shop = add(giro, 3, "-64.20", QStringLiteral("Groceries"));
  shop->setCategory(food);
  KvCDSplitEntry* part = split(shop, "12.50");
  part->setTitle(QStringLiteral("Household"));
  KvCDEntry* salary = add(giro, 5, "2400", QStringLiteral("Salary"));
  // Inserted into the same context as the entries. Its last name starts with "Must", the text that
  // is put into the rent's partner cell further down.
  auto* contact =
      db->managedObjectContext()->insertNewObject<KvCDContact>(QStringLiteral("Contact"));
  contact->setIs_person(true);
  contact->setFirst_name(QStringLiteral("Erika"));
  contact->setLast_name(QStringLiteral("Mustermann"));
  salary->setTransfer_contact(contact);
  salary->setFlag(13);
  KvCDEntry* off = add(giro, 6, "-9.99", QStringLiteral("Streaming"));
  tm->changeActiveStateToForTransaction(false, off);
  // Two entries get different reconcile states and the others keep the one they started with, so
  // the rows do not all look alike.
  tm->changeReconcileStateToForTransaction(2, salary);
  tm->changeReconcileStateToForTransaction(1, shop);

  // Attachments of the rent: two pictures and a document whose file goes missing.
  auto* media = dynamic_cast<KvCMediaObjectsManager*>(tm->mediaObjectsManager());
  ASSERT_NE(media, nullptr);
  // Writes a coloured picture with a white circle into the fixture's folder and returns its file
  // URL, the form in which attachments are handed to the media manager. The circle spans 110 to
  // 210 across and 70 to 170 down, the middle of 320 by 240.
  const auto picture = [&](const char* name, QColor color) {
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(color);
    QPainter painter(&image);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRect(110, 70, 100, 100));
    painter.end();
    const QString path = dir.filePath(QString::fromLatin1(name));
    // EXPECT and not ASSERT, because ASSERT returns without a value and this lambda has to return
    // one.
    EXPECT_TRUE(image.save(path));
    return QVariant(QUrl::fromLocalFile(path));
  };
  // The document must exist while it is attached. Only its stored file is deleted later, which
  // leaves an attachment that points to nothing.
  QFile lost(dir.filePath(QStringLiteral("Lost scan.pdf")));
  ASSERT_TRUE(lost.open(QIODevice::WriteOnly));
  lost.write("%PDF-1.4");
  lost.close();
  media->saveMediaObjectsFromObjectsForEntry(
      {picture("Contract.png", QColor(40, 120, 200)), picture("Keys.png", QColor(200, 90, 40)),
       QVariant(QUrl::fromLocalFile(lost.fileName()))},
      rent);
  // The file removed is the one in the database's media folder, found by the object's file_name,
  // and not the source written above. The media object itself stays with the rent.
  for (KvCDMediaObject* object : rent->media_objects())
    if (object->title().startsWith(QLatin1String("Lost")))
      QFile::remove(
          QDir(db->databaseMediaObjectFilesURL().toLocalFile()).filePath(object->file_name()));
  // Thumbnails are made in the background. Waiting until no request is pending keeps half-loaded
  // pictures out of the scenes.
  spinUntil([&] { return media->pendingThumbnailRequests() == 0; });
  defaults.setBoolForKey(true, QStringLiteral("ReconcilingAvailabilityKey"));

  // The order matters: the first theme is drawn with the resources folder as it is, and the second
  // one replaces that folder for the rest of the loop.
  for (QString theme : {QStringLiteral("VerdaniTheme"), QStringLiteral("NightTheme")}) {
    if (theme == QStringLiteral("NightTheme")) {
      // The night theme's folder also has to offer icons, images and texts, so these are linked
      // from the current resources folder. This must come before the folder is switched, since
      // afterwards resourcesFolder() would name the theme folder itself and the links would point
      // to themselves.
      for (const char* folder : {"/svg", "/images", "/localization"})
        QFile::link(kvp::Bundle::resourcesFolder() + QLatin1String(folder),
                    themeFolder.path() + QLatin1String(folder));
      kvp::Bundle::setResourcesFolderForTesting(themeFolder.path());
    }
    // The colours are loaded again once folder and key are both set, and the views are built after
    // that, so that they pick up the colours of this theme.
    defaults.setObjectForKey(theme, QStringLiteral("ThemeKey"));
    KvColor::reloadKavaroColors();
    {
      // The inspector of the rent with its attachments popover open: inspector and popover
      // side by side as they stand on the screen.
      KvEntryInspectorGuiCtrl view(QRectF(0, 0, 332, 700));
      view.setTransactionsManager(tm);
      view.setTransactions({rent});
      // The needed height depends on the entry, so it is asked for after setTransactions. It is
      // rounded up to keep the last line whole: 612.3 would become 613.
      view.resize(332, int(std::ceil(view.neededInspectorHeight())));
      view.layoutSubviews();
      view.show();
      QApplication::processEvents();
      // Works as a switch: this call opens the popover, and the same call at the end of the block
      // closes it.
      view.showMedia();
      ASSERT_NE(view.mediaPopover(), nullptr);
      // Opening the popover can ask for thumbnails of its own, so the wait is repeated before the
      // popup is drawn.
      spinUntil([&] { return media->pendingThumbnailRequests() == 0; });
      QWidget* popup = view.mediaPopover()->popupWindow();
      ASSERT_NE(popup, nullptr);
      QApplication::processEvents();
      // The button's top edge in the inspector's coordinates, which are also those of the joined
      // picture, because the inspector is drawn at its origin.
      const int button = view.showMediaButton()->mapTo(&view, QPoint(0, 0)).y();
      // Centres the popup on the button's top edge, but never above the picture. With a popup 200
      // high, a button at 300 gives 200, and a button at 60 would give -40 and so becomes 0.
      const int top = std::max(0, button - popup->height() / 2);
      // Room for the inspector, a gap of 10 and the popup. The height is that of whichever reaches
      // lower: an inspector of 600 and a popup of 250 starting at 450 need 700.
      const QSize size(332 + 10 + popup->width(), std::max(view.height(), top + popup->height()));
      for (double ratio : {1.0, 2.0}) {
        QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        // Both parts can have transparent pixels, so the joined picture gets the inspector's
        // background first.
        image.fill(KvColor::kavaroInspectorBackgroundColor().systemColor());
        QPainter painter(&image);
        // The parts carry the same device pixel ratio as the picture, so they are placed in
        // logical points and the same positions serve both ratios.
        painter.drawImage(QPoint(0, 0), multiColumnGalleryRender(view, ratio));
        painter.drawImage(QPoint(332 + 10, top), multiColumnGalleryRender(*popup, ratio));
        painter.end();
        const QString file = QStringLiteral("%1/transactions_inspector_attachments_%2_%3x.png")
                                 .arg(out, theme)
                                 .arg(int(ratio));
        ASSERT_TRUE(image.save(file)) << file.toStdString();
      }
      view.showMedia();  // closes it
    }
    {
      // Every column, one selected row, the shopping splits open.
      defaults.setBoolForKey(true, QStringLiteral("isTransactionMultiColumnMode"));
      defaults.removeObjectForKey(QStringLiteral("transactionListColumnOrder"));
      KvTransactionListGuiCtrl list(tm);
      list.transactionListCtrl()->timePeriodChangedToMinDateMaxDate(QDateTime(), QDateTime());
      list.listView()->setFrame(QRectF(0, 0, 1700, 330));
      list.setAccounts({giro});
      // Opening the splits and selecting a row both refer to entries of the list, so they come
      // after the accounts are set. The index set is worked out after the splits are open, because
      // their rows can move the ones below.
      list.showSplitsForEntry(shop, false);
      list.osx_selectRowsInIndexSet(list.indexSetForEntries({salary}));
      list.transactionListCtrl()->setSortModeAscending(0, false);
      // Done last, so the picture starts at the first row wherever the steps above have scrolled
      // to.
      list.tableView()->osxTableView()->setScrollOffset(0);
      save(*list.listView(), QStringLiteral("multicolumn_list"), theme);
      list.transactionListCtrl()->setSortModeAscending(3, true);
      save(*list.listView(), QStringLiteral("multicolumn_list_by_amount"), theme);
      std::unique_ptr<KvMenu> menu = list.transactionColumnsMenu();
      // The menu is opened once as a real popup to go through its own opening steps, then hidden
      // and fitted to its content. After that save() shows and draws it like any other widget.
      menu->popup(QPoint(0, 0));
      QApplication::processEvents();
      menu->hide();
      menu->adjustSize();
      save(*menu, QStringLiteral("multicolumn_header_menu"), theme);

      // The rent's partner cell offering the matching contact while "Must" is typed: the list
      // below the cell as it stands on the screen.
      KvOsxTableView& inner = *list.tableView()->osxTableView();
      auto* partner = dynamic_cast<KvTableEntryContactCell*>(inner.viewAtColumnRow(
          inner.columnWithIdentifier(QStringLiteral("contact")), list.indexOfObject(rent)));
      ASSERT_NE(partner, nullptr);
      ASSERT_NE(partner->autocompletionCtrl(), nullptr);
      // The text is set by code and not typed, so the completion controller is then asked directly
      // to show its list.
      partner->textField()->setText(QStringLiteral("Must"));
      partner->autocompletionCtrl()->autocompletionShouldShowForTextField(*partner->textField());
      KvAutocompletionView* offered = partner->autocompletionCtrl()->autocompletionView();
      ASSERT_NE(offered, nullptr);
      QApplication::processEvents();
      QWidget& shown = *list.listView();
      // The lower left corner of the cell in the list's coordinates, where the offered contacts
      // are drawn.
      const QPoint below = partner->mapTo(&shown, QPoint(0, partner->height()));
      // The picture grows only when the offered list reaches past the transaction list. With the
      // list at 1700 by 330, an offer of 250 by 120 at (900, 300) needs 1700 by 420.
      const QSize size(std::max(shown.width(), below.x() + offered->width()),
                       std::max(shown.height(), below.y() + offered->height()));
      for (double ratio : {1.0, 2.0}) {
        QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.drawImage(QPoint(0, 0), multiColumnGalleryRender(shown, ratio));
        // Drawn second, so that it covers the rows beneath it.
        painter.drawImage(below, multiColumnGalleryRender(*offered, ratio));
        painter.end();
        const QString file =
            QStringLiteral("%1/transactions_multicolumn_partner_completion_%2_%3x.png")
                .arg(out, theme)
                .arg(int(ratio));
        ASSERT_TRUE(image.save(file)) << file.toStdString();
      }
      // Closed while the cell and its list still exist, since both go away at the end of this
      // block.
      partner->autocompletionCtrl()->close();
    }
  }
  kvp::Bundle::setResourcesFolderForTesting(QString());
  KvColor::reloadKavaroColors();
}

namespace {

// One camera that shows a still scene as its live picture and takes it as the picture.
class GalleryCameraSource : public KvCameraSource {
 public:
  // The ids are what setDevice() receives and currentDeviceId() returns, and the first one is also
  // the default.
  QList<Device> devices() const override {
    return {{"front", QStringLiteral("Front camera")}, {"usb", QStringLiteral("USB camera")}};
  }
  QByteArray defaultDeviceId() const override { return "front"; }
  // Accepts any id and never writes an error text.
  bool setDevice(const QByteArray& id, QString*) override {
    current_ = id;
    return true;
  }
  // Empty until a device has been set.
  QByteArray currentDeviceId() const override { return current_; }
  // Starting, stopping and capturing do nothing, so no frame or picture comes by itself. The test
  // plays the camera by calling frameArrived() and imageCaptured(), which fixes the content of
  // both pictures.
  void start() override {}
  void stop() override {}
  void capture() override {}

 private:
  QByteArray current_;
};

// Draws a sheet of paper before a background in the given colour. The test uses blue for the live
// frame and orange for the taken picture, so the two states can be told apart.
QImage galleryCameraScene(QColor sky) {
  QImage image(640, 480, QImage::Format_RGB32);
  image.fill(sky);
  QPainter painter(&image);
  painter.setBrush(QColor(240, 240, 235));
  painter.drawRect(QRect(170, 120, 300, 240));
  painter.setPen(QPen(Qt::black, 4));
  // Six lines at 160, 190, 220, 250, 280 and 310, all inside the sheet, which reaches from 120 to
  // 360.
  for (int y = 160; y < 340; y += 30) painter.drawLine(200, y, 440, y);
  return image;
}

}  // namespace

TEST_F(MultiColumnGallery, WritesPicturesOfTheCameraSheet) {
  QTemporaryDir temporary;
  const QString out = qEnvironmentVariable("KV_GALLERY_DIR", temporary.path());
  ASSERT_TRUE(QDir().mkpath(out));
  QTemporaryDir themeFolder;
  ASSERT_TRUE(gallery::writeNightTheme(
      kvp::Bundle::pathForResource(QStringLiteral("VerdaniTheme"), QStringLiteral("theme"),
                                   QStringLiteral("themes")),
      themeFolder.path()));
  auto& defaults = kvp::UserDefaults::standardUserDefaults();
  for (QString theme : {QStringLiteral("VerdaniTheme"), QStringLiteral("NightTheme")}) {
    if (theme == QStringLiteral("NightTheme")) {
      for (const char* folder : {"/svg", "/images", "/localization"})
        QFile::link(kvp::Bundle::resourcesFolder() + QLatin1String(folder),
                    themeFolder.path() + QLatin1String(folder));
      kvp::Bundle::setResourcesFolderForTesting(themeFolder.path());
    }
    defaults.setObjectForKey(theme, QStringLiteral("ThemeKey"));
    KvColor::reloadKavaroColors();
    auto source = std::make_unique<GalleryCameraSource>();
    // Taken before the source is moved into the view. The pointer is used only inside this loop
    // turn, while the view exists.
    GalleryCameraSource* camera = source.get();
    KvOsxMediaObjectsCameraView view(QRectF(0, 0, 500, 500), std::move(source));
    view.start();
    // The live picture: a frame as a camera maps it.
    const QImage scene = galleryCameraScene(QColor(90, 150, 210));
    // On a little-endian machine a Format_RGB32 pixel lies in memory as blue, green, red and a
    // full fourth byte. That is the layout of BGRA8888, so rows can be copied without converting
    // them.
    QVideoFrame frame(QVideoFrameFormat(scene.size(), QVideoFrameFormat::Format_BGRA8888));
    ASSERT_TRUE(frame.map(QVideoFrame::WriteOnly));
    // Copied row by row, because a row of the frame may be padded: the scene uses 640 * 4 = 2560
    // bytes, while bytesPerLine can be larger.
    for (int y = 0; y < scene.height(); ++y)
      std::memcpy(frame.bits(0) + y * frame.bytesPerLine(0), scene.constScanLine(y),
                  size_t(scene.width()) * 4);
    // The frame must be unmapped before it is handed on, so that the receiver can map it for
    // reading.
    frame.unmap();
    camera->frameArrived(frame);
    // One view goes through both states, so the live picture has to be written first.
    for (const char* state : {"camera_live", "camera_picture"}) {
      if (QLatin1String(state) == QLatin1String("camera_picture")) {
        // The view must be in the middle of taking a picture when the image arrives. As capture()
        // does nothing, the image is delivered by hand.
        view.startTakingPicture();
        camera->imageCaptured(galleryCameraScene(QColor(220, 170, 90)));
      }
      view.show();
      QApplication::processEvents();
      for (double ratio : {1.0, 2.0}) {
        const QString file = QStringLiteral("%1/transactions_%2_%3_%4x.png")
                                 .arg(out, QString::fromLatin1(state), theme)
                                 .arg(int(ratio));
        ASSERT_TRUE(multiColumnGalleryRender(view, ratio).save(file)) << file.toStdString();
      }
    }
  }
  kvp::Bundle::setResourcesFolderForTesting(QString());
  KvColor::reloadKavaroColors();
}
