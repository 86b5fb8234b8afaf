/*
 * Asks the user to settle one merge conflict and reports the outcome to the target exactly as one
 * answer or one cancel. openSheet() replaces a sheet still open, the constructor builds the
 * controls, and layoutSubviews() sizes the window to its content. Buttons, Escape and closing the
 * window end in solutionAction() or cancelAction(), where answered_ lets the first one through and
 * stops the rest. Both finish by hiding the sheet and scheduling its deletion.
 */
#include "KvContactMergeSheet.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtGui/QKeyEvent>

#include <cmath>

#include "FontTable.h"
#include "KvButton.h"
#include "KvColor.h"
#include "KvContactMergeSheetTargetProtocol.h"
#include "KvLabel.h"
#include "KvScrollView.h"
#include "KvView.h"
#include "Localization.h"
#include "ThemePalette.h"

namespace {
// A QPointer, so the entry turns null by itself when the sheet is destroyed along with its parent
// window.
QPointer<KvContactMergeSheet>& currentSheet() {
  static QPointer<KvContactMergeSheet> sheet;
  return sheet;
}
}  // namespace

QPointer<KvContactMergeSheet> KvContactMergeSheet::openSheet(
    qint32 type, const QVariantList& values, QWidget* parentWindow,
    KvContactMergeSheetTargetProtocol* target, QObject* targetContext) {
  // The merge manager asks one conflict at a time: an older sheet is stale.
  if (KvContactMergeSheet* old = currentSheet()) {
    // Marked as answered before closing, so closeEvent() does not send the target a cancel for a
    // merge that is still going on.
    old->answered_ = true;
    old->close();
  }
  auto* sheet = new KvContactMergeSheet(type, values, parentWindow, target, targetContext);
  currentSheet() = sheet;
  sheet->show();
  sheet->raise();
  sheet->activateWindow();
  return sheet;
}

KvContactMergeSheet* KvContactMergeSheet::openSheetNow() { return currentSheet(); }

KvContactMergeSheet::KvContactMergeSheet(qint32 type, const QVariantList& values,
                                         QWidget* parentWindow,
                                         KvContactMergeSheetTargetProtocol* target,
                                         QObject* targetContext)
    : QWidget(parentWindow, Qt::Sheet | Qt::Dialog),
      conflictType_(type),
      values_(values),
      target_(target),
      targetContext_(targetContext),
      hasContext_(targetContext != nullptr) {
  // Closing merely hides the window. Deletion is left to finish(), which defers it because the
  // sheet may still be inside a button's action or its own close event.
  setAttribute(Qt::WA_DeleteOnClose, false);
  // Without a parent there is no window to block, so the whole application is blocked instead.
  setWindowModality(parentWindow ? Qt::WindowModal : Qt::ApplicationModal);
  setWindowTitle(kvp::tr("_CONTACTS_MERGE"));
  kvp::ThemePalette::follow(this);
  resize(400, 300);
  buildNeededElements();
  if (parentWindow) {
    const QRect area = parentWindow->frameGeometry();
    move(area.center().x() - width() / 2, area.y() + 40);
  }
}

// The empty first entry lets the type serve as the index directly: 1 gives the first name's key
// and 9 the image's, while 0 or 10 falls through to the unknown key.
QString KvContactMergeSheet::questionKeyForType(qint32 type) {
  static const char* const keys[] = {"",
                                     "_CONTACT_MERGE_QUEST_FIRSTNAME",
                                     "_CONTACT_MERGE_QUEST_LASTNAME",
                                     "_CONTACT_MERGE_QUEST_NICKNAME",
                                     "_CONTACT_MERGE_QUEST_COMPANYNAME",
                                     "_CONTACT_MERGE_QUEST_PREFIX",
                                     "_CONTACT_MERGE_QUEST_SUFFIX",
                                     "_CONTACT_MERGE_QUEST_ISPERSON",
                                     "_CONTACT_MERGE_QUEST_COLOR",
                                     "_CONTACT_MERGE_QUEST_IMAGE"};
  if (type >= 1 && type <= 9) return QLatin1String(keys[type]);
  return QStringLiteral("_CONTACT_MERGE_QUEST_UNKNOWN");
}

void KvContactMergeSheet::buildNeededElements() {
  auto* background = new KvView(QRectF(0, 0, width(), height()), this);
  background->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
  background->setBackgroundColor(KvColor::kavaroBackgroundColor());
  backgroundView_ = background;
  auto* label = new KvLabel(QRectF(20, 20, width() - 40, 16));
  label->setText(kvp::tr(questionKeyForType(conflictType_).toLatin1().constData()));
  label->setLineBreakMode(0);
  label->setFont(kvp::FontTable::systemFont(13));
  label->setTextColor(KvColor::kavaroNormalTextColor());
  background->addSubview(label);
  conflictDescLabel_ = label;
  auto* scroll = new KvScrollView(QRectF(0, 48, width(), 100));
  scroll->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
  background->addSubview(scroll);
  scrollView_ = scroll;
  for (qsizetype i = 0; i < values_.size(); ++i) {
    const QVariant& value = values_[i];
    auto* button = new KvButton(QRectF(0, 0, 100, 22));
    // The tag is the value's index in values_, and solutionAction() sends it back as the answer.
    // The order of the buttons therefore has to follow the order of the values.
    button->setTag(i);
    if (conflictType_ == 7 && value.typeId() == QMetaType::Bool) {
      button->setControlType(0);
      button->setText(value.toBool() ? kvp::tr("_CONTACT_PERSON") : kvp::tr("_CONTACT_COMPANY"));
    } else if (value.metaType() == QMetaType::fromType<KvColor>()) {
      button->setControlType(1);
      button->setText(QString());
      button->setBackgroundButtonColor(value.value<KvColor>());
    } else if (value.typeId() == QMetaType::QImage) {
      button->setImage(value.value<QImage>());
      button->setButtonStyle(5);
    } else if (value.typeId() == QMetaType::QString) {
      button->setControlType(0);
      button->setText(value.toString());
    }
    // The action holds a guarded pointer, so solutionAction() receives null, and ignores it, if
    // the button is gone.
    QPointer<KvButton> guard(button);
    button->setActionForTarget(QStringLiteral("solutionAction:"), this,
                               [this, guard](const QVariant&) { solutionAction(guard); });
    scroll->addSubviewScrollable(button);
    solvingButtons_ << button;
  }
  auto* cancel = new KvButton(QRectF(20, height() - 42, 80, 22));
  cancel->setText(kvp::tr("_CANCEL"));
  cancel->setControlType(0);
  cancel->setKeyEquivalent(QString(QChar(0x1B)));
  cancel->setAutoresizingMask(kvp::ViewMinYMargin);
  cancel->setActionForTarget(QStringLiteral("cancelAction:"), this,
                             [this](const QVariant&) { cancelAction(); });
  background->addSubview(cancel);
  cancelButton_ = cancel;
  const KvColor border = KvColor::kavaroBackgroundColor().shadow2WithLevel(0.1);
  // Both lines get their real positions in layoutSubviews(); the frames here are placeholders.
  for (QPointer<KvView>* line : {&upperBorderView_, &lowerBorderView_}) {
    auto* view = new KvView(QRectF(0, 0, width(), 1));
    view->setAutoresizingMask(kvp::ViewWidthSizable);
    view->setBackgroundColor(border);
    background->addSubview(view);
    *line = view;
  }
  layoutSubviews();
}

KvView* KvContactMergeSheet::documentView() const {
  return scrollView_ ? scrollView_->documentView() : nullptr;
}

QList<KvButton*> KvContactMergeSheet::solvingButtons() const {
  QList<KvButton*> buttons;
  for (const auto& button : solvingButtons_)
    if (button) buttons << button;
  return buttons;
}

// Needs every control from buildNeededElements(), since only the background is checked. Positions
// run from the top: label, list, then the cancel button with 12 points above and 20 below it.
void KvContactMergeSheet::layoutSubviews() {
  if (!backgroundView_) return;
  const double W = width();
  double H = height();
  const int n = int(values_.size());
  const double Lh = conflictDescLabel_->currentNeededSizeForWidth(W - 40).height();
  conflictDescLabel_->setFrame(QRectF(20, 20, W - 40, Lh));
  // 20 points above the label and 12 below it: a label 16 high puts the list at 48.
  const double T = Lh + 12 + 20;
  const bool twoColumns = conflictType_ == 7 || conflictType_ == 8 || conflictType_ == 9;
  const double h = conflictType_ == 8 ? 48 : conflictType_ == 9 ? 64 : 22;
  double y = 20;
  const double Vw = W;  // the list has no vertical scroller while it fits
  // Two columns share the width less the margins of 20 and a gap of 12: at 400 each is 174 wide,
  // the left one from 20 to 194 and the right one from 206 to 380.
  const double G = twoColumns ? std::floor((Vw - 40 - 12) / 2) : Vw - 40;
  QList<KvButton*> buttons = solvingButtons();
  for (int i = 0; i < buttons.size(); ++i) {
    if (!twoColumns) {
      buttons[i]->setFrame(QRectF(20, y, G, 22));
      y += 34;
    } else if (i % 2 == 0) {
      buttons[i]->setFrame(QRectF(20, y, G, h));
      // A row's height is otherwise added after its right button, so an unpaired last button has
      // to add it itself.
      if (i == buttons.size() - 1) y += h + 12;
    } else {
      buttons[i]->setFrame(QRectF(G + 32, y, G, h));
      y += h + 12;
    }
  }
  // Equals y + 8, so an uncapped sheet shows the list exactly. Two text values with T at 48 give y
  // 88, D 96 and a height of 198, which leaves 198 - 48 - 54 = 96 for the list. With eight values
  // the sum is 402, the cap of 400 applies, and 300 points of content scroll in 298.
  const double D = twoColumns ? (h + 12) * std::ceil(n / 2.0) + 28 : 34.0 * n + 28;
  const double contentHeight = std::min(400.0, std::round(T + y + 8 + 20 + 22 + 12));
  if (std::abs(contentHeight - H) > 0.5) {
    H = contentHeight;
    // A sheet of fixed height: the list scrolls when the cap applies.
    setFixedSize(int(W), int(H));
    backgroundView_->setFrame(QRectF(0, 0, W, H));
  }
  scrollView_->setFrame(QRectF(0, T, W, std::max(0.0, H - T - 54)));
  scrollView_->setScrollableContentSize(QSizeF(Vw, D));
  upperBorderView_->setFrame(QRectF(0, T - 1, W, 1));
  lowerBorderView_->setFrame(QRectF(0, T + scrollView_->frame().height(), W, 1));
  cancelButton_->setFrame(QRectF(20, H - 42, std::ceil(cancelButton_->neededSize().width()), 22));
}

void KvContactMergeSheet::solutionAction(KvButton* button) {
  if (answered_ || !button) return;
  answered_ = true;
  qint64 index = button->tag();
  // A tag outside the list falls back to the first value, so the target gets an index within the
  // list as long as there are values.
  if (index < 0 || index >= values_.size()) index = 0;
  // A context that was never given and one that has been destroyed both read as null; hasContext_
  // tells them apart. Without a context the caller must keep the target alive itself.
  if (target_ && (!hasContext_ || targetContext_)) {
    // Copied into locals because the sheet may already be deleted when the timer fires, so the
    // lambda must not touch its members.
    KvContactMergeSheetTargetProtocol* target = target_;
    const qint32 type = conflictType_;
    QPointer<QObject> context = targetContext_;
    const bool guarded = hasContext_;
    // The answer comes a moment after the sheet closed, and only to a living target.
    QTimer::singleShot(
        50, guarded ? context.data() : static_cast<QObject*>(QCoreApplication::instance()),
        [target, type, index, context, guarded] {
          if (guarded && !context) return;
          target->solveConflictWithTypeWithIndex(type, quint64(index));
        });
  }
  finish();
}

void KvContactMergeSheet::cancelAction() {
  if (answered_) return;
  // Set before the target is called, so a close or a second Escape arriving during that call
  // cannot cancel twice. Unlike a chosen value, the cancel is delivered immediately.
  answered_ = true;
  if (target_ && (!hasContext_ || targetContext_)) target_->cancelMergeFromMergeSheet();
  finish();
}

void KvContactMergeSheet::finish() {
  hide();
  // The target may have opened another sheet during the cancel call; the comparison keeps that
  // newer entry.
  if (currentSheet() == this) currentSheet() = nullptr;
  deleteLater();
}

void KvContactMergeSheet::closeEvent(QCloseEvent* event) {
  // Closed without a button: the merge must not wait for an answer that never comes.
  if (!answered_) cancelAction();
  event->accept();
}

void KvContactMergeSheet::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Resizes the background alone. Calling layoutSubviews() here would re-enter it, as its own
  // setFixedSize() leads to this event.
  if (backgroundView_) backgroundView_->setFrame(QRectF(0, 0, width(), height()));
}

void KvContactMergeSheet::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    cancelAction();
    return;
  }
  QWidget::keyPressEvent(event);
}
