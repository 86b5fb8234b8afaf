/*
 * Proves that each theme accessor of KvColor reads the entry meant for it. One test looks for the
 * expected keys in the standard theme; the fixture then writes a theme in which each accessor's
 * key has its own red value, so a mixed-up key gives a wrong colour and not a similar one. The
 * accessor table drives both the writing and the checking, and its order decides the values. The
 * chosen theme, the resources folder, the loaded colours and the user's own amount colours are
 * shared by the whole process. The fixture sets the first two, the tests call reloadKavaroColors()
 * to load the colours, and TearDown puts things back.
 */
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include "Bundle.h"
#include "KvColor.h"
#include "KvXMLThemeParser.h"
#include "NotificationCenter.h"
#include "TestEnvironment.h"
#include "UserDefaults.h"

namespace {

// Pairs a theme key with the static function that should read it. The two names need not agree:
// kavaroButtonFontColor reads "kavaroButtonFontColor_osx". Keys are looked up as text, so their
// spelling has to match the theme letter for letter, including forms such as
// "kavaroFuncionBarButtonHighlightColor"; changing one here alone makes the standard theme test
// fail. New entries may go anywhere in the table, since the values in the generated theme are
// worked out from the position both when writing and when checking.
struct Accessor {
  const char* key;
  // A plain function pointer is enough because the accessors are static and take no arguments. The
  // colour comes back by value.
  KvColor (*accessor)();
};

// Every theme accessor with the key it reads.
const Accessor kAccessors[] = {
    {"kavaroBackgroundColor", &KvColor::kavaroBackgroundColor},
    {"kavaroMainFontColor", &KvColor::kavaroMainFontColor},
    {"kavaroSubFontColor", &KvColor::kavaroSubFontColor},
    {"kavaroDisabledFontColor", &KvColor::kavaroDisabledFontColor},
    {"kavaroOrganizerBackgroundColor", &KvColor::kavaroOrganizerBackgroundColor},
    {"kavaroOrganizerSelectionColor", &KvColor::kavaroOrganizerSelectionColor},
    {"kavaroOrganizerSelectionShadowColor", &KvColor::kavaroOrganizerSelectionShadowColor},
    {"kavaroOrganizerFontColor", &KvColor::kavaroOrganizerFontColor},
    {"kavaroOrganizerSubfontColor", &KvColor::kavaroOrganizerSubfontColor},
    {"kavaroOrganizerSelectedFontColor", &KvColor::kavaroOrganizerSelectedFontColor},
    {"kavaroOrganizerBorderColor", &KvColor::kavaroOrganizerBorderColor},
    {"kavaroOrganizerDragAndDropColor", &KvColor::kavaroOrganizerDragAndDropColor},
    {"kavaroContactBackgroundColor", &KvColor::kavaroContactBackgroundColor},
    {"kavaroContactSelectionColor", &KvColor::kavaroContactSelectionColor},
    {"kavaroContactSelectionShadowColor", &KvColor::kavaroContactSelectionShadowColor},
    {"kavaroContactContentBackgroundColor1", &KvColor::kavaroContactContentBackgroundColor1},
    {"kavaroContactContentBackgroundColor2", &KvColor::kavaroContactContentBackgroundColor2},
    {"kavaroContactLabelFontColor", &KvColor::kavaroContactLabelFontColor},
    {"kavaroContactTextFontColor", &KvColor::kavaroContactTextFontColor},
    {"kavaroContactBorderColor", &KvColor::kavaroContactBorderColor},
    {"kavaroContactPlaceholderFontColor", &KvColor::kavaroContactPlaceholderFontColor},
    {"kavaroContactHintBackgroundColor", &KvColor::kavaroContactHintBackgroundColor},
    {"kavaroDBWinBootomBarBackgroundColor1", &KvColor::kavaroDBWinBootomBarBackgroundColor1},
    {"kavaroDBWinBootomBarBackgroundColor2", &KvColor::kavaroDBWinBootomBarBackgroundColor2},
    {"kavaroDBWinBootomBarFontColor", &KvColor::kavaroDBWinBootomBarFontColor},
    {"kavaroWinTitleBarBackgroundColor1", &KvColor::kavaroWinTitleBarBackgroundColor1},
    {"kavaroWinTitleBarBackgroundColor2", &KvColor::kavaroWinTitleBarBackgroundColor2},
    {"kavaroWinTitleBarBackgroundColor3", &KvColor::kavaroWinTitleBarBackgroundColor3},
    {"kavaroWinTitleBarBackgroundColor4", &KvColor::kavaroWinTitleBarBackgroundColor4},
    {"kavaroWinTitleBarBorderColor", &KvColor::kavaroWinTitleBarBorderColor},
    {"kavaroWinTitleBarBorderInactiveColor", &KvColor::kavaroWinTitleBarBorderInactiveColor},
    {"kavaroWinTitleBarFontColor", &KvColor::kavaroWinTitleBarFontColor},
    {"kavaroWinTitleBarInactiveFontColor", &KvColor::kavaroWinTitleBarInactiveFontColor},
    {"kavaroInfoViewBackgroundColor1", &KvColor::kavaroInfoViewBackgroundColor1},
    {"kavaroInfoViewBackgroundColor2", &KvColor::kavaroInfoViewBackgroundColor2},
    {"kavaroInfoViewBackgroundColor3", &KvColor::kavaroInfoViewBackgroundColor3},
    {"kavaroInfoViewBackgroundShadowColor", &KvColor::kavaroInfoViewBackgroundShadowColor},
    {"kavaroInfoViewBorderColor1", &KvColor::kavaroInfoViewBorderColor1},
    {"kavaroInfoViewBorderColor2", &KvColor::kavaroInfoViewBorderColor2},
    {"kavaroInfoViewHighlightColor", &KvColor::kavaroInfoViewHighlightColor},
    {"kavaroSortButtonFontColor", &KvColor::kavaroSortButtonFontColor},
    {"kavaroSortButtonSubFontColor", &KvColor::kavaroSortButtonSubFontColor},
    {"kavaroDayBalanceHeaderBackgroundColor1", &KvColor::kavaroDayBalanceHeaderBackgroundColor1},
    {"kavaroDayBalanceHeaderBackgroundColor2", &KvColor::kavaroDayBalanceHeaderBackgroundColor2},
    {"kavaroDayBalanceHeaderBorderColor", &KvColor::kavaroDayBalanceHeaderBorderColor},
    {"kavaroDayBalanceHeaderFontColor", &KvColor::kavaroDayBalanceHeaderFontColor},
    {"kavaroSearchBarBackgroundColor1", &KvColor::kavaroSearchBarBackgroundColor1},
    {"kavaroSearchBarBackgroundColor2", &KvColor::kavaroSearchBarBackgroundColor2},
    {"kavaroSearchBarBorderColor", &KvColor::kavaroSearchBarBorderColor},
    {"kavaroTextFieldShadowColor", &KvColor::kavaroTextFieldShadowColor},
    {"kavaroTextFieldBorderColor", &KvColor::kavaroTextFieldBorderColor},
    {"kavaroTextFieldBackgroundColor", &KvColor::kavaroTextFieldBackgroundColor},
    {"kavaroTextFieldFontColor", &KvColor::kavaroTextFieldFontColor},
    {"kavaroTextFieldPlaceholderColor", &KvColor::kavaroTextFieldPlaceholderColor},
    {"kavaroButtonBackgroundColor", &KvColor::kavaroButtonBackgroundColor},
    {"kavaroButtonDefaultButtonBackgroundColor",
     &KvColor::kavaroButtonDefaultButtonBackgroundColor},
    {"kavaroButtonHighlightColor", &KvColor::kavaroButtonHighlightColor},
    {"kavaroButtonBorderColor", &KvColor::kavaroButtonBorderColor},
    {"kavaroButtonFontColor_osx", &KvColor::kavaroButtonFontColor},
    {"kavaroEntryInspectorLabelColor", &KvColor::kavaroEntryInspectorLabelColor},
    {"kavaroInspectorBackgroundColor", &KvColor::kavaroInspectorBackgroundColor},
    {"kavaroTransactionListBackgroundColor", &KvColor::kavaroTransactionListBackgroundColor},
    {"kavaroTransactionListDisabledFontColor", &KvColor::kavaroTransactionListDisabledFontColor},
    {"kavaroTableSelectionColor", &KvColor::kavaroTableSelectionColor},
    {"kavaroTableSelectionColor2", &KvColor::kavaroTableSelectionColor2},
    {"kavaroPositiveColor", &KvColor::kavaroPositiveColor},
    {"kavaroNegativeColor", &KvColor::kavaroNegativeColor},
    {"kavaroNeutralColor", &KvColor::kavaroNeutralColor},
    {"kavaroSplitColor", &KvColor::kavaroSplitColor},
    {"kavaroWarningColor", &KvColor::kavaroWarningColor},
    {"kavaroDatabaseBackgroundColor", &KvColor::kavaroDatabaseBackgroundColor},
    {"kavaroBorderColor", &KvColor::kavaroBorderColor},
    {"kavaroNormalTextColor", &KvColor::kavaroNormalTextColor},
    {"kavaroSubTextColor", &KvColor::kavaroSubTextColor},
    {"kavaroShadowColor", &KvColor::kavaroShadowColor},
    {"kavaroOsxAlertBackgroundColor", &KvColor::kavaroOsxAlertBackgroundColor},
    {"kavaroIosAlertGradientColor1", &KvColor::kavaroIosAlertGradientColor1},
    {"kavaroIosAlertGradientColor2", &KvColor::kavaroIosAlertGradientColor2},
    {"kavaroIosAlertLowAlpha", &KvColor::kavaroIosAlertLowAlpha},
    {"kavaroIosAlertMidleAlpha", &KvColor::kavaroIosAlertMidleAlpha},
    {"kavaroIosAlertHighAlpha", &KvColor::kavaroIosAlertHighAlpha},
    {"kavaroDatabaseTableViewBackgroundColor", &KvColor::kavaroDatabaseTableViewBackgroundColor},
    {"kavaroDatabaseSeperatorLineColor", &KvColor::kavaroDatabaseSeperatorLineColor},
    {"kavaroFunctionBarStrokeColor1", &KvColor::kavaroFunctionBarStrokeColor1},
    {"kavaroFunctionBarStrokeColor2", &KvColor::kavaroFunctionBarStrokeColor2},
    {"kavaroFunctionBarBGColor1", &KvColor::kavaroFunctionBarBGColor1},
    {"kavaroFunctionBarBGColor2", &KvColor::kavaroFunctionBarBGColor2},
    {"kavaroFuncionBarButtonHighlightColor", &KvColor::kavaroFuncionBarButtonHighlightColor},
    {"kavaroIosContactRowViewSelectionColor", &KvColor::kavaroIosContactRowViewSelectionColor},
    {"kavaroTextFieldStdShadowColor", &KvColor::kavaroTextFieldStdShadowColor},
    {"kavaroTextFieldStdPathColor", &KvColor::kavaroTextFieldStdPathColor},
    {"kavaroTextFieldStdFillColor", &KvColor::kavaroTextFieldStdFillColor},
    {"kavaroTextFieldContactShadowColor", &KvColor::kavaroTextFieldContactShadowColor},
    {"kavaroTextFieldContactPathColor", &KvColor::kavaroTextFieldContactPathColor},
    {"kavaroTextFieldContactFillColor", &KvColor::kavaroTextFieldContactFillColor},
    {"kavaroTextFieldStdFillColor3", &KvColor::kavaroTextFieldStdFillColor3},
    {"kavaroTextFieldStdFillColor2", &KvColor::kavaroTextFieldStdFillColor2},
    {"kavaroIosDragHideButtonColor", &KvColor::kavaroIosDragHideButtonColor},
    {"kavaroIosDragHideButtonPressedColor", &KvColor::kavaroIosDragHideButtonPressedColor},
    {"kavaroIosInspectorGuiButtonNormalBorderColor",
     &KvColor::kavaroIosInspectorGuiButtonNormalBorderColor},
    {"kavaroIosInspectorGuiButtonNormalColor", &KvColor::kavaroIosInspectorGuiButtonNormalColor},
    {"kavaroIosInspectorGuiButtonPressedBorderColor",
     &KvColor::kavaroIosInspectorGuiButtonPressedBorderColor},
    {"kavaroIosInspectorGuiButtonPressedColor", &KvColor::kavaroIosInspectorGuiButtonPressedColor},
    {"kavaroInfoBarColor", &KvColor::kavaroInfoBarColor},
    {"kavaroPopUpBGColor", &KvColor::kavaroPopUpBGColor},
    {"kavaroPopUpBorderColor", &KvColor::kavaroPopUpBorderColor},
    {"kavaroFocusColor", &KvColor::kavaroFocusColor},
    {"kavaroCheckBoxColor", &KvColor::kavaroCheckBoxColor},
    {"kavaroCheckBoxDisabledColor", &KvColor::kavaroCheckBoxDisabledColor},
    {"kavaroSimpleCheckBoxDisabledColor", &KvColor::kavaroSimpleCheckBoxDisabledColor},
    {"kavaroSimpleCheckBoxColor", &KvColor::kavaroSimpleCheckBoxColor},
    {"kavaroCheckBoxSignColor", &KvColor::kavaroCheckBoxSignColor},
};

// Keys the interface asks for by name.
const char* const kFurtherKeys[] = {
    "kavaroAlertBackgroundColor",
    "kavaroAnalysesBackgroundColor",
    "kavaroAnalysesBorderColor",
    "kavaroAnalysesHintBackgroundColor",
    "kavaroAnalysesLabelFontColor",
    "kavaroAnalysesSelectionColor",
    "kavaroAnalysesSelectionFontColor",
    "kavaroAnalysesSelectionShadowColor",
    "kavaroAnalysesTextFontColor",
    "kavaroBottomBarSelectionColor",
    "kavaroCategoryBorderColor",
    "kavaroCategoryContentColor",
    "kavaroCategoryFontColor",
    "kavaroCategoryOrganizerColor",
    "kavaroCategorySelectionColor",
    "kavaroCategorySelectionFontColor",
    "kavaroCategorySelectionShadowColor",
    "kavaroCategorySubFontColor",
    "kavaroContactSelectionFontColor",
    "kavaroDatabaseMgrHeaderBorderColor",
    "kavaroDatabaseMgrHeaderColor",
    "kavaroDayBalanceHeaderBackgroundColor",
    "kavaroDayBalanceHeaderBackgroundFutureColor",
    "kavaroInfoViewFontColor",
    "kavaroInspectorBorderColor",
    "kavaroOrganizerFolderBorderColor",
    "kavaroOrganizerFolderColor",
    "kavaroOrganizerFolderIndicatorColor",
    "kavaroOrganizerStdSymbolColor",
    "kavaroTransactionListEditButtonsColor",
    "kavaroWinTitleBarInactiveBackgroundColor",
};

// The user default that names the theme to load. The standard theme test removes it and the
// fixture points it at its own theme, so both have to use the same key.
const QString kThemeKey = QStringLiteral("ThemeKey");

TEST(KvColorTheme, StandardThemeDefinesEveryKey) {
  // The sizes are fixed so that an entry dropped from a table is noticed; the loops below would
  // simply check less and still pass. Whoever adds or removes an entry has to change the number as
  // well.
  ASSERT_EQ(std::size(kAccessors), 112u);
  ASSERT_EQ(std::size(kFurtherKeys), 31u);
  // A theme name left in the defaults would be loaded in place of the standard theme.
  kvp::UserDefaults::standardUserDefaults().removeObjectForKey(kThemeKey);
  // A parser of its own, separate from sharedXMLManager(), reads the theme here, and its result is
  // inspected directly without going through the accessors.
  KvXMLThemeParser parser;
  const QHash<QString, KvColor> colors = parser.loadColorTheme();
  // Fatal, since the key checks would say nothing about the standard theme if another one had been
  // loaded.
  ASSERT_EQ(parser.currentColorTheme(), QStringLiteral("VerdaniTheme"));
  for (const Accessor& accessor : kAccessors) {
    // Only the presence of the key is checked, not its colour. A missing key does not stop the
    // loop, so one run reports all of them by name.
    EXPECT_TRUE(colors.contains(QString::fromLatin1(accessor.key))) << accessor.key;
  }
  // These keys have no accessor in the table above, so nothing but this loop looks at them here.
  for (const char* key : kFurtherKeys) {
    EXPECT_TRUE(colors.contains(QString::fromLatin1(key))) << key;
  }
}

// A theme giving every key its own colour shows which key each accessor reads.
class KvColorThemeAccessors : public ::testing::Test {
 protected:
  // Writes the theme and makes it the chosen one, but does not load it: each test calls
  // reloadKavaroColors() itself, and the first one counts the notification that call sends. If an
  // assertion fails here, googletest skips the test body but still runs TearDown.
  void SetUp() override {
    ASSERT_TRUE(resources.isValid());
    ASSERT_TRUE(QDir(resources.path()).mkpath(QStringLiteral("themes")));
    // The name Distinct appears three times, as the file name, as the root element and as the
    // value stored under ThemeKey. Rename them together.
    QFile theme(resources.filePath(QStringLiteral("themes/Distinct.theme")));
    ASSERT_TRUE(theme.open(QIODevice::WriteOnly));
    theme.write("<Distinct>\n");
    // Counting starts at 1 and must do so in the checking loop too. Red is the position divided by
    // 1000, so the first accessor gets 0.001 and the last of the 112 gets 0.112. One thousandth is
    // the smallest step that colour comparison is sure to tell apart, so the values cannot be
    // packed closer, and a table of more than 1000 entries would leave the range up to 1.
    int index = 1;
    for (const Accessor& accessor : kAccessors) {
      // Green, blue and alpha are the same for every key but differ from each other, so swapped
      // channels are caught as well. The number is written with a decimal point whatever the
      // locale, because %2 without an L ignores it.
      theme.write(QStringLiteral("<%1 Red=\"%2\" Green=\"0.5\" Blue=\"0.25\" Alpha=\"1\"/>\n")
                      .arg(QString::fromLatin1(accessor.key))
                      .arg(index++ / 1000.0)
                      .toUtf8());
    }
    theme.write("</Distinct>\n");
    // QFile buffers what it writes. Closing brings the whole file to disk before any parser opens
    // it.
    theme.close();
    kvp::Bundle::setResourcesFolderForTesting(resources.path());
    kvp::UserDefaults::standardUserDefaults().setObjectForKey(QStringLiteral("Distinct"),
                                                              kThemeKey);
  }
  // Runs after every test of the fixture, also a failed one, so values left in the defaults do not
  // reach later tests.
  void TearDown() override {
    // The amount test ends with unreadable data stored under these five keys, and they would
    // otherwise stay in the defaults.
    for (const char* key : {"PositiveColorValueKey", "NegativeColorValueKey",
                            "NeutralColorValueKey", "SplitColorValueKey", "WarningColorValueKey"}) {
      kvp::UserDefaults::standardUserDefaults().removeObjectForKey(QString::fromLatin1(key));
    }
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(kThemeKey);
    kvp::Bundle::setResourcesFolderForTesting(QString());
    // Has to come last. Reloading before the theme name and folder are reset would load the
    // Distinct colours once more and leave them in place for the following tests.
    KvColor::reloadKavaroColors();
  }

  // Deleted together with its contents when the fixture object is destroyed, which happens after
  // TearDown, so the folder still exists during the last reload.
  QTemporaryDir resources;
};

TEST_F(KvColorThemeAccessors, EachAccessorReadsItsKeyAndReloadNotifies) {
  int notifications = 0;
  auto& center = kvp::NotificationCenter::defaultCenter();
  // The block captures the local counter by reference, so it may only stay registered while this
  // test is running.
  const auto token = center.addObserver(QStringLiteral("KvThemeChangedNotification"), nullptr,
                                        [&](const kvp::Notification& notification) {
                                          // The notification carries neither a sender nor further
                                          // data, so observers have to ask for the new colours
                                          // themselves.
                                          EXPECT_EQ(notification.sender, nullptr);
                                          EXPECT_TRUE(notification.userInfo.isEmpty());
                                          ++notifications;
                                        });
  KvColor::reloadKavaroColors();
  // Removed before the test ends, because TearDown reloads once more and would call the block
  // after its counter is gone.
  center.removeObserver(token);
  // Exactly one for a reload, and already delivered when the call returns, as no event loop runs
  // in between.
  EXPECT_EQ(notifications, 1);
  // Reloading goes through the shared parser. If it had picked another theme, the loop below would
  // fail for nearly every key and hide the real cause.
  ASSERT_EQ(KvXMLThemeParser::sharedXMLManager().currentColorTheme(), QStringLiteral("Distinct"));

  // Walks the table in the same order as SetUp, so the position gives the red value again: the
  // third entry expects (0.003, 0.5, 0.25, 1).
  int index = 1;
  for (const Accessor& accessor : kAccessors) {
    const KvColor expected(index++ / 1000.0, 0.5, 0.25, 1);
    EXPECT_EQ(accessor.accessor(), expected) << accessor.key;
    // The lookup by name has to agree with the accessor. If only the line above fails, the
    // accessor reads a different key; if both fail, the theme was not read as written.
    EXPECT_EQ(KvColor::colorWithName(QString::fromLatin1(accessor.key)), expected) << accessor.key;
  }
  // A key the theme lacks gives yellow, not an error, so a wrong name shows as a visible colour.
  EXPECT_EQ(KvColor::colorWithName(QStringLiteral("kavaroNotInTheTheme")), KvColor::yellowColor());
}

TEST_F(KvColorThemeAccessors, AmountColoursPreferTheUsersOwn) {
  // SetUp only stored the choice of theme; the colours are loaded here.
  KvColor::reloadKavaroColors();
  // Each amount colour has two sources, an archive in the user defaults and an entry in the theme.
  // The table names both, with the accessor that chooses between them.
  const struct {
    const char* defaultsKey;
    KvColor (*accessor)();
    const char* themeKey;
  } amounts[] = {
      {"PositiveColorValueKey", &KvColor::kavaroPositiveColor, "kavaroPositiveColor"},
      {"NegativeColorValueKey", &KvColor::kavaroNegativeColor, "kavaroNegativeColor"},
      {"NeutralColorValueKey", &KvColor::kavaroNeutralColor, "kavaroNeutralColor"},
      {"SplitColorValueKey", &KvColor::kavaroSplitColor, "kavaroSplitColor"},
      {"WarningColorValueKey", &KvColor::kavaroWarningColor, "kavaroWarningColor"},
  };
  auto& defaults = kvp::UserDefaults::standardUserDefaults();
  for (const auto& amount : amounts) {
    const KvColor themeColor = KvColor::colorWithName(QString::fromLatin1(amount.themeKey));
    // Yellow also stands for a missing key. Without this check the lookup and the accessor could
    // both fall back to it and still agree.
    ASSERT_NE(themeColor, KvColor::yellowColor());
    EXPECT_EQ(amount.accessor(), themeColor) << amount.defaultsKey;

    // Differs from the generated theme in every component, alpha included, so it cannot be taken
    // for the theme colour.
    const KvColor own(0.1, 0.2, 0.3, 0.9);
    // Stored as the 16 bytes of data(), which hold single precision. The comparison still succeeds
    // because it rounds to thousandths. Nothing is reloaded in between: the accessor sees the
    // changed default on its next call.
    defaults.setObjectForKey(own.data(), QString::fromLatin1(amount.defaultsKey));
    EXPECT_EQ(amount.accessor(), own) << amount.defaultsKey;

    // Something that is not an archive does not hide the theme colour.
    defaults.setObjectForKey(QByteArray("broken"), QString::fromLatin1(amount.defaultsKey));
    // The six bytes of "broken" have the wrong length for an archive, so initWithData gives no
    // colour and the accessor goes back to the theme.
    EXPECT_EQ(amount.accessor(), themeColor) << amount.defaultsKey;
  }
}

}  // namespace
