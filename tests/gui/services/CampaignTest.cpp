/*
 * Runs the campaign query against a local test server, from the request to the window. A test
 * routes a signed reply and the page it announces, check() starts the query and waits for its end,
 * and the installed viewer records each campaign before opening the real window. The shared BRAds
 * object, the user defaults and the configuration are global, so the fixture sets them before and
 * undoes them after each test. What was refused, and how early, is read from the server's request
 * list.
 */
#include "BRAds.h"
#include "BRAdsCampaign.h"
#include "BRAdsDelegateProtocol.h"
#include "BRAdsMacViewer.h"
#include "BRAdsQuery.h"
#include "CampaignTestSupport.h"
#include "KvHtmlTextView.h"
#include "KvMakerRequest.h"
#include "KvMakerServicesConfig.h"
#include "KvOsxStandardWindow.h"

#include "UserDefaults.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>
#include <gtest/gtest.h>

namespace {

// Created at the first call and shared by all tests here. Routes and requests therefore last from
// test to test, which is why SetUp() clears the request list.
MakerTestServer& server() {
  static MakerTestServer shared;
  return shared;
}

// One signer for the whole run, so the public key in the configuration fits the replies signed
// later.
kvtest::CampaignSigner& signer() {
  static kvtest::CampaignSigner shared;
  return shared;
}

// Answers the questions asked for the query. The version contains a space to show that it gets
// encoded, and the language can be changed so that a test can leave it empty.
struct AdsAnswers : BRAdsDelegateProtocol {
  QString language = QStringLiteral("de-DE");
  QString applicationIdentifierForAds(BRAds*) override { return QStringLiteral("Kavaro"); }
  QString applicationVersionForAds(BRAds*) override { return QStringLiteral("4.2 beta"); }
  QString applicationLanguageIdentifierForAds(BRAds*) override { return language; }
};

// The announced hash covers these exact bytes, so the payload and the route have to use the same
// constant. It holds one link for each scheme, a script and a remote picture, each with a reaction
// to be checked.
const QByteArray kPage =
    "<html><body><h1>Spring offer</h1><p>Read <a href=\"https://127.0.0.1/more\">more</a> or "
    "<a href=\"http://127.0.0.1/plain\">plain</a>.</p>"
    "<script>document.title = 'ran';</script>"
    "<img src=\"https://127.0.0.1:1/remote.png\"></body></html>";

class Campaigns : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server().ready());
    ASSERT_TRUE(signer().ready());
    server().clearRequests();
    KvMakerServicesConfig config;
    config.setCampaignURL(server().baseURL());
    config.setMakerPublicKey(signer().publicKey());
    config.setTransportSettings(server().transport());
    KvMakerServicesConfig::setCurrent(config);
    // Without this permission no query starts at all.
    kvp::UserDefaults::standardUserDefaults().setBoolForKey(true, BRAds::makerMessagesAllowedKey());
    BRAds::sharedBRAds().setShowDelayMs(0);
    // The callback captures the fixture and sits in the shared object, so TearDown() has to take
    // it out again.
    BRAds::sharedBRAds().setViewer([this](std::shared_ptr<BRAdsCampaign> campaign) {
      // The recorded copy has to be made before the pointer is moved into the viewer on the next
      // line.
      shown.append(campaign);
      viewer = std::make_shared<BRAdsMacViewer>(std::move(campaign));
      viewer->display();
    });
    server().route("/page.html", 200, kPage);
  }
  void TearDown() override {
    // The viewer and its window may already be gone, since some tests close them on their own.
    if (viewer && viewer->window()) viewer->window()->close();
    viewer.reset();
    BRAds::sharedBRAds().setViewer(nullptr);
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(BRAds::makerMessagesAllowedKey());
    KvMakerServicesConfig::resetCurrent();
    QApplication::processEvents();
  }
  QUrl at(const QString& path) const { return server().baseURL().resolved(QUrl(path)); }
  // Asks for a campaign and waits until the query is over.
  void check() {
    // The answers are passed by address and are a fixture member, so they outlive the query.
    BRAds::sharedBRAds().checkAndShowAdsWithDelegate(&answers);
    ASSERT_TRUE(kvtest::waitUntil([] { return !BRAds::sharedBRAds().isQuerying(); }));
    // The condition never becomes true, which makes this a plain wait of 50 ms. A window or
    // request that follows the end of the query shows up before the counts are checked.
    kvtest::waitUntil([] { return false; }, std::chrono::milliseconds(50));
  }
  // Compares the path without its query part, so "/currentcampaign.php?version=1" counts for
  // "/currentcampaign.php".
  int requestsFor(const QString& path) const {
    int count = 0;
    for (const auto& request : server().requests())
      if (QUrl(request.path).path() == path) ++count;
    return count;
  }

  AdsAnswers answers;
  QList<std::shared_ptr<BRAdsCampaign>> shown;
  std::shared_ptr<BRAdsMacViewer> viewer;
};

}  // namespace

// The number of page requests shows where a campaign was refused. With a bad signature or address
// it is 0, because the page is never fetched. With a wrong hash it is 1, since the page has to be
// there before it can be compared. Each case has an identifier of its own, so a campaign discarded
// in one case cannot hide another.
TEST_F(Campaigns, OnlyASignedCampaignWithTheAnnouncedPageIsShown) {
  struct Case {
    const char* name;
    QVariantMap payload;
    kvtest::CampaignSigner::Signature signature;
    bool tamper;
    bool shown;
    int pageRequests;
  };
  using Signature = kvtest::CampaignSigner::Signature;
  // Differs from the accepted address in its scheme alone, so nothing else can cause the refusal.
  QUrl plain = at("/page.html");
  plain.setScheme(QStringLiteral("http"));
  // The name differs from the host in the configuration even though it usually leads to the same
  // machine.
  QUrl foreign = at("/page.html");
  foreign.setHost(QStringLiteral("localhost"));
  const QUrl promoted(QStringLiteral("https://example.org/offer"));
  const Case cases[] = {
      {"valid", kvtest::CampaignSigner::payload("v1", at("/page.html"), promoted, kPage),
       Signature::Maker, false, true, 1},
      {"tampered payload", kvtest::CampaignSigner::payload("t1", at("/page.html"), promoted, kPage),
       Signature::Maker, true, false, 0},
      {"signed by another key",
       kvtest::CampaignSigner::payload("k1", at("/page.html"), promoted, kPage), Signature::Other,
       false, false, 0},
      {"no signature", kvtest::CampaignSigner::payload("n1", at("/page.html"), promoted, kPage),
       Signature::None, false, false, 0},
      {"page with another hash",
       kvtest::CampaignSigner::payload("h1", at("/page.html"), promoted, "other bytes"),
       Signature::Maker, false, false, 1},
      {"http display address", kvtest::CampaignSigner::payload("p1", plain, promoted, kPage),
       Signature::Maker, false, false, 0},
      {"display on another host", kvtest::CampaignSigner::payload("f1", foreign, promoted, kPage),
       Signature::Maker, false, false, 0},
      {"http promoted address",
       kvtest::CampaignSigner::payload("q1", at("/page.html"), QUrl("http://example.org/"), kPage),
       Signature::Maker, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The counts below are for one case, so requests of the case before must not remain.
    server().clearRequests();
    shown.clear();
    server().route("/currentcampaign.php", 200, signer().reply(c.payload, c.signature, c.tamper));
    check();
    EXPECT_EQ(requestsFor("/currentcampaign.php"), 1);
    EXPECT_EQ(requestsFor("/page.html"), c.pageRequests);
    EXPECT_EQ(shown.size(), c.shown ? 1 : 0);
    // Built again from the payload just to ask whether it was discarded. Some payloads yield no
    // campaign here, hence the null check.
    const std::shared_ptr<BRAdsCampaign> campaign =
        BRAdsCampaign::adsCampaignFromDictionary(c.payload, QStringLiteral("127.0.0.1"));
    if (!c.shown && campaign)
      EXPECT_FALSE(campaign->hasCampaignBeenDiscardedBefore()) << "a refused one is not discarded";
    // Only the accepted case opens a window; it is closed so that the next case starts with none.
    if (viewer && viewer->window()) viewer->window()->close();
    viewer.reset();
  }
}

TEST_F(Campaigns, ThePageRunsNothingLoadsNothingAndLinksGoToTheBrowserOnAClick) {
  // Has to exist before the clicks, because the opened addresses are read from it.
  kvtest::BrowserRecorder browser;
  server().route("/currentcampaign.php", 200,
                 signer().reply(kvtest::CampaignSigner::payload(
                     "page1", at("/page.html"), QUrl("https://example.org/offer"), kPage)));
  check();
  ASSERT_EQ(shown.size(), 1);
  ASSERT_TRUE(viewer && viewer->window());
  KvHtmlTextView* page = viewer->webView();
  EXPECT_EQ(viewer->window()->windowTitle(), "Campaign page1");
  EXPECT_TRUE(page->toPlainText().contains("Spring offer"));
  EXPECT_FALSE(page->toPlainText().contains("document.title")) << "a script is not even shown";
  EXPECT_EQ(viewer->window()->windowTitle(), "Campaign page1") << "nothing ran";
  EXPECT_GE(page->refusedResources(), 1) << "the remote picture was refused";
  EXPECT_EQ(requestsFor("/remote.png"), 0);
  // Compared after the clicks to show that following a link does not replace the page.
  const QString before = page->toHtml();

  // Click the https link, then the http one.
  QApplication::processEvents();
  // Clicks a word in the page. The cursor goes one character into the word, so that the point lies
  // on the link and not at its edge. cursorRect() gives viewport coordinates, and therefore the
  // click is sent to the viewport.
  const auto clickOn = [page](const QString& word) {
    QTextCursor cursor = page->document()->find(word);
    ASSERT_FALSE(cursor.isNull());
    cursor.setPosition(cursor.selectionStart() + 1);
    const QPoint point = page->cursorRect(cursor).center();
    QTest::mouseClick(page->viewport(), Qt::LeftButton, {}, point);
  };
  clickOn(QStringLiteral("more"));
  clickOn(QStringLiteral("plain"));
  // The whole list is compared, so it also proves that the click on the http link opened nothing.
  EXPECT_EQ(browser.opened, QList<QUrl>({QUrl("https://127.0.0.1/more")}));
  EXPECT_EQ(page->toHtml(), before) << "the page stays";

  // The open button takes the user to the promoted page and closes, discarding the campaign.
  QTest::mouseClick(viewer->showPromotedURLButton(), Qt::LeftButton);
  EXPECT_EQ(browser.opened.last(), QUrl("https://example.org/offer"));
  // Lets the closing finish before the window and the discarded state are checked.
  QApplication::processEvents();
  EXPECT_FALSE(viewer->window()->isVisible());
  EXPECT_TRUE(shown.first()->hasCampaignBeenDiscardedBefore());
}

// Both campaigns share page and promoted address and differ in the identifier, so that is what a
// closed campaign is remembered by.
TEST_F(Campaigns, AClosedCampaignIsNotShownAgainButANewOneIs) {
  const QUrl promoted(QStringLiteral("https://example.org/offer"));
  server().route(
      "/currentcampaign.php", 200,
      signer().reply(kvtest::CampaignSigner::payload("seen1", at("/page.html"), promoted, kPage)));
  check();
  ASSERT_EQ(shown.size(), 1);
  viewer->window()->close();  // the window's own close button
  QApplication::processEvents();
  EXPECT_TRUE(shown.first()->hasCampaignBeenDiscardedBefore());
  // The server still offers the same campaign, and the count has to stay at 1.
  check();
  EXPECT_EQ(shown.size(), 1) << "discarded";
  server().route(
      "/currentcampaign.php", 200,
      signer().reply(kvtest::CampaignSigner::payload("seen2", at("/page.html"), promoted, kPage)));
  check();
  EXPECT_EQ(shown.size(), 2);
}

TEST_F(Campaigns, NothingIsAskedWithoutPermissionAndTheQueryNamesOnlyWhatIsKnown) {
  kvp::UserDefaults::standardUserDefaults().removeObjectForKey(BRAds::makerMessagesAllowedKey());
  // A running total, so it is compared with its earlier value and not with zero.
  const int before = KvMakerRequest::startedCount();
  BRAds::sharedBRAds().checkAndShowAdsWithDelegate(&answers);
  EXPECT_FALSE(BRAds::sharedBRAds().isQuerying());
  EXPECT_EQ(KvMakerRequest::startedCount(), before);

  kvp::UserDefaults::standardUserDefaults().setBoolForKey(true, BRAds::makerMessagesAllowedKey());
  // Only the request matters here, so the server may answer that there is no campaign.
  server().route("/currentcampaign.php", 404, "");
  check();
  // The recorded path includes the query. The comparison stops at the system version, whose value
  // depends on the machine.
  const QString query = server().requests().last().path;
  EXPECT_TRUE(
      query.startsWith("/currentcampaign.php?version=4.2%20beta&appIdentifier=Kavaro"
                       "&language=de-DE&systemVersion="))
      << query.toStdString();
  answers.language.clear();
  check();
  const QString without = QUrl(server().requests().last().path).query();
  // The remaining parts are version, appIdentifier and systemVersion. An empty language drops its
  // whole part and does not send an empty value.
  EXPECT_EQ(without.count(QLatin1Char('=')), 3) << "no language part";
  EXPECT_FALSE(without.contains(QLatin1String("language=")));
}
