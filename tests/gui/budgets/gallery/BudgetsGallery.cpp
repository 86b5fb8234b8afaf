// Pictures of the budget pane and its popovers in two themes at ratio 1 and 2.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include "BudgetPaneTestSupport.h"
#include "GalleryThemes.h"
#include "KvAnalyserObjectAccountsGuiCtrl.h"
#include "KvAnalyserObjectCategoriesGuiCtrl.h"
#include "KvAnalyserObjectContactsGuiCtrl.h"
#include "KvAnalyserObjectTagsGuiCtrl.h"
#include "KvBudgetFolderSettingsGuiCtrl.h"
#include "KvBudgetSettingsGuiCtrl.h"
#include "KvCDCategory.h"
#include "KvCDContact.h"
#include "KvCDEntry.h"
#include "KvCTransactionsManager.h"
#include "KvFunctionBarButton.h"
#include "KvPopover.h"
#include "KvSearchField.h"
#include "NotificationCenter.h"
#include "UserDefaults.h"

namespace {

using budgetpanetest::BudgetPaneFixture;
using budgettest::day;
using budgettest::dec;

// Fills a budget pane with hand-made accounts, entries and budgets, drives it through a series of
// states and saves a PNG of each. The resources folder is first swapped for a temporary one that
// holds a second theme. The data is created once, ahead of the theme and ratio loops, so what one
// round changes on a budget is still there in the next. Filter changes on the groceries budget are
// followed by settle() and dress(), so that the pictures show fixed figures. The assertions check
// that the steps succeed; the look of the pictures is not compared with anything.
class BudgetsGallery : public BudgetPaneFixture {};

// The image is sized in device pixels but painted in points: an 800 x 600 widget at ratio 2 gives
// 1600 x 1200 pixels. DrawChildren without DrawWindowBackground leaves out the widget's own
// background, so the given colour shows wherever nothing is painted.
QImage onBackground(QWidget& widget, double ratio, const QColor& background) {
  QImage image((QSizeF(widget.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(background);
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

TEST_F(BudgetsGallery, WritesPicturesOfThePaneAndItsPopovers) {
  QTemporaryDir temporary;
  // Without KV_GALLERY_DIR the pictures go to a temporary folder that is deleted when the test
  // ends, so set the variable to keep them.
  const QString out = qEnvironmentVariable("KV_GALLERY_DIR", temporary.path());
  ASSERT_TRUE(QDir().mkpath(out));
  QTemporaryDir resources;
  // Read before the override below, since the copy and the links need the path of the real folder.
  const QString real = kvp::Bundle::resourcesFolder();
  ASSERT_TRUE(gallery::writeNightTheme(real + QStringLiteral("/themes/VerdaniTheme.theme"),
                                       resources.path()));
  // QFile::copy creates no missing folders, so the themes folder has to exist in the temporary
  // directory by now.
  QFile::copy(real + QStringLiteral("/themes/VerdaniTheme.theme"),
              resources.path() + QStringLiteral("/themes/VerdaniTheme.theme"));
  // These folders are linked because they are used unchanged; themes is a folder of its own as it
  // takes an extra file.
  for (const char* folder : {"/svg", "/images", "/localization", "/model"})
    QFile::link(real + QLatin1String(folder), resources.path() + QLatin1String(folder));
  kvp::Bundle::setResourcesFolderForTesting(resources.path());

  // Accounts, categories, contacts and entries.
  KvCDAccount* giro = newAccount(QStringLiteral("Giro"), QStringLiteral("EUR"));
  newAccount(QStringLiteral("Dollar account"), QStringLiteral("USD"));
  KvCDCategory* food =
      categories->addNewCategoryWithNameSuperCategory(QStringLiteral("Groceries"), nullptr);
  food->setColorObject(KvColor(0.3, 0.65, 0.3, 1));
  KvCDCategory* home =
      categories->addNewCategoryWithNameSuperCategory(QStringLiteral("Household"), nullptr);
  home->setColorObject(KvColor(0.2, 0.45, 0.8, 1));
  KvCDCategory* power =
      categories->addNewCategoryWithNameSuperCategory(QStringLiteral("Power"), home);
  power->setColorObject(KvColor(0.95, 0.7, 0.1, 1));
  KvCDContact* bakery = contacts->addNewContact();
  contacts->setIsPersonForContact(false, bakery);
  contacts->setCompanyNameForContact(QStringLiteral("Bakery Miller"), bakery);
  KvCDContact* anna = contacts->addNewContact();
  contacts->setFirstNameForContact(QStringLiteral("Anna"), anna);
  contacts->setLastNameForContact(QStringLiteral("Berg"), anna);
  QList<KvCAnalyserEntryWrapper> lines;
  // The line break in the second title puts a two-line title into the pictures.
  const std::pair<const char*, const char*> spent[] = {
      {"Weekly shopping", "-84.20"}, {"Bread\nand rolls", "-6.40"}, {"Electricity", "-61.00"}};
  int dayOfMonth = 1;
  // The day is raised before use, so the entries fall on 4, 7 and 10 June. Only the third,
  // Electricity, meets dayOfMonth == 10 below and goes to power; the other two go to food.
  for (const auto& [title, amount] : spent) {
    KvCDEntry* entry = tm->addNewTransactionWithDateAmountToAccount(
        day(2026, 6, dayOfMonth += 3, 10), dec(amount), giro);
    entry->setTitle(QString::fromUtf8(title));
    KvCAnalyserEntryWrapper line;
    line.amount = dec(amount);
    line.currency = QStringLiteral("EUR");
    line.type = QStringLiteral("Transaction");
    line.originalEntry = entry;
    line.date = entry->date();
    line.account = giro;
    line.category = dayOfMonth == 10 ? power : food;
    lines << line;
  }
  // One line has an original currency other than its EUR and an approximate amount, so the
  // pictures cover that case beside the plain lines.
  lines[1].originalCurrency = QStringLiteral("USD");
  lines[1].isCircaAmount = true;

  // The three lines add up to 151.60, and 400 less 151.60 is the 248.40 remaining.
  KvCDBudget* groceries =
      computedBudget(QStringLiteral("Food and household"), 0, "400", "248.40", 0);
  groceries->setUse_categories(true);
  groceries->setUse_contacts(true);
  groceries->setStart_date(day(2026, 6, 1, 0));
  groceries->setEnd_date(day(2026, 6, 30, 23));
  // The figures of a computation over real entries (the test analysers count none): set again
  // after every change that recomputes.
  auto dress = [&] {
    // The food figure is the sum of the first two lines, 84.20 + 6.40 = 90.60, and power is the
    // third. The lambda captures by reference, so it reads lines as it stands at each call.
    KvMapTable<kvp::Decimal> byCategory;
    byCategory.setObjectForKey(dec("-90.60"), food);
    byCategory.setObjectForKey(dec("-61.00"), power);
    byCategory.setObjectForKey(dec("-12.00"), KvCDBudget::nullObjectKey());
    groceries->cachedCategoryMapTable = byCategory;
    KvMapTable<kvp::Decimal> byContact;
    byContact.setObjectForKey(dec("-90.60"), bakery);
    // 73.00 is the 61.00 of power plus the 12.00 filed under the null key above, so both tables
    // come to the same total.
    byContact.setObjectForKey(dec("-73.00"), KvCDBudget::nullObjectKey());
    groceries->cachedContactMapTable = byContact;
    groceries->cachedRelevantTransactions = lines;
    groceries->current_remaining_amount = QVariant::fromValue(dec("248.40"));
    groceries->current_budget_status = QVariant::fromValue(qint64(0));
  };
  dress();
  KvCDBudgetList* folder = bm->addNewBudgetListToBudgetList(nullptr);
  folder->setName(QStringLiteral("Monthly"));
  // The fifth argument is the status: the three budgets in the folder carry 0, 1 and 2, so one
  // folder picture shows each of them.
  KvCDBudget* salary = computedBudget(QStringLiteral("Salary"), 2, "3000", "-150", 0, folder);
  KvCDBudget* leisure = computedBudget(QStringLiteral("Leisure"), 0, "200", "15", 1, folder);
  KvCDBudget* car = computedBudget(QStringLiteral("Car"), 1, "150", "-20", 2, folder);
  (void)car;

  window.resize(800, 600);
  for (const QString& theme : {QStringLiteral("VerdaniTheme"), QStringLiteral("NightTheme")}) {
    // The theme name has to be stored before the colours are reloaded, and the notification comes
    // last so that its observers find the new colours.
    kvp::UserDefaults::standardUserDefaults().setObjectForKey(theme, QStringLiteral("ThemeKey"));
    KvColor::reloadKavaroColors();
    kvp::NotificationCenter::defaultCenter().post(KvColor::themeChangedNotification());
    // Read after the reload, otherwise the pictures would stand on the previous theme's
    // background.
    const QColor background = KvColor::kavaroBackgroundColor().systemColor();
    for (double ratio : {1.0, 2.0}) {
      // Gives names such as budgets_single_NightTheme_2x.png, so no round overwrites the pictures
      // of another.
      const QString suffix = QStringLiteral("_%1_%2x.png").arg(theme).arg(int(ratio));
      auto shot = [&](const QString& name) {
        // Lets pending layout and update events run first, so the picture shows the state just
        // set.
        QCoreApplication::processEvents();
        onBackground(window, ratio, background).save(out + "/budgets_" + name + suffix);
      };
      auto shotPopover = [&](KvPopover* popover, const QString& name) {
        // ASSERT_NE leaves only this lambda: a missing popover fails the test, but the remaining
        // pictures are still taken.
        ASSERT_NE(popover, nullptr);
        QCoreApplication::processEvents();
        onBackground(*popover->popupWindow(), ratio, background)
            .save(out + "/budgets_popover_" + name + suffix);
      };
      resize(800, 600);
      bm->changeUseCategoriesForAnalyserObject(true, groceries);
      bm->changeUseContactsForAnalyserObject(true, groceries);
      ASSERT_TRUE(settle());
      // Comes after settle(), because a computation finishing later would replace these figures.
      dress();
      feed({groceries});
      shot(QStringLiteral("single"));
      pane->showTimeSettings(pane->timeSettingsBtn());
      shot(QStringLiteral("period_control"));
      pane->showTimeSettings(pane->timeSettingsBtn());
      feed({folder}, folder);
      shot(QStringLiteral("folder"));
      feed({salary, leisure, groceries});
      shot(QStringLiteral("several"));

      // The popovers of one budget, filters off and on.
      feed({groceries});
      pane->showBudgetSettings();
      shotPopover(pane->budgetSettingsCtrl()->popover(), QStringLiteral("settings"));
      pane->showBudgetSettings(pane->budgetSettingsBtn());
      pane->showBudgetAccountSettings(pane->accountSettingsBtn());
      shotPopover(pane->accountSettingsCtrl()->popover(), QStringLiteral("accounts"));
      pane->showBudgetAccountSettings(pane->accountSettingsBtn());
      // This body runs eight times on the same budget: two themes, two ratios, and off before on.
      for (bool on : {false, true}) {
        const QString state = on ? QStringLiteral("_on") : QStringLiteral("_off");
        bm->changeUseCategoriesForAnalyserObject(on, groceries);
        // Switched off in both states, so that the single choices, food and bakery, count instead
        // of everything.
        bm->changeIsAllCategoriesForAnalyserObject(false, groceries);
        bm->changeUseContactsForAnalyserObject(on, groceries);
        bm->changeIsAllContactsForAnalyserObject(false, groceries);
        bm->changeUseTagsForAnalyserObject(on, groceries);
        bm->addCategoryToAnalyserObject(food, groceries);
        bm->addContactToAnalyserObject(bakery, groceries);
        ASSERT_TRUE(settle());
        dress();
        pane->showBudgetCategoriesSettings(pane->categoriesSettingsBtn());
        // Household is opened to show its child Power. The call toggles, so without the isOpen
        // check a later round would close it again.
        if (on && !pane->categoriesSettingsCtrl()->isOpen(home))
          pane->categoriesSettingsCtrl()->toggleIndicatorForCategory(home);
        shotPopover(pane->categoriesSettingsCtrl()->popover(), "categories" + state);
        if (on) {
          // Of the three categories made above only Power contains "ow", and it sits below
          // Household, so the search has to reach a child.
          pane->categoriesSettingsCtrl()->searchField()->setText(QStringLiteral("ow"));
          shotPopover(pane->categoriesSettingsCtrl()->popover(),
                      QStringLiteral("categories_search"));
        }
        pane->showBudgetCategoriesSettings(pane->categoriesSettingsBtn());
        pane->showBudgetContactSettings(pane->contactSettingsBtn());
        shotPopover(pane->contactSettingsCtrl()->popover(), "contacts" + state);
        pane->showBudgetContactSettings(pane->contactSettingsBtn());
        pane->showBudgetTagsSettings(pane->tagsSettingsBtn());
        shotPopover(pane->tagsSettingsCtrl()->popover(), "tags" + state);
        pane->showBudgetTagsSettings(pane->tagsSettingsBtn());
      }
      feed({folder}, folder);
      pane->showBudgetSettings();
      // With a folder fed to the pane, the same showBudgetSettings() call leads to the folder's
      // controller instead of the budget's.
      shotPopover(pane->budgetFolderSettingsCtrl()->popover(), QStringLiteral("folder_settings"));
      pane->showBudgetSettings();

      // Computing: a budget held in its computation.
      analysers->hold(QStringLiteral("Leisure"));
      leisure->current_budget_status = QVariant();
      feed({leisure});
      ASSERT_TRUE(driveUntil([&] { return analysers->isHolding(); }));
      shot(QStringLiteral("computing"));
      analysers->release();
      ASSERT_TRUE(settle());
      // Puts back the status leisure was created with, for the folder pictures of the next round.
      leisure->current_budget_status = QVariant::fromValue(qint64(1));
    }
  }
  // Defaults, colours and the resources folder are shared by the whole process, so they are reset
  // for the tests that follow. The key goes before the reload, and the override ends before the
  // temporary folder is deleted.
  kvp::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("ThemeKey"));
  KvColor::reloadKavaroColors();
  kvp::Bundle::setResourcesFolderForTesting(QString());
}

}  // namespace
