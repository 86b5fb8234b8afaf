// Pictures of the alerts, the password window, the comparison sheet, the symbol selector and the
// migration panel in two themes at ratio 1 and 2, for a reviewer.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "Bundle.h"
#include "GalleryThemes.h"
#include "KvAlert.h"
#include "KvButton.h"
#include "KvColor.h"
#include "KvError.h"
#include "KvMigrationProgressView.h"
#include "KvMultiPopUpAlert.h"
#include "KvPasswordController.h"
#include "KvSymbolSelectorView.h"
#include "KvTransactionComparisonWindow.h"
#include "KvCWLANManager.h"
#include "KvCWLANPairingStore.h"
#include "KvCWLANPeerObject.h"
#include "KvWLANSyncAlert.h"
#include "SVGDataSource.h"
#include "TestEnvironment.h"
#include "UserDefaults.h"

namespace {

// Opens dialogs and panels with fixed sample content and saves a PNG of each, in two themes and at
// two pixel ratios. The test prepares one temporary resources folder, then walks a table of scenes
// whose build functions show a dialog or view and return the widget to render. What a scene
// creates is held in a list until its pictures are taken, and emptying that list closes or
// releases it. The password window blocks its caller, so a timer started beforehand takes its
// pictures. Theme key and resources folder are process-wide and are reset at the end.
QImage renderDialog(QWidget& widget, double ratio) {
  QImage image(
      QSize(int(std::lround(widget.width() * ratio)), int(std::lround(widget.height() * ratio))),
      QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

// Makes a tree two levels deep, so the alert has nested causes to show: an error holds a warning,
// which in turn holds an information entry with an empty description. Cancel and a retitled OK
// button are added to the top error.
KvErrorPtr errorWithSubErrors() {
  auto error = KvError::errorWithTitleDescription(QStringLiteral("The transfer could not be sent"),
                                                  QStringLiteral("The bank refused the order."));
  error->setSolution(QStringLiteral("Check the recipient's IBAN and try again."));
  auto cause = KvError::warningWithTitleDescription(QStringLiteral("Bank message 9210"),
                                                    QStringLiteral("IBAN invalid."));
  auto deeper = KvError::informationWithTitleDescription(QStringLiteral("Dialog ended"), QString());
  cause->addSubError(deeper);
  error->addSubError(cause);
  error->addCancelButton();
  error->addOkButtonWithTitle(QStringLiteral("Try Again"));
  return error;
}

// A resources folder where every symbol is a small drawing, beside the real folders.
void writeSymbols(const QString& folder) {
  // Account and category symbols share one folder and get the same drawing; a name found in both
  // lists is just written twice with the same content. Fill and stroke refer to the two named
  // colours instead of fixed values. A file that cannot be opened is skipped.
  QStringList names = KvSymbolSelectorView::accountSymbols();
  names += KvSymbolSelectorView::categorySymbols();
  for (const QString& name : names) {
    QFile file(folder + QLatin1Char('/') + name);
    if (!file.open(QIODevice::WriteOnly)) continue;
    file.write(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
        "viewBox=\"0 0 24 24\" width=\"24\" height=\"24\">\n<solidColor xml:id=\"main_color\" "
        "solid-color=\"#000000\"/>\n<solidColor xml:id=\"border_color\" "
        "solid-color=\"#000000\"/>\n<circle cx=\"12\" cy=\"12\" r=\"9\" fill=\"url(#main_color)\" "
        "stroke=\"url(#border_color)\" stroke-width=\"2\"/>\n</svg>\n");
  }
}

// One row of the table below. The build function runs once per theme, so it must create its widget
// anew each time.
struct Scene {
  const char* name;
  // Returns the widget to render without giving up ownership. Whatever has to stay alive while the
  // pictures are taken goes into keep.
  std::function<QWidget*(std::vector<std::shared_ptr<void>>& keep)> build;
};

TEST(DialogsGallery, WritesAPictureOfEachDialog) {
  QTemporaryDir temporary;
  const QString out = qEnvironmentVariable("KV_GALLERY_DIR", temporary.path());
  ASSERT_TRUE(QDir().mkpath(out));
  QTemporaryDir resources;
  // Read before the folder is switched below, since the theme copy and the links need the real
  // path.
  const QString real = kvp::Bundle::resourcesFolder();
  ASSERT_TRUE(gallery::writeNightTheme(real + QStringLiteral("/themes/VerdaniTheme.theme"),
                                       resources.path()));
  // One folder serves both themes here, so the standard theme is copied in beside the night theme
  // and the loop can change themes without switching folders.
  QFile::copy(real + QStringLiteral("/themes/VerdaniTheme.theme"),
              resources.path() + QStringLiteral("/themes/VerdaniTheme.theme"));
  for (const char* folder : {"/svg", "/images", "/localization"})
    QFile::link(real + QLatin1String(folder), resources.path() + QLatin1String(folder));
  writeSymbols(resources.path());
  // Theme files, links and symbols are in place by now, so what is looked up from here on comes
  // from the complete temporary folder.
  kvp::Bundle::setResourcesFolderForTesting(resources.path());
  // Stands in for the program's main window: alerts and the sheet are shown for it, and the
  // password window gets it too. It is declared before the scenes, which refer to it, and so
  // outlives them.
  QWidget holder;
  holder.resize(700, 600);
  holder.show();
  // The device the allow question names.
  struct Nearby : KvCWLANManagerInterface {
    // Offers a single peer under the key "anna". The allow question further down passes the same
    // key as its "peer" value, and the two must match for the alert to find this device.
    std::optional<QList<std::shared_ptr<KvCWLANPeerObject>>> availableWLANServices() override {
      return QList<std::shared_ptr<KvCWLANPeerObject>>{std::make_shared<KvCWLANPeerObject>(
          QStringLiteral("anna"), QVariantMap{{"dn", "Anna"}, {"dm", "MacBookPro11,1"}}, 1)};
    }
  } nearby;
  SVGDataSource::installSharedSource();  // draws the device pictures
  // A shown dialog keeps itself alive until it is closed: each scene's dialog is closed when
  // the scene's pictures are taken.
  const auto closedAfterwards = [](auto dialog) {
    // The returned pointer doesn't delete the dialog. Its deleter holds a copy of the dialog's own
    // shared pointer, so the dialog lives at least until the last holder lets go; then close is
    // called and that copy is released.
    return std::shared_ptr<void>(dialog.get(), [dialog](void*) { dialog->close(); });
  };
  // Building the table creates no dialogs; the functions run later, inside the theme loop. They
  // capture by reference, so holder, nearby and closedAfterwards must stay in scope as long as the
  // table is used. Its 16 scenes give 64 pictures over two themes and two ratios.
  const Scene scenes[] = {
      {"error_alert",
       [&](auto& keep) {
         auto alert = std::make_shared<KvAlert>(errorWithSubErrors());
         alert->showForWindow(&holder);
         keep.push_back(closedAfterwards(alert));
         return alert->window();
       }},
      {"question_alert",
       [&](auto& keep) {
         auto question = KvError::questionWithInfoText(
             QStringLiteral("Delete the standing order?"),
             QStringLiteral("The bank keeps executing it until it is deleted there."));
         question->addCancelButton();
         // As every question that deletes: the button that keeps is the default.
         question->addOkButtonWithTitle(QStringLiteral("Delete"))
             ->setRole(KvErrorButtonDefinition::Destructive);
         auto alert = std::make_shared<KvAlert>(question);
         alert->showForWindow(&holder);
         keep.push_back(closedAfterwards(alert));
         return alert->window();
       }},
      {"fields_alert",
       [&](auto& keep) {
         // Asks for two text fields. The lists and indexes count from 0, so index 1 below is the
         // second field.
         auto alert = std::make_shared<KvAlert>(
             QStringLiteral("New account"), QStringLiteral("Name the account and its PIN."), true,
             nullptr, QVariant(), 2, QList<bool>{false, true}, QStringLiteral("Giro"), 0, QString(),
             -1);
         alert->setDescriptionStringForTextField(QStringLiteral("PIN"), 1);
         // Called after the second field got its description and before the alert is shown, so the
         // window is laid out with that text in place.
         alert->myLayout();
         alert->showForWindow(&holder);
         keep.push_back(closedAfterwards(alert));
         return alert->window();
       }},
      {"popup_alert",
       [&](auto& keep) {
         auto alert = std::make_shared<KvAlert>(
             QStringLiteral("Account"), QStringLiteral("Move the entries to:"),
             QMap<qint64, QString>{{0, QStringLiteral("Savings")}, {1, QStringLiteral("Cash")}}, 1,
             nullptr, QVariant());
         alert->showForWindow(&holder);
         keep.push_back(closedAfterwards(alert));
         return alert->window();
       }},
      {"multi_popup_alert",
       [&](auto& keep) {
         // The choices and the titles go together by position: the first map, with two methods,
         // belongs to "Method", the second, with one entry, to "Medium".
         auto alert = std::make_shared<KvMultiPopUpAlert>(
             QStringLiteral("TAN method"), QString(),
             QList<QVariantMap>{
                 {{QStringLiteral("pushTAN"), 921}, {QStringLiteral("chipTAN"), 912}},
                 {{QStringLiteral("Phone"), 1}}},
             QStringList{QStringLiteral("Method"), QStringLiteral("Medium")}, nullptr, QVariant());
         alert->showForWindow(&holder);
         keep.push_back(closedAfterwards(alert));
         return alert->window();
       }},
      {"wlan_alert",
       [&](auto& keep) {
         auto alert = std::make_shared<KvWLANSyncAlert>(
             KvError::warningWithTitleDescription(QStringLiteral("WLAN sync interrupted"),
                                                  QStringLiteral("The phone went away.")),
             QVariant());
         // Unlike the KvAlert scenes, this alert is shown without naming a window to show it for.
         alert->show();
         keep.push_back(closedAfterwards(alert));
         return alert->window();
       }},
      // The WLAN synchronisation's own alerts: pairing with its code, the other user's question
      // and the waiting notice.
      {"wlan_pairing_alert",
       [&](auto& keep) {
         // The code is passed as text, which keeps its leading zero. The callback is empty because
         // nobody answers the question here; the alert is closed once it has been pictured.
         auto alert = std::make_shared<KvWLANSyncAlert>(
             KvCWLANPairingStore::pairingQuestion(QStringLiteral("Ben (MacBook Pro)"),
                                                  QStringLiteral("042917"), &holder, [](bool) {}),
             QVariant());
         alert->show();
         keep.push_back(closedAfterwards(alert));
         return alert->window();
       }},
      {"wlan_allow_alert",
       [&](auto& keep) {
         // The asking device is a laptop: the question shows its picture.
         auto alert = std::make_shared<KvWLANSyncAlert>(
             KvCWLANManager::allowQuestion(QStringLiteral("Anna"), QStringLiteral("Household"),
                                           &holder, [](int) {}),
             QVariantMap{{QStringLiteral("peer"), QStringLiteral("anna")}}, &nearby);
         alert->show();
         keep.push_back(closedAfterwards(alert));
         return alert->window();
       }},
      {"wlan_waiting_alert",
       [&](auto& keep) {
         auto alert = std::make_shared<KvWLANSyncAlert>(
             KvCWLANManager::waitingAlert(&holder, [] {}), QVariant());
         alert->show();
         keep.push_back(closedAfterwards(alert));
         return alert->window();
       }},
      // How a run ends on the device that started it, as the program presents it.
      {"wlan_synced_alert",
       [&](auto& keep) {
         // This scene and the next two differ just in the two flags: false and true give the
         // synced ending, true and false the cancelled one, false and false the failed one.
         auto alert = std::make_shared<KvAlert>(
             KvCWLANManager::syncEndAlert(false, true, QStringLiteral("Household")));
         alert->showForWindow(&holder);
         keep.push_back(closedAfterwards(alert));
         return alert->window();
       }},
      {"wlan_cancelled_alert",
       [&](auto& keep) {
         auto alert = std::make_shared<KvAlert>(
             KvCWLANManager::syncEndAlert(true, false, QStringLiteral("Household")));
         alert->showForWindow(&holder);
         keep.push_back(closedAfterwards(alert));
         return alert->window();
       }},
      {"wlan_failed_alert",
       [&](auto& keep) {
         auto alert = std::make_shared<KvAlert>(
             KvCWLANManager::syncEndAlert(false, false, QStringLiteral("Household")));
         alert->showForWindow(&holder);
         keep.push_back(closedAfterwards(alert));
         return alert->window();
       }},
      {"comparison_sheet",
       [&](auto& keep) {
         // The two sides describe nearly the same booking, with an equal amount, one day apart and
         // under different titles.
         auto sheet = std::make_shared<KvTransactionComparisonWindow>();
         sheet->setHTMLDescriptionA(QStringLiteral("<b>Rent March</b><br>-850.00 EUR<br>03/01"));
         sheet->setHTMLDescriptionB(QStringLiteral("<b>RENT 03</b><br>-850.00 EUR<br>03/02"));
         sheet->showInWindow(&holder);
         keep.push_back(closedAfterwards(sheet));
         return sheet->sheetWindow();
       }},
      {"symbols_half",
       [&](auto& keep) {
         // A plain view, not a dialog: keep owns it directly, and clearing keep destroys it
         // without a close call.
         auto view = std::make_shared<KvSymbolSelectorView>(QRectF(0, 0, 300, 300));
         // The colour is read while the scene is being built, after the theme's colours were
         // reloaded, so each theme gets its own.
         view->setBackgroundColor(KvColor::kavaroInspectorBackgroundColor());
         view->setShowingSymbols(1);
         int rendered = 0;
         view->setRenderHook([&rendered](int index) { rendered = index; });
         view->loadGui();
         // The loop below runs after at least 80 deliveries, so it has loaded pictures to take
         // away. It clears the odd indexes 1, 3 and so on up to 79, which is 40 icons, and leaves
         // the even ones drawn.
         kvtest::waitUntil([&] { return view->deliveredIcons() >= 80; });
         // Half of them back to the placeholder look: drop every second icon.
         for (int i = 1; i < 80; i += 2) view->symbolButtons().at(i)->setImage(QImage());
         view->show();
         keep.push_back(view);
         return view.get();
       }},
      {"symbols_full",
       [&](auto& keep) {
         auto view = std::make_shared<KvSymbolSelectorView>(QRectF(0, 0, 300, 300));
         view->setBackgroundColor(KvColor::kavaroInspectorBackgroundColor());
         view->setShowingSymbols(1);
         view->setSymbolColorWithBorderColor(
             KvColor::colorWithName(QStringLiteral("kavaroOrganizerStdSymbolColor")),
             KvColor::clearColor());
         view->loadGui();
         // Adds the delete button to this picture; the action is empty because nothing clicks it.
         view->showDeleteButtonWithAction([] {});
         kvtest::waitUntil([&] { return view->deliveredIcons() >= 80; });
         view->show();
         keep.push_back(view);
         return view.get();
       }},
      {"migration_panel",
       [&](auto& keep) {
         auto view = std::make_shared<KvMigrationProgressView>(QRectF(0, 0, 300, 300));
         // Set before show, because Qt needs to know about a translucent window by the time it
         // creates the native one.
         view->setAttribute(Qt::WA_TranslucentBackground);
         view->show();
         keep.push_back(view);
         return view.get();
       }},
  };
  for (const QString& theme : {QStringLiteral("VerdaniTheme"), QStringLiteral("NightTheme")}) {
    kvp::UserDefaults::standardUserDefaults().setObjectForKey(theme, QStringLiteral("ThemeKey"));
    KvColor::reloadKavaroColors();
    for (const Scene& scene : scenes) {
      // A fresh list per scene, so one scene's dialog is gone before the next is built.
      std::vector<std::shared_ptr<void>> keep;
      QWidget* widget = scene.build(keep);
      ASSERT_NE(widget, nullptr) << scene.name;
      QApplication::processEvents();
      for (double ratio : {1.0, 2.0}) {
        const QImage image = renderDialog(*widget, ratio);
        const QString file = QStringLiteral("%1/dialogs_%2_%3_%4x.png")
                                 .arg(out, QString::fromLatin1(scene.name), theme)
                                 .arg(int(ratio));
        ASSERT_TRUE(image.save(file)) << file.toStdString();
      }
      // The widget is hidden while its pointer is still valid. Clearing keep may destroy it, so it
      // must not be touched after that; the events handled next let the closing finish before
      // another scene opens.
      widget->hide();
      keep.clear();
      QApplication::processEvents();
    }
    // The password window runs modally: pictured from inside its run, then cancelled.
    KvPasswordController::Answer answer;
    // Must be set up before the call below, which doesn't return while the password window is
    // open. The timer fires in that window's own event loop, so the local variables captured by
    // reference are still alive. Set up after the call, it would come too late to close the
    // window.
    QTimer::singleShot(0, qApp, [&] {
      QWidget* modal = nullptr;
      // The timer can fire before the window is up, when there is no modal widget yet or it isn't
      // visible. Waiting for both conditions keeps the pictures from being taken too early.
      kvtest::waitUntil([&] {
        modal = QApplication::activeModalWidget();
        return modal && modal->isVisible();
      });
      ASSERT_NE(modal, nullptr);
      QApplication::processEvents();
      for (double ratio : {1.0, 2.0}) {
        const QImage image = renderDialog(*modal, ratio);
        image.save(
            QStringLiteral("%1/dialogs_password_%2_%3x.png").arg(out, theme).arg(int(ratio)));
      }
      // Ends the modal run, which lets startPasswordDialogForWindow return and the loop go on to
      // the next theme. The answer it leaves behind is not looked at.
      modal->close();
    });
    KvPasswordController::startPasswordDialogForWindow(
        &holder, QStringLiteral("Database password"),
        QStringLiteral("Please enter the password of the database “Household”."), QImage(),
        QStringLiteral("gallery"), QStringLiteral("gallery"), nullptr, answer, false);
  }
  kvp::Bundle::setResourcesFolderForTesting(QString());
  kvp::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("ThemeKey"));
  // Reloading comes after the folder and the key are reset, so the colours no longer depend on the
  // temporary folder.
  KvColor::reloadKavaroColors();
}

}  // namespace
