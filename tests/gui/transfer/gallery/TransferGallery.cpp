// Pictures of the transfer-form template editor in both themes at ratio 1 and 2: the canvas
// with a selected element over the built-in SEPA form (cm) and check (inches), the edit controls
// with and without a selection, the template controls wide and narrow, the description sheet.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <cmath>

#include "Bundle.h"
#include "GalleryThemes.h"
#include "KvCCountryManager.h"
#include "KvColor.h"
#include "KvImageView.h"
#include "KvTransferPrintingArrowView.h"
#include "KvTransferPrintingControlsView.h"
#include "KvTransferPrintingEditControlsView.h"
#include "KvTransferPrintingEditView.h"
#include "KvTransferPrintingTemplateDescriptionView.h"
#include "KvTransferPrintingTemplateProtocol.h"
#include "KvTransferTemplateKeys.h"
#include "KvTransferTemplateStore.h"
#include "KvView.h"
#include "TransferTestSupport.h"
#include "UserDefaults.h"

namespace {

namespace K = KvTransferTemplateKeys;

// Makes an image of width times ratio by height times ratio pixels, so 760 x 120 becomes 1520 x
// 240 at ratio 2. The device pixel ratio set on it keeps painting in the widget's own coordinates.
// DrawChildren leaves out the window background, hence the fill beforehand.
QImage render(QWidget& widget, double ratio) {
  QImage image(
      QSize(int(std::lround(widget.width() * ratio)), int(std::lround(widget.height() * ratio))),
      QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(KvColor::kavaroBackgroundColor().systemColor());
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

// Satisfies the template controls, which need a delegate, without acting on anything they report.
class NoTemplateDelegate : public KvTransferPrintingTemplateProtocol {
 public:
  void transferTemplateDidChangeToTemplateAtPath(const QString&) override {}
  void transferTemplateShouldShowInPrintDialogueWithSender(QObject*) override {}
  void transferTemplatePaperAlignment(int) override {}
};

class TransferGallery : public testing::TestWithParam<const char*> {
 protected:
  // Handles pending events first, so that layout and updates are done before the picture is taken.
  // A failed save ends this helper, not the calling test.
  void save(QWidget& widget, const QString& name) {
    QApplication::processEvents();
    for (double ratio : {1.0, 2.0}) {
      // The three strings are put in together and the ratio follows as %4, giving names like
      // transfer_canvas_cm_NightTheme_2x.png.
      const QString file =
          QStringLiteral("%1/transfer_%2_%3_%4x.png").arg(out, name, theme).arg(int(ratio));
      ASSERT_TRUE(render(widget, ratio).save(file)) << file.toStdString();
    }
  }
  // The form's picture with the canvas over it and the feed arrow beside it, the element with
  // the given type selected.
  void saveCanvas(const QString& package, qint64 selectedType, const QString& name) {
    KvTransferTemplateStore store;
    ASSERT_TRUE(store.loadTemplateAtPath(package));
    const QRectF form = store.getTemplateRect();
    // The extra 60 in width is a margin of 10, a gap of 10, the arrow's 30 and another margin of
    // 10; the extra 20 in height is 10 above and 10 below.
    KvView holder(QRectF(0, 0, form.width() + 60, form.height() + 20));
    holder.setBackgroundColor(KvColor::kavaroBackgroundColor());
    auto* picture = new KvImageView(form.translated(10, 10), &holder);
    // The picture has to fill the form's rectangle exactly, even if its proportions differ,
    // because the canvas covers that same rectangle.
    picture->setKeepAspectRatio(false);
    picture->setImage(store.picture());
    transfertest::RecordingEditingDelegate delegate;
    auto* canvas = new KvTransferPrintingEditView(form, store.templateDict(), &delegate, &holder);
    canvas->setFrameOrigin(QPointF(10, 10));
    for (const auto& element : store.templateDict()->textElements) {
      // If several elements have the type, the last one stays selected; if none has it, the canvas
      // is drawn without a selection.
      if (element->value(K::kType).toLongLong() == selectedType)
        canvas->setSelectedTextFieldElement(element);
    }
    auto* arrow = new KvTransferPrintingArrowView(
        QRectF(form.width() + 20, 10 + form.height() / 2 - 15, 30, 30), &holder);
    arrow->setArrowRight(store.templateDict()->value(K::kPrinterRight).toBool());
    holder.resize(int(holder.frame().width()), int(holder.frame().height()));
    save(holder, name);
  }

  QString out, theme;
};

TEST_P(TransferGallery, WritesPicturesOfTheTemplateEditor) {
  QTemporaryDir temporary;
  // Pictures are kept when KV_GALLERY_DIR names a folder; otherwise they go to a temporary folder
  // that disappears with the test.
  out = qEnvironmentVariable("KV_GALLERY_DIR", temporary.path());
  ASSERT_TRUE(QDir().mkpath(out));
  QTemporaryDir themeFolder;
  ASSERT_TRUE(gallery::writeNightTheme(
      kvp::Bundle::pathForResource(QStringLiteral("VerdaniTheme"), QStringLiteral("theme"),
                                   QStringLiteral("themes")),
      themeFolder.path()));
  auto& defaults = kvp::UserDefaults::standardUserDefaults();
  // Read before the folder is redirected, and made absolute because a relative link target would
  // be resolved from the folder the link stands in.
  const QString resources = QDir(kvp::Bundle::resourcesFolder()).absolutePath();
  theme = QLatin1String(GetParam());
  if (theme == QStringLiteral("NightTheme")) {
    // The night theme lives in a temporary resources folder. Everything else is linked in from the
    // real one so that it can still be found, while the real "themes" entry is left out in favour
    // of the one written here.
    for (const QString& entry : QDir(resources).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
      if (entry != QLatin1String("themes"))
        QFile::link(resources + QLatin1Char('/') + entry,
                    themeFolder.path() + QLatin1Char('/') + entry);
    kvp::Bundle::setResourcesFolderForTesting(themeFolder.path());
  }
  defaults.setObjectForKey(theme, QStringLiteral("ThemeKey"));
  // The colours are loaded again only now that the resources folder and the theme key are both
  // set.
  KvColor::reloadKavaroColors();
  QLocale::setDefault(QLocale(QStringLiteral("de_DE")));

  const QDir builtIn(KvTransferTemplateStore::builtInTemplatesFolder());
  const QString sepa = builtIn.filePath(QStringLiteral("DE/Standards/SEPA-Überweisung.kvotmpl"));
  const QString check = builtIn.filePath(QStringLiteral("US/Standards/Personal Check.kvotmpl"));
  saveCanvas(sepa, 14, QStringLiteral("canvas_cm"));
  // QLocale objects made without a name take the default, so it is switched before the canvas for
  // the US check is built.
  QLocale::setDefault(QLocale(QStringLiteral("en_US")));
  saveCanvas(check, 2, QStringLiteral("canvas_inch"));

  QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
  {
    KvTransferTemplateStore store;
    ASSERT_TRUE(store.loadTemplateAtPath(sepa));
    transfertest::RecordingEditingDelegate delegate;
    KvTransferPrintingEditControlsView controls(QRectF(0, 0, 760, 120), &delegate);
    controls.setBackgroundColor(KvColor::kavaroBackgroundColor());
    controls.resize(760, 120);
    controls.updateGuiWithTemplateDictionary(store.templateDict());
    // The fourth element; value() gives null instead of failing if the form has fewer.
    controls.setSelectedTextFieldElementTo(store.templateDict()->textElements.value(3));
    save(controls, QStringLiteral("edit_controls_enabled"));
    controls.setSelectedTextFieldElementTo(nullptr);
    save(controls, QStringLiteral("edit_controls_disabled"));
  }
  {
    // Stored before either control view is built, so both find the SEPA form as the last used
    // template.
    kvp::UserDefaults::standardUserDefaults().setObjectForKey(
        sepa, KvTransferTemplateStore::lastUsedTemplatePathKey());
    NoTemplateDelegate delegate;
    KvTransferPrintingControlsView wide(QRectF(0, 0, 620, 130), &delegate);
    wide.setBackgroundColor(KvColor::kavaroBackgroundColor());
    wide.updateSelectedMenus();
    wide.resize(620, 130);
    save(wide, QStringLiteral("template_controls_wide"));
    KvTransferPrintingControlsView narrow(QRectF(0, 0, 320, 175), &delegate);
    narrow.setBackgroundColor(KvColor::kavaroBackgroundColor());
    narrow.updateSelectedMenus();
    narrow.resize(320, 175);
    save(narrow, QStringLiteral("template_controls_narrow"));
  }
  {
    KvTransferPrintingTemplateDescriptionView::Info info;
    info.name = QStringLiteral("SEPA-Überweisung");
    info.country = KvCCountryManager::sharedCountryForIsoCode(QStringLiteral("DE"));
    info.bankName = QStringLiteral("Sparkasse Nordsee");
    KvTransferPrintingTemplateDescriptionView sheet(nullptr, info);
    sheet.setBackgroundColor(KvColor::kavaroBackgroundColor());
    sheet.resize(460, 232);
    save(sheet, QStringLiteral("description_sheet"));
  }

  // Locale, resources folder and theme are shared by the whole process, so they are put back for
  // later tests. The colours come last, as they depend on the other two theme settings.
  QLocale::setDefault(QLocale::c());
  kvp::Bundle::setResourcesFolderForTesting(QString());
  defaults.removeObjectForKey(QStringLiteral("ThemeKey"));
  KvColor::reloadKavaroColors();
}

// The parameter is both the theme key's value and part of each file name, so the two runs don't
// overwrite each other's pictures.
INSTANTIATE_TEST_SUITE_P(Themes, TransferGallery, testing::Values("VerdaniTheme", "NightTheme"));

}  // namespace
