// The merge window's controller and views on their own: the window size per screen, the
// databases' names and device icons, the info strip's two arrangements, the question view's
// layout, cell choice and reuse, and hostile dictionaries from another device.
#include <QtCore/QRandomGenerator>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include "CellRows.h"
#include "KvButton.h"
#include "KvCDatabaseManager.h"
#include "KvCMainAppManager.h"
#include "KvCMergeConflictQuest.h"
#include "KvDatabaseMergeGuiCtrl.h"
#include "KvDatabaseMergeInfoDatabaseView.h"
#include "KvDatabaseMergeInfoView.h"
#include "KvDatabaseMergeMainView.h"
#include "KvDatabaseMergeQuestionEntryCell.h"
#include "KvDatabaseMergeQuestionProgressView.h"
#include "KvDatabaseMergeQuestionTextCell.h"
#include "KvImageView.h"
#include "KvViewBorderedContainerView.h"
#include "MergeQuestions.h"
#include "SVGData.h"
#include "SVGDataSource.h"
#include "ScriptedMergeManager.h"

using namespace mergeguitest;
using Frames = KvDatabaseMergeGuiCtrl::ScreenFrames;

namespace {

// Each case gives two rectangles of one screen, the first one lower than the second. 1920 x 1080
// is 16:9 and 1040 of its height is left, enough for 1280 x 900; with only 880 left the size falls
// back to 1024 x 768, the same as for 16:10. A first rectangle of 1000 x 700 is smaller than that
// and is taken whole. Without a screen the size is 0 x 0, not a default.
TEST(MergeWindowSize, FollowsTheScreen) {
  struct Case {
    const char* name;
    std::optional<Frames> screen;
    QSizeF expected;
  } cases[] = {
      {"16:9 with room", Frames{QRectF(0, 0, 1920, 1040), QRectF(0, 0, 1920, 1080)}, {1280, 900}},
      {"16:10", Frames{QRectF(0, 0, 2560, 1560), QRectF(0, 0, 2560, 1600)}, {1024, 768}},
      {"16:9 but too low", Frames{QRectF(0, 0, 1920, 880), QRectF(0, 0, 1920, 1080)}, {1024, 768}},
      {"narrow", Frames{QRectF(0, 0, 1000, 700), QRectF(0, 0, 1000, 750)}, {1000, 700}},
      {"no screen", std::nullopt, {0, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(KvDatabaseMergeGuiCtrl::contentSizeForScreen(c.screen), c.expected) << c.name;
}

// The app manager is made once for the suite and shared by its tests, while the merge manager is a
// member that each show() replaces. The controller gets the merge manager as a raw pointer, so the
// fixture has to keep it alive after show() returns.
class MergeNamesTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    SVGDataSource::installSharedSource();
    main = KvCMainAppManager::create();
  }
  // Resetting here destroys the app manager at the end of the suite and not among the statics
  // after main() has returned.
  static void TearDownTestSuite() { main.reset(); }

  // Shows the window for a manager with these URLs and device information; the controller.
  std::shared_ptr<KvDatabaseMergeGuiCtrl> show(const std::optional<QVariantMap>& extra,
                                               bool initialSync = false, bool withA = true) {
    // The controller comes first because the merge manager's constructor takes it. The list of
    // questions is empty, as these tests read only names and icons.
    auto ctrl = std::make_shared<KvDatabaseMergeGuiCtrl>();
    manager = std::make_unique<ScriptedMergeManager>(
        ctrl, QList<std::shared_ptr<const KvCMergeConflictQuest>>{});
    manager->setURLs(withA ? QUrl::fromLocalFile("/x/ID1 - Alpha.kvdb") : QUrl(),
                     QUrl::fromLocalFile("/x/ID2 - Beta.kvdb"));
    manager->setExtra(extra);
    // The flag is set before the window is shown, because switching it afterwards can come too
    // late, as the initial sync test checks.
    if (initialSync) ctrl->setShowsInitialSync(true);
    ctrl->showMergeGuiWithMergeManager(manager.get());
    return ctrl;
  }
  // An image view without SVG data gives an empty name, so a missing icon fails the comparison
  // instead of dereferencing null.
  static QString iconFile(KvDatabaseMergeInfoDatabaseView* view) {
    const auto svg = view->databaseImageView()->svgData();
    return svg ? QFileInfo(svg->fileURL().toLocalFile()).fileName() : QString();
  }

  static inline std::unique_ptr<KvCMainAppManager> main;
  std::unique_ptr<ScriptedMergeManager> manager;
};

// The database name is the part of the file name after " - " and without the suffix, so "ID1 -
// Alpha.kvdb" gives Alpha; a device name follows in brackets, and an empty one adds no brackets.
// The "%1 <b>" in a device name must come out unchanged, neither filled in as a placeholder nor
// read as markup. Device icons appear only when both types are usable strings: with 7 on side A,
// even the valid iPad type on side B falls back to database.svg.
TEST_F(MergeNamesTest, NamesAndDeviceIconsOfBothSides) {
  ASSERT_TRUE(main);
  struct Case {
    const char* name;
    std::optional<QVariantMap> extra;
    QString nameA, nameB, iconA, iconB;
  } cases[] = {
      {"local merge", std::nullopt, "Alpha", "Beta", "database.svg", "database.svg"},
      {"both devices",
       QVariantMap{{"DatabaseADeviceType", "MacBookPro11,1"},
                   {"DatabaseBDeviceType", "iPhone6,2"},
                   {"DatabaseADeviceName", "Desk %1 <b>"},
                   {"DatabaseBDeviceName", "Pocket"}},
       "Alpha (Desk %1 <b>)", "Beta (Pocket)", "device_book.svg", "device_phone.svg"},
      {"one type only",
       QVariantMap{{"DatabaseADeviceType", "iPad4,1"}, {"DatabaseBDeviceName", ""}}, "Alpha",
       "Beta", "database.svg", "database.svg"},
      {"a type of another kind",
       QVariantMap{{"DatabaseADeviceType", 7}, {"DatabaseBDeviceType", "iPad4,1"}}, "Alpha", "Beta",
       "database.svg", "database.svg"},
  };
  for (const Case& c : cases) {
    auto ctrl = show(c.extra);
    KvDatabaseMergeInfoView* info = ctrl->mainView()->mergeInfoView();
    EXPECT_EQ(info->serverDatabaseView()->databaseName(), c.nameA) << c.name;
    EXPECT_EQ(info->clientDatabaseView()->databaseName(), c.nameB) << c.name;
    EXPECT_EQ(iconFile(info->serverDatabaseView()), c.iconA) << c.name;
    EXPECT_EQ(iconFile(info->clientDatabaseView()), c.iconB) << c.name;
    // The controller drops its pointer to the merge manager before it closes, and the manager
    // itself lives on until the next show() replaces it.
    ctrl->setMergeManagerReferenceToNil();
    ctrl->closeMergeGuiAndFinish();
  }
}

// Here only side B has a URL and a device type. Unlike the merge of two databases, one type is
// enough for the device icon, and the view for side A is hidden. Switching the flag off once the
// window is up must leave it on.
TEST_F(MergeNamesTest, InitialSyncShowsOneDatabaseAndIgnoresALateSwitch) {
  auto ctrl = show(QVariantMap{{"DatabaseBDeviceType", "iPhone6,2"}}, true, false);
  KvDatabaseMergeInfoView* info = ctrl->mainView()->mergeInfoView();
  ASSERT_TRUE(info->initialSyncDatabaseView());
  EXPECT_EQ(info->initialSyncDatabaseView()->databaseName(), "Beta");
  EXPECT_EQ(iconFile(info->initialSyncDatabaseView()), "device_phone.svg");
  EXPECT_TRUE(info->serverDatabaseView()->isHidden());
  ctrl->setShowsInitialSync(false);
  EXPECT_TRUE(ctrl->showsInitialSync());
  ctrl->closeMergeGuiAndFinish();
}

TEST(MergeInfoStrip, WideAndNarrowArrangements) {
  KvDatabaseMergeInfoView info(QRectF(0, 0, 900, 200));
  // The button's width is measured and not written down, because it depends on the font and the
  // label; the expected positions below are worked out from it.
  const double bw = info.cancelButton()->neededSize().width();
  // 900 wide: each database in the outer 30 % column, the button between them.
  EXPECT_EQ(info.serverDatabaseView()->frame().width(), 150);
  EXPECT_EQ(info.serverDatabaseView()->frame().y(), 40);
  EXPECT_GT(info.cancelButton()->frame().x(), info.serverDatabaseView()->frame().right());
  EXPECT_LT(info.cancelButton()->frame().right(), info.clientDatabaseView()->frame().x());
  // Narrow from 300 points plus the button on.
  info.setFrame(QRectF(0, 0, std::floor(300 + bw) - 2, 200));
  // With a button 100 wide, the strip is 398 wide and half is 149. The left view then starts at 4
  // and is 145 wide, and the right one starts at 249, just after the button. The height of 120 is
  // 200 less 40 above and below.
  const double half = (info.bounds().width() - bw) / 2;
  EXPECT_EQ(info.serverDatabaseView()->frame(), QRectF(4, 40, half - 4, 120));
  EXPECT_EQ(info.clientDatabaseView()->frame().x(), half + bw);
  // Database views lower than 118 shrink the icon; the label keeps 44.
  KvDatabaseMergeInfoDatabaseView low(QRectF(0, 0, 150, 100));
  // Of the 100 points of height the label takes the lowest 44, so it starts at 56, and the icon
  // gets those 56 less 10. The same sum at a height of 118 gives 64.
  EXPECT_EQ(low.databaseImageView()->frame().size(), QSizeF(46, 46));
  EXPECT_EQ(low.databaseNameLabel()->frame(), QRectF(0, 56, 150, 44));
}

// One view takes several questions in a row, so each step also checks what is left over from the
// one before. The order matters: the reuse check needs the account cell made by the first
// question.
TEST(MergeQuestionView, LayoutCellChoiceAndReuse) {
  KvDatabaseMergeQuestionProgressView view(QRectF(0, 0, 1000, 568));
  // Account on A, a text on B; then accounts on both sides.
  const QVariantMap account{{"ObjectClass", "KvCDAccount"}, {"title", "Giro"}};
  view.updateGuiWithQuestion(conflictQuestion(account, QStringLiteral("Cash"), true));
  KvDatabaseMergeQuestionCell* accountCell = view.serverObjectCell();
  // The dictionary's class leads to the account cell, while a plain string on the other side gets
  // a text cell.
  EXPECT_EQ(view.neededCellTypeForObject(account),
            KvDatabaseMergeQuestionProgressView::AccountCell);
  EXPECT_TRUE(dynamic_cast<KvDatabaseMergeQuestionTextCell*>(view.clientObjectCell()));
  // The both button is centred at its needed width; frames are 30 % of the inner width.
  const double Wi = 920, cw = std::ceil(0.3 * Wi);
  // The inner width is 920 of the view's 1000, so each frame is 276 wide.
  EXPECT_EQ(view.serverObjectSelection()->frame().width(), cw);
  const QRectF both = view.chooseBothButton()->frame();
  EXPECT_NEAR(both.center().x(), 500, 7);
  view.updateGuiWithQuestion(conflictQuestion(account, account));
  EXPECT_EQ(view.serverObjectCell(), accountCell);  // reused
  // Side B has now shown a text and then an account. Both cells are kept, the unused one too, so
  // that either can be taken again.
  EXPECT_EQ(view.cellCountForPlace(KvDatabaseMergeQuestionProgressView::PlaceB), 2);
  EXPECT_FALSE(view.isShown(view.contextObjectHoldingView()));
  // A context object: the question label takes 30 %, the context frame 70 % of the rest.
  view.updateGuiWithQuestion(conflictQuestion(
      "A", "B", false, "name", QVariantMap{{"ObjectClass", "KvCDCategory"}, {"name", "F"}}));
  ASSERT_TRUE(view.isShown(view.contextObjectHoldingView()));
  const QRectF question = view.questionLabel()->frame(),
               context = view.contextObjectHoldingView()->frame();
  // The ratio leaves out the gap between the two frames: heights of 60 and 140 would give 140 /
  // 200 = 0.7.
  EXPECT_NEAR(context.height() / (question.height() + context.height()), 0.7, 0.01);
  // A long progress text moves the frames down and shrinks them.
  const QRectF before = view.serverObjectSelection()->frame();
  view.updateProgressText(QString("word ").repeated(400));
  EXPECT_GT(view.serverObjectSelection()->frame().y(), before.y());
  EXPECT_LT(view.serverObjectSelection()->frame().height(), before.height());
}

TEST(MergeQuestionView, AnEntryWithoutAmountAfterOneWithItShowsNoOldAmount) {
  KvDatabaseMergeQuestionProgressView view(QRectF(0, 0, 1000, 568));
  view.updateGuiWithQuestion(conflictQuestion(
      entryDict("Rent", "x", kvp::Decimal::fromString(u"77.70")), entryDict("Rent", "y")));
  // This check gives the last one its meaning: the amount does show up in the rows, so its absence
  // later is not due to a wrong search. Only side A is read, since side B keeps the default 12.50.
  EXPECT_TRUE(shownRows(view.serverObjectCell()).join('|').contains("77.70"));
  view.updateGuiWithQuestion(
      conflictQuestion(entryDict("Rent", "x", std::nullopt), entryDict("Rent", "y")));
  EXPECT_FALSE(shownRows(view.serverObjectCell()).join('|').contains("77.70"));
}

// Values of the wrong kind, unknown classes, sets of non-dictionaries, huge texts and format
// markers from another device: nothing crashes and wrong values read as missing.
TEST(MergeQuestionView, HostileDictionariesShowNoForeignValues) {
  KvDatabaseMergeQuestionProgressView view(QRectF(0, 0, 1000, 568));
  const QStringList classes = {"KvCDEntry",
                               "KvCDSplitEntry",
                               "KvCDCategory",
                               "KvCDAccount",
                               "KvCDContact",
                               "KvCDAddress",
                               "KvCDAccountRelationship",
                               "KvCDAccountList",
                               "KvCDStockList",
                               "KvCDHBCIProvider",
                               "KvCDOFXProvider",
                               "KvCDRecurringRule",
                               "KvCDReconcile",
                               "KvCDMediaObject",
                               "KvCDStock",
                               "KvCDStockBuy",
                               "KvCDStockEntry",
                               "KvCDBudget",
                               "KvCDChart",
                               "KvCDReport",
                               "NoSuchClass",
                               "QWidget"};
  const QStringList keys = {"title",
                            "name",
                            "comment",
                            "amount",
                            "date",
                            "flag",
                            "color",
                            "is_active",
                            "account",
                            "category",
                            "media_objects",
                            "recurring_rule",
                            "emails",
                            "addresses",
                            "account_relationship",
                            "phone_numbers",
                            "other_names",
                            "start_balance",
                            "end_date",
                            "country_id",
                            "currency",
                            "image_name",
                            "iban",
                            "chart_type",
                            "use_tags",
                            "tags",
                            "quantity",
                            "transfer_entry_option",
                            "hbci_medium",
                            "version",
                            "stock"};
  const QString huge = QString(100000, QLatin1Char('x'));
  const QVariantList wrongValues = {QVariant(),
                                    QString("%1 %@ <b>bold</b>"),
                                    huge,
                                    1e300,
                                    -5,
                                    QByteArray(3, 'z'),
                                    QVariantList{1, "a", QVariantMap{}},
                                    QVariantMap{{"ObjectClass", 5}},
                                    QDateTime(),
                                    true};
  // The fixed seed gives the same choice of values on every run, so a failure can be repeated.
  QRandomGenerator random(107);
  // With 22 classes, 60 rounds use the first 16 three times and the last six twice, each time with
  // newly drawn values.
  for (int round = 0; round < 60; ++round) {
    QVariantMap dict{{"ObjectClass", classes.at(round % classes.size())}};
    for (const QString& key : keys)
      dict.insert(key, wrongValues.at(random.bounded(int(wrongValues.size()))));
    // The same dictionary serves as side A, side B and context, so reading the cells of side A and
    // the context covers it in both roles.
    auto quest = std::make_shared<KvCMergeConflictQuest>("?", dict, dict);
    quest->setPropertyToHighlight(keys.at(random.bounded(int(keys.size()))));
    quest->setContextObject(dict);
    quest->setUserInfoDict(QVariantMap{{"accountNamesOfA", QVariantList{1, "a"}},
                                       {"catAImage", QByteArray("no picture")}});
    view.updateGuiWithQuestion(quest);
    for (KvDatabaseMergeQuestionCell* cell : {view.serverObjectCell(), view.contextObjectCell()}) {
      for (const QString& row : shownRows(cell)) {
        // No number or data shows as a value.
        EXPECT_FALSE(row.contains("1e+300"));
        EXPECT_FALSE(row.contains("zzz")) << classes.at(round % classes.size()).toStdString();
      }
    }
  }
  // An unknown class shows its texts only, shortened, at most 20 lines.
  QVariantMap unknown{{"ObjectClass", "NoSuchClass"}, {"data", QByteArray("secret")}};
  for (int i = 0; i < 30; ++i)
    unknown.insert(QStringLiteral("t%1").arg(i, 2, 10, QLatin1Char('0')), huge);
  view.updateGuiWithQuestion(conflictQuestion(unknown, unknown));
  auto* text = dynamic_cast<KvDatabaseMergeQuestionTextCell*>(view.serverObjectCell());
  // The cast gives null for another kind of cell, and the assertion ends the test before the
  // pointer is used.
  ASSERT_TRUE(text);
  const QStringList lines = text->shownText().split('\n');
  EXPECT_EQ(lines.size(), KvDatabaseMergeQuestionTextCell::kMaxDictionaryLines);
  for (const QString& line : lines)
    EXPECT_LE(line.size(), KvDatabaseMergeQuestionTextCell::kMaxLineLength);
  EXPECT_FALSE(text->shownText().contains("secret"));
  // An archive beyond the unarchiver's bounds gives no question at all.
  QVariant deep = QVariantMap{{"x", 1}};
  // Each pass wraps the previous value in a new map, which makes 61 maps nested in each other.
  // Archiving still goes through; it is the reading back that must return nothing.
  for (int i = 0; i < 60; ++i) deep = QVariantMap{{"x", deep}};
  KvCMergeConflictQuest deepQuest("deep", deep, QVariant());
  EXPECT_FALSE(KvCMergeConflictQuest::questionFromArchivedData(deepQuest.archivedData()));
}

}  // namespace
