// Pictures of the entry inspector: one entry, a negative split with the navigator and the hint,
// several entries with multiple values, each control size, the category menu with its icons, the
// transfer-partner popover in each segment and the recurring-rule popover. Two themes, ratio 1 and
// 2, for a reviewer.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>

#include <cmath>

#include "../EntryPaneTestSupport.h"
#include "Bundle.h"
#include "GalleryThemes.h"
#include "KvCDContact.h"
#include "KvCDRecurringRule.h"
#include "KvDetailPaneContainerView.h"
#include "KvLocalRecurringTransactionGuiCtrl.h"
#include "KvMenu.h"
#include "KvPopUpButton.h"
#include "KvPopover.h"
#include "KvTransferPartnerChooser.h"
#include "KvTransferPartnerChooserEditView.h"

using namespace inspectortest;

namespace {

// Draws the widget into an image sized in device pixels: 332 x 700 at ratio 2 becomes 664 x 1400.
// DrawWindowBackground is left out of the flags, so places the widgets don't paint stay
// transparent.
QImage inspectorGalleryRender(QWidget& widget, double ratio) {
  QImage image(
      QSize(int(std::lround(widget.width() * ratio)), int(std::lround(widget.height() * ratio))),
      QImage::Format_ARGB32_Premultiplied);
  // Must come before render(). Without it the ratio 2 picture would hold the widget at single size
  // in its top left quarter.
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

class EntryPaneGallery : public InspectorFixture {};

}  // namespace

TEST_F(EntryPaneGallery, WritesPicturesOfTheInspector) {
  QTemporaryDir temporary;
  // Without the variable the pictures go to a temporary folder that disappears with the test; set
  // it to keep them.
  const QString out = qEnvironmentVariable("KV_GALLERY_DIR", temporary.path());
  ASSERT_TRUE(QDir().mkpath(out));
  // The bundle points into this folder during the second theme, so it has to live until the
  // override is taken back at the end.
  QTemporaryDir themeFolder;
  // The night theme is made from the VerdaniTheme file, which is looked up while the bundle still
  // uses its regular folder.
  ASSERT_TRUE(gallery::writeNightTheme(
      kvp::Bundle::pathForResource(QStringLiteral("VerdaniTheme"), QStringLiteral("theme"),
                                   QStringLiteral("themes")),
      themeFolder.path()));
  auto& defaults = kvp::UserDefaults::standardUserDefaults();
  // Shows the widget, lets pending events run and writes one file per ratio. An ASSERT in here
  // leaves just the lambda: the test is marked as failed but goes on with the next scene.
  const auto save = [&](QWidget& widget, const QString& scene, const QString& theme) {
    widget.show();
    QApplication::processEvents();
    // Focus can arrive while the events are processed, so it is cleared after them to keep a
    // cursor or focus mark out of the picture.
    if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
    for (double ratio : {1.0, 2.0}) {
      const QString file = QStringLiteral("%1/transactions_inspector_%2_%3_%4x.png")
                               .arg(out, scene, theme)
                               .arg(int(ratio));
      ASSERT_TRUE(inspectorGalleryRender(widget, ratio).save(file)) << file.toStdString();
    }
  };

  KvCDCategory* home = category(QStringLiteral("Home"));
  KvCDCategory* food = category(QStringLiteral("Food"));
  for (int i = 0; i < 6; ++i) category(QStringLiteral("Sub %1").arg(i + 1), home);
  category(QStringLiteral("Travel"));
  KvCDEntry* rent = add(giro, 1, "-850", QStringLiteral("Rent June"));
  rent->setCategory(home);
  rent->setTransfer_text(QStringLiteral("Haus & Grund GmbH"));
  rent->setComment(QStringLiteral("Paid on time; the landlord confirmed the new amount by mail."));
  rent->setKind(QStringLiteral("Dauerauftrag"));
  tm->setFlagColorToForTransaction(2, rent);
  KvErrorPtr error;
  // The recurring pane at the end of the theme loop is built from rent, which gets its rule here.
  tm->createRecurringTransactionRuleFromTransactionRepeatModusRepeatFactorError(rent, 102, 2,
                                                                                &error);
  KvCDEntry* shop = add(giro, 3, "-64.20", QStringLiteral("Groceries"));
  shop->setCategory(food);
  KvCDSplitEntry* part = split(shop, "-12.50");
  part->setTitle(QStringLiteral("Household"));
  // The two splits add up to the whole entry, 12.50 + 51.70 = 64.20, so nothing is left
  // undistributed.
  split(shop, "-51.70");
  KvCDEntry* salary = add(giro, 5, "2400", QStringLiteral("Salary"));
  auto* contact =
      db->managedObjectContext()->insertNewObject<KvCDContact>(QStringLiteral("Contact"));
  contact->setIs_person(true);
  contact->setFirst_name(QStringLiteral("Erika"));
  contact->setLast_name(QStringLiteral("Mustermann"));
  // Salary has a contact and rent a plain partner text; the partner scenes below show the two
  // alone and then together.
  salary->setTransfer_contact(contact);
  KvCDEntry* pharmacy = add(giro, 4, "-18.40", QStringLiteral("Pharmacy"));
  KvCDSplitEntry* fresh = tm->addNewSplitToTransaction(pharmacy);  // no amount yet
  defaults.setBoolForKey(true, QStringLiteral("ReconcilingAvailabilityKey"));

  // The order matters: the folder switch for NightTheme is undone after the loop, so VerdaniTheme
  // has to be drawn first.
  for (QString theme : {QStringLiteral("VerdaniTheme"), QStringLiteral("NightTheme")}) {
    if (theme == QStringLiteral("NightTheme")) {
      // The temporary folder is made for the theme file; icons, images and texts are linked in
      // from the regular one. This happens before the switch, while resourcesFolder() still names
      // the regular folder.
      for (const char* folder : {"/svg", "/images", "/localization"})
        QFile::link(kvp::Bundle::resourcesFolder() + QLatin1String(folder),
                    themeFolder.path() + QLatin1String(folder));
      kvp::Bundle::setResourcesFolderForTesting(themeFolder.path());
    }
    defaults.setObjectForKey(theme, QStringLiteral("ThemeKey"));
    // Colours are reloaded once the folder and the theme key are both set, and before a view of
    // this turn is built.
    KvColor::reloadKavaroColors();
    // Builds a fresh inspector for the scene, so no state carries over from the one before. The
    // height is rounded up so that the last row isn't cut, 512.3 becoming 513, and the layout runs
    // after the resize.
    const auto shoot = [&](const QList<KvCDBasisEntry*>& selection, const QString& scene) {
      KvEntryInspectorGuiCtrl view(QRectF(0, 0, 332, 700));
      view.setTransactionsManager(tm);
      view.setTransactions(selection);
      view.resize(332, int(std::ceil(view.neededInspectorHeight())));
      view.layoutSubviews();
      save(view, scene, theme);
    };
    for (qint64 size : {0, 1, 2}) {
      // Stored before shoot() creates the view, so the view is built with this size.
      defaults.setIntegerForKey(size, KvEntryInspectorGuiCtrl::controlSizeKey());
      shoot({rent}, QStringLiteral("entry_size%1").arg(size));
    }
    // The remaining scenes use size 0 again instead of the last one of the loop.
    defaults.setIntegerForKey(0, KvEntryInspectorGuiCtrl::controlSizeKey());
    shoot({part}, QStringLiteral("split"));
    shoot({fresh}, QStringLiteral("new_split"));
    shoot({rent, shop, salary}, QStringLiteral("several"));
    shoot({salary}, QStringLiteral("contact"));
    {
      // The category menu, its icons filled while it is open.
      KvEntryInspectorGuiCtrl view(QRectF(0, 0, 332, 700));
      view.setTransactionsManager(tm);
      view.setTransactions({rent});
      // Runs the deletions queued with deleteLater() now, before the menu pointer is taken, and
      // not somewhere inside the waiting below.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      KvMenu* menu = view.categoryPopUp()->menu();
      ASSERT_NE(menu, nullptr);
      menu->popup(QPoint(0, 0));
      // Opening the menu starts the icons, so it stays open until none is pending. It is then
      // hidden and resized to fit its filled items, and save() shows it again for the picture.
      spinUntil([&] { return view.pendingCategoryImages() == 0; });
      menu->hide();
      menu->adjustSize();
      save(*menu, QStringLiteral("category_menu"), theme);
    }
    // The first pair names its type so that the element type of the list can be deduced; the other
    // two can then be plain braces.
    for (const auto& [selection, scene] :
         {std::pair<QList<KvCDBasisEntry*>, QString>{{rent}, QStringLiteral("partner_text")},
          {{salary}, QStringLiteral("partner_contact")},
          {{rent, salary}, QStringLiteral("partner_multiple")}}) {
      // The 10 x 10 frame is a start value; the view is asked for the size it needs and gets it in
      // the next step.
      KvTransferPartnerChooserEditView edit(QRectF(0, 0, 10, 10), selection, db.get());
      edit.setFrame(QRectF(0, 0, edit.neededWidth(), edit.neededHeightValue()));
      edit.setBackgroundColor(KvColor::kavaroInspectorBackgroundColor());
      edit.fetchContactsAndUpdateGui();
      save(edit, scene, theme);
    }
    {
      KvTransferPartnerChooserEditView edit(QRectF(0, 0, 10, 10), {rent}, db.get());
      // The segment is chosen before the needed size is read, so the frame is measured for the
      // segment in the picture.
      edit.changeTransferPartnerType(KvTransferPartnerChooserEditView::Transfer);
      edit.setFrame(QRectF(0, 0, edit.neededWidth(), edit.neededHeightValue()));
      edit.setBackgroundColor(KvColor::kavaroInspectorBackgroundColor());
      save(edit, QStringLiteral("partner_transfer"), theme);
    }
    {
      // The payee popover opened at the screen's right edge: shifted left onto the screen, its
      // arrow still on the button (a picture of the screen's right part, where a window
      // system draws the popup).
      const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
      KvEntryInspectorGuiCtrl view(QRectF(0, 0, 332, 700));
      view.setTransactionsManager(tm);
      view.setTransactions({rent});
      view.resize(332, int(std::ceil(view.neededInspectorHeight())));
      view.layoutSubviews();
      // Puts the view's right edge on the screen's right edge: on a screen 1920 wide starting at
      // 0, a view of 332 goes to x 1588.
      view.move(screen.x() + screen.width() - view.frameGeometry().width(), screen.y());
      view.show();
      QApplication::processEvents();
      view.transferPartnerChooser()->showEditPopover();
      // The popover may not exist yet or may not be on screen, so the condition checks for null
      // before it asks the window.
      spinUntil([&] {
        const auto& popover = view.transferPartnerChooser()->editPopover();
        return popover && popover->popupWindow()->isVisible();
      });
      // A visible window need not be painted yet; some more rounds of events let the drawing
      // arrive before the grab.
      for (int turn = 0; turn < 10; ++turn) QApplication::processEvents();
      // The whole screen in its own pixels, then its top right corner of 700 points.
      const QPixmap whole = QGuiApplication::primaryScreen()->grabWindow(0);
      // QPixmap::copy() counts in device pixels, so the 700 points are scaled first. At ratio 2
      // the side is 1400, and on a screen of 3840 pixels the cut starts at 2440.
      const int side = int(std::lround(700 * whole.devicePixelRatio()));
      const QPixmap picture = whole.copy(whole.width() - side, 0, side, side);
      ASSERT_TRUE(
          picture.save(QStringLiteral("%1/transactions_inspector_payee_popover_edge_%2_%3x.png")
                           .arg(out, theme)
                           .arg(int(std::lround(picture.devicePixelRatio())))));
      // Closed while the view that owns the chooser is still alive; the view ends with this block.
      if (const auto& popover = view.transferPartnerChooser()->editPopover()) popover->close();
    }
    {
      KvLocalRecurringTransactionGuiCtrl recurring(rent);
      KvDetailPaneContainerView* content = recurring.contentView();
      content->setBackgroundColor(KvColor::kavaroInspectorBackgroundColor());
      // The height depends on the content, so it is read first; the layout then runs on the final
      // size.
      content->resize(300, int(content->neededInspectorHeight()));
      recurring.layoutContentView();
      save(*content, QStringLiteral("recurring"), theme);
    }
  }
  // The theme key and the folder override outlive the test object, so they are undone here, while
  // the temporary folder still exists, and the colours are loaded again last.
  defaults.removeObjectForKey(QStringLiteral("ThemeKey"));
  kvp::Bundle::setResourcesFolderForTesting(QString());
  KvColor::reloadKavaroColors();
}
