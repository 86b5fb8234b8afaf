/*
 * Shows the gathered data as label and value rows and runs the connection test that has to succeed
 * before the wizard goes on. initContextView() builds the rows for the banking mode and starts a
 * short timer, which leads to beginConnectionTest(). The controller does the testing;
 * setProgress() and testFinishedSuccessfully() take its progress and result. testWasSuccess_
 * carries the outcome to canCloseForNextView(), while a failed or cancelled test turns the button
 * back into a test button.
 */
#include "KvWizardSummary.h"

#include "KvWizardView.h"

#include "FontTable.h"
#include "KvButton.h"
#include "KvCCountry.h"
#include "KvColor.h"
#include "KvImage.h"
#include "KvImageView.h"
#include "KvLabel.h"
#include "KvWizardBankGroups.h"
#include "KvCOnlineManager.h"
#include "KvWizardCtrl.h"
#include "KvWizardInformations.h"
#include "Localization.h"

#include <QtCore/QTimer>
#include <QtWidgets/QProgressBar>

#include <cmath>

namespace {

// Puts a full stop after the first and second digit: 102 becomes "1.02" and then "1.0.2". A single
// digit stays as it is, and an absent version gives an empty text.
QString versionText(const std::optional<qint64>& version) {
  if (!version) return QString();
  QString text = QString::number(*version);
  if (text.size() > 1) text.insert(1, QLatin1Char('.'));
  if (text.size() > 3) text.insert(3, QLatin1Char('.'));
  return text;
}

}  // namespace

KvWizardSummary::~KvWizardSummary() = default;

// Returns a flat list in which each label is followed by its value, the form
// addAccessInformationViews() expects. Missing data give an empty value, but the customer ID row
// appears only if an ID is stored, and the server row only if the user entered the address.
QStringList KvWizardSummary::createHBCIDataArray() const {
  const KvWizardInformations& info = wizardInfoDict();
  QStringList rows;
  const auto add = [&rows](const QString& label, const QString& value) { rows << label << value; };
  const QString blz = info.blz.value_or(QString());
  const bool vr = info.bankType.value_or(0) == 3;
  const bool vrk = blz == QLatin1String("30060601");
  add(kvp::tr("_CONTACT_COUNTRY"), info.country ? info.country->name() : QString());
  add(kvp::tr("_BANK_ID"), blz);
  add(kvp::tr(vr ? (vrk ? "_HBCI_WIZARD_VRK_USER_ID" : "_HBCI_WIZARD_VR_USER_ID")
                 : "_HBCI_SETTINGS_USER_ID"),
      info.userID.value_or(QString()));
  if (info.customerID) {
    KvWizardCtrl* controller = wizardCtrl();
    const std::optional<qint64> country = info.countryCode();
    // Without a controller the lookup yields an empty address. The test for emptiness below keeps
    // that from matching an empty server address and blanking the customer ID by mistake.
    const QString deutsche = KvWizardBankGroups::deutscheBankAddress([&](const QString& code) {
      return controller ? controller->directoryServerURL(code, country, 0) : QString();
    });
    const bool deutscheBank = !deutsche.isEmpty() && info.serverURL == deutsche;
    add(kvp::tr(vr ? (vrk ? "_HBCI_WIZARD_VRK_KENNUNG_LABEL" : "_HBCI_WIZARD_VR_KENNUNG_LABEL")
                   : "_HBCI_SETTINGS_CUSTOMER_ID"),
        deutscheBank ? QString() : *info.customerID);
  }
  const qint64 version = info.hbciVersion.value_or(0);
  add(kvp::tr("_HBCI_SETTINGS_HBCI_VERSION"), version == 220   ? QStringLiteral("2.2")
                                              : version == 300 ? QStringLiteral("3.0")
                                                               : QString());
  const qint64 medium = info.medium.value_or(-1);
  add(kvp::tr("_HBCI_SETTINGS_ACCESS_METHOD"),
      medium == 0   ? kvp::tr("_HBCI_SETTINGS_MEDIUM_PINTAN")
      : medium == 1 ? kvp::tr("_HBCI_SETTINGS_MEDIUM_CHIPCARD")
      : medium == 2 ? kvp::tr("_HBCI_SETTINGS_MEDIUM_KEYFILE")
                    : QString());
  if (info.serverByUser.value_or(false))
    add(kvp::tr("_HBCI_SETTINGS_SERVER_URL"), info.serverURL.value_or(QString()));
  return rows;
}

// The rows are fixed, in the same label and value order as for FinTS; what is not known stays
// blank.
QStringList KvWizardSummary::createOFXDataArray() const {
  const KvWizardInformations& info = wizardInfoDict();
  return {kvp::tr("_ACC_SETTINGS_BANK_NAME_LABEL"),
          info.bankName.value_or(QString()),
          kvp::tr("_CONTACT_COUNTRY"),
          info.country ? info.country->name() : QString(),
          kvp::tr("_OFX_WIZARD_TITLE_ORG"),
          info.bankORG.value_or(QString()),
          kvp::tr("_OFX_WIZARD_TITLE_FID"),
          info.bankFID.value_or(QString()),
          kvp::tr("_OFX_WIZARD_TITLE_USER_ID"),
          info.userID.value_or(QString()),
          kvp::tr("_OFX_WIZARD_TITLE_OFX_VERSION"),
          versionText(info.ofxVersion),
          kvp::tr("_OFX_WIZARD_TITLE_SRVER_URL"),
          info.serverURL.value_or(QString())};
}

// The data array has to be filled before the row views are made from it, and the button has to
// exist before setButtonToTest() gives it caption and action. Without a controller the mode counts
// as 0 and no rows appear.
void KvWizardSummary::initContextView() {
  setTitleKey("_HBCI_WIZARD_TITLE_SUMMARY");
  const int mode = wizardCtrl() ? wizardCtrl()->bankingMode() : 0;
  dataArray_ = mode == 2 ? createOFXDataArray() : mode == 1 ? createHBCIDataArray() : QStringList();
  addAccessInformationViews();
  auto* button = new KvButton(QRectF(0, 0, 100, buttonHeight));
  button->setControlType(0);
  button->setObjectName(QStringLiteral("accessTestButton"));
  addSubview(button);
  accessTestButton_ = button;
  setButtonToTest(true);
  auto* bar = new QProgressBar();
  // The bar counts in thousandths, to which setProgress() and progress() convert.
  bar->setRange(0, 1000);
  bar->setTextVisible(false);
  bar->hide();
  addSubview(bar);
  progressBar_ = bar;
  auto* label = new KvLabel(QRectF());
  label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  label->setLineBreakMode(0);
  label->setText(kvp::tr("_HBCI_WIZARD_TEST_NOT_STARTED_YET"));
  label->setObjectName(QStringLiteral("testSuccessLabel"));
  addSubview(label);
  testSuccessLabel_ = label;
  auto* symbol = new KvImageView(QRectF());
  symbol->hide();
  addSubview(symbol);
  testSuccessImageView_ = symbol;
  setAccessibleDescription(
      kvp::tr("_WIZARD_SUMMARY_VIEW_DESCRIPTION", "KvAccessibilityLocalizable"));
  // Starts the test without a click 300 ms after the step is built. The timer is a child of this
  // view, so it cannot fire after the view is gone.
  auto* timer = new QTimer(this);
  timer->setSingleShot(true);
  timer->setInterval(300);
  connect(timer, &QTimer::timeout, this, [this] { beginConnectionTest(); });
  timer->start();
  startTimer_ = timer;
}

// Each pair becomes three views in the order label, line, value. The layout and the height
// calculation rely on this order. A last label without a value would be left out.
void KvWizardSummary::addAccessInformationViews() {
  for (qsizetype i = 0; i + 1 < dataArray_.size(); i += 2) {
    auto* label = new KvLabel(QRectF(0, 0, 100, 20));
    label->setFont(kvp::FontTable::fontWithNameOrSystem(QStringLiteral("HelveticaNeue-Light"), 16));
    label->setText(dataArray_[i]);
    auto* line = new KvView(QRectF(0, 0, 100, 1));
    line->setBackgroundColor(KvColor::kavaroNormalTextColor());
    auto* value = new KvLabel(QRectF(0, 0, 100, 20));
    value->setAlignment(Qt::AlignRight | Qt::AlignTop);
    value->setFont(kvp::FontTable::fontWithNameOrSystem(QStringLiteral("HelveticaNeue-Light"), 14));
    value->setText(dataArray_[i + 1]);
    for (QWidget* view : {static_cast<QWidget*>(label), static_cast<QWidget*>(line),
                          static_cast<QWidget*>(value)}) {
      addSubview(view);
      dataRepresentationViewsArray_ << view;
    }
  }
}

QWidget* KvWizardSummary::firstKeyView() const { return accessTestButton_; }

// Caption and action follow from the same flag, so the button starts a test while it offers one
// and cancels while a test runs.
void KvWizardSummary::setButtonToTest(bool test) {
  accessTestButton_->setText(kvp::tr(test ? "_HBCI_SETTINGS_TEST_CONNECTION" : "_CANCEL"));
  accessTestButton_->setActionForTarget(QStringLiteral("testAction:"), this,
                                        [this, test](const QVariant&) {
                                          if (test)
                                            beginConnectionTest();
                                          else
                                            cancelConnectionTest();
                                        });
}

// Reached from the timer or the button. Stopping the timer keeps an early click from being
// followed by a second, automatic start, and after a success no further test is begun. The result
// label and symbol give way to the progress bar, which takes the same place.
void KvWizardSummary::beginConnectionTest() {
  if (startTimer_) startTimer_->stop();
  if (testWasSuccess_) return;
  testing_ = true;
  setButtonToTest(false);
  progressBar_->show();
  testSuccessLabel_->hide();
  testSuccessImageView_->hide();
  layoutGUIElements();
  KvWizardCtrl* controller = wizardCtrl();
  if (!controller) return;
  if (controller->bankingMode() == 2)
    controller->beginOFXTest();
  else if (controller->bankingMode() == 1)
    controller->beginHBCITest();
}

void KvWizardSummary::hideProgressBar() {
  progressBar_->hide();
  progressBar_->setValue(0);
}

// Also stops a start timer still waiting, so that it cannot begin a new test after the cancel. The
// label reappears with the text it had before the test; testWasSuccess_ is still false, since no
// test begins after a success.
void KvWizardSummary::cancelConnectionTest() {
  if (startTimer_) startTimer_->stop();
  testing_ = false;
  hideProgressBar();
  setButtonToTest(true);
  testSuccessLabel_->show();
  if (KvWizardCtrl* controller = wizardCtrl()) controller->cancelOnlineConnectionTest();
  layoutGUIElements();
}

// A success hides the button for good, as nothing is left to test; a failure offers the test
// again. The label's text is set before the layout because its needed height decides the label's
// frame.
void KvWizardSummary::testFinishedSuccessfully(bool success, const KvErrorPtr& error) {
  testing_ = false;
  testWasSuccess_ = success;
  // Leaves the bar in view for another 250 ms; the timer is bound to this view and is dropped with
  // it.
  QTimer::singleShot(250, this, [this] { hideProgressBar(); });
  if (success) {
    accessTestButton_->hide();
    testSuccessLabel_->setText(kvp::tr("_HBCI_WIZARD_TEST_SUCCESSFUL"));
  } else {
    setButtonToTest(true);
    QString text = kvp::tr("_HBCI_WIZARD_TEST_NOT_SUCCESSFUL");
    if (error) {
      // The reason is the error's description or, if that is empty, its title; it goes on a line
      // of its own below the general text. Without an error the general text stands alone.
      const QString reason =
          error->error_description().isEmpty() ? error->title() : error->error_description();
      if (!reason.isEmpty()) text += QLatin1Char('\n') + reason;
    }
    testSuccessLabel_->setText(text);
  }
  const QImage symbol =
      KvImage::imageNamed(QString::fromLatin1(success ? "ok_symbol" : "not_ok_symbol"));
  testSuccessImageView_->setImage(symbol);
  testSuccessImageView_->setVisible(!symbol.isNull());
  testSuccessLabel_->show();
  layoutGUIElements();
  // The description may have grown: the card takes its new height.
  if (KvWizardView* view = wizardMainView()) view->layoutSubviews();
}

// Takes a fraction from 0 to 1: 0.25 sets the bar to 250, and progress() gives 0.25 back.
// QProgressBar ignores values outside its range, so 1.2 would leave the bar unchanged.
void KvWizardSummary::setProgress(double progress) {
  if (progressBar_) progressBar_->setValue(int(std::lround(progress * 1000)));
}

double KvWizardSummary::progress() const {
  return progressBar_ ? progressBar_->value() / 1000.0 : 0;
}

// Places the rows from top to bottom, then the button, then the result area. With a label 20 high,
// a value 18 high and a gap of 10, a row takes 20 + 1 + 18 + 10 = 49.
void KvWizardSummary::layoutGUIElements() {
  KvWizardContextView::layoutGUIElements();
  // Before initContextView() has made the controls there is nothing to place.
  if (!accessTestButton_) return;
  const double cw = frame().width() - 2 * borderMargin;
  double y = titleBottom() + viewDistance();
  QWidget* before = nullptr;
  for (const QPointer<QWidget>& view : dataRepresentationViewsArray_) {
    if (auto* label = dynamic_cast<KvLabel*>(view.data())) {
      const double h = std::ceil(label->currentNeededSizeForWidth(cw).height());
      label->setFrame(QRectF(borderMargin, y, cw, h));
      // The value sits under its label's line; a gap follows it.
      y += h + (before && !dynamic_cast<KvLabel*>(before) ? viewDistance() : 0);
    } else if (auto* line = dynamic_cast<KvView*>(view.data())) {
      line->setFrame(QRectF(borderMargin, y, cw, 1));
      y += 1;
    }
    // The predecessor tells a value from a label: a value follows a line and gets the gap, while a
    // label follows nothing or the value of the row above.
    before = view;
  }
  // isVisibleTo() asks whether the button itself is hidden, even while the whole wizard is not on
  // screen. Once a success has hidden it, the result moves up into its place.
  if (accessTestButton_->isVisibleTo(this)) {
    accessTestButton_->setFrame(QRectF(borderMargin, y, cw, buttonHeight));
    y += buttonHeight + viewDistance();
  }
  const double labelHeight = std::ceil(testSuccessLabel_->currentNeededSizeForWidth(cw).height());
  testSuccessLabel_->setFrame(QRectF(borderMargin, y, cw, labelHeight));
  // Bar, label and symbol share one position: the bar stands there during a test, the label and
  // symbol after it. A visible symbol moves the label 20 to the right.
  progressBar_->setGeometry(int(borderMargin), int(y), int(cw), 20);
  testSuccessImageView_->setFrame(QRectF(borderMargin, y, 20, 20));
  if (testSuccessImageView_->isVisibleTo(this))
    testSuccessLabel_->setFrame(QRectF(borderMargin + 20, y, cw - 20, labelHeight));
}

// Adds up the same row heights as layoutGUIElements(); the gap that follows a value is counted
// here with the line. The result area gets at least 20, the height of the bar and the symbol, even
// if the text needs less.
double KvWizardSummary::contextContentHeightForWidth(double width) const {
  double h = viewDistance();
  for (const QPointer<QWidget>& view : dataRepresentationViewsArray_) {
    if (auto* label = dynamic_cast<KvLabel*>(view.data()))
      h += std::ceil(label->currentNeededSizeForWidth(width).height());
    else
      h += 1 + viewDistance();
  }
  if (!accessTestButton_) return h;
  h += buttonHeight + viewDistance();
  h += std::max(20.0, std::ceil(testSuccessLabel_->currentNeededSizeForWidth(width).height()));
  return h + viewDistance();
}

// The step writes nothing to the shared data; it only holds the user back, with a message, until a
// test has succeeded.
bool KvWizardSummary::canCloseForNextView() {
  if (testWasSuccess_) return true;
  presentKvError(KvError::informationWithTitleDescription(
      kvp::tr("_HBCI_WIZARD_ERROR_CONNECTION_NOT_SCESSFULL"),
      kvp::tr("_HBCI_WIZARD_ERROR_CONNECTION_NOT_SCESSFULL_DESC")));
  return false;
}
