// Chip cards in the application: the application delegate opens the PIN window while a card
// reader's keypad waits for the PIN and closes it however the entry ends, and a card reader
// selected in the finances section shows its details pane.
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtGui/QCloseEvent>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include "ChipcardTestSupport.h"
#include "KvAppFinancesContentServices.h"
#include "KvAppServices.h"
#include "KvChipcardDelegateHolder.h"
#include "KvFinancesPaneServices.h"
#include "KvSmartCardPictureLayer.h"
#include "KvLabel.h"
#include "KvOsxAppDelegate.h"
#include "KvOsxSmartCardDetailGuiCtrl.h"
#include "KvOsxSmartCardPinAlertWindow.h"
#include "KvOrganizerElement.h"
#include "Localization.h"

using namespace std::chrono_literals;
using chipcardtest::CardSpec;

namespace {

// Each test gets a delegate of its own and a fake chip card world with one empty reader, "Reader
// 1". The tests play the card service by sending messages or pulling the card, then look at the
// delegate's window.
class AppChipcardTest : public testing::Test {
 protected:
  void SetUp() override {
    KvAppServices::installServices();
    delegate = std::make_unique<KvOsxAppDelegate>();
    // The lambda reads the member on each call, so a test moves the window's time by assigning
    // `now`, without waiting.
    delegate->setPinWindowClock([this] { return now; });
    world = std::make_unique<chipcardtest::FakeChipcardWorld>();
    world->setReaders({QStringLiteral("Reader 1")});
  }
  void TearDown() override {
    // The world goes first, while the delegate that its cards point to still exists.
    world.reset();
    delegate.reset();
    // Deletions posted with deleteLater wait for the event loop; delivering them here keeps
    // widgets from living on into the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Null when the inserted card is not a DDV card, so callers assert the result before using it.
  std::shared_ptr<KvHBCICardDDV> insertDDVCard(const QString& id = QStringLiteral("card-1")) {
    CardSpec spec;
    spec.id = id;
    return std::dynamic_pointer_cast<KvHBCICardDDV>(world->insertCard(spec));
  }
  // Starts the PIN entry on the card's reader; the window it opened.
  KvOsxSmartCardPinAlertWindow* startPinEntry(KvHBCICardDDV& card) {
    // No events are processed between these two lines: the window has to be open by the time
    // verifyPIN() returns, otherwise the result is null.
    card.verifyPIN();
    return delegate->pinAlertWindow();
  }
  // Takes the QPointer by reference because it turns null only when the widget is really
  // destroyed; a window that is merely hidden does not count as gone. Pending deletions are
  // delivered at each poll.
  bool windowGone(const QPointer<KvOsxSmartCardPinAlertWindow>& window) {
    return kvtest::waitUntil([&] {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      return !window;
    });
  }

  // Seconds, as the delegate's clock reports them.
  double now = 0;
  std::unique_ptr<KvOsxAppDelegate> delegate;
  // Declared after the delegate, so it is also destroyed before it if TearDown has not reset them.
  std::unique_ptr<chipcardtest::FakeChipcardWorld> world;
};

TEST_F(AppChipcardTest, TheDelegateHearsThePinEntryOfEveryCard) {
  EXPECT_EQ(KvChipcardDelegateHolder::chipcardDelegate(), delegate.get());
  const auto card = insertDDVCard();
  ASSERT_TRUE(card);
  EXPECT_EQ(card->delegate(), delegate.get());
}

TEST_F(AppChipcardTest, ThePinWindowNamesTheReaderAndPulses) {
  const auto card = insertDDVCard();
  // Set before the window opens, so the pulse starts at 10 and not at 0; the samples below count
  // from there.
  now = 10;
  QPointer<KvOsxSmartCardPinAlertWindow> window = startPinEntry(*card);
  ASSERT_TRUE(window);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->size(), QSize(450, 240));
  EXPECT_EQ(window->windowTitle(), kvp::tr("_HBCI_ENTER_PIN_SECURE_TITLE"));
  // Only the end is compared, as the text before the reader's name is left open here.
  EXPECT_TRUE(window->infoLabel()->text().endsWith(QStringLiteral("\nReader 1\n\n")));
  EXPECT_EQ(window->infoLabel()->frame().topLeft(), QPointF(156, 20));
  EXPECT_EQ(window->smartCard(), card.get());
  // Centred on the screen.
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_NEAR(window->frameGeometry().center().x(), screen.center().x(), 2);
  EXPECT_NEAR(window->frameGeometry().center().y(), screen.center().y(), 2);
  // The keys light up over 1 s and fade over 1 s, on the delegate's clock.
  KvSmartCardPictureLayer& keys = *window->pressedNumsLayer();
  // Opacity at 10, 10.5, 11, 11.5 and 12: for i = 3 the time is 11.5, half a second into the fade,
  // hence 0.5.
  const double expected[] = {0, 0.5, 1, 0.5, 0};
  for (int i = 0; i < 5; ++i)
    EXPECT_NEAR(std::get<double>(keys.presentationValue(QStringLiteral("opacity"), 10 + 0.5 * i)),
                expected[i], 0.01)
        << 0.5 * i;
  // The window manager cannot close it.
  QCloseEvent close;
  // A QCloseEvent starts out accepted, so finding it not accepted afterwards shows that the window
  // refused it.
  QApplication::sendEvent(window, &close);
  EXPECT_FALSE(close.isAccepted());
  EXPECT_TRUE(window->isVisible());
  // The end of the entry closes it.
  world->service.send(
      {{"xpcCommFinishedDDVPinVerification", 2}, {"xpcCommCardID", card->cardID()}});
  EXPECT_TRUE(windowGone(window));
}

TEST_F(AppChipcardTest, ThePinWindowNeverOutlivesThePinEntry) {
  struct Row {
    const char* name;
    // Ends the entry in the row's own way. The lambdas reach `world` through the fixture when
    // called, so they also work on a world that was replaced after the table was built.
    std::function<void(KvHBCICardDDV&)> end;
  };
  const Row rows[] = {
      {"finished",
       [&](KvHBCICardDDV& card) {
         world->service.send(
             {{"xpcCommFinishedDDVPinVerification", 3}, {"xpcCommCardID", card.cardID()}});
       }},
      {"cancelled on the reader",
       [&](KvHBCICardDDV& card) {
         world->service.send({{"xpcCommCanceledDDVPinVerification", card.cardID()}});
       }},
      {"request failed",
       [&](KvHBCICardDDV& card) {
         // A string where the other rows send a number: an unusable result must close the window
         // too.
         world->service.send(
             {{"xpcCommFinishedDDVPinVerification", "three"}, {"xpcCommCardID", card.cardID()}});
       }},
      {"card removed", [&](KvHBCICardDDV&) { world->removeCard(QStringLiteral("Reader 1")); }},
      {"link lost", [&](KvHBCICardDDV&) { world->service.hangUp(); }},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A lost link leaves the controller disconnected, so a row that follows one gets a new world,
    // with its reader set up again.
    if (!world->controller->isConnected()) {
      world = std::make_unique<chipcardtest::FakeChipcardWorld>();
      world->setReaders({QStringLiteral("Reader 1")});
    }
    // `n` is raised before use, giving card-1 for the first row and card-5 for the last.
    const auto card = insertDDVCard(QStringLiteral("card-%1").arg(++n));
    ASSERT_TRUE(card);
    QPointer<KvOsxSmartCardPinAlertWindow> window = startPinEntry(*card);
    ASSERT_TRUE(window);
    // The window can be open before the service has its messages, so the entry is not ended until
    // at least two have been counted.
    ASSERT_TRUE(kvtest::waitUntil([&] { return world->service.receivedCount() >= 2; }));
    row.end(*card);
    EXPECT_TRUE(windowGone(window));
    EXPECT_FALSE(delegate->pinAlertWindow());
    // Empties the reader for the next row's card. After the "card removed" row this removes from a
    // reader that is already empty.
    if (world->controller->isConnected()) world->removeCard(QStringLiteral("Reader 1"));
  }
}

TEST_F(AppChipcardTest, ASecondVerificationOpensAFreshWindow) {
  const auto card = insertDDVCard();
  QPointer<KvOsxSmartCardPinAlertWindow> first = startPinEntry(*card);
  ASSERT_TRUE(first);
  world->service.send(
      {{"xpcCommFinishedDDVPinVerification", 3}, {"xpcCommCardID", card->cardID()}});
  ASSERT_TRUE(windowGone(first));
  QPointer<KvOsxSmartCardPinAlertWindow> second = startPinEntry(*card);
  ASSERT_TRUE(second);
  EXPECT_NE(second.data(), first.data());
  EXPECT_TRUE(second->isVisible());
  // A start the controller never sent the end of: the card leaving still closes the window.
  delegate->chipCardWillStartRequestingPIN(card.get());
  // Fetched before any events run, while the second window may still be awaiting deletion. The new
  // start must replace that window even though its own entry was never reported as finished.
  QPointer<KvOsxSmartCardPinAlertWindow> third = delegate->pinAlertWindow();
  EXPECT_TRUE(windowGone(second));
  ASSERT_TRUE(third);
  world->removeCard(QStringLiteral("Reader 1"));
  EXPECT_TRUE(windowGone(third));
}

TEST_F(AppChipcardTest, TheFinancesSectionMakesTheDetailsPaneForAReader) {
  const auto card = insertDDVCard();
  KvAppFinancesContentServices services;
  // Held as a shared pointer for the whole test, since the organizer element and setReader() are
  // given only the raw pointer.
  const auto reader = world->controller->getReaderWithName(QStringLiteral("Reader 1"));
  std::unique_ptr<KvFinancesContentCtrl> pane =
      services.newContentCtrl(KvFinancesContentCtrl::Kind::SmartCardDetail, nullptr, nullptr,
                              KvOrganizerElement::forReader(reader.get()));
  // A view into `pane`, which keeps ownership; null if the services made another kind of pane.
  auto* details = dynamic_cast<KvOsxSmartCardDetailGuiCtrl*>(pane.get());
  ASSERT_TRUE(details);
  EXPECT_EQ(details->reader(), reader);
  EXPECT_EQ(details->cardNameLabel()->text(), card->cardName());
  // Clearing and setting again go through the base class, as the finances section sees the pane,
  // and are checked on the concrete one.
  pane->setReader(nullptr);
  EXPECT_EQ(details->reader(), nullptr);
  pane->setReader(reader.get());
  EXPECT_EQ(details->reader(), reader);
}

}  // namespace
