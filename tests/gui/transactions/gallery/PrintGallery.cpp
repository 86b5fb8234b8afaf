// Pictures of printing a transaction list: the print panel with its options beside the preview
// (two themes, ratio 1 and 2), and the first two printed pages of every sort mode as pdftoppm
// draws them at 72 and 144 dpi, for a reviewer.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QPageSize>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>

#include <cmath>

#include "Bundle.h"
#include "GalleryThemes.h"
#include "KvCDCategory.h"
#include "KvCDSplitEntry.h"
#include "KvCTransactionsManager.h"
#include "KvColor.h"
#include "KvPrintController.h"
#include "KvPrintOperation.h"
#include "KvPrintPanel.h"
#include "KvTransactionListCtrl.h"
#include "KvTransactionListGuiCtrl.h"
#include "KvTransactionListPrintCtrl.h"
#include "LedgerTestSupport.h"
#include "UserDefaults.h"
#include <gtest/gtest.h>

namespace {

// Draws the widget with its children into a picture of its logical size times the ratio, so a
// panel of 640 by 480 gives 1280 by 960 pixels at ratio 2. Parts that nothing paints stay
// transparent, because the window background is left out.
QImage printGalleryRender(QWidget& widget, double ratio) {
  QImage image(
      QSize(int(std::lround(widget.width() * ratio)), int(std::lround(widget.height() * ratio))),
      QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

// Runs the event loop in short turns until the condition holds or the turns are used up, and
// returns whether it holds. The condition is checked before each turn and once more at the end, so
// it should have no side effects. A turn spends at most about 20 ms on events but returns at once
// when none are waiting, so the number of turns is not a fixed time.
bool driveGalleryUntil(const std::function<bool()>& condition, int turns = 500) {
  for (int i = 0; i < turns && !condition(); ++i) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    // processEvents() alone does not carry out deleteLater() calls made outside a running event
    // loop. They are sent here, so that objects released during printing really go away.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return condition();
}

class PrintGallery : public ledgertest::LedgerFixture {
 protected:
  void SetUp() override {
    // The base class comes first, because the accounts and entries below need its manager and
    // context.
    ledgertest::LedgerFixture::SetUp();
    // The two accounts identify themselves differently, one by IBAN and holder, the other by
    // account and bank number, so the prints cover both.
    giro = newAccount(QStringLiteral("Giro"), QStringLiteral("EUR"), "1000");
    giro->setIban(QStringLiteral("DE89370400440532013000"));
    giro->setHolder_name(QStringLiteral("Erika Mustermann"));
    savings = newAccount(QStringLiteral("Savings"), QStringLiteral("EUR"), "5000");
    savings->setAccount_id(QStringLiteral("0532013001"));
    savings->setBank_id(QStringLiteral("37040044"));
    auto* food = context()->insertNewObject<KvCDCategory>(QStringLiteral("Category"));
    food->setName(QStringLiteral("Groceries"));
    auto* home = context()->insertNewObject<KvCDCategory>(QStringLiteral("Category"));
    home->setName(QStringLiteral("Home"));
    const char* const titles[] = {"Rent June",    "Supermarket", "Salary",       "Bakery",
                                  "Electricity",  "Pharmacy",    "Café au lait", "Book shop",
                                  "Train ticket", "Insurance"};
    const char* const partners[] = {"Haus & Grund GmbH",
                                    "Frischmarkt",
                                    "Employer AG",
                                    "",
                                    "Stadtwerke",
                                    "Apotheke am Markt",
                                    "",
                                    "Buchhandlung",
                                    "Bahn",
                                    "Versicherung AG"};
    // 70 entries give a list long enough to print over pages. Each property follows its own
    // remainder of i, which mixes the values without random data, so the pictures are the same on
    // each run.
    for (int i = 0; i < 70; ++i) {
      // True for i = 2, 11, 20 and so on up to 65, which makes eight incomes of 2400 and some
      // cents.
      const bool income = i % 9 == 2;
      // Cents are padded to two digits. For i = 6 the whole part is 3 + 174 % 180 = 177 and the
      // cents are 102 % 100 = 2, which gives "-177.02". For i = 2 the result is "2400.34".
      const QString amount = QStringLiteral("%1%2.%3")
                                 .arg(income ? "" : "-")
                                 .arg(income ? 2400 : 3 + (i * 29) % 180)
                                 .arg((i * 17) % 100, 2, 10, QLatin1Char('0'));
      // Three entries share a day, and the last, i = 69, falls on 1 + 23 = 24 June. Every fourth
      // entry goes to savings, 17 of the 70.
      KvCDEntry* entry = tm->addNewTransactionWithDateAmountToAccount(
          ledgertest::day(2026, 6, 1 + (i / 3) % 28),
          ledgertest::dec(amount.toLatin1().constData()), i % 4 == 3 ? savings : giro);
      // Titles and partners use the same index, so they stay matched. Two partners are empty,
      // which gives entries without one.
      entry->setTitle(QString::fromUtf8(titles[i % 10]));
      entry->setTransfer_text(QString::fromUtf8(partners[i % 10]));
      if (i % 5 == 1) entry->setComment(QStringLiteral("Receipt kept in the folder"));
      if (i % 7 == 0) entry->setKind(QStringLiteral("Standing order"));
      // A third of the entries keeps no category, so sorting by it also has entries without one.
      if (i % 3) entry->setCategory(i % 3 == 1 ? food : home);
      entry->setFlag(i % 4);
      entry->setReconcile_state(i % 3);
      // One entry, dated 4 June, gets a text of several sentences repeated six times, to force
      // line wrapping near the start of the list.
      if (i == 10) {
        entry->setComment(QString::fromUtf8("A long comment that runs over several lines to show "
                                            "how the printed list wraps its "
                                            "comments inside the description column, with ümlauts "
                                            "and an emoji 🙂 kept whole. ")
                              .repeated(6));
      }
      entries << entry;
    }
  }
  KvCDAccount* giro = nullptr;
  KvCDAccount* savings = nullptr;
  QList<KvCDEntry*> entries;
};

}  // namespace

TEST_F(PrintGallery, WritesPicturesOfThePanelAndThePrintedPages) {
  QTemporaryDir temporary;
  const QString out = qEnvironmentVariable("KV_GALLERY_DIR", temporary.path());
  ASSERT_TRUE(QDir().mkpath(out));
  QTemporaryDir themeFolder;
  ASSERT_TRUE(gallery::writeNightTheme(
      kvp::Bundle::pathForResource(QStringLiteral("VerdaniTheme"), QStringLiteral("theme"),
                                   QStringLiteral("themes")),
      themeFolder.path()));
  auto& defaults = kvp::UserDefaults::standardUserDefaults();
  // Lives for the whole test. The print calls below are not handed this controller, but the test
  // reads their progress and result from it.
  KvPrintController controller;
  for (QString theme : {QStringLiteral("VerdaniTheme"), QStringLiteral("NightTheme")}) {
    if (theme == QStringLiteral("NightTheme")) {
      for (const char* folder : {"/svg", "/images", "/localization"})
        QFile::link(kvp::Bundle::resourcesFolder() + QLatin1String(folder),
                    themeFolder.path() + QLatin1String(folder));
      kvp::Bundle::setResourcesFolderForTesting(themeFolder.path());
    }
    defaults.setObjectForKey(theme, QStringLiteral("ThemeKey"));
    KvColor::reloadKavaroColors();
    KvTransactionListGuiCtrl ctrl(tm);
    ctrl.transactionListCtrl()->timePeriodChangedToMinDateMaxDate(QDateTime(), QDateTime());
    ctrl.setAccounts({giro, savings});
    // The returned layout is held until the end of the loop turn, which is after the job has
    // ended.
    auto layout = KvTransactionListPrintCtrl::startPrintTransactionsWithCtrlWithSender(
        ctrl.transactionListCtrl(), nullptr);
    ASSERT_TRUE(controller.isPrinting());
    KvPrintPanel* panel = controller.runningOperation()->printPanel();
    ASSERT_NE(panel, nullptr);
    // Picks A4 by its value and not by its position, so the preview does not depend on the default
    // paper of the machine.
    panel->paperPopUp()->setCurrentIndex(panel->paperPopUp()->findData(int(QPageSize::A4)));
    panel->show();
    // The condition is never true, so all 25 turns run and give the panel and its preview time to
    // draw. The result is false by design and is ignored.
    driveGalleryUntil([] { return false; }, 25);
    for (double ratio : {1.0, 2.0}) {
      const QString file =
          QStringLiteral("%1/print_panel_%2_%3x.png").arg(out, theme).arg(int(ratio));
      ASSERT_TRUE(printGalleryRender(*panel, ratio).save(file)) << file.toStdString();
    }
    // Cancels the job instead of printing it. The wait after it makes sure the controller is free
    // before the next theme starts a job.
    panel->reject();
    ASSERT_TRUE(driveGalleryUntil([&] { return !controller.isPrinting(); }));
  }
  // The pages below are printed after the panel pictures, so the theme key is removed and the
  // colours are loaded again first.
  defaults.removeObjectForKey(QStringLiteral("ThemeKey"));
  kvp::Bundle::setResourcesFolderForTesting(QString());
  KvColor::reloadKavaroColors();

  // The first two pages of every sort mode.
  KvTransactionListGuiCtrl ctrl(tm);
  ctrl.transactionListCtrl()->timePeriodChangedToMinDateMaxDate(QDateTime(), QDateTime());
  ctrl.setAccounts({giro, savings});
  for (int mode = 0; mode < 8; ++mode) {
    ctrl.transactionListCtrl()->setSortMode(mode);
    // The PDF stays in the temporary folder even when KV_GALLERY_DIR is set. Only the page
    // pictures go to the output folder.
    const QString pdf = QDir(temporary.path()).filePath(QStringLiteral("mode%1.pdf").arg(mode));
    // Set before each job starts, with a new file for each mode. Nothing in this loop operates a
    // print panel.
    controller.setPrintsToPDFFileForTesting(pdf, QPageSize(QPageSize::A4));
    auto layout = KvTransactionListPrintCtrl::startPrintTransactionsWithCtrlWithSender(
        ctrl.transactionListCtrl(), nullptr);
    ASSERT_TRUE(driveGalleryUntil([&] { return !controller.isPrinting(); }));
    // The end of a job does not tell how it ended, so the state is checked before the PDF is read.
    ASSERT_EQ(controller.printState(), 1);
    // A PDF point is 1/72 inch, so 72 dpi gives one pixel per point, about 595 by 842 for A4, and
    // 144 dpi doubles that.
    for (int ratio : {1, 2}) {
      QProcess render;
      // The options limit the output to pages 1 to 2. The last argument is only a prefix, to which
      // pdftoppm adds the page number and the ending.
      render.start(
          QStringLiteral("pdftoppm"),
          {QStringLiteral("-r"), QString::number(72 * ratio), QStringLiteral("-f"),
           QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("2"), QStringLiteral("-png"),
           pdf, QStringLiteral("%1/print_pages_mode%2_%3x").arg(out).arg(mode).arg(ratio)});
      // Also false when pdftoppm cannot be started, so the tool has to be installed and on the
      // search path.
      ASSERT_TRUE(render.waitForFinished(60000));
      EXPECT_EQ(render.exitCode(), 0);
    }
  }
}
