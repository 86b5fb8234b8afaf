#include "EditorsTestSupport.h"
#include "KvCDateFormatter.h"
#include "KvCheckbox.h"
#include "KvDateTextView.h"
#include "KvHelper.h"
#include "KvImportSettingsView.h"
#include "KvLabel.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvPopUpButton.h"
#include "KvTextField.h"
#include "Localization.h"

namespace {

QDateTime importDay(int y, int m, int d) {
  return KvHelper::helper()->getDateForDayMonthYear(d, m, y);
}

class ImportSettingsFixture : public testing::Test {
 protected:
  void SetUp() override {
    KvHelper::setCurrentDateProviderForTesting(
        [] { return importDay(2024, 6, 15).addSecs(9 * 3600); });
    view = std::make_unique<KvImportSettingsView>(QRectF(0, 0, 360, 600));
    view->setImport_settings_dict(std::nullopt);
  }
  void TearDown() override { KvHelper::setCurrentDateProviderForTesting(nullptr); }
  void enterMaxDays(const QString& text) {
    view->maxDaysField()->setText(text);
    view->changeMaxDaysToLoad();
  }
  std::unique_ptr<KvImportSettingsView> view;
};

}  // namespace

TEST_F(ImportSettingsFixture, AWizardWithoutSettingsOffersTheDefaults) {
  const struct {
    KvImportSettingsView::Switch which;
    bool on;
  } expected[] = {{KvImportSettingsView::FormatWords, false},
                  {KvImportSettingsView::AutoAssignCategories, true},
                  {KvImportSettingsView::KillSpaces, true},
                  {KvImportSettingsView::AutoAssignContacts, true},
                  {KvImportSettingsView::AutoCreateContacts, true},
                  {KvImportSettingsView::MarkWithFlag, false},
                  {KvImportSettingsView::PushToUserNotificationCenter, false}};
  for (const auto& e : expected) {
    EXPECT_EQ(view->checkbox(e.which)->isON(), e.on) << e.which;
    if (e.which != KvImportSettingsView::FormatWords) {
      EXPECT_TRUE(
          view->import_settings_dict().contains(KvImportSettingsView::keyForSwitch(e.which)));
    }
  }
  EXPECT_EQ(view->maxDaysField()->text(), QString());
  EXPECT_EQ(view->maxDaysDescription()->text(), kvp::tr("_ACC_SETTINGS_IMPORT_MAX_DAYS_NONE_DESC"));
  EXPECT_FALSE(view->minDateView()->date().isValid());
  EXPECT_EQ(view->intervalPopUp()->selectedItem()->tag(), 7200);
  EXPECT_EQ(view->reloadInterval(), 7200);
  // A switch change goes into the dictionary.
  view->checkbox(KvImportSettingsView::MarkWithFlag)->setIsON(true);
  view->changeSwitch(KvImportSettingsView::MarkWithFlag);
  EXPECT_TRUE(view->import_settings_dict().value(QStringLiteral("mark_with_flag")).toBool());
  EXPECT_TRUE(view->checkbox(KvImportSettingsView::MarkWithFlag)->isON());
}

TEST_F(ImportSettingsFixture, MaximumDaysBelowOneRemoveTheLimitAndHugeNumbersClamp) {
  const struct {
    const char* typed;
    std::optional<qint64> stored;
  } cases[] = {{"30", 30},
               {"-5", std::nullopt},
               {"0", std::nullopt},
               {"abc", std::nullopt},
               {"4294967296", KvImportSettingsView::kMaxDaysLimit},
               {"99999999999999999999999", KvImportSettingsView::kMaxDaysLimit},
               {"2147483647", 2147483647}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    enterMaxDays(QString::fromLatin1(c.typed));
    const QVariant stored =
        view->import_settings_dict().value(QStringLiteral("max_days_to_import"));
    if (c.stored) {
      EXPECT_EQ(stored.toLongLong(), *c.stored);
      EXPECT_EQ(view->maxDaysField()->text(), QString::number(*c.stored));
    } else {
      EXPECT_FALSE(stored.isValid());
      EXPECT_EQ(view->maxDaysField()->text(), QString());
    }
  }
}

TEST_F(ImportSettingsFixture, TheEarliestDateNeverLiesInTheFuture) {
  const QDateTime now = KvHelper::actual_Kv_date();
  view->dateViewDidChangeDateWithStringValue(*view->minDateView(), importDay(2030, 1, 1),
                                             QStringLiteral("x"));
  EXPECT_EQ(view->import_settings_dict().value(QStringLiteral("min_import_date")).toDateTime(),
            now);
  view->dateViewDidChangeDateWithStringValue(*view->minDateView(), importDay(2023, 3, 4),
                                             QStringLiteral("x"));
  EXPECT_EQ(view->import_settings_dict().value(QStringLiteral("min_import_date")).toDateTime(),
            importDay(2023, 3, 4));
  EXPECT_EQ(view->minDateView()->date(), importDay(2023, 3, 4));
  // The description is the localised format filled with the date's text.
  const QString format = kvp::tr("_ACC_SETTINGS_IMPORTDATE_DESC");
  const QString dateText =
      KvCDateFormatter::standardDateFormatter()->stringFromDate(importDay(2023, 3, 4));
  if (format.contains(QLatin1String("%@")))
    EXPECT_EQ(view->minDateDescription()->text(),
              QString(format).replace(QLatin1String("%@"), dateText));
  else
    EXPECT_EQ(view->minDateDescription()->text(), format);
  // An unreadable entry stores nothing and shows the stored date again.
  view->dateViewDidChangeDateWithStringValue(*view->minDateView(), QDateTime(),
                                             QStringLiteral("soon"));
  EXPECT_EQ(view->import_settings_dict().value(QStringLiteral("min_import_date")).toDateTime(),
            importDay(2023, 3, 4));
  EXPECT_EQ(view->minDateView()->date(), importDay(2023, 3, 4));
  // Clearing removes it.
  view->dateViewDidChangeDateWithStringValue(*view->minDateView(), QDateTime(), QString());
  EXPECT_FALSE(view->import_settings_dict().contains(QStringLiteral("min_import_date")));
  EXPECT_EQ(view->minDateDescription()->text(), kvp::tr("_ACC_SETTINGS_NONE_IMPORTDATE_DESC"));
}

TEST_F(ImportSettingsFixture, IntervalsComeOnlyFromMenuItems) {
  view->changeLoadInterval(nullptr);
  EXPECT_EQ(view->reloadInterval(), 7200);
  view->changeLoadInterval(view->intervalPopUp()->menu()->itemWithTag(900));
  EXPECT_EQ(view->reloadInterval(), 900);
  EXPECT_EQ(
      view->import_settings_dict().value(QStringLiteral("auto_load_time_interval")).toLongLong(),
      900);
  EXPECT_EQ(view->intervalPopUp()->selectedItem()->tag(), 900);
  // A given dictionary is shown as it is.
  view->setImport_settings_dict(QVariantMap{{QStringLiteral("format_words"), true},
                                            {QStringLiteral("max_days_to_import"), 45},
                                            {QStringLiteral("auto_load_time_interval"), -1}});
  EXPECT_TRUE(view->checkbox(KvImportSettingsView::FormatWords)->isON());
  EXPECT_FALSE(view->checkbox(KvImportSettingsView::KillSpaces)->isON());
  EXPECT_EQ(view->maxDaysField()->text(), QStringLiteral("45"));
  EXPECT_EQ(view->intervalPopUp()->selectedItem()->tag(), -1);
}

TEST_F(ImportSettingsFixture, NeededHeightFollowsTitleAndWrappingLabel) {
  const double width = 360;
  const double with = *view->neededHeightForWidth(width);
  const double titleHeight = view->titleLabel()->currentNeededSizeForWidth(width - 40).height();
  view->setShowImportSettingsLabel(false);
  EXPECT_FALSE(view->showImportSettingsLabel());
  EXPECT_DOUBLE_EQ(*view->neededHeightForWidth(width), with - titleHeight - 8);
  view->setShowImportSettingsLabel(true);
  EXPECT_DOUBLE_EQ(*view->neededHeightForWidth(width), with);
  // A narrow panel wraps the max-days label over 22 points: the row grows with it.
  const double narrow = 200;
  const double narrowHeight = *view->neededHeightForWidth(narrow);
  view->maxDaysLabel()->setText(
      QStringLiteral("Maximum number of days to import from the bank, counted back from today"));
  const double label = view->maxDaysLabel()->currentNeededSizeForWidth(narrow - 40 - 88).height();
  ASSERT_GT(label, 22.0);
  EXPECT_GT(*view->neededHeightForWidth(narrow), narrowHeight);
  view->setFrame(QRectF(0, 0, narrow, 600));
  EXPECT_EQ(view->maxDaysLabel()->frame().height(), label);
  EXPECT_EQ(view->maxDaysLabel()->frame().y(), view->maxDaysField()->frame().y());
  EXPECT_EQ(view->maxDaysDescription()->frame().y(), view->maxDaysField()->frame().y() + label + 4);
  // Separators off shorten the panel by 9 points each.
  const double lines = *view->neededHeightForWidth(narrow);
  view->setDrawSeperatorLines(false);
  EXPECT_DOUBLE_EQ(*view->neededHeightForWidth(narrow), lines - 18);
}
