/*
 * Fills a root view handed in by the caller with bars, tickers and menus at fixed coordinates,
 * each put by hand into the state its picture should show. Pressed buttons, turned pages and
 * moments of an animation are set directly instead of coming from the mouse or a running clock.
 * Where buttons or priorities change after a widget was set up, the layout is called again
 * explicitly, so the order of the calls matters.
 */
#include "GalleryBarScenes.h"

#include <QtGui/QImage>

#include "KvFunctionBar.h"
#include "KvFunctionBarButton.h"
#include "KvInfoView.h"
#include "KvQuickSelectionMenu.h"
#include "KvView.h"
#include "SVGData.h"

namespace gallery {

namespace {

std::shared_ptr<SVGData> icon(const char* name) {
  return SVGData::svgNamed(QString::fromLatin1(name));
}

// Gives every bar the same four buttons, an icon and a title on each side, so that the pictures
// differ only by style and width.
KvFunctionBar* functionBar(KvView& root, const QRectF& frame, int style) {
  auto* bar = new KvFunctionBar(frame);
  bar->setBarStyle(style);
  root.addSubview(bar);
  bar->setFrame(frame);
  bar->addLeftBarButtonWithSVGData(icon("svg/checkmark.svg"), nullptr, QString(), nullptr);
  bar->addLeftBarButtonWithTitle(QStringLiteral("Edit"), nullptr, QString(), nullptr);
  bar->addRightBarButtonWithSVGData(icon("svg/device_phone.svg"), nullptr, QString(), nullptr);
  bar->addRightBarButtonWithTitle(QStringLiteral("Sync"), nullptr, QString(), nullptr);
  return bar;
}

}  // namespace

void buildFunctionBars(KvView& root) {
  double y = 6;
  for (int style : {0, 1, 2, 3, 4, 20}) {
    KvFunctionBar* bar = functionBar(root, QRectF(10, y, 430, 26), style);
    if (style == 0) {
      bar->setShowHandle(true);
      bar->layoutSubviews();
      auto* pushed =
          bar->addLeftBarButtonWithTitle(QStringLiteral("Pushed"), nullptr, QString(), nullptr);
      pushed->setIsPushOnPushOff(true);
      pushed->setOnStateColor(KvColor::kavaroFuncionBarButtonHighlightColor());
      pushed->setIsOnState(true);
    }
    // Bars 26 high in steps of 32 leave gaps of 6. The six styles start at y 6 to 166, which puts
    // the narrow bar at 198.
    y += 32;
  }
  // Too narrow: the movable buttons give way to the more button at the right end.
  KvFunctionBar* narrow = functionBar(root, QRectF(10, y, 150, 26), 0);
  for (KvFunctionBarButton* button : narrow->leftBarElements()) button->setMoreButtonPriority(1);
  for (KvFunctionBarButton* button : narrow->rightBarElements()) button->setMoreButtonPriority(2);
  narrow->setMoreButtonSymbolColor(KvColor::kavaroSubTextColor());
  // The priorities were set after the buttons were added, so the bar has to be laid out again to
  // take them into account.
  narrow->layoutSubviews();
  auto* highlighted = new KvFunctionBarButton(QRectF(180, y + 1, 60, 24));
  highlighted->setText(QStringLiteral("Down"));
  highlighted->setTitleColor(KvColor::kavaroSubTextColor());
  highlighted->setDown(true);
  root.addSubview(highlighted);
}

void buildTicker(KvView& root) {
  const auto ticker = [&root](double y) {
    auto* view = new KvInfoView(QRectF(10, y, 430, 30));
    // Qt hides a widget when its parent is set, hence the explicit show below.
    view->setParent(&root);
    view->setGeometry(10, int(y), 430, 30);
    // The clock is set before a message is presented, so that a pass starts at the known time 50.
    view->setClockTime(50.0);
    view->show();
    return view;
  };
  ticker(8)->presentStandardObject(QStringLiteral("Kavaro - 1.0"));
  ticker(46)->presentMessageAsTickerDuration(
      QStringLiteral("A long message that does not fit one line is wrapped and its font shrinks "
                     "until it fits the "
                     "height of the panel"),
      false, 5);
  KvInfoView* scrolling = ticker(84);
  scrolling->presentMessageAsTickerDuration(
      QStringLiteral("Quotes of 9 securities updated - 12 new transactions"), true, 8);
  scrolling->setClockTime(53.0);  // the pass began at 50: three eighths of it done
}

void buildQuickMenus(KvView& root) {
  const auto bubble = [&root](const QRectF& frame, int direction, double tipX, int buttons) {
    auto* menu = new KvQuickSelectionMenu(frame);
    for (int i = 0; i < buttons; ++i) {
      const char* titles[] = {"Open",   "Close",  "Edit",  "Delete",
                              "Rename", "Export", "Print", "Lock"};
      menu->addButtonWithTitleWithTargetAndSelector(QString::fromLatin1(titles[i % 8]), nullptr,
                                                    QString(), nullptr);
    }
    menu->setArrowDirection(direction);
    menu->setPositionToPointAt(QPointF(tipX, 0));
    root.addSubview(menu);
    // The width is measured once the buttons are in, with the given frame's width as the upper
    // limit, and the bubble shrinks to what it needs. The result is dereferenced unchecked, so the
    // menu must have a width to report.
    menu->setFrame(QRectF(frame.topLeft(),
                          QSizeF(*menu->neededWidthWithMaxWidth(frame.width()), frame.height())));
    menu->layoutSubviews();
    return menu;
  };
  bubble(QRectF(10, 10, 400, 32), 3, 60, 3);   // above its anchor, pointing down
  bubble(QRectF(10, 50, 400, 32), 1, 120, 4);  // below its anchor, pointing up
  // Eight buttons under a limit of 230 are spread over pages.
  KvQuickSelectionMenu* paged = bubble(QRectF(10, 92, 230, 32), 3, 100, 8);
  paged->showNextAvailableButtons();
  // The next page holds other titles, so the width is measured again before the layout.
  paged->setFrame(QRectF(10, 92, *paged->neededWidthWithMaxWidth(230), 32));
  paged->layoutSubviews();
  // The height alone decides about the arrow here: 32 in the bubbles above, 26 in this one and 22
  // in the last.
  bubble(QRectF(250, 92, 190, 26), 3, 80, 3);  // shortened arrow
  bubble(QRectF(10, 134, 200, 22), 3, 80, 2);  // no room for the arrow
}

}  // namespace gallery
