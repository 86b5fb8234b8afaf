#include "KvDatabaseView.h"

#include "FontTable.h"
#include "KvColor.h"
#include "KvImageView.h"
#include "KvLabel.h"
#include "KvNameTypeAhead.h"
#include "KvTitleLabel.h"
#include "SVGData.h"

#include "DateFormatter.h"
#include "Localization.h"
#include "NotificationCenter.h"
#include "ViewInterface.h"

#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QStyleHints>

#include <cmath>

namespace {

bool flagOfTile(const QVariantMap& dict, const char* key) { return dict.value(key).toBool(); }

const QColor& tileBlue() {
  static const QColor blue = QColor::fromRgbF(0.278f, 0.537f, 0.827f, 1.0f);
  return blue;
}

// Views of the platform layer keep their frame (and re-place themselves from it); other widgets
// take the geometry.
void placeTileView(QWidget* view, const QRectF& frame) {
  if (auto* platformView = dynamic_cast<kvp::ViewInterface*>(view))
    platformView->setFrame(frame);
  else
    view->setGeometry(frame.toAlignedRect());
}

// The icons' and titles' colour: the theme's text colour, dark on the standard theme's white and
// light on a dark theme.
QColor tileMainColor() { return KvColor::kavaroNormalTextColor().systemColor(); }

}  // namespace

KvDatabaseView::KvDatabaseView(const QRectF& frame, QWidget* parent) : KvView(frame, parent) {
  imageView_ = new KvImageView(QRectF(0, 0, 48, 48), this);
  titleLabel_ = new KvTitleLabel(QRectF(0, 0, 10, 20), this);
  titleLabel_->setDrawShadow(false);
  titleLabel_->setFont(kvp::FontTable::fontWithNameOrSystem(QStringLiteral("Helvetica"), 16));
  titleLabel_->setTextColor(KvColor::colorWithSystemColor(tileMainColor()));
  titleLabel_->setAdjustsFontSizeToFitWidth(true);
  titleLabel_->setTextAlignment(Qt::AlignHCenter);
  changeLabel_ = new KvLabel(QRectF(0, 0, 10, 20), this);
  changeLabel_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  changeLabel_->setFont(kvp::FontTable::fontWithNameOrSystem(QStringLiteral("Helvetica"), 11));
  changeLabel_->setTextColor(KvColor::grayColor());
  changeLabel_->setText(QString());
  changeLabel_->setLineBreakMode(0);  // two lines: what and when
  // The labels only show; presses reach the tile.
  titleLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
  changeLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
  imageView_->setAttribute(Qt::WA_TransparentForMouseEvents);
  layoutSubviews();
  kvp::NotificationCenter::defaultCenter().addObserver(
      KvColor::themeChangedNotification(), nullptr,
      [this](const kvp::Notification&) {
        titleLabel_->setTextColor(KvColor::colorWithSystemColor(tileMainColor()));
        updateFromDataDict();
      },
      this);
}

KvDatabaseView::~KvDatabaseView() = default;

void KvDatabaseView::setDataDict(const QVariantMap& dict) {
  if (hasDataDict_ && dict == dataDict_) return;
  dataDict_ = dict;
  hasDataDict_ = true;
  updateFromDataDict();
}

QString KvDatabaseView::databaseIdentifier() const {
  if (!hasDataDict_) return QString();
  if (dataDict_.contains("url")) return dataDict_.value("url").toUrl().toLocalFile();
  return dataDict_.value("filePathOfiCloudDatabase").toString();
}

bool KvDatabaseView::isLocalDatabase() const { return flagOfTile(dataDict_, "isLocalDB"); }

bool KvDatabaseView::isLocalAndCloudDatabase() const {
  return !dataDict_.value("filePathOfiCloudDatabase").toString().isEmpty() && isLocalDatabase();
}

bool KvDatabaseView::isiCloudDatabase() const {
  return !dataDict_.value("filePathOfiCloudDatabase").toString().isEmpty() &&
         flagOfTile(dataDict_, "isiCloudDB");
}

bool KvDatabaseView::isAddNewDatabaseCell() const {
  return flagOfTile(dataDict_, "isNewDatabaseCell");
}

void KvDatabaseView::updateFromDataDict() {
  if (!hasDataDict_) return;
  ++refreshCount_;
  const QVariantMap& d = dataDict_;
  const QString name = d.value("name").toString();
  titleLabel_->setText(name.isEmpty() ? QStringLiteral("???") : name);
  enabled_ = !(flagOfTile(d, "isImportingDatabase") || flagOfTile(d, "runningiCloudUpdate"));
  QColor c = tileMainColor();
  if (!enabled_) c.setAlphaF(0.5f);
  QColor border;  // invalid: the icon's own
  QString icon;
  QString second;
  if (isLocalDatabase()) {
    secondLineHidden_ = false;
    const bool open = flagOfTile(d, "isOpen"), encrypted = flagOfTile(d, "isEncrypted"),
               wifi = flagOfTile(d, "isWifiSyncd"), wifiRunning = flagOfTile(d, "WiFiSyncRunning"),
               cloud = flagOfTile(d, "iCloudSyncMark"),
               found = flagOfTile(d, "iCloudConnectionFound"),
               updating = flagOfTile(d, "runningiCloudUpdate");
    const QColor orange = KvColor::orangeColor().systemColor();
    if (cloud && wifi) {
      icon = "warning.svg";
    } else if (cloud && open) {
      icon = "database_open_cloud.svg";
      border = (found || !firstiCloudQuerySucceeded_) ? tileBlue() : orange;
    } else if (cloud) {
      icon = "database_cloud.svg";
      border = updating ? tileBlue() : found ? c : orange;
    } else if (open) {
      icon = wifi && encrypted ? "database_open_encrypted_wifi.svg"
             : encrypted       ? "database_open_encrypted.svg"
             : wifi            ? "database_open_wifi.svg"
                               : "database_open.svg";
      border = tileBlue();
    } else if (wifiRunning) {
      icon = encrypted ? "database_encrypted_wifi.svg" : "database_wifi.svg";
      border = tileBlue();
    } else if (encrypted && wifi) {
      icon = "database_encrypted_wifi.svg";
      border = c;
    } else if (encrypted) {
      icon = "database_encrypted.svg";
    } else if (wifi) {
      icon = "database_wifi.svg";
      border = c;
    } else {
      icon = "database.svg";
    }
    if (flagOfTile(d, "isImportingDatabase")) {
      if (d.contains("importProgress"))
        second = QStringLiteral("%1\n%2 %")
                     .arg(kvp::tr("_DB_MANAGER_IMPORTING_DATABASE"))
                     .arg(d.value("importProgress").toDouble() * 100.0, 0, 'f', 2);
    } else if (updating) {
      second = kvp::tr("_DB_MANAGER_UPDATEING_ICLOUD_DATABASE");
    } else if (d.contains("modificationDate")) {
      // The medium date and the short time, in the system's time zone: together they fit the
      // tile's one line, where the long date and its time ("December 17, 2026 at 11:53 PM")
      // wrapped and lost the time below the tile's edge.
      kvp::DateFormatter formatter;
      formatter.setTimeZone(QString::fromUtf8(QTimeZone::systemTimeZoneId()));
      formatter.setDateStyle(kvp::DateFormatter::Style::Medium);
      formatter.setTimeStyle(kvp::DateFormatter::Style::Short);
      second = QStringLiteral("%1\n%2").arg(
          kvp::tr("_DB_MANAGER_GUI_LAST_OPENED"),
          formatter.stringFromDate(d.value("modificationDate").toDateTime()));
    }
  } else if (isAddNewDatabaseCell()) {
    icon = "database_add.svg";
    secondLineHidden_ = true;
  } else {
    icon = "cloud.svg";
    enabled_ = !flagOfTile(d, "isDownloading");
    secondLineHidden_ = true;
  }
  changeLabel_->setText(second);
  changeLabel_->setVisible(!secondLineHidden_);
  iconName_ = icon;
  iconBorderColor_ = border;
  iconMainColor_ = c;
  std::shared_ptr<SVGData> svg;
  if (const auto shared = SVGData::svgNamed(QStringLiteral("svg/") + icon))
    svg = shared->copyWithZone();
  if (svg) {
    if (border.isValid()) svg->setBorderColor(border);
    svg->setMainColor(c);
  }
  imageView_->setSvgData(svg);
  layoutSubviews();
}

void KvDatabaseView::setDrawSelectionBorder(bool on) {
  if (drawSelectionBorder_ == on) return;
  drawSelectionBorder_ = on;
  update();
}

void KvDatabaseView::layoutSubviews() {
  const QRectF content = QRectF(0, 0, width(), height()).adjusted(4, 4, -4, -4);
  placeTileView(imageView_, QRectF(std::round((content.width() - 48) * 0.5 + content.x()),
                                   content.top(), 48, 48));
  const double t = content.top() + 52;
  if (secondLineHidden_) {
    placeTileView(titleLabel_, QRectF(content.x(), t, content.width(), content.bottom() - t));
  } else {
    placeTileView(titleLabel_, QRectF(content.x(), t, content.width(), 20));
    // Down to the tile's own bottom edge (not the content's): two lines of the 11-point face
    // installed here need 29 points, the content's 26 cut the second one in half.
    placeTileView(changeLabel_, QRectF(content.x(), t + 24, content.width(), height() - t - 24));
  }
}

void KvDatabaseView::resizeEvent(QResizeEvent* event) {
  KvView::resizeEvent(event);
  layoutSubviews();
}

void KvDatabaseView::drawRect(QPainter& painter, const QRectF& /*dirty*/) {
  if (!drawSelectionBorder_) return;
  const QColor stroke = QColor::fromRgbF(0.09f, 0.44f, 0.72f, 1.0f);
  QColor fill = stroke;
  fill.setAlphaF(0.3f);
  QPainterPath path;
  path.addRoundedRect(QRectF(0, 0, width(), height()).adjusted(1.5, 1.5, -1.5, -1.5), 10, 10);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(path, fill);
  painter.setPen(QPen(stroke, 3));
  painter.drawPath(path);
}

void KvDatabaseView::mouseUpWithClickCount(int clickCount) {
  if (!enabled_ || !target_) return;
  if (clickCount == 2)
    target_->doubleClickOnDBCell(*this);
  else if (clickCount == 1)
    target_->singleClickOnDBCell(*this);
}

void KvDatabaseView::rightMouseUpWithClickCount(int clickCount) {
  if (enabled_ && target_ && clickCount == 1) target_->singleRightClickOnDBCell(*this);
}

void KvDatabaseView::flushPendingSingleClick() {
  if (!singleClickPending_) return;
  singleClickPending_ = false;
  mouseUpWithClickCount(1);
}

void KvDatabaseView::pressed(QMouseEvent* event) {
  const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
  if (event->button() == pressedButton_ && lastPress_.isValid() && lastPress_.elapsed() <= interval)
    ++clickCount_;
  else
    clickCount_ = 1;
  if (clickCount_ == 1) flushPendingSingleClick();
  pressedButton_ = event->button();
  pressCounted_ = true;
  lastPress_.start();
  if (event->button() == Qt::LeftButton && target_) target_->tileMousePressed(*this, *event);
  event->accept();
}

void KvDatabaseView::mousePressEvent(QMouseEvent* event) { pressed(event); }

// A window system's double click comes as this event in place of the second press (some test
// drivers send a press before it as well, which counted it already).
void KvDatabaseView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (pressCounted_) {
    event->accept();
    return;
  }
  pressed(event);
}

void KvDatabaseView::mouseMoveEvent(QMouseEvent* event) {
  if ((event->buttons() & Qt::LeftButton) && target_) target_->tileMouseDragged(*this, *event);
}

void KvDatabaseView::mouseReleaseEvent(QMouseEvent* event) {
  pressCounted_ = false;
  // The grid may take the tile away in an action: nothing of it is used afterwards.
  if (event->button() == Qt::LeftButton) {
    if (target_) target_->tileMouseReleased(*this, *event);
    if (clickCount_ == 1) {
      // The add tile's command is sure from the first click on (a second one adds as well): the
      // name typed while the click waits to be told from a double click waits for its dialog.
      if (isAddNewDatabaseCell()) KvNameTypeAhead::holdKeysForComingField();
      singleClickPending_ = true;
      QTimer::singleShot(QGuiApplication::styleHints()->mouseDoubleClickInterval(), this,
                         [this] { flushPendingSingleClick(); });
    } else {
      flushPendingSingleClick();
      const int count = clickCount_;
      // A double click is complete: the next press begins a new one, however soon it comes
      // (two double clicks in a row open twice, not a triple click that does nothing).
      if (count == 2) clickCount_ = 0;
      mouseUpWithClickCount(count);
    }
  } else if (event->button() == Qt::RightButton) {
    rightMouseUpWithClickCount(clickCount_);
  }
}
