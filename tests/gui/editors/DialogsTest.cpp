// The alert variants, the transaction comparison sheet and the migration progress view.
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "KvAlert.h"
#include "KvButton.h"
#include "KvCWLANManagerInterface.h"
#include "KvCWLANPeerObject.h"
#include "KvError.h"
#include "KvHtmlTextView.h"
#include "KvImageView.h"
#include "KvLabel.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvMigrationProgressView.h"
#include "KvMultiPopUpAlert.h"
#include "KvPopUpButton.h"
#include "KvProgressSpinner.h"
#include "KvTransactionComparisonWindow.h"
#include "KvView.h"
#include "KvWLANSyncAlert.h"
#include "Localization.h"
#include "SVGDataSource.h"
#include "TestEnvironment.h"

namespace {

// Alerts and sheets let go of themselves with a queued call after they close: run those calls
// before the application object goes, so nothing is destroyed after it.
class DrainPostedCallsDialogsDrain : public ::testing::Environment {
 public:
  // A queued call can itself post another one, so a single pass might leave work behind. Five
  // rounds deliver the posted events, then handle whatever else the event loop has waiting.
  void TearDown() override {
    for (int i = 0; i < 5; ++i) {
      QCoreApplication::sendPostedEvents();
      QApplication::processEvents();
    }
  }
};
// Registering from a static initialiser puts the environment in place before the tests run.
// GoogleTest owns the object and deletes it, so the pointer exists only to hold the result of the
// registration.
[[maybe_unused]] ::testing::Environment* const kDialogsDrain =
    ::testing::AddGlobalTestEnvironment(new DrainPostedCallsDialogsDrain);

// Each close appends to both lists, so an index in results and the same index in inputs belong to
// one answer. A size of 1 therefore also proves that the alert answered only once.
struct DialogAnswers : KvAlertProtocol {
  QList<int> results;
  QVariantList inputs;
  void alertDidCloseWithResult(KvAlert&, int32_t result, const QVariant& input,
                               const QVariant&) override {
    results << result;
    inputs << input;
  }
};

// Call this before the call that blocks in a modal window: the zero timer can only fire once that
// window runs its own event loop. Whatever the answer captures by reference must live until the
// blocking call returns.
void answerModalWindowLater(std::function<void(QWidget& window)> answer) {
  QTimer::singleShot(0, qApp, [answer] {
    QWidget* modal = nullptr;
    // A window can be the active modal one before it is on screen, so both conditions are awaited.
    // If none appears, the assertion leaves only this lambda and the answer is not run.
    kvtest::waitUntil([&] {
      modal = QApplication::activeModalWidget();
      return modal && modal->isVisible();
    });
    ASSERT_NE(modal, nullptr);
    answer(*modal);
  });
}

// ---- Multi pop-up alert --------------------------------------------------------------------

TEST(KvMultiPopUpAlerts, AnswerTheChosenObjectOfEveryPopUp) {
  DialogAnswers answers;
  // QVariantMap keeps its keys sorted, so chipTAN comes before pushTAN although it is written
  // second. The third map is empty to get a pop-up without any items.
  const QList<QVariantMap> data{
      {{QStringLiteral("pushTAN"), 921}, {QStringLiteral("chipTAN"), 912}},
      {{QStringLiteral("Phone"), QStringLiteral("phone")},
       {QStringLiteral("Card"), QStringLiteral("card")}},
      {}};
  auto alert = std::make_shared<KvMultiPopUpAlert>(
      QStringLiteral("TAN"), QString(), data,
      QStringList{QStringLiteral("Method"), QStringLiteral("Medium"), QStringLiteral("Empty")},
      &answers, QVariant());
  // The empty map still gets its pop-up at index 2. The indexes just outside the range, 3 and -1,
  // answer null.
  ASSERT_NE(alert->popUpButtonAtIndex(2), nullptr);
  EXPECT_EQ(alert->popUpButtonAtIndex(3), nullptr);
  EXPECT_EQ(alert->popUpButtonAtIndex(-1), nullptr);
  // Items sorted by title.
  EXPECT_EQ(alert->popUpButtonAtIndex(0)->menu()->items().at(0)->text(), QStringLiteral("chipTAN"));
  // 921 belongs to pushTAN, the second item after sorting. Finding 921 in the answer thus shows
  // that the selection was used and not the first item.
  alert->popUpButtonAtIndexShouldSelectItemWithRepresentedObject(0, 921);
  alert->popUpButtonAtIndexShouldSelectItemWithRepresentedObject(1, QStringLiteral("card"));
  // Unknown objects and indexes change nothing.
  alert->popUpButtonAtIndexShouldSelectItemWithRepresentedObject(1, QStringLiteral("none"));
  // The object 921 does exist in pop-up 0, so only the index 7 is wrong here. It must be ignored
  // and not fall back to another pop-up.
  alert->popUpButtonAtIndexShouldSelectItemWithRepresentedObject(7, 921);
  KvView holder(QRectF(0, 0, 600, 400));
  holder.show();
  // This returns while the alert is still open, otherwise the click in the next step would never
  // be reached.
  alert->showForWindow(&holder);
  alert->buttons().at(0)->click();
  // The assertion also guards the at(0) below. The input is a list with one entry for each pop-up
  // in their order, and the pop-up without items contributes an invalid QVariant, so positions
  // still match the given data.
  ASSERT_EQ(answers.results, QList<int>{0});
  EXPECT_EQ(answers.inputs.at(0).toList(), (QVariantList{921, QStringLiteral("card"), QVariant()}));
}

TEST(KvMultiPopUpAlerts, UntouchedPopUpsAnswerTheirFirstItem) {
  DialogAnswers answers;
  // Nothing is selected by hand here. The first item is the first after sorting, so the answer
  // carries chipTAN's 912 and not the 921 that is written first.
  auto alert = std::make_shared<KvMultiPopUpAlert>(
      QStringLiteral("TAN"), QString(),
      QList<QVariantMap>{{{QStringLiteral("pushTAN"), 921}, {QStringLiteral("chipTAN"), 912}}, {}},
      QStringList{QString(), QStringLiteral("Empty")}, &answers, QVariant());
  EXPECT_EQ(alert->popUpButtonAtIndex(0)->titleOfSelectedItem(), QStringLiteral("chipTAN"));
  KvView holder(QRectF(0, 0, 600, 400));
  holder.show();
  alert->showForWindow(&holder);
  alert->buttons().at(0)->click();
  ASSERT_EQ(answers.results, QList<int>{0});
  EXPECT_EQ(answers.inputs.at(0).toList(), (QVariantList{912, QVariant()}));
}

TEST(KvMultiPopUpAlerts, SelectsTheLastOfEqualObjectsAndLaysOutBesideAPicture) {
  // Both "a" and "c" carry the object 1. Selecting by object 1 has to end on "c", the later of the
  // two.
  const QList<QVariantMap> data{
      {{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}, {QStringLiteral("c"), 1}}};
  // This alert is only measured and never shown, so it can live on the stack and needs no receiver
  // for an answer.
  KvMultiPopUpAlert alert(QStringLiteral("Pick"), QString(), data, {QStringLiteral("Label")},
                          nullptr, QVariant());
  alert.popUpButtonAtIndexShouldSelectItemWithRepresentedObject(0, 1);
  EXPECT_EQ(alert.popUpButtonAtIndex(0)->titleOfSelectedItem(), QStringLiteral("c"));
  QImage picture(48, 48, QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::red);
  // Setting the picture arranges the alert anew, so the frames are read after it. The 48 pixel
  // picture is shown in a square of 32 at the margin of 12.
  alert.setImage(picture);
  const QRectF image = alert.imageView()->frame();
  const QRectF title = alert.titleLabel()->frame();
  EXPECT_EQ(image, QRectF(12, 12, 32, 32));
  // The title starts after the margin of 12, the picture's 32 and another gap of 12, that is at
  // 56. It is centred on the picture's middle, y = 12 + 16 = 28, with one point allowed for
  // rounding.
  EXPECT_EQ(title.x(), 32 + 24);
  EXPECT_NEAR(title.center().y(), image.center().y(), 1.0);
  const QRectF label = alert.labels().at(0)->frame();
  EXPECT_EQ(label.y(), title.bottom() + 12);
  // The pop-up's bezel widens its frame a little beyond (12, y, 476, 22).
  const QRectF popUp = alert.popUpButtonAtIndex(0)->frame();
  EXPECT_EQ(popUp.y(), label.bottom());
  EXPECT_EQ(popUp.height(), 22);
  // Without the bezel the pop-up would span 12 to 12 + 476 = 488 in the 500 wide alert. The checks
  // allow it to reach further on either side but not to fall short.
  EXPECT_LE(popUp.x(), 12);
  EXPECT_GE(popUp.right(), 500 - 12);
  EXPECT_EQ(alert.errorView()->frame().height(), label.bottom() + 22 + 12);
}

// ---- WLAN alert ----------------------------------------------------------------------------

TEST(KvWLANSyncAlerts, StandFreeAndCloseOnlyOnce) {
  auto error =
      KvError::errorWithTitleDescription(QStringLiteral("WLAN sync"), QStringLiteral("Lost."));
  KvView mainWindow(QRectF(0, 0, 300, 200));
  mainWindow.show();
  // A weak pointer tells whether the alert is alive without keeping it alive, which is what the
  // checks on ownership need.
  std::weak_ptr<KvWLANSyncAlert> watch;
  QString identifier;
  {
    // The inner scope drops the test's only strong pointer while the alert is on screen. That the
    // weak pointer is still valid afterwards shows that a shown alert keeps itself alive.
    auto alert = std::make_shared<KvWLANSyncAlert>(error, QVariant(5));
    identifier = alert->alertIdentifier();
    alert->show();  // returns at once
    ASSERT_TRUE(alert->isShown());
    EXPECT_EQ(alert->window()->windowModality(), Qt::NonModal);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);  // the main window stays usable
    EXPECT_EQ(alert->contextInfo(), QVariant(5));
    watch = alert;
  }
  EXPECT_EQ(identifier.size(), 36);
  ASSERT_FALSE(watch.expired());
  auto alert = watch.lock();
  alert->buttons().at(0)->click();
  EXPECT_TRUE(alert->wasClosed());
  alert->closeDialogWithoutResult();  // by its identifier, after the user's press: nothing more
  // The strong pointer from lock() has to go first, or the weak one could never expire. The alert
  // releases itself through a queued call, so the event loop must run before the end can be seen.
  alert.reset();
  EXPECT_TRUE(kvtest::waitUntil([&] { return watch.expired(); }));
}

// The question to allow a synchronisation shows the asking device's picture, found through the
// WLAN manager by the peer the alert names; the pairing question and other alerts show none.
TEST(KvWLANSyncAlerts, TheAllowQuestionShowsTheDevicePicture) {
  // Stands in for the WLAN manager with two devices in reach. The second one, "odd", has a number
  // under "dm" where a text is expected, to reach the case of an unusable model.
  struct Peers : KvCWLANManagerInterface {
    std::optional<QList<std::shared_ptr<KvCWLANPeerObject>>> availableWLANServices() override {
      return QList<std::shared_ptr<KvCWLANPeerObject>>{
          std::make_shared<KvCWLANPeerObject>(QStringLiteral("phone"),
                                              QVariantMap{{"dn", "Anna"}, {"dm", "iPhone10,4"}}, 1),
          std::make_shared<KvCWLANPeerObject>(QStringLiteral("odd"),
                                              QVariantMap{{"dn", "Odd"}, {"dm", 42}}, 1)};
    }
  } peers;
  // The application's picture source draws the device pictures.
  SVGDataSource::installSharedSource();
  const QImage phone = KvWLANSyncAlert::devicePictureImage(QStringLiteral("iPhone10,4"));
  const QImage wifi = KvWLANSyncAlert::devicePictureImage(QString());
  // These checks must come before the table: some cases expect a null picture, and a null phone or
  // wifi picture would make the cases impossible to tell apart.
  ASSERT_FALSE(phone.isNull());
  ASSERT_FALSE(wifi.isNull());
  // The device independent size is the pixel size divided by the picture's pixel ratio, so 66 x 66
  // holds whatever ratio the picture was drawn at.
  EXPECT_EQ(phone.deviceIndependentSize(), QSizeF(66, 66));
  EXPECT_NE(phone, wifi);
  EXPECT_NE(phone, KvWLANSyncAlert::devicePictureImage(QStringLiteral("MacBookPro11,1")));
  EXPECT_FALSE(KvWLANSyncAlert::devicePictureSVG(QString()));

  // Each case gets a fresh error because the alert puts the picture into the error itself. A
  // shared one would carry the picture of one case into the next.
  const auto question = [] {
    return KvError::questionWithInfoText(QStringLiteral("Allow?"), QStringLiteral("Anna asks."));
  };
  // A question that names a peer gets a picture: the device's own if the peer is listed with a
  // text as model, otherwise the general wifi one. A pairing code, a missing peer or an error that
  // is no question leaves the error without a picture.
  const struct {
    const char* name;
    KvErrorPtr error;
    QVariant context;
    QImage picture;
  } cases[] = {
      {"known peer", question(), QVariantMap{{"peer", "phone"}}, phone},
      {"peer gone", question(), QVariantMap{{"peer", "tablet"}}, wifi},
      {"model not a text", question(), QVariantMap{{"peer", "odd"}}, wifi},
      {"pairing question", question(), QVariantMap{{"peer", "phone"}, {"pairingCode", "042917"}},
       QImage()},
      {"no peer", question(), QVariant(), QImage()},
      {"not a question",
       KvError::warningWithTitleDescription(QStringLiteral("Lost"), QStringLiteral("Gone.")),
       QVariantMap{{"peer", "phone"}}, QImage()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Constructing the alert is enough to set the picture, so it is not shown.
    KvWLANSyncAlert alert(c.error, c.context, &peers);
    // The error's own picture, which its row shows in place of the question mark.
    EXPECT_EQ(c.error->image(), c.picture);
  }
}

// ---- Transaction comparison ----------------------------------------------------------------

TEST(KvTransactionComparisonWindows, LoadNothingAndRunNoScript) {
  // A real server on the local host makes each attempt to fetch something visible as a connection.
  // No outside network is needed.
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
  int connections = 0;
  QObject::connect(&server, &QTcpServer::newConnection, [&] {
    ++connections;
    while (QTcpSocket* socket = server.nextPendingConnection()) socket->close();
  });
  QTemporaryDir folder;
  // The local picture really exists and can be read, so a refusal cannot be mistaken for a missing
  // file.
  QImage local(8, 8, QImage::Format_ARGB32);
  local.fill(Qt::blue);
  const QString localPath = folder.path() + QStringLiteral("/b.png");
  ASSERT_TRUE(local.save(localPath));
  // The text holds a script that would write into the page, a picture from the server, a picture
  // from disk and a link. The first arg() puts the port into both places marked %1, the second
  // puts the path into %2.
  const QString html = QStringLiteral(
                           "<p>Rent March</p><script>document.write('ran')</script>"
                           "<img src=\"http://127.0.0.1:%1/a.png\"><img src=\"file://%2\">"
                           "<a href=\"http://127.0.0.1:%1/link\">link</a>")
                           .arg(server.serverPort())
                           .arg(localPath);
  auto sheet = std::make_shared<KvTransactionComparisonWindow>();
  sheet->setHTMLDescriptionA(html);
  sheet->setHTMLDescriptionB(html);
  KvView holder(QRectF(0, 0, 700, 600));
  holder.show();
  sheet->showInWindow(&holder);
  // Rendering makes the views lay out and paint their content, and the following rounds of events
  // give a connection time to arrive. Without both, a count of zero would prove little.
  QImage shot(sheet->sheetWindow()->size(), QImage::Format_ARGB32_Premultiplied);
  sheet->sheetWindow()->render(&shot);
  for (int i = 0; i < 30; ++i) QApplication::processEvents();
  EXPECT_EQ(connections, 0);
  // A count above zero shows that a resource was asked for and turned down. The visible paragraph
  // must survive all the same.
  EXPECT_GE(sheet->webViewA()->refusedResources(), 1);
  EXPECT_TRUE(sheet->webViewA()->toPlainText().contains(QStringLiteral("Rent March")));
  EXPECT_FALSE(sheet->webViewA()->toPlainText().contains(QStringLiteral("ran\n")));
  EXPECT_FALSE(sheet->webViewA()->openLinks());
  sheet->close();
}

TEST(KvTransactionComparisonWindows, AnswerZeroOneOrThree) {
  // The button is found through a function because each case creates its own sheet, which does not
  // exist yet when the table is built.
  struct Case {
    const char* name;
    std::function<KvButton*(KvTransactionComparisonWindow&)> button;
    uint64_t expected;
  };
  const Case cases[] = {
      {"not", [](auto& s) { return s.buttonForNotMerge(); }, 0},
      {"merge", [](auto& s) { return s.buttonForMerge(); }, 1},
      {"auto", [](auto& s) { return s.buttonForAutoMerge(); }, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto sheet = std::make_shared<KvTransactionComparisonWindow>();
    // The click is scheduled first because showComparisonWindow() blocks until the sheet is
    // answered. The references to c and sheet stay valid, as both outlive that call.
    answerModalWindowLater([&](QWidget&) { c.button(*sheet)->click(); });
    EXPECT_EQ(sheet->showComparisonWindow(), c.expected);
    // The answer can still be read after the sheet has closed, and it equals the returned one.
    EXPECT_EQ(sheet->resultValue(), c.expected);
    EXPECT_FALSE(sheet->sheetWindow()->isVisible());
  }
  // The window manager's close answers "do not merge".
  auto sheet = std::make_shared<KvTransactionComparisonWindow>();
  answerModalWindowLater([&](QWidget& window) { window.close(); });
  EXPECT_EQ(sheet->showComparisonWindow(), 0u);
}

TEST(KvTransactionComparisonWindows, KeepEqualColumnsWhenResized) {
  KvTransactionComparisonWindow sheet;
  for (const QSize size : {QSize(600, 400), QSize(650, 550)}) {
    SCOPED_TRACE(size.width());
    sheet.sheetWindow()->resize(size);
    // Qt holds back the resize event of a hidden widget until it is shown. The sheet is not shown
    // here, so the layout is run by hand.
    sheet.layoutSubviews();
    const QRect a = sheet.webViewA()->geometry();
    const QRect b = sheet.webViewB()->geometry();
    EXPECT_EQ(a.width(), b.width());
    // The margins take 17 on each side and the columns share a gap of 20. At 600 wide this gives
    // (600 - 34) * 0.5 - 10 = 273 for each column, at 650 it gives 298.
    EXPECT_EQ(a.width(), int(std::round((size.width() - 34) * 0.5 - 10)));
    EXPECT_EQ(a.y(), b.y());
    // QRect::right() is the last pixel inside, x + width - 1, hence the added one. At 600 wide the
    // right column ends at 583.
    EXPECT_EQ(b.right() + 1, size.width() - 17);
    EXPECT_EQ(sheet.descriptionLabel()->frame().y(), 17);
    EXPECT_EQ(sheet.descriptionLabelForAutoMerge()->frame().bottom(), size.height() - 17);
    EXPECT_LT(a.bottom(), sheet.buttonForMerge()->frame().y());
    EXPECT_EQ(sheet.buttonForAutoMerge()->frame().width(), size.width() - 34 + 12);  // bezel
  }
  // The two sizes of the loop are the smallest and the largest the window accepts, so the layout
  // was checked at both ends.
  EXPECT_EQ(sheet.sheetWindow()->minimumSize(), QSize(600, 400));
  EXPECT_EQ(sheet.sheetWindow()->maximumSize(), QSize(650, 550));
}

// ---- Migration view ------------------------------------------------------------------------

TEST(KvMigrationProgressViews, PlaceTheIndicatorAndDrawTheCard) {
  KvMigrationProgressView view(QRectF(0, 0, 300, 300));
  // The indicator is centred, (300 - 30) / 2 = 135, and ends 30 above the bottom, 240 + 30 = 270.
  // The label has margins of 20 and ends at 230, 10 above the indicator.
  EXPECT_EQ(view.progressIndicator()->geometry(), QRect(135, 240, 30, 30));
  EXPECT_EQ(view.label()->frame(), QRectF(20, 20, 260, 210));
  EXPECT_TRUE(view.progressIndicator()->isAnimating());
  // Dark text on the white card, whatever the theme says about labels.
  EXPECT_LT(view.label()->textColor().systemColor().lightness(), 60);
  // The sample points are scaled with the ratio, so both rounds look at the same place of the
  // view: (150, 10) is pixel (300, 20) at ratio 2.
  for (const double ratio : {1.0, 2.0}) {
    SCOPED_TRACE(ratio);
    QImage image(QSize(int(300 * ratio), int(300 * ratio)), QImage::Format_ARGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    // Only the children flag is given, so no window background is painted under the view. The
    // transparent fill then lets the alpha of the card and the ring be measured directly.
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const QColor card = image.pixelColor(int(150 * ratio), int(10 * ratio));
    EXPECT_NEAR(card.alphaF(), 0.9, 0.02);
    EXPECT_GE(card.red(), 250);
    const QColor ring = image.pixelColor(int(3 * ratio), int(150 * ratio));
    EXPECT_NEAR(ring.alphaF(), 0.9, 0.02);
    EXPECT_LT(ring.red(), 40);
  }
  EXPECT_EQ(KvMigrationProgressView::messageForApplicationName(QString()),
            kvp::tr("_MIGRATION_IN_PROGRESS_INFO"));
  EXPECT_EQ(KvMigrationProgressView::messageForApplicationName(QStringLiteral("Kavaro")),
            QStringLiteral("Kavaro\n\n") + kvp::tr("_MIGRATION_IN_PROGRESS_INFO"));
  // The indicator turns while the main loop runs.
  const int step = view.progressIndicator()->step();
  EXPECT_TRUE(kvtest::waitUntil([&] { return view.progressIndicator()->step() != step; }));
}

}  // namespace
