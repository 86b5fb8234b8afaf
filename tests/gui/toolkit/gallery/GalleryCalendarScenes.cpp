#include "GalleryCalendarScenes.h"

#include "KvCalendarLayer.h"
#include "KvCalendarView.h"
#include "KvHelper.h"
#include "KvSwitchLayer.h"
#include "KvView.h"

namespace gallery {

void buildCalendars(KvView& root) {
  const KvHelper& helper = *KvHelper::helper();
  auto still = KvCalendarLayer::layerWithDate(helper.getDateForDayMonthYear(12, 3, 2024));
  still->setFirstWeekday(2);
  auto* stillView = new KvCalendarView(QRect(10, 5, 200, 145), still, &root);
  stillView->setClockTime(1e6);  // the switchers' texts have flipped in

  auto flipping = KvCalendarLayer::layerWithDate(helper.getDateForDayMonthYear(20, 5, 2024));
  flipping->setFirstWeekday(1);
  auto* flipView = new KvCalendarView(QRect(230, 5, 200, 145), flipping, &root);
  flipView->setClockTime(1e6);
  flipping->nextPressed(flipping->monthLayer().get());
  // Half-way through: the top-left days have turned, the ones further down are turning.
  flipView->setClockTime(1e6 + 0.40);
}

}  // namespace gallery
