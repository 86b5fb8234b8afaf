// Frames, reports, autoresizing, key codes and the small text helpers.
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include <QtGui/QFontInfo>

#include "FontTable.h"
#include "KeyCode.h"
#include "KvHelperGui.h"
#include "KvPrintableView.h"
#include "KvView.h"
#include "KvViewDelegateProtocol.h"
#include "NotificationCenter.h"
#include "NumberFormatter.h"

namespace {

// Keeps each reported frame by value, so later changes to the view can't alter what was recorded.
// The optional order list is borrowed from the test and shared with the notification observer,
// which shows in what sequence the two channels fire.
struct RecordingDelegate : KvViewDelegateProtocol {
  std::vector<QRectF> frames;
  std::vector<QString>* order = nullptr;
  void viewFrameDidChangeFrame(KvView& /*view*/, const QRectF& frame) override {
    frames.push_back(frame);
    if (order) order->push_back(QStringLiteral("delegate"));
  }
};

// Replaces the layout with a counter and does not call the base class, so the count is the number
// of times the view asked for a layout.
class LayoutCountingView : public KvView {
 public:
  using KvView::KvView;
  int layouts = 0;
  void layoutSubviews() override { ++layouts; }
};

// Equality is judged on the whole frame for setFrame and on the size for setFrameSize. Three of
// the calls below count as reported changes: the move, the resize to 120×60 and the resize to
// 80×60. Only the last two change the size, hence three reports and two layouts.
TEST(KvViewFrames, ReportsEachRealChangeOnceAndLaysOutOnlyOnSizeChanges) {
  LayoutCountingView view(QRectF(0, 0, 100, 50));
  RecordingDelegate delegate;
  std::vector<QString> order;
  delegate.order = &order;
  view.setViewDelegate(&delegate);
  // Both channels have to be on before the first change, as the final count expects a pair of
  // entries for each reported change.
  view.setPostFrameDidChangeNotification(true);
  auto& center = kvp::NotificationCenter::defaultCenter();
  const auto token = center.addObserver(
      KvView::frameDidChangeNotification(), &view,
      [&order](const kvp::Notification&) { order.push_back(QStringLiteral("notification")); });
  view.setFrame(QRectF(0, 0, 100, 50));  // equal: nothing
  EXPECT_TRUE(delegate.frames.empty());
  view.setFrame(QRectF(5, 5, 100, 50));  // a move: reported, no layout
  EXPECT_EQ(view.layouts, 0);
  view.setFrame(QRectF(5, 5, 120, 60));  // a resize through setFrame: reported once
  view.setFrameSize(QSizeF(120, 60));    // equal size: nothing
  view.setFrameSize(QSizeF(80, 60));
  view.setFrameOrigin(QPointF(9, 9));  // origin alone: not reported
  ASSERT_EQ(delegate.frames.size(), 3u);
  EXPECT_EQ(delegate.frames[1], QRectF(5, 5, 120, 60));
  // The origin is still 5,5 because this report came before setFrameOrigin moved the view to 9,9.
  EXPECT_EQ(delegate.frames[2], QRectF(5, 5, 80, 60));
  EXPECT_EQ(view.layouts, 2);
  // Three reported changes through two channels give six entries; within a pair the delegate comes
  // before the notification.
  ASSERT_EQ(order.size(), 6u);
  EXPECT_EQ(order[0], QStringLiteral("delegate"));
  EXPECT_EQ(order[1], QStringLiteral("notification"));
  // The observer's lambda refers to the local order list, so it has to leave the shared centre
  // before the list goes out of scope.
  center.removeObserver(token);
  // A plain view states no height of its own: the answer is an empty optional, not zero.
  EXPECT_FALSE(view.neededHeight().has_value());
  EXPECT_FALSE(view.neededHeightForWidth(10).has_value());
}

struct AutoresizeCase {
  unsigned mask;
  QRectF expected;  // in the parent's coordinates after 100×100 → 160×140
};

class Autoresizing : public ::testing::TestWithParam<AutoresizeCase> {};

// The expected frame is the same for both parents, since the mask works in the parent's own
// coordinates. Only the Qt geometry differs, because Qt measures y from the top while an unflipped
// parent measures it from the bottom.
TEST_P(Autoresizing, EachBitUnderFlippedAndUnflippedParents) {
  const AutoresizeCase& c = GetParam();
  KvView flipped(QRectF(0, 0, 100, 100));
  KvPrintableView unflipped(QRectF(0, 0, 100, 100));
  for (KvView* parent : {&flipped, static_cast<KvView*>(&unflipped)}) {
    auto* child = new KvView(QRectF(10, 20, 30, 40));
    parent->addSubview(child);
    // The mask must be set before the parent is resized, as the resize is what applies it.
    child->setAutoresizingMask(c.mask);
    const int before = child->geometry().y();
    // Under the unflipped parent the top edge lies at 100 - 20 - 40 = 40 in Qt's coordinates.
    EXPECT_EQ(before, parent->isFlipped() ? 20 : 40);
    parent->setFrameSize(QSizeF(160, 140));
    EXPECT_EQ(child->frame(), c.expected) << c.mask << " flipped " << parent->isFlipped();
    const QRectF& e = c.expected;
    // With ViewMinYMargin the frame's y becomes 60. A flipped parent shows that as Qt y 60, an
    // unflipped one as 140 - 60 - 40 = 40.
    const int qtY = int(parent->isFlipped() ? e.y() : 140 - e.y() - e.height());
    EXPECT_EQ(child->geometry(), QRect(int(e.x()), qtY, int(e.width()), int(e.height())))
        << c.mask << " flipped " << parent->isFlipped();
  }
}

// The parent grows by 60 across and 40 down, and the flexible parts of an axis share that growth
// equally, not in proportion to their size. With the left margin and the width flexible each gets
// 30, so x goes from 10 to 40 and the width from 30 to 60; with all three flexible each gets 20.
// The numbers are chosen to divide evenly, so the casts to int above lose nothing.
INSTANTIATE_TEST_SUITE_P(
    Masks, Autoresizing,
    ::testing::Values(
        AutoresizeCase{kvp::ViewNotSizable, QRectF(10, 20, 30, 40)},
        AutoresizeCase{kvp::ViewMinXMargin, QRectF(70, 20, 30, 40)},
        AutoresizeCase{kvp::ViewWidthSizable, QRectF(10, 20, 90, 40)},
        AutoresizeCase{kvp::ViewMaxXMargin, QRectF(10, 20, 30, 40)},
        AutoresizeCase{kvp::ViewMinXMargin | kvp::ViewWidthSizable, QRectF(40, 20, 60, 40)},
        AutoresizeCase{kvp::ViewMinXMargin | kvp::ViewWidthSizable | kvp::ViewMaxXMargin,
                       QRectF(30, 20, 50, 40)},
        AutoresizeCase{kvp::ViewMinYMargin, QRectF(10, 60, 30, 40)},
        AutoresizeCase{kvp::ViewHeightSizable, QRectF(10, 20, 30, 80)},
        AutoresizeCase{kvp::ViewMaxYMargin, QRectF(10, 20, 30, 40)},
        AutoresizeCase{kvp::ViewMinYMargin | kvp::ViewMaxYMargin, QRectF(10, 40, 30, 40)},
        AutoresizeCase{kvp::ViewWidthSizable | kvp::ViewHeightSizable, QRectF(10, 20, 90, 80)}));

TEST(KeyCodes, MapQtKeysToThePlatformCodes) {
  // A key without an entry in the mapping, such as the letter A, gives -1.
  const std::pair<int, int> cases[] = {
      {Qt::Key_Return, 36},  {Qt::Key_Space, 49}, {Qt::Key_Backspace, 51}, {Qt::Key_Escape, 53},
      {Qt::Key_Delete, 117}, {Qt::Key_Left, 123}, {Qt::Key_Right, 124},    {Qt::Key_Down, 125},
      {Qt::Key_Up, 126},     {Qt::Key_A, -1}};
  for (const auto& [key, code] : cases) {
    const QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    EXPECT_EQ(kvp::keyCode(event), code) << key;
  }
}

TEST(KvHelperGuiText, NumericSoftHyphensAndMargins) {
  // The empty string counts as numeric, so a caller that needs at least one digit has to check for
  // that itself. Leading zeros are accepted.
  for (const char* yes : {"", "0123", "9"})
    EXPECT_TRUE(KvHelperGui::isNumeric(QString::fromUtf8(yes)));
  for (const char* no : {"12 3", "-1", "1.5", "\xd9\xa3"}) {
    EXPECT_FALSE(KvHelperGui::isNumeric(QString::fromUtf8(no))) << no;
  }
  EXPECT_EQ(KvHelperGui::stringByRemovingSoftHyphensFromString(QString::fromUtf8("Zah\u00adlung")),
            QStringLiteral("Zahlung"));
  // An empty string comes back as an empty string, while a missing one stays missing.
  EXPECT_EQ(KvHelperGui::stringByRemovingSoftHyphensFromString(QString()), QString());
  EXPECT_FALSE(KvHelperGui::stringByRemovingSoftHyphensFromString(std::nullopt).has_value());
  EXPECT_EQ(KvHelperGui::kvViewBorderMargin(), 20.0);
  EXPECT_EQ(KvHelperGui::kvViewMargin(), 12.0);
}

// Builds the expected words with the program's own formatter, so the tests below hold no number
// words of any particular language.
QString spelled(int value) {
  kvp::NumberFormatter formatter;
  formatter.setNumberStyle(kvp::NumberFormatter::Style::SpellOut);
  return formatter.stringFromNumber(kvp::Decimal(value));
}

TEST(KvHelperGuiText, SpokenAmountsRoundToCentsFirst) {
  // Run alone, this makes the currency registry before anything touched the notification
  // centre: the registry must still leave the centre cleanly at exit.
  const QString noCurrency = QStringLiteral("XQQ");
  // 12.999 is thirteen, not twelve and a hundred cents.
  EXPECT_EQ(KvHelperGui::speechableStringForAmountWithCurrency(kvp::Decimal::fromString(u"12.999"),
                                                               noCurrency),
            spelled(13));
  const QString twelve34 = KvHelperGui::speechableStringForAmountWithCurrency(
      kvp::Decimal::fromString(u"12.34"), noCurrency);
  // Only the two ends are checked: the whole units come first and the cents last, with the wording
  // between them left open.
  EXPECT_TRUE(twelve34.startsWith(spelled(12) + u' ')) << twelve34.toStdString();
  EXPECT_TRUE(twelve34.endsWith(u' ' + spelled(34))) << twelve34.toStdString();
  const QString negative = KvHelperGui::speechableStringForAmountWithCurrency(
      kvp::Decimal::fromString(u"-3.05"), noCurrency);
  // The cents of a negative amount are spoken without a sign, and .05 is five, not fifty.
  EXPECT_TRUE(negative.endsWith(u' ' + spelled(5))) << negative.toStdString();
  // A missing amount still gives some text to speak.
  EXPECT_FALSE(
      KvHelperGui::speechableStringForAmountWithCurrency(std::nullopt, noCurrency).isEmpty());
}

}  // namespace

namespace {

TEST(FontTableRows, PlatformNamesMapToInstalledFacesBySize) {
  const QFont system = kvp::FontTable::systemFont(12);
  EXPECT_TRUE(system.family().startsWith(QStringLiteral("DejaVu Sans")))
      << system.family().toStdString();
  EXPECT_EQ(system.pixelSize(), 12);  // 12 units high, not 16 px as a 12-point size would be
  // The font object may only repeat the requested name, so the check below asks QFontInfo which
  // face was really picked. These tests need the DejaVu and Nimbus fonts installed.
  const std::optional<QFont> neue =
      kvp::FontTable::fontWithName(QStringLiteral("HelveticaNeue-Medium"), 18);
  ASSERT_TRUE(neue.has_value());
  // Qt reports "Nimbus Sans [urw]" and no exact match: compare prefixes.
  EXPECT_TRUE(QFontInfo(*neue).family().startsWith(QStringLiteral("Nimbus Sans")))
      << QFontInfo(*neue).family().toStdString();
  const std::optional<QFont> bold =
      kvp::FontTable::fontWithName(QStringLiteral("Helvetica-Bold"), 10);
  ASSERT_TRUE(bold.has_value());
  EXPECT_GE(bold->weight(), QFont::DemiBold);
  // An unknown name gives no font here, so callers can choose their own substitute;
  // fontWithNameOrSystem falls back to the system font instead.
  EXPECT_FALSE(kvp::FontTable::fontWithName(QStringLiteral("NoSuchFace-Regular"), 10).has_value());
  EXPECT_TRUE(kvp::FontTable::fontWithNameOrSystem(QStringLiteral("NoSuchFace"), 10)
                  .family()
                  .startsWith(QStringLiteral("DejaVu Sans")));
}

}  // namespace
