// Pictures of the date, period and amount editors and the import settings panel in two themes at
// ratio 1 and 2, for a reviewer.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "Bundle.h"
#include "GalleryThemes.h"
#include "KvAmountEditorTextField.h"
#include "KvAmountEditorView.h"
#include "KvAmountLayerCtrl.h"
#include "KvAmountView.h"
#include "KvAttachedWindow.h"
#include "KvCNumberFormatter.h"
#include "KvCalendarView.h"
#include "KvColor.h"
#include "KvDateTextView.h"
#include "KvHelper.h"
#include "KvImportSettingsView.h"
#include "KvTextField.h"
#include "KvTimeGuiCtrl.h"
#include "KvTimeGuiCtrlDelegateProtocol.h"
#include "KvTimePeriodContentBarCtrl.h"
#include "KvView.h"
#include "Layer.h"
#include "LayerHostWidget.h"
#include "UserDefaults.h"

namespace {

// Builds small scenes of editor widgets with fixed values and saves them as PNG files, once per
// theme and pixel ratio. The build functions fill an empty root view; the test then shows that
// root, lets Qt work through its events and renders it into an image. Dates are fixed days and
// today is pinned to 14 March 2024, so the pictures don't change with the calendar. Theme, number
// locale, date provider and resources folder are process-wide settings: they are set before the
// widgets are built and put back at the end.
QDateTime galleryDay(int y, int m, int d) {
  return KvHelper::helper()->getDateForDayMonthYear(d, m, y);
}

// The image is allocated in device pixels but carries the ratio, so the widget still paints in its
// own coordinates: a 450 by 112 root gives 900 by 224 pixels at ratio 2. It is cleared first
// because a new QImage holds undefined pixels. DrawChildren without DrawWindowBackground leaves
// out the window's own backdrop, so spots that no widget paints stay transparent.
QImage galleryRender(QWidget& widget, double ratio) {
  QImage image(
      QSize(int(std::lround(widget.width() * ratio)), int(std::lround(widget.height() * ratio))),
      QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

// A period owner showing a fixed period.
class GalleryPeriodOwner : public KvTimeGuiCtrlDelegateProtocol {
 public:
  GalleryPeriodOwner(qint64 m, const QDateTime& s, const QDateTime& e)
      : mode(m), start(s), end(e) {}
  qint64 timePeriodModus() const override { return mode; }
  QDateTime currentStartDate() const override { return start; }
  QDateTime currentEndDate() const override { return end; }
  bool supportForAutoTimePeriodUpdates() const override { return true; }
  // Tied to the mode: of the two owners built below, the one with mode 3 answers true and the one
  // with -1 answers false.
  bool isAutoTimePeriodUpdateActive() const override { return mode == 3; }
  // The setters do nothing, so whatever a control reports back, the pictured period stays the one
  // given to the constructor.
  void setTimePeriodModusStartDateEndDate(qint64, const QDateTime&, const QDateTime&) override {}
  void setAutoTimePeriodUpdateActive(bool) override {}
  void neededSizeForTimeControlChanged(KvTimeGuiCtrl&) override {}
  qint64 mode;
  QDateTime start, end;
};

// Three rows, 34 apart: a filled, an empty and a read-only field. The last one ends at 78 + 24 =
// 102, inside the scene height of 112.
void buildDateEditors(KvView& root) {
  auto* plain = new KvDateTextView(QRectF(10, 10, 200, 24));
  plain->setDate(galleryDay(2024, 3, 12));
  root.addSubview(plain);
  auto* empty = new KvDateTextView(QRectF(10, 44, 200, 24));
  empty->setNoDateAllowed(true);
  empty->setPlaceholder(QStringLiteral("No earliest date"));
  root.addSubview(empty);
  auto* readOnly = new KvDateTextView(QRectF(10, 78, 200, 24));
  readOnly->setEditable(false);
  readOnly->setDate(galleryDay(2024, 12, 31));
  root.addSubview(readOnly);
}

// The controls get plain pointers to the owners, so the caller must keep the vector alive longer
// than root. It must also come in empty, because the loop makes a control for each owner it finds.
void buildPeriods(KvView& root, std::vector<std::unique_ptr<GalleryPeriodOwner>>& owners) {
  const KvHelper& h = *KvHelper::helper();
  owners.push_back(
      std::make_unique<GalleryPeriodOwner>(3, h.getFirstDayTimeOfDay(galleryDay(2024, 3, 1)),
                                           h.getLastDayTimeOfDay(galleryDay(2024, 3, 31))));
  owners.push_back(
      std::make_unique<GalleryPeriodOwner>(-1, h.getFirstDayTimeOfDay(galleryDay(2024, 3, 10)),
                                           h.getLastDayTimeOfDay(galleryDay(2024, 3, 19))));
  for (size_t i = 0; i < owners.size(); ++i) {
    // Tops are 10 and 64, so the second control ends at 108 and leaves room for the bar at 122. A
    // third owner would land on the bar.
    auto* control = new KvTimeGuiCtrl(QRectF(10, 10 + 54 * double(i), 400, 44));
    root.addSubview(control);
    control->showTimePeriodCtrl();
    control->setTime_delegate(owners[i].get());
  }
  auto* bar = new KvTimePeriodContentBarCtrl(QRectF(10, 122, 260, 22));
  root.addSubview(bar);
}

void buildAmounts(KvView& root) {
  const char* values[] = {"1234.56", "-98.10", "0"};
  for (int i = 0; i < 3; ++i) {
    // The 10 by 10 frame is provisional. Font size, currency and number are set first, then
    // neededSize gives the real frame, whose right edge is kept at x = 210: a needed width of 80
    // would put the left edge at 130.
    auto* view = new KvAmountView(QRectF(10, 8 + 34 * i, 10, 10));
    view->setStaticFontSize(16);
    // The first of the three amounts keeps its background, the other two are drawn without it.
    view->setHideBackground(i != 0);
    view->setCurrencySymbol(QStringLiteral("EUR"));
    view->setNumValue(kvp::Decimal::fromString(QString::fromLatin1(values[i])));
    view->setFrame(QRectF(210 - view->neededSize().width(), 8 + 34 * i, view->neededSize().width(),
                          view->neededSize().height()));
    root.addSubview(view);
  }
  // Same right-aligned placing as above, but with the circa and warning marks on and no currency
  // symbol set.
  auto* circa = new KvAmountView(QRectF(10, 110, 10, 10));
  circa->setStaticFontSize(16);
  circa->setIsCircaValue(true);
  circa->setShowWarning(true);
  circa->setHideBackground(false);
  circa->setNumValue(kvp::Decimal::fromString(QStringLiteral("-12.5")));
  circa->setFrame(QRectF(210 - circa->neededSize().width(), 110, circa->neededSize().width(),
                         circa->neededSize().height()));
  root.addSubview(circa);

  const struct {
    const char* value;
    // 0 normal, 1 zero positive, 2 multiple values, 3 neutral, 4 read-only, 5 typed text refused
    int state;
  } editors[] = {{"-1234.5", 0}, {"0", 1}, {"0", 2}, {"250", 3}, {"77.7", 4}, {"-42", 5}};
  for (int i = 0; i < 6; ++i) {
    // Rows are 30 apart and start at 6, so the sixth ends at 156 + 26 = 182, within the scene
    // height of 190.
    auto* editor = new KvAmountEditorView(QRectF(240, 6 + 30 * i, 200, 26));
    editor->setDecimalValue(kvp::Decimal::fromString(QString::fromLatin1(editors[i].value)));
    if (editors[i].state == 1) editor->setZeroAmountIsPositive(true);
    if (editors[i].state == 2) editor->setShowMultiValueHint(true);
    if (editors[i].state == 3) editor->setAlwaysUseNeutralColor(true);
    if (editors[i].state == 4) editor->setEditable(false);
    if (editors[i].state == 5) {
      // The editor already holds -42 when this text goes in. Setting text from code is not typing,
      // so the update is called by hand to make the editor take note of it.
      editor->amountTextField()->setText(QStringLiteral("12.34.5"));
      editor->updateDecimalValueFromTextField();
    }
    root.addSubview(editor);
  }
}

void buildImportSettings(KvView& root) {
  auto* panel = new KvImportSettingsView(QRectF(0, 0, 450, 520));
  panel->setImport_settings_dict(std::nullopt);
  // The height is asked for after the settings are in place, and the panel is resized to it. The
  // root keeps its 520, so whatever reaches below that is cut off in the picture.
  panel->setFrame(QRectF(0, 0, 450, *panel->neededHeightForWidth(450)));
  root.addSubview(panel);
}

}  // namespace

TEST(EditorsGallery, WritesPicturesOfTheDateAmountAndPeriodEditors) {
  QTemporaryDir temporary;
  // Without the variable the pictures go to the temporary folder, which is deleted when the test
  // ends; set it to keep them.
  const QString out = qEnvironmentVariable("KV_GALLERY_DIR", temporary.path());
  ASSERT_TRUE(QDir().mkpath(out));
  QTemporaryDir themeFolder;
  ASSERT_TRUE(gallery::writeNightTheme(
      kvp::Bundle::pathForResource(QStringLiteral("VerdaniTheme"), QStringLiteral("theme"),
                                   QStringLiteral("themes")),
      themeFolder.path()));
  KvHelper::setCurrentDateProviderForTesting([] { return galleryDay(2024, 3, 14); });
  const QString savedNumberLocale = KvCNumberFormatter::standardNumberFormatter()->locale();
  KvCNumberFormatter::standardNumberFormatter()->setLocale(QStringLiteral("de_DE"));
  // VerdaniTheme must come first: the night pass switches the resources folder, and it is not
  // switched back until after the loop.
  for (QString theme : {QStringLiteral("VerdaniTheme"), QStringLiteral("NightTheme")}) {
    if (theme == QStringLiteral("NightTheme")) {
      // The links have to be made while resourcesFolder still names the real folder; after the
      // switch they would point at themselves.
      for (const char* folder : {"/svg", "/images", "/localization"})
        QFile::link(kvp::Bundle::resourcesFolder() + QLatin1String(folder),
                    themeFolder.path() + QLatin1String(folder));
      kvp::Bundle::setResourcesFolderForTesting(themeFolder.path());
    }
    // The key is stored before the reload so that the reload finds the new theme, and both come
    // before any scene asks for a colour.
    kvp::UserDefaults::standardUserDefaults().setObjectForKey(theme, QStringLiteral("ThemeKey"));
    KvColor::reloadKavaroColors();
    // Declared per theme and outside the scene loop: it starts empty for buildPeriods and outlives
    // the root whose controls point into it.
    std::vector<std::unique_ptr<GalleryPeriodOwner>> owners;
    const struct {
      const char* name;
      std::function<void(KvView&)> build;
      QSizeF size;
    } scenes[] = {{"date_editors", buildDateEditors, QSizeF(450, 112)},
                  {"periods", [&](KvView& root) { buildPeriods(root, owners); }, QSizeF(450, 152)},
                  {"amounts", buildAmounts, QSizeF(450, 190)},
                  {"import_settings", buildImportSettings, QSizeF(450, 520)}};
    for (const auto& scene : scenes) {
      KvView root(QRectF(QPointF(0, 0), scene.size));
      root.setBackgroundColor(KvColor::kavaroBackgroundColor());
      scene.build(root);
      root.show();
      QApplication::processEvents();
      for (double ratio : {1.0, 2.0}) {
        const QImage image = galleryRender(root, ratio);
        // Gives names such as editors_periods_NightTheme_2x.png.
        const QString file = QStringLiteral("%1/editors_%2_%3_%4x.png")
                                 .arg(out, QString::fromLatin1(scene.name), theme)
                                 .arg(int(ratio));
        ASSERT_TRUE(image.save(file)) << file.toStdString();
      }
    }
    // The date editor with its picker open: the field and the calendar window side by side.
    KvView root(QRectF(0, 0, 240, 60));
    root.setBackgroundColor(KvColor::kavaroBackgroundColor());
    auto* date = new KvDateTextView(QRectF(20, 10, 200, 24));
    date->setDate(galleryDay(2024, 3, 12));
    root.addSubview(date);
    root.show();
    date->openDatePicker();
    ASSERT_NE(date->datePickerWindow(), nullptr);
    // The switchers' texts have flipped in.
    for (QWidget* child : date->datePickerWindow()->findChildren<QWidget*>()) {
      if (auto* host = dynamic_cast<KvCalendarView*>(child)) host->setClockTime(1e6);
    }
    QApplication::processEvents();
    for (double ratio : {1.0, 2.0}) {
      const QImage field = galleryRender(root, ratio);
      const QImage picker = galleryRender(*date->datePickerWindow(), ratio);
      QImage both(QSize(std::max(field.width(), picker.width()), field.height() + picker.height()),
                  QImage::Format_ARGB32_Premultiplied);
      both.fill(Qt::transparent);
      QPainter painter(&both);
      painter.drawImage(0, 0, field);
      painter.drawImage(0, field.height(), picker);
      painter.end();
      const QString file =
          QStringLiteral("%1/editors_date_picker_%2_%3x.png").arg(out, theme).arg(int(ratio));
      ASSERT_TRUE(both.save(file)) << file.toStdString();
    }
    date->closeDatePicker();
    // Runs deletions left pending by deleteLater now, so that nothing of this picker lingers into
    // the next theme.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  KvCNumberFormatter::standardNumberFormatter()->setLocale(savedNumberLocale);
  KvHelper::setCurrentDateProviderForTesting(nullptr);
  kvp::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("ThemeKey"));
  kvp::Bundle::setResourcesFolderForTesting(QString());
  // Comes last, so the colours are read again with the theme key and the resources folder already
  // put back.
  KvColor::reloadKavaroColors();
}
