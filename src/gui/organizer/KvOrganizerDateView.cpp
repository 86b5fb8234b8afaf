/*
 * Shows the program's current day as a centred label above a one-point line on a half-transparent
 * background. updateDate does the formatting; the constructor calls it once and then ties it to
 * the day-change notification.
 */
#include "KvOrganizerDateView.h"

#include "FontTable.h"
#include "KvCDateFormatter.h"
#include "KvCMainAppManager.h"
#include "KvColor.h"
#include "KvHelper.h"
#include "KvLabel.h"
#include "NotificationCenter.h"

namespace {
constexpr unsigned kWidthSizable = 2, kHeightSizable = 16, kMinYMargin = 8;
}

KvOrganizerDateView::KvOrganizerDateView(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent),
      dateFormatter_(std::make_unique<KvCDateFormatter>()),
      dateLabel_(new KvLabel(QRectF(0, 0, frame.width(), frame.height() - 2), this)),
      borderLine1_(new KvView(QRectF(0, frame.height() - 1, frame.width(), 1), this)),
      context_(std::make_unique<QObject>()) {
  setBackgroundColor(KvColor::kavaroOrganizerBackgroundColor().colorWithNewAlpha(0.5));
  // The program's today is the local wall-clock time read as GMT: formatting it in GMT gives
  // the user's local day whatever the process's default zone.
  dateFormatter_->setDateStyle(kvp::DateFormatter::Style::Long);
  // Without a time of day the text changes only with the date, so an update per day change is
  // enough.
  dateFormatter_->setTimeStyle(kvp::DateFormatter::Style::None);
  dateFormatter_->setTimeZone(QStringLiteral("GMT"));
  borderLine1_->setBackgroundColor(KvColor::kavaroOrganizerBorderColor());
  // The height flag is left out so that the line stays one point thick when the view grows.
  borderLine1_->setAutoresizingMask(kWidthSizable | kMinYMargin);
  dateLabel_->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  dateLabel_->setFont(kvp::FontTable::boldSystemFont(14));
  dateLabel_->setTextColor(KvColor::kavaroOrganizerSubfontColor());
  dateLabel_->setAutoresizingMask(kWidthSizable | kHeightSizable);
  // The notification reports only later changes, so the first text has to be set here.
  updateDate();
  kvp::NotificationCenter::defaultCenter().addObserver(
      KvCMainAppManager::kDayDidChangeNotification, nullptr,
      [this](const kvp::Notification&) { updateDate(); }, context_.get());
}

// The observer's context is destroyed first, while the label and formatter that its handler uses
// still exist.
KvOrganizerDateView::~KvOrganizerDateView() { context_.reset(); }

void KvOrganizerDateView::updateDate() {
  if (!dateLabel_ || !dateFormatter_) return;
  dateLabel_->setText(dateFormatter_->stringFromDate(KvHelper::actual_Kv_date()));
}
