// The PIN window and the insert-card window on their own: layout, texts, their animations at
// given times of an injected clock, and the refused close.
#include "KvSmartCardPictureLayer.h"
#include "KvLabel.h"
#include "KvOsxSmartCardInsertCardWindow.h"
#include "KvOsxSmartCardPinAlertWindow.h"
#include "KvSmartCard.h"
#include "KvSmartCardPictureView.h"
#include "KvSmartCardReader.h"
#include "Localization.h"

#include <QtCore/QPointF>
#include <QtGui/QCloseEvent>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// Builds the PIN window and the insert-card window on bare cards and readers and checks their
// texts, frames and animations without waiting for real time. cardInReader makes the card from
// which the PIN window takes the reader's name. The clock passed to a window tells when its
// animations start; the tests leave it there and ask the layers for their values at that start
// plus an offset.
std::shared_ptr<KvSmartCard> cardInReader(const QString& name) {
  auto reader = std::make_shared<KvSmartCardReader>();
  reader->setName(name);
  auto card = std::make_shared<KvSmartCard>();
  card->setCardReader(reader);
  return card;
}

// Asks for the animated value at the given time, not the layer's own opacity. std::get throws if
// the layer answers with another type than double.
double opacityAt(KvSmartCardPictureLayer& layer, double time) {
  return std::get<double>(layer.presentationValue(QStringLiteral("opacity"), time));
}

TEST(SmartCardPinWindow, NamesTheReaderInAColumnBesideThePicture) {
  double now = 100;
  const auto card = cardInReader(QStringLiteral("Reader 1"));
  KvOsxSmartCardPinAlertWindow window(card.get(), [&now] { return now; });
  EXPECT_EQ(window.size(), QSize(450, 240));
  EXPECT_EQ(window.windowTitle(), kvp::tr("_HBCI_ENTER_PIN_SECURE_TITLE"));
  EXPECT_TRUE(window.windowFlags() & Qt::CustomizeWindowHint);
  // With CustomizeWindowHint set, Qt gives the title bar only the parts asked for by flags, so the
  // missing flag means no close button.
  EXPECT_FALSE(window.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
  const QString text = window.infoLabel()->text();
  EXPECT_TRUE(text.startsWith(kvp::tr("_HBCI_ENTER_PIN_CARD_READER")));
  EXPECT_TRUE(text.endsWith(QStringLiteral("\nReader 1\n\n"))) << text.toStdString();
  // The column: 20 right of the 116-point picture and 20 from the right edge; its top 20 below
  // the content's top.
  const QRectF frame = window.infoLabel()->frame();
  EXPECT_EQ(frame.x(), 156);
  // The window's 450 less the column's left edge 156 and the right margin 20.
  EXPECT_EQ(frame.width(), 274);
  EXPECT_EQ(frame.y(), 20);
  // The top works out as 46, so the picture ends at 180, 60 above the window's bottom.
  EXPECT_EQ(window.pictureView()->geometry(), QRect(20, 240 - 60 - 134, 116, 134));

  // A long name wraps within the column, and the label grows downwards from the same top.
  const auto longCard = cardInReader(
      QStringLiteral("SCM Microsystems Inc. SPRx32 USB Smart Card Reader with a very long "
                     "interface name 00 00"));
  KvOsxSmartCardPinAlertWindow wrapped(longCard.get(), [&now] { return now; });
  EXPECT_EQ(wrapped.infoLabel()->frame().y(), 20);
  EXPECT_EQ(wrapped.infoLabel()->frame().width(), 274);
  EXPECT_GT(wrapped.infoLabel()->frame().height(), frame.height());
  EXPECT_TRUE(wrapped.infoLabel()->text().contains(QStringLiteral("interface name 00 00")));

  // A name that is outside input of any length: one line of plain text, cut short.
  const auto hostile = cardInReader(QStringLiteral("<b>x</b>\n") + QString(5000, QLatin1Char('W')));
  KvOsxSmartCardPinAlertWindow cut(hostile.get(), [&now] { return now; });
  const QString shown = cut.infoLabel()->text();
  EXPECT_LT(shown.size(), 1000);
  // The line break in the name has become a space, and the tags stand as typed.
  EXPECT_TRUE(shown.contains(QStringLiteral("<b>x</b> W")));
  EXPECT_TRUE(shown.contains(QChar(0x2026)));
}

TEST(SmartCardPinWindow, PulsesTheKeysOnceEveryTwoSeconds) {
  double now = 50;
  const auto card = cardInReader(QStringLiteral("Reader 1"));
  KvOsxSmartCardPinAlertWindow window(card.get(), [&now] { return now; });
  KvSmartCardPictureLayer& keys = *window.pressedNumsLayer();
  // The layer's own opacity stays 0; only the animation makes the keys visible.
  EXPECT_EQ(keys.opacity(), 0);
  EXPECT_EQ(keys.frame(), QRectF(20, 29, 50, 55));
  EXPECT_EQ(keys.anchorPoint(), QPointF(0, 0));
  // One pulse rises for a second and falls for a second. It is eased, not linear: after a quarter
  // of a second it has reached 0.129, not 0.25. 3.75 lies 1.75 into the second pulse, the mirror
  // image of 0.25.
  const struct {
    double t, opacity;
  } samples[] = {{0, 0}, {0.5, 0.5}, {1, 1}, {1.5, 0.5}, {2, 0}, {0.25, 0.129}, {3.75, 0.129}};
  for (const auto& sample : samples) {
    SCOPED_TRACE(sample.t);
    EXPECT_NEAR(opacityAt(keys, 50 + sample.t), sample.opacity, 0.01);
    // 600 seconds are 300 whole pulses, so the same values must come back.
    EXPECT_NEAR(opacityAt(keys, 50 + 600 + sample.t), sample.opacity, 0.01) << "still running";
  }
  EXPECT_TRUE(keys.hasRunningAnimations(1.0e6));
}

TEST(SmartCardPinWindow, RefusesACloseFromOutside) {
  const auto card = cardInReader(QStringLiteral("Reader 1"));
  KvOsxSmartCardPinAlertWindow window(card.get());
  window.show();
  EXPECT_FALSE(window.close());
  EXPECT_TRUE(window.isVisible());
  // A new event counts as accepted, so finding it not accepted afterwards shows that the window
  // ignored it.
  QCloseEvent event;
  QApplication::sendEvent(&window, &event);
  EXPECT_FALSE(event.isAccepted());
  // closeWindow() gets through where close() is refused.
  window.closeWindow();
  EXPECT_FALSE(window.isVisible());
}

TEST(SmartCardInsertCardWindow, SlidesTheCardIntoTheReaderEverySevenSeconds) {
  double now = 10;
  KvOsxSmartCardInsertCardWindow window(QRect(0, 0, 400, 400), [&now] { return now; });
  EXPECT_EQ(window.windowTitle(), kvp::tr("_HBCI_NO_CARD_READER_FOUND"));
  EXPECT_TRUE(window.infoLabel()->text().isEmpty());
  KvSmartCardPictureLayer& card = *window.cardLayer();
  // The card is behind the reader.
  ASSERT_EQ(card.superlayer()->sublayers().front().get(), &card);
  // Offsets count from 10, the clock's value when the window was built.
  const auto position = [&card](double t) {
    return std::get<QPointF>(card.presentationValue(QStringLiteral("position"), 10 + t));
  };
  // The card fades in at its start, slides from 0.5 to 3.5, rests, and fades out from 5.5. At 2 it
  // is half-way: (42 + 27) / 2 = 34.5 and (130 + 78) / 2 = 104. At 7.25 it is back at the start
  // and fading in, and 9 repeats 2, one round of seven seconds later.
  const struct {
    double t, opacity;
    QPointF position;
  } samples[] = {{0, 0, {42, 130}},  {0.5, 1, {42, 130}},    {2, 1, {34.5, 104}},
                 {3.5, 1, {27, 78}}, {5.5, 1, {27, 78}},     {5.75, 0.5, {27, 78}},
                 {6.5, 0, {27, 78}}, {7.25, 0.5, {42, 130}}, {9, 1, {34.5, 104}}};
  for (const auto& sample : samples) {
    SCOPED_TRACE(sample.t);
    EXPECT_NEAR(opacityAt(card, 10 + sample.t), sample.opacity, 0.01);
    EXPECT_NEAR(position(sample.t).x(), sample.position.x(), 0.01);
    EXPECT_NEAR(position(sample.t).y(), sample.position.y(), 0.01);
  }
}

}  // namespace
