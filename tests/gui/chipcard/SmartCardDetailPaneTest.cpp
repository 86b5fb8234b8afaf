// The chip-card details pane of a selected card reader, on the shared chip-card controller fed by
// the fake chip-card service: what it shows for each kind of card, the card's details line by
// line, the purse and the fault counter as drawn.
#include "ChipcardTestSupport.h"
#include "KvCCountry.h"
#include "KvCCountryManager.h"
#include "KvCDateFormatter.h"
#include "KvCNumberFormatter.h"
#include "KvHBCICardDDV.h"
#include "KvOsxSmartCardDetailGuiCtrl.h"
#include "KvOsxSmartCardFBZView.h"
#include "KvOsxSmartCardGeldKarteView.h"
#include "KvOsxSmartCardUseabilityView.h"
#include "KvTitleLabel.h"
#include "Localization.h"

#include <QtCore/QTimeZone>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>
#include <gtest/gtest.h>

using chipcardtest::CardSpec;

namespace {

// Puts fake cards into a fake reader and checks what the details pane then shows, from label texts
// and hidden flags down to frames and drawn pixels. SetUp builds a world with one reader; showPane
// asks that world's controller for the reader and builds the pane on it, so the world has to exist
// first. The fixture's tests then change the pane's state through insertCard, removeCard and
// setReaders. The plain tests need no world: they call the pane's static text functions, or build
// the counter and notice views directly.
class SmartCardDetailPane : public testing::Test {
 protected:
  void SetUp() override {
    world = std::make_unique<chipcardtest::FakeChipcardWorld>();
    world->setReaders({QStringLiteral("Reader 1")});
    // The expected frames below are worked out from this size, as in 700 - 216 for the left edge
    // of the right column.
    window.resize(700, 400);
  }
  void TearDown() override {
    // The pane goes before the world, since it was built on a reader from the world's controller
    // and reacts to its card changes.
    pane.reset();
    world.reset();
  }
  // The pane for "Reader 1", in a window as the finances section shows it.
  KvOsxSmartCardDetailGuiCtrl& showPane() {
    // A second call replaces the earlier pane, so a reference returned before is dead from then
    // on.
    pane = std::make_unique<KvOsxSmartCardDetailGuiCtrl>(
        world->controller->getReaderWithName(QStringLiteral("Reader 1")));
    pane->addAsSubViewToContainerView(&window);
    if (auto* view = kvp::ViewInterface::viewOf(pane->contentView()))
      view->setFrame(QRectF(0, 0, 700, 400));
    // Runs after the frame is set, so that the layout is worked out for 700 by 400.
    pane->updateLayout();
    window.show();
    return *pane;
  }

  std::unique_ptr<chipcardtest::FakeChipcardWorld> world;
  QWidget window;
  std::unique_ptr<KvOsxSmartCardDetailGuiCtrl> pane;
};

struct PaneRow {
  const char* name;
  std::optional<QString> cardType;  // none: no card
  // Both an input for the fake card and, for rows with layout mode 0, the switch that turns on the
  // frame checks for a plain purse card.
  bool purse;
  QString cardName;  // empty: the localised "_NO_CHIPCARD_FOUND"
  // Expected visibility, compared with the negated isHidden(), which asks for the view's own
  // hidden flag and not for whether its window is on screen.
  bool info, fbz, purseShown, notUsable;
  int layoutMode;
  // Compared only where fbz is true; in the other rows the 0 is a filler.
  qint64 count;
};

TEST_F(SmartCardDetailPane, ShowsEachKindOfCardAsItsRowSays) {
  const PaneRow rows[] = {
      {"no card", std::nullopt, false, QString(), false, false, false, false, 0, 0},
      {"purse card", QStringLiteral("KvSmartCardTypeGeneric"), true,
       kvp::Localization::localizedString(QStringLiteral("_UNKNOWN_CHIPCARD"),
                                          QStringLiteral("KvHBCI")),
       false, false, true, true, 0, 0},
      {"DDV card", QStringLiteral("KvSmartCardTypeHbciDDV"), false,
       QStringLiteral("HBCI Chipkarte (DDV)"), true, true, false, false, 1, 3},
      {"RSA card", QStringLiteral("KvSmartCardTypeHbciZKA"), false,
       QStringLiteral("HBCI Chipkarte (RSA)"), true, true, false, true, 1, 0},
  };
  for (const PaneRow& row : rows) {
    SCOPED_TRACE(row.name);
    // The card goes in before the pane is built, so this covers the state a new pane starts with.
    // Changes under a living pane are the next test's matter.
    if (row.cardType) {
      CardSpec spec;
      spec.type = *row.cardType;
      spec.purse = row.purse;
      world->insertCard(spec);
    }
    KvOsxSmartCardDetailGuiCtrl& p = showPane();
    EXPECT_EQ(p.cardNameLabel()->text(),
              row.cardName.isEmpty() ? kvp::tr("_NO_CHIPCARD_FOUND") : row.cardName);
    EXPECT_EQ(!p.infoLabel()->isHidden(), row.info);
    EXPECT_EQ(!p.fbzView()->isHidden(), row.fbz);
    EXPECT_EQ(!p.geldkarteView()->isHidden(), row.purseShown);
    EXPECT_EQ(!p.notUsableView()->isHidden(), row.notUsable);
    EXPECT_EQ(p.layoutMode(), row.layoutMode);
    if (row.fbz) EXPECT_EQ(p.fbzView()->fbz_count(), row.count);
    if (row.layoutMode == 1) {
      // The right column: 200 wide, 16 from the right edge; the notice below the counter.
      EXPECT_EQ(p.fbzView()->frame(), QRectF(700 - 216, 16, 200, 80));
      // 112 is the counter's top 16, its height 80 and a gap of 16.
      EXPECT_EQ(p.notUsableView()->frame().top(), 112);
      // The name starts at 16 and is 468 wide, so it ends at 484, just where the right column
      // begins.
      EXPECT_EQ(p.cardNameLabel()->frame(), QRectF(16, 16, 700 - 232, 32));
    } else if (row.purse) {
      // A plain purse card: centred name, the purse top right, the notice at y 160.
      EXPECT_EQ(p.cardNameLabel()->frame(), QRectF(0, 0, 700, 400));
      EXPECT_EQ(p.geldkarteView()->frame(), QRectF(700 - 216, 16, 200, 128));
      // The purse's top 16, its height 128 and a gap of 16 make 160.
      EXPECT_EQ(p.notUsableView()->frame().top(), 160);
    }
    // Ends the pane before its card is taken out, so each row starts with a new pane and an empty
    // reader. The reference p must not be used after this.
    pane.reset();
    if (row.cardType) world->removeCard(QStringLiteral("Reader 1"));
  }
}

TEST_F(SmartCardDetailPane, FollowsTheCardAsItComesAndGoesAndKeepsADroppedReader) {
  KvOsxSmartCardDetailGuiCtrl& p = showPane();
  EXPECT_EQ(p.cardNameLabel()->text(), kvp::tr("_NO_CHIPCARD_FOUND"));
  // Neither showPane nor updateLayout is called again from here on: the pane has to follow the
  // controller's changes by itself.
  world->insertCard(CardSpec());
  EXPECT_EQ(p.layoutMode(), 1);
  EXPECT_FALSE(p.fbzView()->isHidden());
  world->removeCard(QStringLiteral("Reader 1"));
  EXPECT_EQ(p.layoutMode(), 0);
  EXPECT_EQ(p.cardNameLabel()->text(), kvp::tr("_NO_CHIPCARD_FOUND"));
  EXPECT_TRUE(p.fbzView()->isHidden());
  // The controller forgets the reader; the pane still shows the one it holds.
  const KvSmartCardReader* held = p.reader().get();
  // The test keeps only a raw pointer to the reader, so it adds no ownership that could keep the
  // reader alive in the pane's place.
  world->setReaders({});
  EXPECT_EQ(p.reader().get(), held);
  // A reader the lookup does not know shows as no reader; the same reader changes nothing.
  KvSmartCardReader stranger;
  // The stranger was never given to the controller, so looking it up finds nothing and the pane
  // ends up with a null reader.
  p.setReader(&stranger);
  EXPECT_EQ(p.reader(), nullptr);
}

struct DetailRow {
  const char* name;
  QByteArray cid;
  // The expected lines in the order shown; a value that is left out has no entry here, not an
  // empty one.
  QStringList lines;
};

TEST(SmartCardDetailText, WritesEachValueTheCardHasOnItsOwnLine) {
  // Formatted with the standard formatter instead of being spelled out, so the expectation follows
  // the locale the tests run in. The card's 150301 is read as year, month, day: 1 March 2015.
  const QString activation = KvCDateFormatter::standardDateFormatter()->stringFromDate(
      QDateTime(QDate(2015, 3, 1), QTime(0, 0), QTimeZone::utc()));
  // An empty date would reduce the expected line to its bare caption and hide a failing formatter.
  ASSERT_FALSE(activation.isEmpty());
  const QString number = kvp::tr("_CARD_NUMBER") + QStringLiteral(": 0012345678");
  const QString from = kvp::tr("_CARD_ACTIVATION_DATE") + QStringLiteral(": ") + activation;
  const QString until = kvp::tr("_CARD_EXPERATION_DATE") + QStringLiteral(": ") +
                        kvp::tr("_MARCH") + QStringLiteral(" 2027");
  const QString country = kvp::tr("_CARD_COUNTRY_CODE") + QStringLiteral(": ");
  const QString euro = kvp::tr("_CURRENCY") + QStringLiteral(": EUR");
  using chipcardtest::cid;
  // The leading zeros of the card number stay in the text, while the country 0280 is read as a
  // number and shown as 280, just as 0999 gives 999 below.
  const QString n = QStringLiteral("0012345678"), e = QStringLiteral("2703"),
                a = QStringLiteral("150301"), de = QStringLiteral("0280");
  const auto registered = KvCCountryManager::sharedManager().countryForHBCICode(280);
  ASSERT_TRUE(registered);
  const QString germany = country + registered->name() + QStringLiteral(" (280)");
  const DetailRow rows[] = {
      {"all values", cid(n, e, a, de, "EUR"), {number, from, until, germany, euro}},
      {"no currency", cid(n, e, a, de, ""), {number, from, until, germany}},
      // A month that does not exist leaves the expiry out; a day that does not exist is shown
      // as the card gives it.
      {"no month 13", cid(n, QStringLiteral("2713"), a, de, "EUR"), {number, from, germany, euro}},
      {"activation unreadable",
       cid(n, e, QStringLiteral("151399"), de, "EUR"),
       {number, kvp::tr("_CARD_ACTIVATION_DATE") + QStringLiteral(": 151399"), until, germany,
        euro}},
      {"country unknown",
       cid(n, e, a, QStringLiteral("0999"), "EUR"),
       {number, from, until, country + QStringLiteral("999"), euro}},
  };
  for (const DetailRow& row : rows) {
    SCOPED_TRACE(row.name);
    // A new card for each row, so no value of an earlier CID can show through.
    KvHBCICardDDV card;
    card.setCID(row.cid);
    // Each line ends with a newline, the last one too, hence the one added after the join.
    EXPECT_EQ(KvOsxSmartCardDetailGuiCtrl::cardDetailsText(card),
              row.lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
  }
  // A card without a CID has nothing to tell.
  EXPECT_EQ(KvOsxSmartCardDetailGuiCtrl::cardDetailsText(KvHBCICardDDV()), QString());
}

// The four digits are year then month, and the year is always put in the 2000s: 2703 is March
// 2027, and 9912 is December 2099, not 1999.
TEST(SmartCardDetailText, ReadsExpiryOnlyAsFourDigitsOfARealMonth) {
  EXPECT_EQ(KvOsxSmartCardDetailGuiCtrl::expirationDateText(QStringLiteral("2703")),
            kvp::tr("_MARCH") + QStringLiteral(" 2027"));
  EXPECT_EQ(KvOsxSmartCardDetailGuiCtrl::expirationDateText(QStringLiteral("9912")),
            kvp::tr("_DECEMBER") + QStringLiteral(" 2099"));
  // Too short, too long, a letter among the digits, month 0 and no text: each gives an empty
  // string.
  for (const char* bad : {"270", "27031", "27a3", "2700", ""})
    EXPECT_EQ(KvOsxSmartCardDetailGuiCtrl::expirationDateText(QLatin1String(bad)), QString())
        << bad;
}

TEST_F(SmartCardDetailPane, ShowsThePurseInUnitsOfTheCardsCurrency) {
  CardSpec spec;
  spec.purse = true;
  world->insertCard(spec);
  KvOsxSmartCardDetailGuiCtrl& p = showPane();
  KvOsxSmartCardGeldKarteView* purse = p.geldkarteView();
  ASSERT_FALSE(purse->isHidden());
  // Stops here if there is no amount, as the lines below dereference it.
  ASSERT_TRUE(purse->amount());
  EXPECT_EQ(purse->amount()->toString(), QStringLiteral("12.34"));
  EXPECT_EQ(purse->maxAmount()->toString(), QStringLiteral("200"));
  EXPECT_EQ(purse->maxTransactionAmount()->toString(), QStringLiteral("50"));
  EXPECT_EQ(purse->maxTransactionWithoutMACAmount()->toString(), QStringLiteral("25"));
  // 1234 with exponent -2 is 12.34; the formatter writes it with the separators of the locale.
  const QString twelve = KvCNumberFormatter::standardNumberFormatter()->stringFromNumber(
      kvp::Decimal(1234, -2, false));
  // A no-break space (U+00A0) joins number and currency, so a line can't break between them.
  EXPECT_EQ(purse->textForAmount(purse->amount()), twelve + QChar(0x00A0) + QStringLiteral("EUR"));
  EXPECT_EQ(purse->textForAmount(std::nullopt), QStringLiteral("?"));
  // Purse and counter stand 16 apart in the right column; the DDV card needs no notice.
  EXPECT_EQ(purse->frame(), QRectF(700 - 216, 112, 200, 128));
  EXPECT_TRUE(p.notUsableView()->isHidden());
}

// The colour of the counter's frame, read from its left edge as drawn.
QColor frameColorOf(KvOsxSmartCardFBZView& view) {
  QImage image(view.size(), QImage::Format_ARGB32);
  // A new QImage holds undefined pixels; white gives whatever the view leaves unpainted a known
  // colour.
  image.fill(Qt::white);
  view.render(&image);
  // One pixel in from the left and half-way down, which for a view of 200 by 80 is the point (1,
  // 40), well away from the corners.
  return image.pixelColor(1, view.height() / 2);
}

TEST(SmartCardFaultCounter, DrawsEachCountInItsColour) {
  struct Row {
    qint64 count;
    QColor color;
    QString text;
    bool signs;
  };
  const QColor blue = QColor::fromRgbF(0.454f, 0.571f, 0.96f), red(255, 0, 0),
               orange = QColor::fromRgbF(1.0f, 0.5f, 0.0f);
  // The warning signs belong to 2 and 1 only: at 0 the frame stays red without them. A count of -1
  // reads as "?", and one above 3 is shown as it is, in blue.
  const Row rows[] = {{3, blue, "3", false}, {2, orange, "2", true}, {1, red, "1", true},
                      {0, red, "0", false},  {-1, blue, "?", false}, {9, blue, "9", false}};
  KvOsxSmartCardFBZView view(QRectF(0, 0, 200, 80));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.count);
    view.setFbz_count(row.count);
    EXPECT_EQ(KvOsxSmartCardFBZView::textForCount(row.count), row.text);
    EXPECT_EQ(KvOsxSmartCardFBZView::showsWarningSigns(row.count), row.signs);
    const QColor drawn = frameColorOf(view);
    // The tolerance is about 20 of 255 steps: it allows for blending at the frame's edge, yet
    // still tells orange from red, whose green parts lie 0.5 apart.
    EXPECT_NEAR(drawn.redF(), row.color.redF(), 0.08);
    EXPECT_NEAR(drawn.greenF(), row.color.greenF(), 0.08);
    EXPECT_NEAR(drawn.blueF(), row.color.blueF(), 0.08);
  }
}

TEST(SmartCardNotice, NeedsTheWrappedHintsHeight) {
  KvOsxSmartCardUseabilityView view(QRectF(0, 0, 200, 50));
  EXPECT_FALSE(view.hint().isEmpty());
  EXPECT_FALSE(view.hint().contains(QLatin1String("%1")));
  // 2000 is taken as wide enough for the hint to stay on one line.
  const double one = view.neededHeightForWidth(2000);
  EXPECT_GT(view.neededHeightForWidth(200), one) << "the hint wraps at 200";
  view.setHint(QString());
  // With no hint no text height is left, only 16.
  EXPECT_EQ(view.neededHeightForWidth(200), 16);
}

}  // namespace
