// Pictures of the calendar reminder sheet, for one entry and for an entry of a recurring rule,
// with two calendars and the second selected. Two themes, ratio 1 and 2, for a reviewer.
#include "RecurringTestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>

#include <cmath>

#include "Bundle.h"
#include "CalendarStore.h"
#include "GalleryThemes.h"
#include "KvCDRecurringRule.h"
#include "KvCalendarReminderContentView.h"
#include "KvCalendarReminderGuiCtrl.h"
#include "KvColor.h"
#include "KvOsxTableView.h"
#include "KvTableView.h"
#include "UserDefaults.h"

using namespace ledgertest;

namespace {

// Scales the widget like a screen of the given ratio would. Unlike a transparent picture, this one
// is filled with the theme's background, because the render leaves out the window background. The
// colours of the theme must therefore be loaded before the call.
QImage reminderGalleryRender(QWidget& widget, double ratio) {
  QImage image(
      QSize(int(std::lround(widget.width() * ratio)), int(std::lround(widget.height() * ratio))),
      QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(KvColor::kavaroBackgroundColor().systemColor());
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

class ReminderGallery : public RecurringFixture {};

}  // namespace

TEST_F(ReminderGallery, WritesPicturesOfTheReminderSheet) {
  QTemporaryDir temporary;
  const QString out = qEnvironmentVariable("KV_GALLERY_DIR", temporary.path());
  ASSERT_TRUE(QDir().mkpath(out));
  QTemporaryDir themeFolder;
  ASSERT_TRUE(gallery::writeNightTheme(
      kvp::Bundle::pathForResource(QStringLiteral("VerdaniTheme"), QStringLiteral("theme"),
                                   QStringLiteral("themes")),
      themeFolder.path()));
  // Each calendar is a subfolder here. The first also gets a displayname file, the second has only
  // its folder name.
  QTemporaryDir calendars;
  for (const char* name : {"personal", "work"})
    ASSERT_TRUE(QDir(calendars.path()).mkpath(QString::fromLatin1(name)));
  QFile title(QDir(calendars.path()).filePath(QStringLiteral("personal/displayname")));
  ASSERT_TRUE(title.open(QIODevice::WriteOnly));
  title.write("Personal\n");
  // Closing writes the name to disk, so it is there when the folder is read.
  title.close();
  auto& defaults = kvp::UserDefaults::standardUserDefaults();
  // Points the calendar store at the test folder before any reminder sheet is built. The key is
  // removed at the end, because the defaults outlive this test.
  defaults.setObjectForKey(calendars.path(), kvp::CalendarStore::folderKey());
  KvCDEntry* plain =
      tm->addNewTransactionWithDateAmountToAccount(day(2026, 7, 3), dec("-5"), account);
  // first() needs a rule that already has an entry, as it must not be called on an empty list.
  KvCDEntry* recurring = ruleFromEntry(2, 1, day(2026, 10, 3))->entries().first();
  for (QString theme : {QStringLiteral("VerdaniTheme"), QStringLiteral("NightTheme")}) {
    if (theme == QStringLiteral("NightTheme")) {
      for (const char* folder : {"/svg", "/images", "/localization"})
        QFile::link(kvp::Bundle::resourcesFolder() + QLatin1String(folder),
                    themeFolder.path() + QLatin1String(folder));
      kvp::Bundle::setResourcesFolderForTesting(themeFolder.path());
    }
    defaults.setObjectForKey(theme, QStringLiteral("ThemeKey"));
    KvColor::reloadKavaroColors();
    // A new sheet is built for each entry after the colours are loaded, which makes two sheets in
    // each theme and eight pictures in all.
    for (KvCDEntry* entry : {plain, recurring}) {
      auto ctrl =
          KvCalendarReminderGuiCtrl::calendarReminderGuiWithSelectedEntriesAndTransactionsManager(
              {entry}, tm);
      ctrl->show();
      // Row numbers start at 0, so this is the third row of the table.
      ctrl->contentView()->tableView()->osxTableView()->selectRowIndexes({2}, false);
      // Called by hand, so that the sheet follows the selection made by code before it is drawn.
      ctrl->tableSelectionDidChange();
      QApplication::processEvents();
      if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
      for (double ratio : {1.0, 2.0}) {
        const QString file = QStringLiteral("%1/transactions_reminder_%2_%3_%4x.png")
                                 .arg(out, entry == plain ? "single" : "recurring", theme)
                                 .arg(int(ratio));
        // The whole window is drawn and not just the content view, whose table was used above.
        ASSERT_TRUE(reminderGalleryRender(*ctrl->calendarWindow(), ratio).save(file))
            << file.toStdString();
      }
      // Each sheet is dismissed before the next one is built, so only one is open at a time.
      ctrl->dismiss();
    }
  }
  kvp::Bundle::setResourcesFolderForTesting(QString());
  defaults.removeObjectForKey(kvp::CalendarStore::folderKey());
  // The theme key goes before the colours are loaded again, so that the reload does not find this
  // test's theme in the defaults.
  defaults.removeObjectForKey(QStringLiteral("ThemeKey"));
  KvColor::reloadKavaroColors();
}
