// The alert: layout of error and plain alerts, results through the delegate and the user-dialog
// queue, modal runs answered by keys and the window manager, and the sheet presenter.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "Bundle.h"
#include "KvAlert.h"
#include "KvButton.h"
#include "KvColor.h"
#include "KvCUserDialogManager.h"
#include "KvError.h"
#include "KvImageView.h"
#include "KvLabel.h"
#include "KvMenuItem.h"
#include "KvOsxSecureTextField.h"
#include "KvPopUpButton.h"
#include "KvScrollView.h"
#include "KvSheetQueueCtrl.h"
#include "KvSheetQueueCtrlProtocol.h"
#include "KvSingleErrorView.h"
#include "KvView.h"
#include "Localization.h"
#include "SVGCache.h"
#include "SVGData.h"
#include "TestEnvironment.h"
#include "../../core/helper/SourceScan.h"

namespace {

// Alerts and sheets let go of themselves with a queued call after they close: run those calls
// before the application object goes, so nothing is destroyed after it.
class DrainPostedCallsAlertDrain : public ::testing::Environment {
 public:
  void TearDown() override {
    for (int i = 0; i < 5; ++i) {
      QCoreApplication::sendPostedEvents();
      QApplication::processEvents();
    }
  }
};
[[maybe_unused]] ::testing::Environment* const kAlertDrain =
    ::testing::AddGlobalTestEnvironment(new DrainPostedCallsAlertDrain);

QImage alertPicture(int side) {
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::darkCyan);
  return image;
}

struct AlertAnswers : KvAlertProtocol {
  QList<int> results;
  QVariantList inputs;
  QVariantList contexts;
  void alertDidCloseWithResult(KvAlert&, int32_t result, const QVariant& input,
                               const QVariant& context) override {
    results << result;
    inputs << input;
    contexts << context;
  }
};

// The alert window on screen as the application's modal widget, answered from a zero timer.
void answerModalLater(std::function<void(QWidget& window)> answer) {
  QTimer::singleShot(0, qApp, [answer] {
    QWidget* modal = nullptr;
    kvtest::waitUntil([&] {
      modal = QApplication::activeModalWidget();
      return modal && modal->isVisible();
    });
    ASSERT_NE(modal, nullptr);
    answer(*modal);
  });
}

// ---- Layout --------------------------------------------------------------------------------

TEST(KvAlertLayout, ATitleOnlyTopRowIs66HighAndCentresTheTitleOnItsIcon) {
  auto error = KvError::initWithType(KvError::Error);
  error->setTitle(QStringLiteral("Transfer failed"));
  error->setImage(alertPicture(40));
  KvAlert alert(error);
  ASSERT_EQ(alert.singleErrorViews().size(), 1);
  KvSingleErrorView* row = alert.singleErrorViews().constFirst();
  EXPECT_EQ(row->frame().height(), 66);
  EXPECT_EQ(row->frame().topLeft(), QPointF(20, 20));
  const QRectF icon = row->imageView()->frame();
  const QRectF title = row->titleLabel()->frame();
  EXPECT_EQ(icon, QRectF(0, 0, 66, 66));
  EXPECT_NEAR(title.center().y(), icon.center().y(), 1.0);
  EXPECT_EQ(title.x(), 66 + 8);
  // A sub-error with a title alone is still 32 high.
  auto parent = KvError::initWithType(KvError::Error);
  auto sub = KvError::initWithType(0);
  sub->setTitle(QStringLiteral("Cause"));
  parent->addSubError(sub);
  KvAlert nested(parent);
  ASSERT_EQ(nested.singleErrorViews().size(), 2);
  EXPECT_GE(nested.singleErrorViews().at(1)->frame().height(), 32);
  EXPECT_EQ(nested.singleErrorViews().at(0)->frame().height(), 66);  // empty error: minimum row
}

TEST(KvAlertLayout, SubErrorLevelsIndentBy74AndLevelsTwoAndThreeAlike) {
  auto root = KvError::initWithType(KvError::Error);
  root->setTitle(QStringLiteral("Level 0"));
  KvErrorPtr parent = root;
  for (int level = 1; level <= 3; ++level) {
    auto sub = KvError::initWithType(KvError::Warning);
    sub->setTitle(QStringLiteral("Level %1").arg(level));
    sub->setImage(alertPicture(20));
    parent->addSubError(sub);
    parent = sub;
  }
  root->setImage(alertPicture(20));
  KvAlert alert(root);
  const auto& rows = alert.singleErrorViews();
  ASSERT_EQ(rows.size(), 4);
  const double expectedX[] = {0, 74, 148, 148};
  const double expectedSide[] = {66, 32, 32, 32};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows.at(i)->errorLevel(), uint64_t(i));
    EXPECT_EQ(rows.at(i)->imageView()->frame().x(), expectedX[i]);
    EXPECT_EQ(rows.at(i)->imageView()->frame().width(), expectedSide[i]);
    EXPECT_EQ(rows.at(i)->titleLabel()->frame().x(), expectedX[i] + expectedSide[i] + 8);
  }
  // Rows follow each other 8 apart.
  for (int i = 1; i < 4; ++i)
    EXPECT_EQ(rows.at(i)->frame().y(), rows.at(i - 1)->frame().bottom() + 8);
}

TEST(KvAlertLayout, TallContentIsCappedAt300AndScrollsBehindAFadeStrip) {
  auto error = KvError::initWithType(KvError::Error);
  error->setTitle(QStringLiteral("Many problems"));
  QString text;
  for (int i = 0; i < 60; ++i) text += QStringLiteral("The bank answered with a long message. ");
  error->setError_description(text);
  KvAlert alert(error);
  const double buttons = alert.buttonScrollView()->frame().height();
  const double visible = alert.errorScrollView()->frame().height();
  EXPECT_EQ(alert.mainContextView()->frame().height(), 300);
  EXPECT_EQ(visible + buttons, 300);
  EXPECT_GT(alert.errorView()->frame().height(), visible);
  EXPECT_EQ(alert.buttonScrollView()->frame().y(), visible);
  ASSERT_TRUE(alert.scrollAreaFadeOutView()->isVisibleTo(alert.errorScrollView()));
  EXPECT_EQ(alert.scrollAreaFadeOutView()->frame(),
            QRectF(0, visible - 20, alert.errorScrollView()->frame().width(), 20));
  // The strip fades in downward: clear at its top, opaque at its bottom.
  QImage strip(500, 20, QImage::Format_ARGB32_Premultiplied);
  strip.fill(Qt::transparent);
  alert.scrollAreaFadeOutView()->render(&strip);
  EXPECT_LT(strip.pixelColor(250, 1).alpha(), 60);
  EXPECT_GT(strip.pixelColor(250, 18).alpha(), 200);
  EXPECT_LT(strip.pixelColor(250, 1).alpha(), strip.pixelColor(250, 10).alpha());
  // Opaque to its edges, under the scroll bar too: the alert's window is translucent, and a
  // desktop without a compositor shows what nothing paints there as black.
  const QSize size = alert.mainContextView()->size();
  QImage whole(size, QImage::Format_ARGB32_Premultiplied);
  whole.fill(Qt::transparent);
  alert.mainContextView()->render(&whole, QPoint(), QRegion(), QWidget::DrawChildren);
  int clear = 0;
  for (int y = 0; y < size.height(); ++y)
    for (int x = 0; x < size.width(); ++x) clear += whole.pixelColor(x, y).alpha() < 255;
  EXPECT_EQ(clear, 0) << "pixels nothing paints, right column alpha "
                      << whole.pixelColor(size.width() - 3, 40).alpha();
  // Short content: no strip.
  KvAlert small(QStringLiteral("Short"), QStringLiteral("Fits."), true);
  EXPECT_FALSE(small.scrollAreaFadeOutView()->isVisibleTo(small.errorScrollView()));
  EXPECT_LT(small.mainContextView()->frame().height(), 300);
}

TEST(KvAlertLayout, FiveWideButtonsTakeThreeRowsOfWhichTwoShow) {
  auto error = KvError::questionWithInfoText(QStringLiteral("Choose"), QStringLiteral("Which?"));
  for (int i = 0; i < 5; ++i)
    error->addButtonWithNameTargetActionParameterObject(
        QStringLiteral("A rather long answer %1").arg(i), nullptr, [](QObject*, const QVariant&) {},
        QVariant());
  KvAlert alert(error);
  std::set<double> rowsY;
  for (const QPointer<KvButton>& button : alert.buttons()) {
    rowsY.insert(button->frame().y());
    // System-look buttons grow by 6 to each side for their bezel.
    EXPECT_GE(button->frame().x(), 20 - 5 - 6);
    EXPECT_LE(button->frame().right(), 500 - 20 + 5 + 6);
  }
  ASSERT_EQ(rowsY.size(), 3u);
  // Two rows visible: r + 20 + r + 12; the document holds all three.
  const double visible = alert.buttonScrollView()->frame().height();
  const double rowHeight = (visible - 32) / 2;
  EXPECT_GE(rowHeight, 22);
  EXPECT_EQ(alert.buttonView()->frame().height(),
            std::round(2 * (rowHeight + 12) + rowHeight + 20));
  EXPECT_EQ(*std::next(rowsY.begin()), 6 + rowHeight + 12);
  // The first button is rightmost in the first row.
  EXPECT_EQ(alert.buttons().constFirst()->frame().y(), 6);
}

TEST(KvAlertLayout, ButtonsTitlesAndIconsFollowTheError) {
  struct Case {
    qint32 type;
    const char* titleKey;
  };
  const Case cases[] = {{32, "_ERROR"},    {8, "_INFORMATION"}, {16, "_WARNING"},
                        {64, "_QUESTION"}, {0, nullptr},        {5, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    auto error = KvError::initWithType(c.type);
    error->setTitle(QStringLiteral("Title"));
    KvAlert alert(error);
    EXPECT_EQ(alert.windowTitle(), c.titleKey ? kvp::tr(c.titleKey) : QString());
    // Without definitions: one OK button answering Return.
    ASSERT_EQ(alert.buttons().size(), 1);
    EXPECT_EQ(alert.buttons().constFirst()->text(), kvp::tr("_OK"));
    EXPECT_EQ(alert.buttons().constFirst()->keyEquivalent(), QStringLiteral("\r"));
    // The four kinds with a picture draw their shipped icon, greyed for the alert.
    KvImageView* icon = alert.singleErrorViews().constFirst()->imageView();
    if (c.type == 0 || c.type == 5) {
      EXPECT_EQ(icon, nullptr);
    } else {
      ASSERT_NE(icon, nullptr);
      ASSERT_NE(icon->svgData(), nullptr);
      EXPECT_EQ(icon->svgData()->borderColor(), KvColor::grayColor().systemColor());
    }
  }
}

TEST(KvAlertLayout, AnInformationWithoutItsSvgShowsTheBitmapSignInfo) {
  // A resources folder with the bitmap and without "alert_info.svg".
  QTemporaryDir folder;
  const QString real = kvp::Bundle::resourcesFolder();
  for (const char* sub : {"/localization", "/themes"})
    QFile::link(real + QLatin1String(sub), folder.path() + QLatin1String(sub));
  ASSERT_TRUE(QDir().mkpath(folder.path() + QStringLiteral("/images")));
  const QImage sign = alertPicture(24);
  ASSERT_TRUE(sign.save(folder.path() + QStringLiteral("/images/sign_info.png")));
  kvp::Bundle::setResourcesFolderForTesting(folder.path());
  // An icon read by an earlier alert would still be served from the cache.
  SVGCache::sharedSVGCache().removeCacheObjectForKey(QStringLiteral("svg/alert_info.svg"));
  auto error = KvError::informationWithTitleDescription(QStringLiteral("Done"), QString());
  KvAlert alert(error);
  kvp::Bundle::setResourcesFolderForTesting(QString());
  KvImageView* icon = alert.singleErrorViews().constFirst()->imageView();
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->svgData(), nullptr);
  EXPECT_EQ(icon->image().size(), QSize(24, 24));
}

TEST(KvAlertLayout, PlainFieldsLabelsAndSecureFields) {
  KvAlert alert(QStringLiteral("Account"), QStringLiteral("Name it."), true, nullptr, QVariant(), 2,
                {true, false}, QStringLiteral("preset"), 0, QStringLiteral("hint"), 0);
  ASSERT_EQ(alert.textFields().size(), 2);
  // A secure field is never preset nor hinted.
  auto* secure = dynamic_cast<KvOsxSecureTextField*>(alert.textFields().at(0).data());
  ASSERT_NE(secure, nullptr);
  EXPECT_TRUE(secure->text().isEmpty());
  EXPECT_TRUE(secure->placeholderText().isEmpty());
  EXPECT_EQ(dynamic_cast<KvOsxSecureTextField*>(alert.textFields().at(1).data()), nullptr);
  // A plain field at the preset index would take both.
  KvAlert plain(QStringLiteral("Account"), QString(), true, nullptr, QVariant(), 2, {},
                QStringLiteral("preset"), 1, QStringLiteral("hint"), 1);
  EXPECT_EQ(plain.textForTextField(1), QStringLiteral("preset"));
  EXPECT_EQ(plain.textFields().at(1)->placeholderText(), QStringLiteral("hint"));
  EXPECT_TRUE(plain.textForTextField(0).isEmpty());
  EXPECT_TRUE(plain.textForTextField(5).isNull());
  // Only the second field has a label, shown above it.
  plain.setDescriptionStringForTextField(QStringLiteral("IBAN"), 1);
  plain.setDescriptionStringForTextField(QStringLiteral("ignored"), 7);
  plain.myLayout();
  EXPECT_FALSE(plain.textFieldLabels().at(0)->isVisibleTo(plain.errorView()));
  ASSERT_TRUE(plain.textFieldLabels().at(1)->isVisibleTo(plain.errorView()));
  const QRectF label = plain.textFieldLabels().at(1)->frame();
  const QRect second = plain.textFields().at(1)->geometry();
  EXPECT_EQ(label.x(), 20);
  EXPECT_EQ(second.y(), int(label.bottom() + 4));
  EXPECT_GT(label.y(), plain.textFields().at(0)->geometry().bottom());
}

TEST(KvAlertLayout, PopUpItemsAreSortedAndThePreselectionInRangeHolds) {
  const QMap<qint64, QString> items{
      {0, QStringLiteral("Savings")}, {1, QStringLiteral("Cash")}, {2, QStringLiteral("Giro")}};
  KvAlert alert(QStringLiteral("Account"), QString(), items, 2, nullptr, QVariant());
  ASSERT_NE(alert.popUpButton(), nullptr);
  EXPECT_EQ(alert.popUpButton()->titleOfSelectedItem(), QStringLiteral("Giro"));
  KvAlert outOfRange(QStringLiteral("Account"), QString(), items, 3, nullptr, QVariant());
  EXPECT_NE(outOfRange.popUpButton()->titleOfSelectedItem(), QStringLiteral("Giro"));
  // Two buttons: OK and Cancel.
  EXPECT_EQ(alert.buttons().size(), 2);
}

// ---- Results -------------------------------------------------------------------------------

class KvAlertResults : public ::testing::Test {
 protected:
  void SetUp() override {
    holder = std::make_unique<KvView>(QRectF(0, 0, 600, 400));
    holder->show();
  }
  std::unique_ptr<KvView> holder;
};

TEST_F(KvAlertResults, TheDelegateGetsTheFieldTextAListOrTheTagAndCancelGivesOne) {
  AlertAnswers answers;
  auto one =
      std::make_shared<KvAlert>(QStringLiteral("Name"), QString(), true, &answers, QVariant(7), 1);
  one->setTextForTextField(QStringLiteral("Rent"), 0);
  one->showForWindow(holder.get());
  ASSERT_TRUE(one->isShown());
  one->buttons().at(0)->click();
  auto two =
      std::make_shared<KvAlert>(QStringLiteral("Names"), QString(), true, &answers, QVariant(8), 2);
  two->setTextForTextField(QStringLiteral("a"), 0);
  two->setTextForTextField(QStringLiteral("b"), 1);
  two->showForWindow(holder.get());
  two->buttons().at(0)->click();
  auto popUp = std::make_shared<KvAlert>(
      QStringLiteral("Pick"), QString(),
      QMap<qint64, QString>{{0, QStringLiteral("y")}, {1, QStringLiteral("x")}}, 1, &answers,
      QVariant(9));
  popUp->showForWindow(holder.get());
  popUp->buttons().at(0)->click();
  auto cancelled =
      std::make_shared<KvAlert>(QStringLiteral("Name"), QString(), true, &answers, QVariant(10), 1);
  cancelled->setTextForTextField(QStringLiteral("typed"), 0);
  cancelled->showForWindow(holder.get());
  cancelled->buttons().at(1)->click();
  EXPECT_FALSE(cancelled->isShown());
  EXPECT_EQ(answers.results, (QList<int>{0, 0, 0, 1}));
  EXPECT_EQ(answers.inputs.at(0).typeId(), QMetaType::QString);
  EXPECT_EQ(answers.inputs.at(0).toString(), QStringLiteral("Rent"));
  EXPECT_EQ(answers.inputs.at(1).toStringList(), (QStringList{"a", "b"}));
  EXPECT_EQ(answers.inputs.at(2).toLongLong(), 1);
  EXPECT_FALSE(answers.inputs.at(3).isValid());
  EXPECT_EQ(answers.contexts, (QVariantList{7, 8, 9, 10}));
}

TEST_F(KvAlertResults, AQueueShowsAlertsInOrderAndDeliversByMode) {
  struct Case {
    int mode;
    QString first;
    QString second;
    QVariant expected;
  };
  const Case cases[] = {
      {0, QStringLiteral("x"), QStringLiteral("y"), QVariant()},
      {1, QStringLiteral("x"), QStringLiteral("y"), QVariant(QStringLiteral("x"))},
      {2, QStringLiteral("x"), QString(), QVariant(QStringList{QStringLiteral("x"), QString()})},
      {3, QStringLiteral("x"), QStringLiteral("y"),
       QVariant(QStringList{QStringLiteral("x"), QStringLiteral("y")})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    KvCUserDialogManager manager;
    QObject target;
    QVariantList delivered;
    QStringList order;
    auto makeAlert = [&](const QString& name) {
      auto alert = std::make_shared<KvAlert>(name, QString(), true, nullptr, QVariant(), 2);
      alert->setSheetHolderWindow(holder.get());
      alert->setDialogResultMode(c.mode);
      alert->setDialogResultTarget(&target);
      alert->setDialogUserInfo(name);
      alert->setDialogResultAction([&](const QVariant& result, const QVariant& info) {
        delivered << result;
        order << info.toString();
      });
      alert->setDialogCancelAction(
          [&](const QVariant& info) { order << "cancel " + info.toString(); });
      return alert;
    };
    auto first = makeAlert(QStringLiteral("first"));
    auto second = makeAlert(QStringLiteral("second"));
    ASSERT_TRUE(first->runWithDialogManager(&manager));
    ASSERT_TRUE(second->runWithDialogManager(&manager));
    EXPECT_TRUE(first->isShown());
    EXPECT_FALSE(second->isShown());  // waits its turn
    first->setTextForTextField(c.first, 0);
    first->setTextForTextField(c.second, 1);
    first->buttons().at(0)->click();
    EXPECT_TRUE(second->isShown());
    second->buttons().at(1)->click();
    EXPECT_EQ(order, (QStringList{"first", "cancel second"}));
    ASSERT_EQ(delivered.size(), 1);
    if (c.expected.isValid()) {
      EXPECT_EQ(delivered.at(0), c.expected);
    } else {
      EXPECT_FALSE(delivered.at(0).isValid());
    }
    EXPECT_FALSE(manager.areThereDisplayedDialogs());
  }
}

TEST_F(KvAlertResults, ADefinitionButtonRunsItsOwnActionAndTheQueueMovesOn) {
  KvCUserDialogManager manager;
  QObject owner;
  QVariantList custom;
  AlertAnswers answers;
  int resultCalls = 0;
  auto error = KvError::questionWithInfoText(QStringLiteral("Retry?"), QString());
  error->addButtonWithNameTargetActionParameterObject(
      QStringLiteral("Retry"), &owner,
      [&](QObject* target, const QVariant& parameter) {
        EXPECT_EQ(target, &owner);
        custom << parameter;
      },
      QVariant(42));
  auto alert = std::make_shared<KvAlert>(error);
  alert->setDelegate(&answers);
  alert->setSheetHolderWindow(holder.get());
  alert->setDialogResultTarget(&owner);
  alert->setDialogResultAction([&](const QVariant&, const QVariant&) { ++resultCalls; });
  alert->setDialogCancelAction([&](const QVariant&) { ++resultCalls; });
  auto next = std::make_shared<KvAlert>(QStringLiteral("Next"), QString(), true);
  next->setSheetHolderWindow(holder.get());
  ASSERT_TRUE(alert->runWithDialogManager(&manager));
  ASSERT_TRUE(next->runWithDialogManager(&manager));
  ASSERT_EQ(alert->buttons().size(), 1);
  alert->buttons().at(0)->click();
  EXPECT_EQ(custom, QVariantList{42});
  EXPECT_EQ(resultCalls, 0);
  EXPECT_TRUE(answers.results.isEmpty());
  EXPECT_TRUE(next->isShown());
  next->buttons().at(0)->click();
  EXPECT_FALSE(manager.areThereDisplayedDialogs());
  // A nil manager refuses.
  EXPECT_FALSE(std::make_shared<KvAlert>(error)->runWithDialogManager(nullptr));
}

TEST_F(KvAlertResults, AShownSheetKeepsItselfAliveUntilItCloses) {
  std::weak_ptr<KvAlert> watch;
  {
    auto alert = std::make_shared<KvAlert>(QStringLiteral("Kept"), QString(), true);
    alert->showForWindow(holder.get());
    watch = alert;
  }
  ASSERT_FALSE(watch.expired());
  EXPECT_FALSE(watch.lock()->isModal());
  watch.lock()->buttons().at(0)->click();
  EXPECT_TRUE(kvtest::waitUntil([&] { return watch.expired(); }));
}

TEST_F(KvAlertResults, ASheetWhoseWindowWentFollowsThemesSafelyAndLetsGo) {
  std::weak_ptr<KvAlert> watch;
  {
    auto alert = std::make_shared<KvAlert>(QStringLiteral("Orphaned"), QString(), true);
    alert->showForWindow(holder.get());
    watch = alert;
  }
  // The window the sheet was shown on closes for good and takes the sheet's views along.
  holder.reset();
  ASSERT_FALSE(watch.expired());
  EXPECT_EQ(watch.lock()->window(), nullptr);
  KvColor::reloadKavaroColors();
  EXPECT_TRUE(kvtest::waitUntil([&] { return watch.expired(); }));
}

// A window that closes while its sheet waits for an answer (a merge window ending its run under
// the run's last alert) leaves the sheet standing as a window of its own, still to be answered;
// a window destroyed without closing takes its sheet along, and the queue answers it as
// cancelled and moves on instead of waiting for it for ever.
TEST_F(KvAlertResults, ASheetOutlivesTheWindowThatClosesUnderItAndTheQueueMovesOn) {
  auto other = std::make_unique<KvView>(QRectF(0, 0, 500, 300));
  other->show();
  KvView third(QRectF(0, 0, 400, 200));
  third.show();
  KvCUserDialogManager manager;
  QObject target;
  QStringList order;
  auto make = [&](const QString& name, QWidget* window) {
    auto alert = std::make_shared<KvAlert>(name, QString(), true);
    alert->setSheetHolderWindow(window);
    alert->setDialogResultTarget(&target);
    alert->setDialogUserInfo(name);
    alert->setDialogResultAction(
        [&](const QVariant&, const QVariant& info) { order << info.toString(); });
    alert->setDialogCancelAction(
        [&](const QVariant& info) { order << "cancel " + info.toString(); });
    return alert;
  };
  auto finished = make(QStringLiteral("finished"), holder.get());
  auto next = make(QStringLiteral("next"), other.get());
  auto last = make(QStringLiteral("last"), &third);
  for (const auto& alert : {finished, next, last})
    ASSERT_TRUE(alert->runWithDialogManager(&manager));
  ASSERT_TRUE(finished->isShown());

  holder->close();
  holder.reset();
  ASSERT_NE(finished->window(), nullptr);
  EXPECT_TRUE(finished->isShown());
  EXPECT_EQ(finished->window()->parentWidget(), nullptr);
  finished->buttons().at(0)->click();
  ASSERT_TRUE(next->isShown());

  other.reset();
  EXPECT_EQ(next->window(), nullptr);
  ASSERT_TRUE(last->isShown());
  last->buttons().at(0)->click();
  EXPECT_EQ(order, (QStringList{"finished", "cancel next", "last"}));
  EXPECT_FALSE(manager.areThereDisplayedDialogs());
}

TEST_F(KvAlertResults, AClosedAlertTakesAllItsWidgetsAlong) {
  // A widget left without a parent outlives its alert as a hidden window of its own. Short
  // content keeps the fade view out of the layout; long content puts it in.
  const QString longText = QString(QStringLiteral("A line of text that wraps. ")).repeated(400);
  for (const QString& description : {QString(), longText}) {
    SCOPED_TRACE(description.size());
    // Widgets of earlier cases may still be queued for deletion: only new ones count.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QWidgetList existing = QApplication::allWidgets();
    const std::set<QWidget*> before(existing.cbegin(), existing.cend());
    std::weak_ptr<KvAlert> watch;
    {
      auto alert = std::make_shared<KvAlert>(QStringLiteral("Gone"), description, true);
      alert->showForWindow(holder.get());
      EXPECT_EQ(alert->scrollAreaFadeOutView()->isVisible(), !description.isEmpty());
      watch = alert;
    }
    ASSERT_FALSE(watch.expired());
    watch.lock()->buttons().at(0)->click();
    ASSERT_TRUE(kvtest::waitUntil([&] { return watch.expired(); }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::vector<QWidget*> left;
    for (QWidget* widget : QApplication::allWidgets())
      if (!before.contains(widget)) left.push_back(widget);
    EXPECT_TRUE(left.empty()) << left.size() << " widgets outlive the alert";
  }
}

// Return takes the default button and Escape the way out on every kind of alert, wherever the
// focus is, with the keys going through the alert's window as the window system sends them; a
// prompt has the focus in its first field as it shows.
TEST_F(KvAlertResults, EveryAlertTakesReturnEscapeAndCtrlWWhereverTheFocusIs) {
  enum Focus { AsShown, OnField, OnOtherButton };
  struct Case {
    const char* name;
    std::function<std::shared_ptr<KvAlert>(QStringList& log, AlertAnswers& answers)> make;
    Focus focus;
    Qt::Key key;
    QString expected;  // what the log or the delegate's answer shows
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
  };
  const auto error = [](QStringList&, AlertAnswers&) {
    return std::make_shared<KvAlert>(KvError::errorWithTitleDescription(
        QStringLiteral("Wrong password"), QStringLiteral("The password is wrong.")));
  };
  // An error whose buttons name no keys (a retry question), its OK not first.
  const auto retry = [](QStringList& log, AlertAnswers&) {
    KvErrorPtr e = KvError::errorWithTitleDescription(QStringLiteral("Failed"), QString());
    e->addButtonWithNameTargetActionParameterObject(
         QStringLiteral("Details"), nullptr,
         [&log](QObject*, const QVariant&) { log << "details"; }, QVariant())
        ->setMode(KvErrorButtonDefinition::ActionButton);
    e->addOkButtonWithTitle(QStringLiteral("Retry"))->setAction([&log](QObject*, const QVariant&) {
      log << "retry";
    });
    e->addButtonWithNameTargetActionParameterObject(
        kvp::tr("_CANCEL"), nullptr, [&log](QObject*, const QVariant&) { log << "cancel"; },
        QVariant());
    return std::make_shared<KvAlert>(e);
  };
  // A banking error with its one button added as a plain button (no mode, no key named): the
  // lone button takes Return and keypad Enter as well as Escape.
  const auto lone = [](QStringList& log, AlertAnswers&) {
    KvErrorPtr e =
        KvError::errorWithTitleDescription(QStringLiteral("HBCI(9941) - TAN ungueltig"), QString());
    e->addButtonWithNameTargetActionParameterObject(
        kvp::tr("_OK"), nullptr, [&log](QObject*, const QVariant&) { log << "ok"; }, QVariant());
    return std::make_shared<KvAlert>(e);
  };
  // Two plain buttons, the way out first: Return takes the other one.
  const auto cancelFirst = [](QStringList& log, AlertAnswers&) {
    KvErrorPtr e = KvError::errorWithTitleDescription(QStringLiteral("Failed"), QString());
    e->addButtonWithNameTargetActionParameterObject(
        kvp::tr("_CANCEL"), nullptr, [&log](QObject*, const QVariant&) { log << "cancel"; },
        QVariant());
    e->addButtonWithNameTargetActionParameterObject(
        QStringLiteral("Retry"), nullptr, [&log](QObject*, const QVariant&) { log << "retry"; },
        QVariant());
    return std::make_shared<KvAlert>(e);
  };
  const auto question = [](QStringList&, AlertAnswers& answers) {
    return std::make_shared<KvAlert>(QStringLiteral("Sure?"), QString(), true, &answers);
  };
  // An information with its Close (Return) and an offer beside it (a similar order): Close is
  // also its way out.
  const auto told = [](QStringList& log, AlertAnswers&) {
    KvErrorPtr e = KvError::informationWithTitleDescription(QStringLiteral("Carried out"),
                                                            QStringLiteral("At 12:00."));
    e->addButtonWithNameTargetActionParameterObject(
         kvp::tr("_CLOSE"), nullptr, [&log](QObject*, const QVariant&) { log << "close"; },
         QVariant())
        ->setKeyEquivalent(QStringLiteral("\r"));
    e->addButtonWithNameTargetActionParameterObject(
        QStringLiteral("Similar Order"), nullptr,
        [&log](QObject*, const QVariant&) { log << "similar"; }, QVariant());
    return std::make_shared<KvAlert>(e);
  };
  const auto prompt = [](QStringList&, AlertAnswers& answers) {
    return std::make_shared<KvAlert>(QStringLiteral("Password"), QString(), true, &answers,
                                     QVariant(), 1, QList<bool>{false});
  };
  const Case cases[] = {
      {"error, return", error, AsShown, Qt::Key_Return, "closed"},
      {"error, enter", error, AsShown, Qt::Key_Enter, "closed"},
      {"error, escape", error, AsShown, Qt::Key_Escape, "closed"},
      {"retry error, return", retry, AsShown, Qt::Key_Return, "retry"},
      {"retry error, return on another button", retry, OnOtherButton, Qt::Key_Return, "retry"},
      {"retry error, escape", retry, AsShown, Qt::Key_Escape, "cancel"},
      {"lone plain button, return", lone, AsShown, Qt::Key_Return, "ok"},
      {"lone plain button, enter", lone, AsShown, Qt::Key_Enter, "ok"},
      {"lone plain button, escape", lone, AsShown, Qt::Key_Escape, "ok"},
      {"cancel first, return", cancelFirst, AsShown, Qt::Key_Return, "retry"},
      {"cancel first, escape", cancelFirst, AsShown, Qt::Key_Escape, "cancel"},
      {"question, return", question, AsShown, Qt::Key_Return, "0"},
      {"question, escape", question, AsShown, Qt::Key_Escape, "1"},
      {"prompt, typed then return", prompt, AsShown, Qt::Key_Return, "0:typed"},
      {"prompt, escape", prompt, OnField, Qt::Key_Escape, "1"},
      {"prompt, return on the cancel button", prompt, OnOtherButton, Qt::Key_Return, "0:"},
      {"error, ctrl+w", error, AsShown, Qt::Key_W, "closed", Qt::ControlModifier},
      {"lone plain button, ctrl+w", lone, AsShown, Qt::Key_W, "ok", Qt::ControlModifier},
      {"question, ctrl+w", question, AsShown, Qt::Key_W, "1", Qt::ControlModifier},
      {"information with an offer, return", told, AsShown, Qt::Key_Return, "close"},
      {"information with an offer, escape", told, AsShown, Qt::Key_Escape, "close"},
      {"information with an offer, ctrl+w", told, AsShown, Qt::Key_W, "close", Qt::ControlModifier},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QStringList log;
    AlertAnswers answers;
    std::shared_ptr<KvAlert> alert = c.make(log, answers);
    alert->showForWindow(holder.get());
    ASSERT_TRUE(alert->isShown());
    QWidget* window = alert->window();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QWindow* handle = window->windowHandle();
    if (!alert->textFields().isEmpty()) {
      // The first field has the focus as the prompt shows: typing at once lands there.
      EXPECT_EQ(QApplication::focusWidget(), alert->textFields().constFirst());
      if (c.focus == AsShown)
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("typed"));
    }
    if (c.focus == OnField) alert->textFields().constFirst()->setFocus();
    if (c.focus == OnOtherButton) {
      for (const QPointer<KvButton>& button : alert->buttons())
        if (button && !button->isDefaultButton()) button->setFocus();
    }
    QTest::keyClick(handle, c.key, c.modifiers);
    EXPECT_TRUE(kvtest::waitUntil([&] { return !alert->isShown(); }));
    QString got = log.join(',');
    if (got.isEmpty() && !answers.results.isEmpty()) {
      got = QString::number(answers.results.constFirst());
      if (answers.inputs.constFirst().isValid())
        got += QLatin1Char(':') + answers.inputs.constFirst().toString();
    }
    if (got.isEmpty() && !alert->isShown()) got = QStringLiteral("closed");
    EXPECT_EQ(got, c.expected);
    if (alert->isShown()) alert->close();
  }
}

// One default per alert: Return presses the button the focus ring starts on, so Space does the
// same, and Escape the way out. In a question where a choice deletes, discards, sends or
// overwrites, all three keep: the default is the button that keeps, whatever key a caller gave
// the other one and in whatever order the buttons came.
TEST_F(KvAlertResults, ReturnSpaceAndEscapeKeepWhereAChoiceDestroys) {
  using Role = KvErrorButtonDefinition::Role;
  struct Choice {
    const char* title;
    Role role = KvErrorButtonDefinition::Ordinary;
    QString key = {};       // the key equivalent the caller names
    bool hasAction = true;  // a button without an action only closes: the way out
    int mode = KvErrorButtonDefinition::ActionButton;
  };
  struct Shape {
    const char* name;
    QList<Choice> choices;  // empty: a plain OK/Cancel alert
    Role okRole = KvErrorButtonDefinition::Ordinary;
    const char* onReturnAndSpace;  // the log after Return, and after Space
    const char* onEscape;
  };
  const QString ret = QStringLiteral("\r");
  const QString esc = QString(QChar(27));
  const Role destroys = KvErrorButtonDefinition::Destructive;
  const Role keeps = KvErrorButtonDefinition::Keeps;
  const Shape shapes[] = {
      // The list's "−": Delete named for Return by its caller.
      {"entry deletion", {{"Delete", destroys, ret}, {"Cancel", {}, esc}}, {}, "Cancel", "Cancel"},
      // The sidebar's "−": Delete first, no key named.
      {"account deletion", {{"Delete", destroys}, {"Cancel", {}, esc}}, {}, "Cancel", "Cancel"},
      // The transfer partners' question: Cancel first, every other choice deletes.
      {"transfer partners",
       {{"Cancel", {}, esc}, {"None", destroys}, {"All", destroys}, {"Smart", destroys, ret}},
       {},
       "Cancel",
       "Cancel"},
      // Characters SEPA cannot carry: back to the form is the default and the way out.
      {"sepa characters",
       {{"Send Anyway", destroys}, {"Replace"}, {"Edit", {}, {}, false}},
       {},
       "Edit",
       "Edit"},
      // Orders in doubt: the choice that removes the record named for Return by its caller.
      {"orders in doubt",
       {{"I Will Check", destroys, ret}, {"Remind Me Next Time", {}, {}, false}},
       {},
       "Remind Me Next Time",
       "Remind Me Next Time"},
      // Text not taken at quit: back to the field keeps; Escape is the way out.
      {"refused text at quit",
       {{"Correct", keeps}, {"Discard", destroys}, {"Cancel"}},
       {},
       "Correct",
       "Cancel"},
      // A caller that gives Escape to the destroying choice: it is taken away.
      {"escape on delete",
       {{"Delete", destroys, esc}, {"Keep", {}, {}, false}},
       {},
       "Keep",
       "Keep"},
      // A plain alert whose OK overwrites.
      {"overwrite", {}, destroys, "1", "1"},
      // Nothing destroys: Return and Space press the named default, Escape the way out.
      {"plain question", {}, {}, "0", "1"},
      {"generate", {{"Generate", {}, ret}, {"Cancel", {}, esc}}, {}, "Generate", "Cancel"},
      {"retry",
       {{"Details"}, {"Retry", {}, {}, true, KvErrorButtonDefinition::OkButton}, {"Cancel"}},
       {},
       "Retry",
       "Cancel"},
  };
  for (const Shape& shape : shapes) {
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space, Qt::Key_Escape}) {
      SCOPED_TRACE(std::string(shape.name) + (key == Qt::Key_Return  ? ", return"
                                              : key == Qt::Key_Space ? ", space"
                                                                     : ", escape"));
      QStringList log;
      AlertAnswers answers;
      std::shared_ptr<KvAlert> alert;
      if (shape.choices.isEmpty()) {
        alert = std::make_shared<KvAlert>(QStringLiteral("Sure?"), QString(), true, &answers);
        alert->setRoleOfButton(alert->okButton(), shape.okRole);
      } else {
        KvErrorPtr question = KvError::questionWithInfoText(QStringLiteral("Sure?"), QString());
        for (const Choice& choice : shape.choices) {
          const QString title = QString::fromUtf8(choice.title);
          KvErrorButtonDefinition::Action action;
          if (choice.hasAction) action = [&log, title](QObject*, const QVariant&) { log << title; };
          auto button =
              question->addButtonWithNameTargetActionParameterObject(title, nullptr, action, {});
          button->setMode(choice.mode);
          button->setRole(choice.role);
          if (!choice.key.isEmpty()) button->setKeyEquivalent(choice.key);
        }
        alert = std::make_shared<KvAlert>(question);
        for (const QPointer<KvButton>& button : alert->buttons())
          if (button && button->actionName() == QLatin1String("cancelButtonAction"))
            QObject::connect(button, &QAbstractButton::clicked, alert.get(),
                             [&log, title = button->text()] { log << title; });
      }
      alert->showForWindow(holder.get());
      ASSERT_TRUE(alert->isShown());
      QWidget* window = alert->window();
      ASSERT_TRUE(QTest::qWaitForWindowActive(window));
      KvButton* ring = alert->defaultButton();
      ASSERT_TRUE(ring);
      ASSERT_TRUE(kvtest::waitUntil([&] { return QApplication::focusWidget() == ring; }))
          << "the focus is not on the default " << ring->text().toStdString();
      for (const QPointer<KvButton>& button : alert->buttons()) {
        if (!button || alert->roleOfButton(button) != destroys) continue;
        EXPECT_FALSE(button->isDefaultButton()) << button->text().toStdString();
        EXPECT_TRUE(button->keyEquivalent().isEmpty()) << button->text().toStdString();
      }
      QTest::keyClick(window->windowHandle(), key);
      EXPECT_TRUE(kvtest::waitUntil([&] { return !alert->isShown(); }));
      QString got = log.join(',');
      if (got.isEmpty() && !answers.results.isEmpty())
        got = QString::number(answers.results.constFirst());
      EXPECT_EQ(got,
                QString::fromUtf8(key == Qt::Key_Escape ? shape.onEscape : shape.onReturnAndSpace));
      if (alert->isShown()) alert->close();
    }
  }
}

// ---- Every question in the code ------------------------------------------------------------

// Where the program's code offers a choice in an alert: each button added to an error's question
// (directly or through a helper that adds answers), each button made for an alert, and each plain
// alert with more than OK (its OK). An alert built from an error is no site of its own (its
// buttons are); one with OK only tells and offers no choice.
struct AlertSite {
  QString id;  // file:function:title key (or the name's expression)
  KvErrorButtonDefinition::Role role = KvErrorButtonDefinition::Ordinary;  // as the code gives it
};

// The arguments of the call whose '(' ends at `open`, split at the commas outside brackets and
// strings; `end` receives the index after its ')'.
QStringList callArguments(const QString& code, qsizetype open, qsizetype* end) {
  QStringList parts;
  QString current;
  int depth = 1;
  bool inString = false;
  qsizetype i = open;
  for (; i < code.size() && depth > 0; ++i) {
    const QChar c = code.at(i);
    if (inString) {
      current += c;
      if (c == QLatin1Char('\\') && i + 1 < code.size())
        current += code.at(++i);
      else if (c == QLatin1Char('"'))
        inString = false;
      continue;
    }
    if (c == QLatin1Char('"')) inString = true;
    if (QStringLiteral("([{").contains(c)) ++depth;
    if (QStringLiteral(")]}").contains(c) && --depth == 0) break;
    if (c == QLatin1Char(',') && depth == 1) {
      parts << current.trimmed();
      current.clear();
      continue;
    }
    current += c;
  }
  parts << current.trimmed();
  *end = i + 1;
  return parts;
}

QList<AlertSite> alertSitesInCode() {
  static const QRegularExpression call(QStringLiteral(
      R"(\b(addButtonWithName\w*|createButton|addAnswerButton|make_shared<KvAlert>|)"
      R"(make_unique<KvAlert>|KvAlert::showWithTitleDescription\w*)\s*\(|:\s*KvAlert\s*\()"));
  // A function's first line: a type or name at the start of a line, up to the name before '('.
  static const QRegularExpression function(
      QStringLiteral(R"(^(?!namespace|using|static_assert|struct|class|enum|template|typedef))"
                     R"([A-Za-z_][^;=\n]*?(\w+)\()"),
      QRegularExpression::MultilineOption);
  static const QRegularExpression definition(QStringLiteral(R"(^[A-Za-z].*\w::$)"));
  static const QRegularExpression key(QStringLiteral(R"re("(_[A-Z0-9_]+)")re"));
  static const QRegularExpression name(QStringLiteral(R"(^[\w:]+)"));
  QList<AlertSite> sites;
  for (const sourcescan::SourceFile& file : sourcescan::sourceFiles()) {
    // The alert itself and the error's own buttons are where the roles are kept, not offered.
    if (!file.name.endsWith(QLatin1String(".cpp")) || file.name == QLatin1String("KvAlert.cpp") ||
        file.name == QLatin1String("KvError.cpp"))
      continue;
    const QString& code = file.code;
    QList<QRegularExpressionMatch> calls;
    for (auto it = call.globalMatch(code); it.hasNext();) {
      const QRegularExpressionMatch m = it.next();
      const qsizetype lineStart = code.lastIndexOf(QLatin1Char('\n'), m.capturedStart()) + 1;
      if (!definition.match(code.mid(lineStart, m.capturedStart() - lineStart)).hasMatch())
        calls << m;
    }
    if (calls.isEmpty()) continue;
    QList<std::pair<qsizetype, QString>> functions;  // where each function starts, its name
    for (auto it = function.globalMatch(code); it.hasNext();) {
      const QRegularExpressionMatch m = it.next();
      functions.append({m.capturedStart(), m.captured(1)});
    }
    for (qsizetype n = 0; n < calls.size(); ++n) {
      const QRegularExpressionMatch& m = calls.at(n);
      const QString callee = m.captured(1).isEmpty() ? QStringLiteral("KvAlert") : m.captured(1);
      qsizetype end = 0;
      const QStringList arguments = callArguments(code, m.capturedEnd(), &end);
      const bool plainAlert =
          callee.contains(QLatin1String("KvAlert")) && !callee.contains(QLatin1String("showWith"));
      if (plainAlert && arguments.size() == 1) continue;  // from an error: its buttons count
      if (plainAlert && arguments.size() >= 3 && arguments.at(2) == QLatin1String("false"))
        continue;                                                                  // OK only
      if (callee == QLatin1String("KvAlert::showWithTitleDescription")) continue;  // OK only
      const QString joined = arguments.join(QLatin1Char(','));
      QString title = key.match(joined).captured(1);
      if (title.isEmpty())
        title = name.match(arguments.value(callee == QLatin1String("addAnswerButton") ? 1 : 0))
                    .captured(0);
      QString in = QStringLiteral("?");
      for (const auto& [start, functionName] : functions)
        if (start < m.capturedStart()) in = functionName;
      qsizetype functionEnd = code.indexOf(QStringLiteral("\n}\n"), m.capturedStart());
      if (functionEnd < 0) functionEnd = code.size();
      const qsizetype next = n + 1 < calls.size() ? calls.at(n + 1).capturedStart() : code.size();
      const QString own =
          code.mid(m.capturedStart(), std::min(next, functionEnd) - m.capturedStart());
      AlertSite site{file.name + QLatin1Char(':') + in + QLatin1Char(':') + title};
      if (own.contains(QLatin1String("::Destructive")) ||
          code.mid(m.capturedStart(), functionEnd - m.capturedStart())
              .contains(QLatin1String("markChoicesDestructive(")))
        site.role = KvErrorButtonDefinition::Destructive;
      else if (own.contains(QLatin1String("::Keeps")))
        site.role = KvErrorButtonDefinition::Keeps;
      sites << site;
    }
  }
  return sites;
}

// Every choice the program's questions offer, found in its code, has the role of what it does:
// a choice that deletes, discards, sends or overwrites says so, so that the alert keeps Return,
// Space and Escape off it (the test above holds the alert to that for every shape of question).
// A new question is classified here before it passes; a row whose question went fails too.
TEST(KvAlertSites, EveryChoiceInTheCodeThatDestroysSaysSo) {
  constexpr auto D = KvErrorButtonDefinition::Destructive;
  constexpr auto K = KvErrorButtonDefinition::Keeps;
  constexpr auto O = KvErrorButtonDefinition::Ordinary;
  // What each choice does: D deletes, discards, sends or overwrites; K keeps everything as it is
  // (the default beside a D); O anything else.
  const std::map<QString, KvErrorButtonDefinition::Role> classified = {
      {"KvAccountOrdersStockGuiCtrlDeletion.cpp:askToDeleteSelectedElementForNonPinTanMethod:_"
       "DELETE",
       D},
      {"KvAccountsSectionGuiCtrlCommands.cpp:deletionQuestionForElements:_DELETE", D},
      {"KvAnalysesListDatasource.cpp:deleteQuestionForObjects:_DELETE", D},
      {"KvCAutoAssignContactManager.cpp:assignContactToEntriesError:button", O},
      {"KvCCategoryImportManager.cpp:importFoundCategories:_MERGE_GUI_BUTTONTITLE_MERGE", O},
      {"KvCCategoryImportManager.cpp:importFoundCategories:_MERGE_GUI_BUTTONTITLE_NOTMERGE", O},
      {"KvCOrdersInDoubt.cpp:reminder:_ORDERS_IN_DOUBT_CONFIRM", D},
      {"KvCOrdersInDoubt.cpp:reminder:_ORDERS_IN_DOUBT_LATER", O},
      {"KvCTransactionsManagerMerge.cpp:askMergeQuestion:name", O},
      {"KvCTransactionsManagerRecurringQuestions.cpp:addAnswerButton:name", O},
      {"KvCTransactionsManagerRecurringQuestions.cpp:askRecurringAddSplitQuestionForEntry:_LOCAL_"
       "REC_ENTRIES_ATTR_CHANGE_ALL",
       O},
      {"KvCTransactionsManagerRecurringQuestions.cpp:askRecurringAddSplitQuestionForEntry:_LOCAL_"
       "REC_ENTRIES_ATTR_CHANGE_THIS",
       O},
      {"KvCTransactionsManagerRecurringQuestions.cpp:askRecurringAddSplitQuestionForEntry:_LOCAL_"
       "REC_ENTRIES_ATTR_CHANGE_THIS_AND_FOLLOWING",
       O},
      {"KvCTransactionsManagerRecurringQuestions.cpp:"
       "askRecurringAttributeChangeQuestionForEntryParameterDict:_CANCEL",
       O},
      {"KvCTransactionsManagerRecurringQuestions.cpp:"
       "askRecurringAttributeChangeQuestionForEntryParameterDict:_LOCAL_REC_ENTRIES_ATTR_CHANGE_"
       "ALL",
       O},
      {"KvCTransactionsManagerRecurringQuestions.cpp:"
       "askRecurringAttributeChangeQuestionForEntryParameterDict:_LOCAL_REC_ENTRIES_ATTR_CHANGE_"
       "THIS",
       O},
      {"KvCTransactionsManagerRecurringQuestions.cpp:"
       "askRecurringAttributeChangeQuestionForEntryParameterDict:_LOCAL_REC_ENTRIES_ATTR_CHANGE_"
       "THIS_AND_FOLLOWING",
       O},
      {"KvCTransactionsManagerRecurringQuestions.cpp:"
       "askRecurringDeleteCalendarReminderForTransaction:_LOCAL_REC_ENTRIES_DELETE_ALL",
       D},
      {"KvCTransactionsManagerRecurringQuestions.cpp:"
       "askRecurringDeleteCalendarReminderForTransaction:_LOCAL_REC_ENTRIES_DELETE_ONLY_THIS",
       D},
      {"KvCTransactionsManagerRecurringQuestions.cpp:"
       "askRecurringDeleteCalendarReminderForTransaction:_LOCAL_REC_ENTRIES_DELETE_THIS_AND_"
       "FOLLOWING",
       D},
      {"KvCTransactionsManagerRecurringQuestions.cpp:"
       "askRecurringDeleteQuestionForTransactionDeleteTransferPartner:_LOCAL_REC_ENTRIES_DELETE_"
       "ALL",
       D},
      {"KvCTransactionsManagerRecurringQuestions.cpp:"
       "askRecurringDeleteQuestionForTransactionDeleteTransferPartner:_LOCAL_REC_ENTRIES_DELETE_"
       "ONLY_THIS",
       D},
      {"KvCTransactionsManagerRecurringQuestions.cpp:"
       "askRecurringDeleteQuestionForTransactionDeleteTransferPartner:_LOCAL_REC_ENTRIES_DELETE_"
       "THIS_AND_FOLLOWING",
       D},
      {"KvCTransactionsManagerRecurringQuestions.cpp:"
       "askRecurringDeleteSplitQuestionForSplitDeleteTransferPartner:_LOCAL_REC_ENTRIES_ATTR_"
       "CHANGE_ALL",
       D},
      {"KvCTransactionsManagerRecurringQuestions.cpp:"
       "askRecurringDeleteSplitQuestionForSplitDeleteTransferPartner:_LOCAL_REC_ENTRIES_ATTR_"
       "CHANGE_THIS",
       D},
      {"KvCTransactionsManagerRecurringQuestions.cpp:"
       "askRecurringDeleteSplitQuestionForSplitDeleteTransferPartner:_LOCAL_REC_ENTRIES_ATTR_"
       "CHANGE_THIS_AND_FOLLOWING",
       D},
      {"KvCWLANManager.cpp:allowQuestion:kvp::tr", O},
      {"KvCWLANManager.cpp:waitingAlert:_CANCEL", O},
      {"KvCWLANPairingStore.cpp:pairingQuestion:_CANCEL", O},
      {"KvCWLANPairingStore.cpp:pairingQuestion:_WLAN_PAIR_BUTTON", O},
      {"KvCalendarReminderGuiCtrl.cpp:askForAuthorizationForAccessToCalendarWithCompletion:_OK", O},
      {"KvCategoryDataSource.cpp:deleteQuestionForCategories:_DELETE", D},
      {"KvCategoryDataSource.cpp:deleteQuestionForCategories:_DELETE_CATEGORY_AND_USE_SUPERCAT", D},
      {"KvCategoryDataSource.cpp:mergeQuestionForCategory:_MERGE_GUI_BUTTONTITLE_MERGE", D},
      {"KvCloudServicePrefPaneView.cpp:deleteDatabaseFromiCloud:_CANCEL", O},
      {"KvCloudServicePrefPaneView.cpp:deleteDatabaseFromiCloud:_DELETE", D},
      {"KvCloudServicePrefPaneView.cpp:removeConnectionToDatabaseOniCloud:_CANCEL", O},
      {"KvCloudServicePrefPaneView.cpp:removeConnectionToDatabaseOniCloud:_DELETE", D},
      {"KvContactsSectionGuiCtrl.cpp:deleteQuestionForContact:_DELETE", D},
      {"KvContactsSectionGuiCtrl.cpp:deleteSelectedContacts:_DELETE", D},
      {"KvContactsSectionGuiCtrl.cpp:mergeSelectedContacts:_MERGE_GUI_BUTTONTITLE_MERGE", D},
      {"KvDBSetupPasswordCtrl.cpp:askUserForNewPasswordAndCheckWithOldPassword:_DB_PASSWORD_ADD",
       O},
      {"KvDatabaseGuiCtrl.cpp:showDefaultDatabaseSelection:_IMPORT", O},
      {"KvDatabasesView.cpp:deleteSelectedDatabase:_DELETE", D},
      {"KvDatabasesView.cpp:deleteSelectedDatabase:everywhere", D},
      {"KvDatabasesView.cpp:deleteSelectedDatabase:onlyCloud", D},
      {"KvDatabasesView.cpp:deleteSelectedDatabase:onlyLocal", D},
      {"KvDatabasesView.cpp:showNameDialog:title", O},
      {"KvExchangeRateQuestion.cpp:ask:_EXCHANGE_RATE_QUESTION_TITLE", O},
      {"KvExchangeRateQuestion.cpp:offerRateForError:_TRANSFER_ENTER_EXCHANGE_RATE", O},
      {"KvGeneralPrefPaneView.cpp:askToDelete:_LOCAL_REC_ENTRIES_DELETE_TITLE", D},
      {"KvHBCIAdministrationJobGuiCtrl.cpp:startJobChangePIN:_HBCI_CHANGE_PIN_TITLE", O},
      {"KvHBCIProviderPrefPaneConnection.cpp:perfomUPDAccountStateChangeWith:_DELETE", D},
      {"KvHBCIProviderPrefPaneConnection.cpp:perfomUPDAccountStateChangeWith:_HBCI_SETTINGS_ONLY_"
       "REMOVE_CONNECTIONS",
       D},
      {"KvHbciTANChallengeView.cpp:submitBtnClicked:_SEND", D},
      {"KvHbciTransferGuiCtrl.cpp:jobEndedWithErrorResultJobID:_OK", O},
      {"KvHbciTransferGuiCtrl.cpp:jobFinishedSuccessfullyWithResultJobID:_CLOSE", O},
      {"KvHbciTransferGuiCtrl.cpp:jobFinishedSuccessfullyWithResultJobID:_HBCI_SIMILAR_ORDER", O},
      {"KvHbciTransferView.cpp:askToTakeIBAN:_GENERATE", O},
      {"KvHbciTransferViewChecks.cpp:submitButtonPressed:_EDIT", O},
      {"KvHbciTransferViewChecks.cpp:submitButtonPressed:_REPLACE", O},
      {"KvHbciTransferViewChecks.cpp:submitButtonPressed:_SEND_ANYWAY", D},
      {"KvImageViewEditable.cpp:deleteImage:_DELETE_IMAGE", D},
      {"KvKeychainPrefPane.cpp:askUserForNewPasswordAndCheckWithOldPassword:_DB_PASSWORD_ADD", O},
      {"KvMediaObjectsGuiCtrl.cpp:deleteMediaFromEntryInIndexSet:title", D},
      {"KvMediaObjectsGuiCtrl.cpp:exportObjectsToURL:_REPLACE", D},
      {"KvMultiPopUpAlert.cpp:KvMultiPopUpAlert:title", O},
      {"KvOFXProviderPrefPaneView.cpp:perfomUPDAccountStateChangeWith:_DELETE", D},
      {"KvOFXProviderPrefPaneView.cpp:perfomUPDAccountStateChangeWith:_HBCI_SETTINGS_ONLY_REMOVE_"
       "CONNECTIONS",
       D},
      {"KvOrderInDoubtAlert.cpp:sendAgainQuestion:_HBCI_RESEND_DONT_SEND", O},
      {"KvOrderInDoubtAlert.cpp:sendAgainQuestion:_HBCI_RESEND_SEND_AGAIN", D},
      {"KvOrderInDoubtAlert.cpp:show:_OK", O},
      {"KvOrganizerMacView.cpp:dropEntry:_DRAG_DROP_ENTRY_CREATE_TRANSFER", O},
      {"KvOrganizerMacView.cpp:dropEntry:_DRAG_DROP_ENTRY_MOVE_ENTRY", O},
      {"KvOsxAppDelegate.cpp:askAboutRefusedInput:_CANCEL", O},
      {"KvOsxAppDelegate.cpp:askAboutRefusedInput:_CLOSE_REFUSED_INPUT_DISCARD", D},
      {"KvOsxAppDelegate.cpp:askAboutRefusedInput:_QUIT_REFUSED_INPUT_CORRECT", K},
      {"KvOsxAppDelegate.cpp:passwordAlert:_DB_PASSWORD", O},
      {"KvOsxParameterList.cpp:addCustomLabel:_CONTACT_ADD_NEW_LABEL", O},
      {"KvOsxParameterList.cpp:deleteAction:_DELETE", D},
      {"KvSettingsOrganizerDataSource.cpp:askToDelete:_DELETE", D},
      {"KvTableEntryContactCell.cpp:commitText:_CANCEL", O},
      {"KvTableEntryContactCell.cpp:commitText:_REMOVE", O},
      {"KvTransactionListCtrlCommands.cpp:deleteEntriesWithCheckForTransferPartnerQuestion:"
       "listCommandText",
       D},
      {"KvTransactionListCtrlCommands.cpp:deleteSelectedEntries:_DELETE", D},
      {"KvTransactionListGuiCtrl.cpp:checkSizeOfObjectsForAddingToEntry:_ADD_ALL", O},
      {"KvTransactionListGuiCtrl.cpp:checkSizeOfObjectsForAddingToEntry:_MEDIA_ADD_ALL_BELOW_SIZE",
       O},
      {"KvTransactionListGuiCtrl.cpp:viewPasteDidEndWithFilePath:_ADD", O},
      {"KvTransferPartnerChooser.cpp:changeTransferPartnerText:_CANCEL", O},
      {"KvTransferPartnerChooser.cpp:changeTransferPartnerText:_CONTACT_USE_TEXT_VALUE", O},
      {"KvTransferTemplatePrintingCtrl.cpp:askToSaveBeforeClosing:_TEMPLATE_DISCARD_CHANGES", D},
      {"KvTransferTemplatePrintingCtrl.cpp:askToSaveBeforeClosing:_TEMPLATE_UNSAVED_CHANGES", O},
      {"KvTransferTemplatePrintingCtrl.cpp:overwriteQuestion:_TEMPLATE_OVERWRITE_FILE", D},
      {"KvUnsentFormGuard.cpp:allowsClose:_UNSENT_FORM_DISCARD", D},
      {"KvUnsentFormGuard.cpp:allowsClose:_UNSENT_FORM_KEEP_EDITING", O},
      {"KvWLANSyncPrefPaneView.cpp:askUserToRemoveWLANSyncInfo:_DELETE", D},
      {"KvWizardCtrl.cpp:beginWritingNewBankRecord:_HBCI_WIZARD_CHIPCARD_WRITE_NOTICE_TITLE", O},
      {"KvWizardCtrl.cpp:writeNewRecordOnCard:_CHIPCARD_DDV_MAX_RECORDS_REACHED", D},
  };
  const QList<AlertSite> sites = alertSitesInCode();
  ASSERT_GT(sites.size(), 80) << "the scan found too few questions: run from the source root";
  std::set<QString> found;
  for (const AlertSite& site : sites) {
    found.insert(site.id);
    const auto row = classified.find(site.id);
    if (row == classified.end()) {
      ADD_FAILURE() << "a question's choice not classified: " << site.id.toStdString();
      continue;
    }
    EXPECT_EQ(site.role, row->second) << site.id.toStdString();
  }
  for (const auto& [id, role] : classified)
    EXPECT_TRUE(found.count(id)) << "no longer in the code: " << id.toStdString();
}

// ---- Modal runs ----------------------------------------------------------------------------

TEST(KvAlertModal, ReturnEscapeAndTheWindowManagerAnswerAModalAlert) {
  struct Case {
    const char* name;
    std::function<void(QWidget&)> answer;
    int expected;
  };
  const Case cases[] = {
      {"return", [](QWidget& w) { QTest::keyClick(&w, Qt::Key_Return); }, 0},
      {"escape", [](QWidget& w) { QTest::keyClick(&w, Qt::Key_Escape); }, 1},
      {"close", [](QWidget& w) { w.close(); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AlertAnswers answers;
    auto asked = std::make_shared<KvAlert>(QStringLiteral("Sure?"), QString(), true, &answers);
    answerModalLater(c.answer);
    asked->show();  // blocks until answered
    EXPECT_FALSE(asked->isShown());
    EXPECT_EQ(answers.results, QList<int>{c.expected});
  }
}

// Without fields the focus starts on the one default, the button Return presses: OK in a question
// where nothing destroys, Cancel where OK overwrites.
TEST(KvAlertModal, FocusStartsOnTheDefaultWithoutFieldsAndACloseWithoutCancelIsRefused) {
  for (const bool overwrites : {false, true}) {
    SCOPED_TRACE(overwrites ? "OK overwrites" : "OK harmless");
    QString focused;
    auto asked = std::make_shared<KvAlert>(QStringLiteral("Sure?"), QString(), true);
    if (overwrites) asked->setRoleOfButton(asked->okButton(), KvErrorButtonDefinition::Destructive);
    answerModalLater([&](QWidget& window) {
      if (auto* button = dynamic_cast<KvButton*>(window.focusWidget())) focused = button->text();
      QTest::keyClick(&window, Qt::Key_Escape);
    });
    asked->show();
    EXPECT_EQ(focused, overwrites ? kvp::tr("_CANCEL") : kvp::tr("_OK"));
  }
  // OK only: the window manager's close leaves the alert on screen; OK ends it.
  bool stillShown = false;
  auto okOnly = std::make_shared<KvAlert>(QStringLiteral("Note"), QString(), false);
  answerModalLater([&](QWidget& window) {
    window.close();
    stillShown = window.isVisible();
    QTest::keyClick(&window, Qt::Key_Return);
  });
  okOnly->show();
  EXPECT_TRUE(stillShown);
  EXPECT_FALSE(okOnly->isShown());
}

TEST(KvAlertModal, ShowWithTitleDescriptionBlocksUntilOk) {
  bool answered = false;
  answerModalLater([&](QWidget& window) {
    answered = true;
    QTest::keyClick(&window, Qt::Key_Return);
  });
  const auto alert = KvAlert::showWithTitleDescription(QStringLiteral("Saved"), QString());
  EXPECT_TRUE(answered);  // the call returned only after the answer
  EXPECT_FALSE(alert->isShown());
}

// ---- Sheet presenter -----------------------------------------------------------------------

TEST(KvSheetQueueCtrls, HandsEachObjectOnAtOnceInCallOrder) {
  struct Shown : KvSheetQueueCtrlProtocol {
    Shown(QStringList* l, const QString& n) : log(l), name(n) {}
    QStringList* log;
    QString name;
    void showInWindowWithInformation(QWidget* window, const QVariantMap& info) override {
      *log << name + (window ? QStringLiteral(":window") : QStringLiteral(":none"));
      EXPECT_TRUE(info.isEmpty());
    }
  };
  QStringList log;
  Shown a(&log, QStringLiteral("a"));
  Shown b(&log, QStringLiteral("b"));
  QWidget parent;
  KvSheetQueueCtrl& shared = KvSheetQueueCtrl::stdSheetCtrl();
  EXPECT_EQ(&shared, &KvSheetQueueCtrl::stdSheetCtrl());
  shared.showWindowInParentWindow(&a, &parent);
  shared.showWindowInParentWindow(&b, &parent);
  shared.showWindowInParentWindow(nullptr, &parent);
  EXPECT_EQ(log, (QStringList{"a:window", "b:window"}));
  // A nil parent makes an alert run application-modal.
  bool modal = false;
  auto alert = std::make_shared<KvAlert>(QStringLiteral("Q"), QString(), true);
  answerModalLater([&](QWidget& window) {
    modal = window.windowModality() == Qt::ApplicationModal;
    QTest::keyClick(&window, Qt::Key_Escape);
  });
  shared.showWindowInParentWindow(alert.get(), nullptr);
  EXPECT_TRUE(modal);
}

}  // namespace
