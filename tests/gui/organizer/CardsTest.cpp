// The card-reader section and its rows: heights, frames, reuse by position, the purse balance,
// selection passed on to the card row, hit tests, and the section's place in the sidebar.
#include <gtest/gtest.h>

#include <QtCore/QVariantMap>

#include "Decimal.h"
#include "KvAmountLayerCtrl.h"
#include "KvCardOrganizerLayer.h"
#include "KvCardReaderOrganizerLayer.h"
#include "KvCardSectionCtrl.h"
#include "KvCardTitleLayer.h"
#include "KvColor.h"
#include "KvHBCICard.h"
#include "KvImageLayer.h"
#include "KvLayer.h"
#include "KvSmartCard.h"
#include "KvSmartCardReader.h"
#include "KvTextLayer.h"
#include "Localization.h"
#include "OrganizerTestSupport.h"

using namespace organizertest;

namespace {

using Readers = KvCardSectionCtrl::Readers;

std::shared_ptr<KvSmartCardReader> cardReader(const QString& name) {
  auto reader = std::make_shared<KvSmartCardReader>();
  reader->setName(name);
  return reader;
}

// An HBCI card whose CID holds the card number 1234567890.
std::shared_ptr<KvHBCICard> hbciCard(const std::shared_ptr<KvSmartCardReader>& reader) {
  QVariantMap dict;
  dict.insert(QStringLiteral("xpcCommCardHbciCID"),
              QByteArray::fromHex("0001020312345678900000000000000000455552"));
  auto card = std::make_shared<KvHBCICard>(reader, dict);
  reader->setSmartCard(card);
  return card;
}

std::shared_ptr<KvSmartCard> purseCard(const std::shared_ptr<KvSmartCardReader>& reader,
                                       qint64 cents) {
  QVariantMap dict;
  dict.insert(QStringLiteral("xpcCommCardHasElectronicPurseApplication"), true);
  dict.insert(QStringLiteral("xpcCommCardElectronicPurseAmount"), cents);
  auto card = std::make_shared<KvSmartCard>(reader, dict);
  reader->setSmartCard(card);
  return card;
}

TEST(OrganizerCardRows, HeightsFollowTheCardKind) {
  auto empty = cardReader(QStringLiteral("Empty"));
  auto hbciReader = cardReader(QStringLiteral("Bank"));
  auto hbci = hbciCard(hbciReader);
  auto purseReader = cardReader(QStringLiteral("Purse"));
  auto purse = purseCard(purseReader, 1234);
  struct Case {
    std::shared_ptr<KvSmartCardReader> reader;
    double card, row;
  } cases[] = {{empty, 16, 36}, {hbciReader, 44, 64}, {purseReader, 64, 84}};
  EXPECT_EQ(KvCardReaderOrganizerLayer::neededHeightForCardReaderObject(nullptr), 20);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reader->name().toStdString());
    EXPECT_EQ(KvCardOrganizerLayer::neededHeightForCardObject(c.reader->smartCard().get()), c.card);
    EXPECT_EQ(KvCardReaderOrganizerLayer::neededHeightForCardReaderObject(c.reader.get()), c.row);
    KvCardReaderOrganizerLayer row;
    row.setRepresentedCardReaderObject(c.reader);
    ASSERT_NE(row.cardLayer(), nullptr);
    EXPECT_EQ(row.cardLayer()->frame().height(), c.card) << "the card row takes its height";
    EXPECT_EQ(row.titleLayer()->text(), c.reader->name());
  }
}

TEST(OrganizerCardRows, CardRowPartsAndThePurseBalance) {
  auto reader = cardReader(QStringLiteral("Purse"));
  auto purse = purseCard(reader, 1234);
  KvCardOrganizerLayer row;
  row.setFrame(QRectF(0, 0, 200, 16));
  row.setRepresentedCardObject(purse);
  ASSERT_NE(row.geldkarteAmountLayerCtrl(), nullptr);
  ASSERT_TRUE(row.geldkarteAmountLayerCtrl()->numValue().has_value());
  EXPECT_EQ(row.geldkarteAmountLayerCtrl()->numValue()->toString(), QStringLiteral("12.34"));
  EXPECT_EQ(row.titleTextLayer()->text(), kvp::tr("_UNKNOWN_CHIPCARD", "KvHBCI"));
  // A purse card of 64: image 12-52, title 42-62, number 22-40, purse line 2-20.
  EXPECT_EQ(row.frame().height(), 64);
  EXPECT_EQ(row.imageLayer()->frame(), QRectF(0, 12, 40, 40));
  EXPECT_EQ(row.titleTextLayer()->frame(), QRectF(44, 42, 156, 20));
  EXPECT_EQ(row.infoTextLayer()->frame(), QRectF(44, 22, 156, 18));
  EXPECT_EQ(row.geldkarteImageLayer()->frame(), QRectF(44, 3, 16, 16));
  const QRectF amount = row.geldkarteAmountLayerCtrl()->layer()->frame();
  EXPECT_EQ(amount.y(), 2);
  EXPECT_EQ(amount.right(), 200) << "right-aligned to the row's edge";
  EXPECT_EQ(row.geldkarteTextLayer()->frame().x(), 62);

  // The card goes: the notice over the whole row, the purse parts gone.
  row.setRepresentedCardObject(nullptr);
  EXPECT_EQ(row.frame().height(), 16);
  EXPECT_EQ(row.titleTextLayer(), nullptr);
  EXPECT_EQ(row.imageLayer(), nullptr);
  EXPECT_EQ(row.geldkarteAmountLayerCtrl(), nullptr);
  EXPECT_EQ(row.geldkarteImageLayer(), nullptr);
  EXPECT_EQ(row.infoTextLayer()->text(), kvp::tr("_NO_CHIPCARD_FOUND"));
  EXPECT_EQ(row.infoTextLayer()->frame(), QRectF(0, 0, 200, 16));
  EXPECT_EQ(row.sublayers().size(), 1u);
}

TEST(OrganizerCardRows, HbciCardsShowTheirNumberAndAnEmptyPurseIsNeutral) {
  auto reader = cardReader(QStringLiteral("Bank"));
  auto card = hbciCard(reader);
  KvCardOrganizerLayer row;
  row.setFrame(QRectF(0, 0, 200, 16));
  row.setRepresentedCardObject(card);
  EXPECT_EQ(row.infoTextLayer()->text(), QStringLiteral("1234567890"));
  EXPECT_EQ(row.titleTextLayer()->text(), card->cardName());
  EXPECT_EQ(row.geldkarteAmountLayerCtrl(), nullptr);
  EXPECT_EQ(row.imageLayer()->frame(), QRectF(0, 2, 40, 40));
  EXPECT_EQ(row.titleTextLayer()->frame(), QRectF(44, 22, 156, 20));
  EXPECT_EQ(row.infoTextLayer()->frame(), QRectF(44, 2, 156, 18));

  // A purse holding nothing: 0.00, not hidden.
  auto purseReader = cardReader(QStringLiteral("Purse"));
  KvCardOrganizerLayer empty;
  empty.setRepresentedCardObject(purseCard(purseReader, 0));
  ASSERT_NE(empty.geldkarteAmountLayerCtrl(), nullptr);
  EXPECT_TRUE(empty.geldkarteAmountLayerCtrl()->numValue()->isZero());
  EXPECT_EQ(empty.infoTextLayer()->text(), QString()) << "no number on a card that is not HBCI";
}

TEST(OrganizerCardRows, SelectionReachesTheCardRowAndNarrowRowsHideTexts) {
  auto reader = cardReader(QStringLiteral("Bank"));
  auto card = hbciCard(reader);
  KvCardReaderOrganizerLayer row;
  row.setFrame(QRectF(0, 0, 200, 64));
  row.setRepresentedCardReaderObject(reader);
  row.layoutSublayers();
  EXPECT_EQ(row.titleLayer()->frame(), QRectF(4, 44, 192, 18));
  EXPECT_EQ(row.cardLayer()->frame(), QRectF(4, 0, 192, 44));
  row.setSelected(true);
  EXPECT_TRUE(row.cardLayer()->selected());
  EXPECT_EQ(row.titleLayer()->textColor(), KvColor::kavaroOrganizerSelectedFontColor());
  EXPECT_EQ(row.cardLayer()->titleTextLayer()->textColor(),
            KvColor::kavaroOrganizerSelectedFontColor());
  row.setSelected(false);
  EXPECT_EQ(row.titleLayer()->textColor(), KvColor::kavaroOrganizerSubfontColor());
  EXPECT_EQ(row.cardLayer()->titleTextLayer()->textColor(), KvColor::kavaroOrganizerFontColor());

  // 28 wide: 20 left for the title, which hides; the card row's texts hide too.
  row.setFrame(QRectF(0, 0, 28, 64));
  row.layoutSublayers();
  EXPECT_TRUE(row.titleLayer()->isHidden());
  EXPECT_TRUE(row.cardLayer()->infoTextLayer()->isHidden());

  // A selected row gives a new card row its state; losing the reader drops the card row.
  row.setSelected(true);
  row.setRepresentedCardReaderObject(nullptr);
  EXPECT_EQ(row.cardLayer(), nullptr);
  EXPECT_EQ(row.titleLayer()->text(), QString());
  row.setRepresentedCardReaderObject(reader);
  EXPECT_TRUE(row.cardLayer()->selected());
}

class OrganizerCardSectionTest : public ::testing::Test {
 protected:
  Readers readers;
  KvCardSectionCtrl section{[this] { return readers; }};
};

TEST_F(OrganizerCardSectionTest, RowsStackUnderTheTitleAndAreReusedByPosition) {
  auto first = cardReader(QStringLiteral("A"));
  auto second = cardReader(QStringLiteral("B"));
  // Readers only point at their cards: the controller's card table keeps them.
  auto purse = purseCard(second, 1234);
  auto third = cardReader(QStringLiteral("C"));
  auto card = hbciCard(third);
  readers = {first, second, third};
  // 20 + (36 + 2) + (84 + 2) + (64 + 2).
  EXPECT_EQ(section.rebuiltObjects(), 210);
  EXPECT_EQ(section.neededHeight(), 210);
  ASSERT_EQ(section.rows().size(), 3u);
  EXPECT_EQ(section.titleLayer()->frame(), QRectF(0, 190, 200, 20));
  EXPECT_EQ(section.rows()[0]->frame(), QRectF(0, 152, 200, 36));
  EXPECT_EQ(section.rows()[1]->frame(), QRectF(0, 66, 200, 84));
  EXPECT_EQ(section.rows()[2]->frame(), QRectF(0, 0, 200, 64));
  EXPECT_EQ(section.firstElementInList(), first.get());
  KvCardReaderOrganizerLayer* firstRow = section.rows()[0].get();

  // Three readers to one: the last two rows go and the first row shows the one left.
  readers = {third};
  EXPECT_EQ(section.rebuiltObjects(), 20 + 66);
  ASSERT_EQ(section.rows().size(), 1u);
  EXPECT_EQ(section.rows()[0].get(), firstRow);
  EXPECT_EQ(firstRow->representedCardReaderObject(), third);
  EXPECT_EQ(section.layerForElement(first.get()), nullptr);
  EXPECT_EQ(section.layerForElement(third.get()), firstRow);
  EXPECT_EQ(section.cardSectionLayer()->sublayers().size(), 2u);

  readers.clear();
  EXPECT_EQ(section.rebuiltObjects(), 20);
  EXPECT_TRUE(section.rows().empty());
  EXPECT_EQ(section.firstElementInList(), nullptr);
  EXPECT_EQ(KvCardSectionCtrl::neededHeightForListObjects({}), 0u);
}

TEST_F(OrganizerCardSectionTest, HitsFramesSelectionAndScale) {
  auto first = cardReader(QStringLiteral("A"));
  auto second = cardReader(QStringLiteral("B"));
  auto card = hbciCard(second);
  readers = {first, second};
  auto host = std::make_shared<KvLayer>();
  host->setFrame(QRectF(0, 0, 300, 400));
  host->addSublayer(section.cardSectionLayer());
  section.rebuiltObjects();
  section.cardSectionLayer()->setFrame(QRectF(0, 100, 300, section.neededHeight()));
  section.layoutSublayers();
  // Section height 20 + 38 + 66 = 124, at y 100 in the host (y down): the first reader's row
  // spans 100 + 20 + 2 to 100 + 58.
  EXPECT_EQ(section.frameOfElementLayer(first.get()), QRectF(0, 122, 300, 36));
  EXPECT_EQ(section.frameOfElementLayer(second.get()), QRectF(0, 160, 300, 64));
  EXPECT_EQ(section.elementAtSuperlayerLayerPosition(QPointF(10, 130)), first.get());
  EXPECT_EQ(section.elementAtSuperlayerLayerPosition(QPointF(10, 200)), second.get());
  EXPECT_EQ(section.elementAtSuperlayerLayerPosition(QPointF(10, 110)), nullptr) << "title";
  EXPECT_EQ(section.elementAtSuperlayerLayerPosition(QPointF(10, 50)), nullptr) << "outside";
  EXPECT_EQ(section.frameOfElementLayer(nullptr), QRectF());
  section.setElementToSelected(second.get(), true);
  EXPECT_TRUE(section.rows()[1]->selected());
  EXPECT_TRUE(section.rows()[1]->cardLayer()->selected());
  section.setScaleFactor(0);
  EXPECT_EQ(section.scaleFactor(), 1);
  section.setScaleFactor(2);
  EXPECT_EQ(section.rows()[1]->cardLayer()->contentsScale(), 2);
  EXPECT_EQ(section.titleLayer()->contentsScale(), 2);
  EXPECT_EQ(section.titleLayer()->titleLayer()->text(), kvp::tr("_CHIPCARDS"));
}

class OrganizerCardSidebarTest : public OrganizerFixture {};

TEST_F(OrganizerCardSidebarTest, TheSectionComesWithReadersBelowTheOthersAndGoesWithout) {
  ASSERT_EQ(ctrl->cardSectionCtrl(), nullptr) << "no chip-card controller, no readers";
  Readers readers;
  ctrl->setCardReaderSource([&readers] { return readers; });
  account(QStringLiteral("Giro"));
  refresh();
  readers = {cardReader(QStringLiteral("Reader"))};
  ctrl->chipcardChange();
  ASSERT_NE(ctrl->cardSectionCtrl(), nullptr);
  double above = section()->neededHeight();
  if (ctrl->stockSectionCtrl()) above += ctrl->stockSectionCtrl()->neededHeight();
  if (ctrl->budgetSectionCtrl()) above += ctrl->budgetSectionCtrl()->neededHeight();
  EXPECT_EQ(ctrl->cardSectionCtrl()->cardSectionLayer()->frame(), QRectF(0, above, 300, 20 + 38));
  EXPECT_EQ(ctrl->calcNeededViewHeight(), above + 58);
  refresh();
  EXPECT_EQ(ctrl->cardSectionCtrl()->rows().size(), 1u) << "rebuilt with the structure";
  readers.clear();
  ctrl->chipcardChange();
  EXPECT_EQ(ctrl->cardSectionCtrl(), nullptr);
  EXPECT_EQ(ctrl->calcNeededViewHeight(), above);
}

}  // namespace
