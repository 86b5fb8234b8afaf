// The payment-order form under typing and job switching, each beside a baseline in the same run:
// - one keystroke into the IBAN field (the field's derivations: capitals, BIC from a German IBAN,
//   bank name, emptied account fields) and the repaint of the field, beside the same keystroke
//   into a plain KvTextField of the same size and its repaint;
// - switching the job between the SEPA transfer and the SEPA standing order (controls, menus,
//   relayout, window resize, paint of the window), beside a resize and repaint of the same window
//   without the switch.
#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <benchmark/benchmark.h>

#include <memory>

#include "KvAppEntityManagerFactory.h"
#include "KvCAccountsManager.h"
#include "KvCDAccount.h"
#include "KvCOpenDatabaseManager.h"
#include "KvHbciTransferGuiCtrl.h"
#include "KvHbciTransferView.h"
#include "KvOsxFieldEditor.h"
#include "KvTextField.h"

namespace {

const QString kIban = QStringLiteral("de8810090000123456789");  // the last digit is typed

struct World {
  QTemporaryDir dir;
  std::unique_ptr<KvCOpenDatabaseManager> db;
  std::shared_ptr<KvHbciTransferGuiCtrl> ctrl;
  World() {
    db = std::make_unique<KvCOpenDatabaseManager>(
        QUrl::fromLocalFile(QDir(dir.path()).filePath(QStringLiteral("Transfers.kvdb"))),
        std::make_shared<KvAppEntityManagerFactory>());
    bool wrong = true;
    db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), &wrong);
    auto* accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    KvCDAccount* account = accounts->addNewAccountToAccountList(nullptr);
    account->setTitle(QStringLiteral("Giro"));
    ctrl = std::make_shared<KvHbciTransferGuiCtrl>(db.get(), account);
    ctrl->showGUI();
    ctrl->transferView()->transferTypeDidChange(QStringLiteral("HKCCS"));
    QApplication::processEvents();
  }
  ~World() {
    ctrl->close();
    ctrl.reset();
    QApplication::processEvents();
    db->waitForCryptAndSyncThread();
    db->closeDatabase();
  }
};

// Puts the IBAN without its last digit into the field being edited, then types the digit.
void typeLastDigit(KvTextField& field) {
  field.setText(kIban);
  field.focusWithCaret(int(kIban.size()));
  QTest::keyClick(field.currentEditor(), Qt::Key_2, Qt::NoModifier);
}

QImage canvasFor(const QWidget& widget) {
  QImage image(widget.size() * 2, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(2);
  return image;
}

void BM_IbanKeystroke(benchmark::State& state) {
  World world;
  KvTextField* field = world.ctrl->transferView()->ibanTextField();
  QImage image = canvasFor(*field);
  for (auto _ : state) {
    typeLastDigit(*field);
    field->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    benchmark::DoNotOptimize(image.constBits());
  }
}

void BM_PlainKeystroke(benchmark::State& state) {
  World world;
  const KvTextField* iban = world.ctrl->transferView()->ibanTextField();
  QWidget window;
  window.resize(iban->size() + QSize(40, 40));
  auto* field = new KvTextField(QRectF(QPointF(20, 20), iban->size()), &window);
  field->setFont(iban->font());
  field->setControlType(3);
  window.show();
  QImage image = canvasFor(*field);
  for (auto _ : state) {
    typeLastDigit(*field);
    field->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    benchmark::DoNotOptimize(image.constBits());
  }
}

void BM_JobSwitch(benchmark::State& state) {
  World world;
  KvHbciTransferView* view = world.ctrl->transferView();
  QWidget* window = world.ctrl->window();
  QImage image(QSize(564, 600) * 2, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(2);
  bool standing = false;
  for (auto _ : state) {
    standing = !standing;
    view->transferTypeDidChange(standing ? QStringLiteral("HKCDE") : QStringLiteral("HKCCS"));
    window->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    benchmark::DoNotOptimize(image.constBits());
  }
  view->transferTypeDidChange(QStringLiteral("HKCCS"));
}

void BM_ResizeAndRepaint(benchmark::State& state) {
  World world;
  QWidget* window = world.ctrl->window();
  QImage image(QSize(564, 600) * 2, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(2);
  bool taller = false;
  const int height = window->height();
  for (auto _ : state) {
    taller = !taller;
    world.ctrl->resizeWindowToContentFrameSize(QRectF(0, 0, 564, height + (taller ? 40 : 0)));
    window->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    benchmark::DoNotOptimize(image.constBits());
  }
}

// Registered beside the flicker benchmark, whose main runs them all with the ratios.
[[maybe_unused]] const auto* kIbanOurs =
    benchmark::RegisterBenchmark("IbanKeystroke/Ours", BM_IbanKeystroke)
        -> Unit(benchmark::kMicrosecond);
[[maybe_unused]] const auto* kIbanBaseline =
    benchmark::RegisterBenchmark("IbanKeystroke/Baseline", BM_PlainKeystroke)
        -> Unit(benchmark::kMicrosecond);
[[maybe_unused]] const auto* kSwitchOurs =
    benchmark::RegisterBenchmark("JobSwitch/Ours", BM_JobSwitch) -> Unit(benchmark::kMicrosecond);
[[maybe_unused]] const auto* kSwitchBaseline =
    benchmark::RegisterBenchmark("JobSwitch/Baseline", BM_ResizeAndRepaint)
        -> Unit(benchmark::kMicrosecond);

}  // namespace
