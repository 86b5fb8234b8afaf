// The card-reader section and its rows: heights, frames, reuse by position, the purse balance,
// selection passed on to the card row, hit tests, the section's place in the sidebar, and the
// readers in the organizer's selection, clicks and menus.
#include <gtest/gtest.h>

#include <QtCore/QVariantMap>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QDrag>

#include <functional>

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
#include "KvMenu.h"
#include "KvOrganizerSelectionLayer.h"
#include "KvOrganizerSettingsHostProtocol.h"
#include "KvSmartCard.h"
#include "KvSmartCardReader.h"
#include "KvTextLayer.h"
#include "Localization.h"
#include "ManagedObject.h"
#include "ObjectID.h"
#include "OrganizerTestSupport.h"

using namespace organizertest;

namespace {

using Readers = KvCardSectionCtrl::Readers;

// The reader starts without a card, which is the state that shows the "no card" notice. The two
// helpers below put a card in.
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
  // The reader does not keep the card alive, so the caller has to hold the returned pointer for as
  // long as the reader is to show it.
  reader->setSmartCard(card);
  return card;
}

// The balance goes in as whole cents, and the row shows it as a decimal: 1234 becomes 12.34.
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
  // The variable looks idle, but it keeps the card alive while the reader's height is measured.
  // The same goes for the purse below.
  auto hbci = hbciCard(hbciReader);
  auto purseReader = cardReader(QStringLiteral("Purse"));
  auto purse = purseCard(purseReader, 1234);
  // The reader row is the card row plus 20 for the reader's name: 16 + 20 = 36, 44 + 20 = 64 and
  // 64 + 20 = 84.
  struct Case {
    std::shared_ptr<KvSmartCardReader> reader;
    double card, row;
  } cases[] = {{empty, 16, 36}, {hbciReader, 44, 64}, {purseReader, 64, 84}};
  // A null reader is allowed and counts as the name line alone.
  EXPECT_EQ(KvCardReaderOrganizerLayer::neededHeightForCardReaderObject(nullptr), 20);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reader->name().toStdString());
    EXPECT_EQ(KvCardOrganizerLayer::neededHeightForCardObject(c.reader->smartCard().get()), c.card);
    EXPECT_EQ(KvCardReaderOrganizerLayer::neededHeightForCardReaderObject(c.reader.get()), c.row);
    KvCardReaderOrganizerLayer row;
    // Setting the reader creates the card row and sizes it at once, with no layout call from
    // outside.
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
  // The row starts at the height of an empty one. Setting the card has to bring it to 64 and place
  // the parts, since nothing here calls layoutSublayers().
  row.setFrame(QRectF(0, 0, 200, 16));
  row.setRepresentedCardObject(purse);
  ASSERT_NE(row.geldkarteAmountLayerCtrl(), nullptr);
  ASSERT_TRUE(row.geldkarteAmountLayerCtrl()->numValue().has_value());
  EXPECT_EQ(row.geldkarteAmountLayerCtrl()->numValue()->toString(), QStringLiteral("12.34"));
  EXPECT_EQ(row.titleTextLayer()->text(), kvp::tr("_UNKNOWN_CHIPCARD", "KvHBCI"));
  // A purse card of 64: image 12-52, title 42-62, number 22-40, purse line 2-20.
  EXPECT_EQ(row.frame().height(), 64);
  EXPECT_EQ(row.imageLayer()->frame(), QRectF(0, 12, 40, 40));
  // The texts begin at 44, which is 4 past the 40 wide image, and take the rest of the row: 200 -
  // 44 = 156.
  EXPECT_EQ(row.titleTextLayer()->frame(), QRectF(44, 42, 156, 20));
  EXPECT_EQ(row.infoTextLayer()->frame(), QRectF(44, 22, 156, 18));
  // The small purse image ends at 44 + 16 = 60, and the purse text starts 2 further on at 62.
  EXPECT_EQ(row.geldkarteImageLayer()->frame(), QRectF(44, 3, 16, 16));
  const QRectF amount = row.geldkarteAmountLayerCtrl()->layer()->frame();
  EXPECT_EQ(amount.y(), 2);
  EXPECT_EQ(amount.right(), 200) << "right-aligned to the row's edge";
  EXPECT_EQ(row.geldkarteTextLayer()->frame().x(), 62);

  // The card goes: the notice over the whole row, the purse parts gone.
  row.setRepresentedCardObject(nullptr);
  // The height falls back from 64 to 16 in the same call, so a reader row above can take the new
  // height directly.
  EXPECT_EQ(row.frame().height(), 16);
  EXPECT_EQ(row.titleTextLayer(), nullptr);
  EXPECT_EQ(row.imageLayer(), nullptr);
  EXPECT_EQ(row.geldkarteAmountLayerCtrl(), nullptr);
  EXPECT_EQ(row.geldkarteImageLayer(), nullptr);
  EXPECT_EQ(row.infoTextLayer()->text(), kvp::tr("_NO_CHIPCARD_FOUND"));
  EXPECT_EQ(row.infoTextLayer()->frame(), QRectF(0, 0, 200, 16));
  // One sublayer left means that the dropped parts were also taken out of the layer tree, not
  // merely forgotten by the row.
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
  // A card without the purse application gets no amount control, so callers have to check this
  // pointer before they use it.
  EXPECT_EQ(row.geldkarteAmountLayerCtrl(), nullptr);
  // The image is centred in the row: (44 - 40) / 2 = 2. In the 64 high purse row the same rule
  // gives 12.
  EXPECT_EQ(row.imageLayer()->frame(), QRectF(0, 2, 40, 40));
  EXPECT_EQ(row.titleTextLayer()->frame(), QRectF(44, 22, 156, 20));
  EXPECT_EQ(row.infoTextLayer()->frame(), QRectF(44, 2, 156, 18));

  // A purse holding nothing: 0.00, not hidden.
  auto purseReader = cardReader(QStringLiteral("Purse"));
  KvCardOrganizerLayer empty;
  empty.setRepresentedCardObject(purseCard(purseReader, 0));
  ASSERT_NE(empty.geldkarteAmountLayerCtrl(), nullptr);
  // A balance of zero is a value like others. It must not be mistaken for a card without a purse.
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
  // The name takes the upper part from 44 to 62 and the card row the lower 44. Both leave 4 free
  // on each side: 200 - 8 = 192.
  EXPECT_EQ(row.titleLayer()->frame(), QRectF(4, 44, 192, 18));
  EXPECT_EQ(row.cardLayer()->frame(), QRectF(4, 0, 192, 44));
  // The reader row passes its state on, so the test does not touch the card row itself.
  row.setSelected(true);
  EXPECT_TRUE(row.cardLayer()->selected());
  EXPECT_EQ(row.titleLayer()->textColor(), KvColor::kavaroOrganizerSelectedFontColor());
  EXPECT_EQ(row.cardLayer()->titleTextLayer()->textColor(),
            KvColor::kavaroOrganizerSelectedFontColor());
  row.setSelected(false);
  // Unselected, the two texts differ: the reader's name has the weaker subfont colour, the card's
  // title the ordinary font colour.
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
  // The card row is gone with its reader, so a pointer taken from cardLayer() earlier must not be
  // used after the reader changes.
  EXPECT_EQ(row.cardLayer(), nullptr);
  EXPECT_EQ(row.titleLayer()->text(), QString());
  // The row is still selected, and the card row made here has to take that over without another
  // setSelected() call.
  row.setRepresentedCardReaderObject(reader);
  EXPECT_TRUE(row.cardLayer()->selected());
}

// The section gets no list of its own but asks the callback for the readers. A test therefore
// changes the list first and then calls rebuiltObjects(), and nothing moves before that call.
class OrganizerCardSectionTest : public ::testing::Test {
 protected:
  // Declared before the section, so that the list its callback reads is built earlier and
  // destroyed later.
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
  // Inside the section y runs upwards, so the title is at the top: 210 - 20 = 190.
  EXPECT_EQ(section.titleLayer()->frame(), QRectF(0, 190, 200, 20));
  // Going down from the title, a row leaves a gap of 2: 190 - 2 - 36 = 152, then 152 - 2 - 84 =
  // 66, then 66 - 2 - 64 = 0.
  EXPECT_EQ(section.rows()[0]->frame(), QRectF(0, 152, 200, 36));
  EXPECT_EQ(section.rows()[1]->frame(), QRectF(0, 66, 200, 84));
  EXPECT_EQ(section.rows()[2]->frame(), QRectF(0, 0, 200, 64));
  EXPECT_EQ(section.firstElementInList(), first.get());
  // Kept to show below that the rebuild reuses this very row object for another reader.
  KvCardReaderOrganizerLayer* firstRow = section.rows()[0].get();

  // Three readers to one: the last two rows go and the first row shows the one left.
  readers = {third};
  EXPECT_EQ(section.rebuiltObjects(), 20 + 66);
  ASSERT_EQ(section.rows().size(), 1u);
  EXPECT_EQ(section.rows()[0].get(), firstRow);
  EXPECT_EQ(firstRow->representedCardReaderObject(), third);
  EXPECT_EQ(section.layerForElement(first.get()), nullptr);
  // The lookup follows the reader a row shows now, not the one it was made for.
  EXPECT_EQ(section.layerForElement(third.get()), firstRow);
  // The title and the one remaining row. The two surplus rows must have left the section's layer
  // as well.
  EXPECT_EQ(section.cardSectionLayer()->sublayers().size(), 2u);

  readers.clear();
  // With no readers a section that exists still has its title of 20, while the static height for
  // an empty list is 0, as checked below.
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
  // Frames and positions are given in the superlayer's coordinates, so the section needs a host to
  // be measured against.
  auto host = std::make_shared<KvLayer>();
  host->setFrame(QRectF(0, 0, 300, 400));
  host->addSublayer(section.cardSectionLayer());
  section.rebuiltObjects();
  // The height comes from the rebuild just above, so the frame can be set only after it. The
  // offset of 100 makes a missing conversion between the layers show.
  section.cardSectionLayer()->setFrame(QRectF(0, 100, 300, section.neededHeight()));
  section.layoutSublayers();
  // Section height 20 + 38 + 66 = 124, at y 100 in the host (y down): the first reader's row
  // spans 100 + 20 + 2 to 100 + 58.
  EXPECT_EQ(section.frameOfElementLayer(first.get()), QRectF(0, 122, 300, 36));
  // The second row follows after 100 + 20 + 38 + 2 = 160 and ends at the section's lower edge,
  // 224.
  EXPECT_EQ(section.frameOfElementLayer(second.get()), QRectF(0, 160, 300, 64));
  EXPECT_EQ(section.elementAtSuperlayerLayerPosition(QPointF(10, 130)), first.get());
  EXPECT_EQ(section.elementAtSuperlayerLayerPosition(QPointF(10, 200)), second.get());
  EXPECT_EQ(section.elementAtSuperlayerLayerPosition(QPointF(10, 110)), nullptr) << "title";
  EXPECT_EQ(section.elementAtSuperlayerLayerPosition(QPointF(10, 50)), nullptr) << "outside";
  // A null element yields an empty rectangle instead of a failure, so callers may pass on a lookup
  // that found nothing.
  EXPECT_EQ(section.frameOfElementLayer(nullptr), QRectF());
  section.setElementToSelected(second.get(), true);
  EXPECT_TRUE(section.rows()[1]->selected());
  EXPECT_TRUE(section.rows()[1]->cardLayer()->selected());
  // A factor of 0 does not take effect and the scale stays 1.
  section.setScaleFactor(0);
  EXPECT_EQ(section.scaleFactor(), 1);
  section.setScaleFactor(2);
  // The factor has to reach the card row nested in the reader row, not just the section's direct
  // sublayers.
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
  // The controller asks its source on this call. It has to follow a change of the list, or the
  // section does not appear.
  ctrl->chipcardChange();
  ASSERT_NE(ctrl->cardSectionCtrl(), nullptr);
  // The cards come last in the sidebar, so their top is the sum of the sections shown above.
  // Stocks and budgets count only if they exist.
  double above = section()->neededHeight();
  if (ctrl->stockSectionCtrl()) above += ctrl->stockSectionCtrl()->neededHeight();
  if (ctrl->budgetSectionCtrl()) above += ctrl->budgetSectionCtrl()->neededHeight();
  EXPECT_EQ(ctrl->cardSectionCtrl()->cardSectionLayer()->frame(), QRectF(0, above, 300, 20 + 38));
  // The single reader without a card adds 20 + 36 + 2 = 58 to the height of the view.
  EXPECT_EQ(ctrl->calcNeededViewHeight(), above + 58);
  // A rebuild of the structure must not add the reader a second time.
  refresh();
  EXPECT_EQ(ctrl->cardSectionCtrl()->rows().size(), 1u) << "rebuilt with the structure";
  readers.clear();
  ctrl->chipcardChange();
  EXPECT_EQ(ctrl->cardSectionCtrl(), nullptr);
  // Once the last reader is gone the section is released, and the view shrinks back to the height
  // from before.
  EXPECT_EQ(ctrl->calcNeededViewHeight(), above);
}

// Counts the settings toggles a double click would ask of the finances section.
class ToggleCountingHost : public KvOrganizerSettingsHostProtocol {
 public:
  int toggles = 0;
  bool elementSettingsShown() const override { return false; }
  QList<kvp::ManagedObject*> selectedElements() const override { return {}; }
  // A double click on a reader must not arrive here, so the click test expects the count to be 0
  // at its end.
  void openCloseAccSettings() override { ++toggles; }
};

// Two accounts above the card section's two readers: "Desk" without a card and "Bank" with an
// HBCI card.
class OrganizerCardSelectionTest : public OrganizerFixture {
 protected:
  void SetUp() override {
    OrganizerFixture::SetUp();
    // The controller gets a bare pointer to a member of this fixture, which is why TearDown takes
    // it back.
    ctrl->setSettingsHost(&host);
    mouse.view = view();
    giro = account(QStringLiteral("Giro"));
    savings = account(QStringLiteral("Savings"));
    desk = cardReader(QStringLiteral("Desk"));
    bank = cardReader(QStringLiteral("Bank"));
    card = hbciCard(bank);
    readers = {desk, bank};
    ctrl->setCardReaderSource([this] { return readers; });
    // Builds the card section from the two readers. The refresh that follows gives the two new
    // accounts their rows.
    ctrl->chipcardChange();
    refresh();
    // Notifications sent while setting up are dropped, so the tests count just their own.
    posts = 0;
  }
  void TearDown() override {
    // Must come before the base's TearDown: this class's members are destroyed ahead of the
    // base's, and the controller must not be left with a pointer to the host.
    ctrl->setSettingsHost(nullptr);
    OrganizerFixture::TearDown();
  }
  QPointF center(kvp::ManagedObject* element) const {
    return ctrl->frameOfElement(element).center();
  }
  QRectF readerFrame(const std::shared_ptr<KvSmartCardReader>& reader) const {
    // Reads through the card section without a check, so it may be called only while there is at
    // least one reader.
    return ctrl->cardSectionCtrl()->frameOfElementLayer(reader.get());
  }
  // The element carries a bare pointer, so the reader has to outlive it.
  static KvOrganizerElement element(const std::shared_ptr<KvSmartCardReader>& reader) {
    return KvOrganizerElement::forReader(reader.get());
  }
  // Every reader row drawn selected exactly when its reader is the selected one, and one shown
  // highlight per selected element over its row.
  void expectMarksAndHighlights() const {
    for (const auto& row : ctrl->cardSectionCtrl()->rows()) {
      const bool selected = row->representedCardReaderObject().get() == ctrl->selectedCardReader();
      EXPECT_EQ(row->selected(), selected) << row->titleLayer()->text().toStdString();
      EXPECT_EQ(row->cardLayer()->selected(), selected);
    }
    for (const auto& row : section()->rows())
      EXPECT_EQ(row->selected(), ctrl->selectedElements().contains(row->representedElement()));
    // The highlights are compared as lists, so their order has to match the selection's order too.
    // Layers that are hidden are spare ones and are left out.
    const QList<KvOrganizerElement> selection = ctrl->selectedOrganizerElements();
    QList<QRectF> shown;
    for (const auto& layer : ctrl->selectionLayers())
      if (!layer->isHidden()) shown << layer->frame();
    QList<QRectF> expected;
    // Readers and accounts get their frames from different places, but both are in the view's
    // coordinates and can be compared with the highlight layers.
    for (const KvOrganizerElement& e : selection)
      expected << (e.reader ? ctrl->cardSectionCtrl()->frameOfElementLayer(e.reader)
                            : ctrl->frameOfElement(e.object));
    EXPECT_EQ(shown, expected);
  }

  ToggleCountingHost host;
  MouseDriver mouse;
  KvCDAccount* giro = nullptr;
  KvCDAccount* savings = nullptr;
  std::shared_ptr<KvSmartCardReader> desk, bank;
  std::shared_ptr<KvHBCICard> card;
  Readers readers;
};

TEST_F(OrganizerCardSelectionTest, ClicksSelectReadersAloneLikeAnyRow) {
  ASSERT_NE(ctrl->cardSectionCtrl(), nullptr);
  const QRectF bankRow = readerFrame(bank);
  ASSERT_GT(bankRow.height(), 0);
  const QPointF onBank = bankRow.center();
  // The card row fills the reader row's lower part: a click there hits the reader.
  const QPointF onBankCard(bankRow.center().x(), bankRow.bottom() - 5);
  // The title is 20 high, so 10 below the section's upper edge is its middle.
  const QPointF onTitle(bankRow.center().x(),
                        ctrl->cardSectionCtrl()->cardSectionLayer()->frame().y() + 10);
  const auto none = QList<KvOrganizerElement>();
  // The expected selection and the number of notifications belong to one step, but the steps build
  // on each other: each starts from the selection the one before it left.
  struct Step {
    const char* what;
    std::function<void()> act;
    QList<KvOrganizerElement> selection;
    int posts;
  };
  // A reader is selected alone. With Ctrl an account replaces a selected reader, a second account
  // joins the first, and a reader replaces both. A Ctrl-click on the selected reader does not
  // deselect it. A step that leaves the selection as it was sends no notification.
  const Step steps[] = {
      {"click a reader", [&] { mouse.click(onBank); }, {element(bank)}, 1},
      {"click it again", [&] { mouse.click(onBank); }, {element(bank)}, 0},
      {"click its card row", [&] { mouse.click(onBankCard); }, {element(bank)}, 0},
      {"ctrl-click an account", [&] { mouse.click(center(giro), Qt::ControlModifier); }, {giro}, 1},
      {"ctrl-click a second account",
       [&] { mouse.click(center(savings), Qt::ControlModifier); },
       {giro, savings},
       1},
      {"ctrl-click a reader",
       [&] { mouse.click(readerFrame(desk).center(), Qt::ControlModifier); },
       {element(desk)},
       1},
      {"ctrl-click the selected reader",
       [&] { mouse.click(readerFrame(desk).center(), Qt::ControlModifier); },
       {element(desk)},
       0},
      {"ctrl-click an account",
       [&] { mouse.click(center(savings), Qt::ControlModifier); },
       {savings},
       1},
      {"press a reader, release on an account",
       [&] {
         // Moves the driver's clock well past the last click, so that this press is not paired
         // with it as a double click.
         mouse.clock += 5000;
         mouse.send(QEvent::MouseButtonPress, onBank);
         // Press and release must fall on the same row. Here they do not, so the earlier selection
         // stays and no notification is sent.
         mouse.send(QEvent::MouseButtonRelease, center(giro));
       },
       {savings},
       0},
      {"press an account, release on a reader",
       [&] {
         mouse.clock += 5000;
         mouse.send(QEvent::MouseButtonPress, center(giro));
         mouse.send(QEvent::MouseButtonRelease, onBank);
       },
       {savings},
       0},
      {"click a reader", [&] { mouse.click(onBank); }, {element(bank)}, 1},
      {"click the section's title", [&] { mouse.click(onTitle); }, none, 1},
      {"double-click a reader: no settings",
       [&] { mouse.doubleClick(onBank); },
       {element(bank)},
       1},
      {"select through the controller",
       [&] { ctrl->selectElement(element(desk)); },
       {element(desk)},
       1},
      {"a reader without a row",
       [&] { EXPECT_FALSE(ctrl->selectElement(element(cardReader(QStringLiteral("Gone"))))); },
       none, 1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    // The counter runs on through the whole test, so a step is judged by the difference.
    const int before = posts;
    step.act();
    EXPECT_EQ(ctrl->selectedOrganizerElements(), step.selection);
    EXPECT_EQ(ctrl->countOfSelectedElements(), step.selection.size());
    EXPECT_EQ(posts - before, step.posts);
    expectMarksAndHighlights();
    // Readers are never written to the defaults.
    QStringList saved;
    // Accounts are saved by their object URI. With Giro and Savings selected two entries are
    // expected, with a reader selected an empty list.
    for (const KvOrganizerElement& e : step.selection)
      if (e.object) saved << e.object->objectID().URIRepresentation().toString();
    EXPECT_EQ(kvp::UserDefaults::standardUserDefaults().stringArrayForKey(
                  ctrl->selectedElementsPrefKey()),
              saved);
  }
  EXPECT_EQ(host.toggles, 0);
  EXPECT_TRUE(ctrl->selectedElements().isEmpty());
}

TEST_F(OrganizerCardSelectionTest, TheSelectionFollowsItsReaderAndLeavesWithIt) {
  ctrl->selectElement(element(bank));
  ASSERT_EQ(ctrl->selectedCardReader(), bank.get());
  // Rows are reused by position, so this pointer still holds after the swap and shows whether the
  // second row dropped its selected state.
  KvCardReaderOrganizerLayer* second = ctrl->cardSectionCtrl()->rows()[1].get();
  // Swapped: the first row now shows the selected reader, the second one not.
  readers = {bank, desk};
  posts = 0;
  ctrl->chipcardChange();
  EXPECT_EQ(ctrl->selectedCardReader(), bank.get());
  // The selection is the same reader although it moved from the second row to the first, so
  // observers are not told.
  EXPECT_EQ(posts, 0);
  EXPECT_EQ(second->representedCardReaderObject(), desk);
  EXPECT_FALSE(second->selected());
  expectMarksAndHighlights();
  // A rebuild of the whole structure keeps it too.
  refresh();
  EXPECT_EQ(ctrl->selectedCardReader(), bank.get());
  expectMarksAndHighlights();

  // Unplugged: the selection is empty once the reader went, and its observers hear of it. Only
  // the row kept the reader; nothing reads it after that.
  readers = {desk};
  // Together with the new list this gives up the fixture's own references, so the reader is
  // destroyed when its row lets go during the change. The controller must not look into its
  // selected reader afterwards.
  bank.reset();
  card.reset();
  posts = 0;
  ctrl->chipcardChange();
  EXPECT_EQ(ctrl->selectedCardReader(), nullptr);
  EXPECT_EQ(ctrl->countOfSelectedElements(), 0);
  EXPECT_EQ(posts, 1);
  expectMarksAndHighlights();

  // The last reader goes with the section.
  ctrl->selectElement(element(desk));
  readers.clear();
  // Set to zero after the selection just made, so that the count shows the one notification for
  // the reader's removal.
  posts = 0;
  ctrl->chipcardChange();
  EXPECT_EQ(ctrl->cardSectionCtrl(), nullptr);
  EXPECT_EQ(ctrl->countOfSelectedElements(), 0);
  EXPECT_EQ(posts, 1);
  // The highlight layers may outlive the section, but none of them may stay visible over a row
  // that is gone.
  for (const auto& layer : ctrl->selectionLayers()) EXPECT_TRUE(layer->isHidden());
}

TEST_F(OrganizerCardSelectionTest, ReadersHaveNoMenuAndAreNotDragged) {
  const QPointF onBank = readerFrame(bank).center();
  EXPECT_EQ(view()->submenuForClickedElement(element(bank)), nullptr);
  // The account serves as a counter-check: the view does offer menus, and the null above is
  // particular to readers.
  EXPECT_NE(view()->submenuForClickedElement(KvOrganizerElement(giro)), nullptr);
  // Over a reader the event is taken (no menu, not the view's own either); over empty space
  // the view's ordinary handling leaves it to others.
  const auto contextMenuAt = [&](const QPointF& point) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, point.toPoint(),
                            view()->mapToGlobal(point.toPoint()));
    // A Qt event starts out accepted. Clearing the flag first makes the result show what the view
    // did with it.
    event.ignore();
    QCoreApplication::sendEvent(view(), &event);
    return event.isAccepted();
  };
  EXPECT_TRUE(contextMenuAt(onBank));
  // The point lies 20 below the end of the last section, where no row can be hit.
  EXPECT_FALSE(contextMenuAt(QPointF(150, ctrl->calcNeededViewHeight() + 20)));

  // Pressed and moved for longer than the drag delay: no drag begins from a reader.
  int drags = 0;
  // The handler takes the place of a real drag and counts it, so the test would not get stuck in a
  // drag if one began.
  view()->setDragBeginHandler([&](QDrag&) { ++drags; });
  mouse.clock += 5000;
  mouse.send(QEvent::MouseButtonPress, onBank);
  mouse.send(QEvent::MouseMove, onBank + QPointF(0, 3));
  // The first move comes right after the press and the second one 500 later, so the delay has
  // passed while the button is still down.
  mouse.clock += 500;
  mouse.send(QEvent::MouseMove, onBank + QPointF(0, 6));
  mouse.send(QEvent::MouseButtonRelease, onBank + QPointF(0, 6));
  // The handler refers to a local variable, so it is taken back before that variable goes out of
  // scope.
  view()->setDragBeginHandler({});
  EXPECT_EQ(drags, 0);
  EXPECT_FALSE(view()->dragStarted());
  // The pointer moved by 6 and is still on the same 64 high row, so press and release count as an
  // ordinary click and select the reader.
  EXPECT_EQ(ctrl->selectedCardReader(), bank.get()) << "released over the pressed reader";
}

}  // namespace
