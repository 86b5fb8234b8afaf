/*
 * Shows one file version as two stacked labels, each taking half of the cell's height. A new
 * version passes through setFileVersionObj(), which rewrites the texts only when something
 * compared has changed; a new size passes through setFrame(), which lays the labels out again. The
 * name callback is used only while the texts are written, so it has to be set before the version.
 */
#include "KvFileVersionCell.h"

#include "KvCDateFormatter.h"
#include "KvColor.h"
#include "KvLabel.h"

#include <QtCore/QFileInfo>
#include <QtCore/QTimeZone>
#include <QtGui/QFont>

#include <cmath>

KvFileVersionCell::KvFileVersionCell(const QRectF& frame, QWidget* parent) : KvView(frame, parent) {
  setObjectName(QStringLiteral("KvFileVersionCell"));
  deviceNameLabel_ = new KvLabel(QRectF(8, 0, frame.width() - 16, 22), this);
  QFont bold;
  bold.setPointSizeF(12);
  bold.setBold(true);
  deviceNameLabel_->setFont(bold);
  deviceNameLabel_->setTextColor(KvColor::kavaroNormalTextColor());
  modificationDateLabel_ = new KvLabel(QRectF(8, 22, frame.width() - 16, 22), this);
  QFont normal;
  normal.setPointSizeF(11);
  modificationDateLabel_->setFont(normal);
  modificationDateLabel_->setTextColor(KvColor::kavaroNormalTextColor());
  layoutSubviews();
  updateFromFileVersionObject();
}

KvFileVersionCell::~KvFileVersionCell() = default;

void KvFileVersionCell::setFileVersionObj(
    const std::optional<KvCFileVersionsInterface::Version>& version) {
  // Two versions count as the same when URL, modification date and computer name agree, or when
  // both are absent. The fields are read only once both sides are known to hold a version.
  const bool same = version.has_value() == version_.has_value() &&
                    (!version || (version->url == version_->url &&
                                  version->modificationDate == version_->modificationDate &&
                                  version->computerName == version_->computerName));
  version_ = version;
  if (!same || deviceNameLabel_->text().isEmpty()) updateFromFileVersionObject();
}

void KvFileVersionCell::updateFromFileVersionObject() {
  if (!version_) {
    deviceNameLabel_->setText(QStringLiteral("-"));
    modificationDateLabel_->setText(QString());
    return;
  }
  // completeBaseName() drops only the last suffix: "Home.old.db" becomes "Home.old", and the
  // callback receives that text.
  const QString base = QFileInfo(version_->localizedName).completeBaseName();
  const QString name = nameOfVersion_ ? nameOfVersion_(base) : base;
  const QString computer = version_->computerName;
  QString device;
  // Both values go into one arg() call, so a "%2" inside a computer name is not taken for a
  // placeholder. "iMac" and "Home" give "iMac (Home)".
  if (!computer.isEmpty() && !name.isEmpty())
    device = QStringLiteral("%1 (%2)").arg(computer, name);
  else if (!computer.isEmpty())
    device = computer;
  else if (!name.isEmpty())
    device = name;
  else
    device = QStringLiteral("???");
  deviceNameLabel_->setText(device);
  QString date;
  if (version_->modificationDate.isValid()) {
    KvCDateFormatter formatter;
    formatter.setDateStyle(kvp::DateFormatter::Style::Medium);
    formatter.setTimeStyle(kvp::DateFormatter::Style::Medium);
    formatter.setTimeZone(QString::fromUtf8(QTimeZone::systemTimeZoneId()));
    date = formatter.stringFromDate(version_->modificationDate);
  }
  modificationDateLabel_->setText(date);
}

void KvFileVersionCell::setFrame(const QRectF& frame) {
  // The old size has to be read before the base class stores the new frame. A mere move needs no
  // layout, as the labels' frames are relative to the cell.
  const bool resized = frame.size() != this->frame().size();
  KvView::setFrame(frame);
  if (resized) layoutSubviews();
}

void KvFileVersionCell::layoutSubviews() {
  if (!deviceNameLabel_ || !modificationDateLabel_) return;
  const QRectF b = bounds();
  // Rounded down to keep the labels on whole units: a height of 44 gives 22 each, and 45 also
  // gives 22 with one unit left at the bottom.
  const double h = std::floor(b.height() / 2);
  deviceNameLabel_->setFrame(QRectF(8, 0, b.width() - 16, h));
  modificationDateLabel_->setFrame(QRectF(8, h, b.width() - 16, h));
}

KvLabel* KvFileVersionCell::deviceNameLabel() const { return deviceNameLabel_; }

KvLabel* KvFileVersionCell::modificationDateLabel() const { return modificationDateLabel_; }
