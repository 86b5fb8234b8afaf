/*
 * Hosts the organizer's layer tree in a widget, drives its animation clock and turns mouse, key,
 * menu and drag events into calls on the controller. A press records the element, the release
 * selects, opens or renames, and a held move starts a row drag. Drop data is sorted on entry into
 * import files, a ledger entry or one of the view's own rows. Each move then stores the
 * destination the drop reads, and draggingEnded() clears the state afterwards. Elements are
 * unowned pointers, so they pass isLiveOrganizerObject() before the model is changed through them.
 */
#include "KvOrganizerMacView.h"

#include <algorithm>

#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtCore/QTimer>
#include <QtCore/QUuid>
#include <QtGui/QClipboard>
#include <QtGui/QDrag>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPalette>
#include <QtGui/QStyleHints>
#include <QtWidgets/QToolTip>

#include "KeyedUnarchiver.h"
#include "KvExchangeRateQuestion.h"
#include "KvCAccountsManager.h"
#include "KvCDAccount.h"
#include "KvCDAccountList.h"
#include "KvCDAnalyserList.h"
#include "KvCDBudget.h"
#include "KvCDBudgetList.h"
#include "KvCDEntry.h"
#include "KvCDSplitEntry.h"
#include "KvCDStock.h"
#include "KvCDStockList.h"
#include "KvCImportQueue.h"
#include "KvCLedgerServicesInterface.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCTransactionsManager.h"
#include "KvColor.h"
#include "KvError.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvOrganizerGuiCtrl.h"
#include "KvOrganizerSettingsHostProtocol.h"
#include "KvOrganizerStdElementLayer.h"
#include "KvOrganizerTitleEditor.h"
#include "KvAccountOrganizerLayer.h"
#include "KvOrganizerListRowLayer.h"
#include "KvOrganizerMainLayer.h"
#include "KvTextLayer.h"
#include "ThemePalette.h"
#include "KvScrollView.h"
#include "Layer.h"
#include "Localization.h"
#include "ManagedObjectContext.h"
#include "ObjectID.h"
#include "PersistentStoreCoordinator.h"

// Carries nothing but the view's own token; the dragged row itself stays in draggingElement_.
const QString KvOrganizerMacView::kPrivateDragType =
    QStringLiteral("application/x-kavaro-organizer-element");
// Carries a keyed archive of a dictionary naming an entry and its account, read by
// readEntryDrag().
const QString KvOrganizerMacView::kTransactionDragType =
    QStringLiteral("application/x-kavaro-TransactionDraggingObject");

namespace {

// Seconds since the first call, plus one, so a running time is at least 1.0 and never zero. A call
// 250 ms after the first one returns 1.25.
double organizerRunningClock() {
  static QElapsedTimer clock = [] {
    QElapsedTimer timer;
    timer.start();
    return timer;
  }();
  return 1.0 + double(clock.nsecsElapsed()) / 1e9;
}

// Null gives false, so the result of a failed dynamic_cast can be handed in directly, as
// syncAccount() does.
bool isLiveOrganizerObject(const kvp::ManagedObject* object) {
  return object && !object->isDeleted() && object->managedObjectContext();
}

// Extensions stand here without the dot; case is ignored when they are compared. The four lists
// must stay free of common entries, because categoryOfFiles() returns the first kind whose list
// fits.
const QStringList& csvExtensions() {
  static const QStringList list{QStringLiteral("csv"), QStringLiteral("tab")};
  return list;
}
const QStringList& mt940Extensions() {
  static const QStringList list{QStringLiteral("mt940"), QStringLiteral("sta"),
                                QStringLiteral("940")};
  return list;
}
const QStringList& ofxExtensions() {
  static const QStringList list{QStringLiteral("ofx"), QStringLiteral("sgml")};
  return list;
}
const QStringList& qifExtensions() {
  static const QStringList list{QStringLiteral("qif")};
  return list;
}

// Only local regular files are taken: no directories, no symbolic links (which could lead
// anywhere), nothing remote.
bool isDroppableLocalFile(const QUrl& url) {
  if (!url.isLocalFile()) return false;
  const QFileInfo info(url.toLocalFile());
  // isFile() answers for the target of a link, so a link to a regular file would pass without the
  // separate isSymLink() test.
  return info.exists() && info.isFile() && !info.isSymLink();
}

// The element a menu item stands for (the items keep it as their represented object).
kvp::ManagedObject* organizerMenuElement(const KvMenuItem& item) {
  // The cast back from void is right only because submenuForClickedElement() stored the pointer as
  // a kvp::ManagedObject*. Storing a pointer to a derived type there could give another address.
  // The copy items keep a QString instead and must not be passed in here.
  return static_cast<kvp::ManagedObject*>(const_cast<void*>(item.representedObject().get()));
}

}  // namespace

// The token is a new UUID for every view, so a row dragged out of another organizer view, in this
// process or another, is told apart from this view's own rows in dragEnterEvent().
KvOrganizerMacView::KvOrganizerMacView(KvOrganizerGuiCtrl* orgGuiCtrl, QWidget* parent)
    : kvp::LayerHostWidget(parent),
      orgGuiCtrl_(orgGuiCtrl),
      ticker_(new QTimer(this)),
      dragToken_(QUuid::createUuid().toString(QUuid::WithoutBraces)) {
  setAccessibleName(QStringLiteral("organizer"));
  // A click gives the sidebar the keyboard, for Return to rename the selected row.
  setFocusPolicy(Qt::ClickFocus);
  // Without this Qt sends the widget no drag or drop events at all.
  setAcceptDrops(true);
  // About 60 ticks a second (1000 / 16 = 62.5). The ticker stays idle until startTicker() is
  // called.
  ticker_->setInterval(16);
  connect(ticker_, &QTimer::timeout, this, [this] { tick(); });
}

KvOrganizerMacView::~KvOrganizerMacView() = default;

// A time set by setClockTime() takes precedence over the running clock, and every reader in this
// view goes through here, so ticking and painting agree on the time.
double KvOrganizerMacView::layerTime() const {
  return clockTime_ ? *clockTime_ : organizerRunningClock();
}

// A value holds the time still until the next call; an empty optional goes back to the running
// clock. The tick brings the layers to the new time at once, whether or not the ticker is running.
void KvOrganizerMacView::setClockTime(std::optional<double> time) {
  clockTime_ = time;
  tick();
}

// Starting an active QTimer again would begin its interval anew, so frequent calls could keep
// putting off the next tick; hence the test. The update shows the first frame without waiting for
// the timer.
void KvOrganizerMacView::startTicker() {
  if (!ticker_->isActive()) ticker_->start();
  update();
}

// One frame: the controller moves to the time, the view repaints, and the ticker stops itself when
// nothing is left to animate. Whoever begins a new animation has to call startTicker() again.
void KvOrganizerMacView::tick() {
  const double time = layerTime();
  if (orgGuiCtrl_) orgGuiCtrl_->advanceToTime(time);
  update();
  // Asked after the advance and with the same time, so an animation that has just ended does not
  // keep the ticker alive. Completions still pending do keep it alive, even with no layer moving.
  const bool running = (rootLayer() && rootLayer()->hasRunningAnimations(time)) ||
                       (orgGuiCtrl_ && orgGuiCtrl_->hasPendingCompletions());
  if (!running) ticker_->stop();
}

// The host widget and the controller each keep a scale, so both have to be told.
void KvOrganizerMacView::applyContentsScale(double scale) {
  kvp::LayerHostWidget::applyContentsScale(scale);
  if (orgGuiCtrl_) orgGuiCtrl_->setScaleFactor(scale);
}

// Scrolls vertically by the least distance that shows the rectangle; x stays as it is. With 100 to
// 300 visible, a row from 280 to 320 scrolls to y = 120 and one from 50 to 90 scrolls to y = 50.
void KvOrganizerMacView::scrollRectToVisible(const QRectF& rect, KvScrollView* scrollView) {
  if (!scrollView) return;
  const QRectF visible = scrollView->documentVisibleRect();
  double y = visible.y();
  if (rect.bottom() > visible.bottom()) y = rect.bottom() - visible.height();
  // Tested last so that the top edge wins for a rectangle taller than the visible part: with 200
  // points visible from 100, one from 150 to 400 first gives y = 200 and then 150.
  if (rect.top() < y) y = rect.top();
  if (y != visible.y()) scrollView->scrollToPoint(QPointF(visible.x(), y));
}

void KvOrganizerMacView::paintEvent(QPaintEvent* event) {
  // A repaint can come between two ticks, so the layers are brought to the present time before
  // they are drawn.
  if (orgGuiCtrl_) orgGuiCtrl_->advanceToTime(layerTime());
  kvp::LayerHostWidget::paintEvent(event);
}

// Gives the full title only where the row does not show it whole; an empty result means that no
// tooltip is wanted.
QString KvOrganizerMacView::shortenedTitleAtPoint(const QPointF& point) const {
  if (!orgGuiCtrl_) return {};
  kvp::ManagedObject* element = orgGuiCtrl_->organizerElementAtPoint(point).object;
  if (!isLiveOrganizerObject(element)) return {};
  KvOrganizerStdElementLayer* layer = orgGuiCtrl_->layerForObject(element);
  // Account rows and the other list rows are separate layer classes, each with its own
  // titleLayer(), so both casts are tried. On a list row, asking for the title also loads a
  // content that is still pending.
  const KvTextLayer* title = nullptr;
  if (auto* account = dynamic_cast<KvAccountOrganizerLayer*>(layer))
    title = account->titleLayer();
  else if (auto* folder = dynamic_cast<KvOrganizerListRowLayer*>(layer))
    title = folder->titleLayer();
  if (!title || title->text().isEmpty()) return {};
  // A hidden title counts as not shown whole, so the tooltip still names a row that has no room
  // for its title.
  const bool whole = !title->isHidden() && title->displayedText() == title->text();
  return whole ? QString() : title->text();
}

bool KvOrganizerMacView::event(QEvent* event) {
  // The event is consumed even when there is no text, and hideText() then takes down a tip left
  // over from a neighbouring row.
  if (event->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(event);
    const QString title = shortenedTitleAtPoint(help->pos());
    if (title.isEmpty())
      QToolTip::hideText();
    else
      QToolTip::showText(help->globalPos(), title, this);
    return true;
  }
  return kvp::LayerHostWidget::event(event);
}

// ---- Titles renamed in place ----------------------------------------------------------------

bool KvOrganizerMacView::canEditTitleOfElement(kvp::ManagedObject* element) const {
  // Asked twice for each rename: before the editor opens and again when its text comes back. The
  // accounts manager is required because it carries out the change.
  if (!orgGuiCtrl_ || !orgGuiCtrl_->accountsManager() || !isLiveOrganizerObject(element))
    return false;
  if (dynamic_cast<KvCDAccount*>(element)) return true;
  // The root folder is the funds row: it has no name of its own.
  auto* folder = dynamic_cast<KvCDAccountList*>(element);
  return folder && folder->list();
}

// An editor that has ended counts as none even while the pointer to it is still set, so
// keyPressEvent() can open the next one.
KvOrganizerTitleEditor* KvOrganizerMacView::titleEditor() const {
  return titleEditor_ && !titleEditor_->isEnded() ? titleEditor_.data() : nullptr;
}

// The title's place in view coordinates. An element without a row frame gives an empty rectangle,
// which stops the editor from opening; a row whose title has no usable frame gives the whole row.
QRectF KvOrganizerMacView::titleFrameOfElement(kvp::ManagedObject* element) const {
  const QRectF row = orgGuiCtrl_ ? orgGuiCtrl_->frameOfElement(element) : QRectF();
  if (row.isEmpty()) return {};
  KvOrganizerStdElementLayer* layer = orgGuiCtrl_->layerForObject(element);
  const kvp::Layer* title = nullptr;
  if (auto* account = dynamic_cast<KvAccountOrganizerLayer*>(layer))
    title = account->titleLayer();
  else if (auto* folder = dynamic_cast<KvOrganizerListRowLayer*>(layer))
    title = folder->titleLayer();
  if (!title || !title->superlayer() || title->frame().isEmpty()) return row;
  // The main layer is the root and counts y downwards: its points are this view's points. A row
  // may count y upwards, so both corners are converted.
  const QRectF frame = title->frame();
  const kvp::Layer* root = orgGuiCtrl_->mainLayer();
  const QPointF a = title->superlayer()->convertPointToLayer(frame.topLeft(), root);
  const QPointF b = title->superlayer()->convertPointToLayer(frame.bottomRight(), root);
  // With y counted upwards the converted corners come out swapped. In a row lying at y 100 to 140,
  // a title from 10 to 28 maps to 130 and 112, a height of -18; normalizing makes it 112 to 130.
  return QRectF(a, b).normalized();
}

// Opens the editor over the title and returns true. On false nothing was opened, and the callers
// fall back: the double click goes to the controller and the Return key to the base class.
bool KvOrganizerMacView::beginTitleEditingForElement(kvp::ManagedObject* element) {
  if (!canEditTitleOfElement(element)) return false;
  const QRectF title = titleFrameOfElement(element);
  if (title.isEmpty()) return false;
  // An earlier editor is finished before the new one is made, so titleEditor_ never has to stand
  // for two of them.
  if (titleEditor_) titleEditor_->finish();
  auto* account = dynamic_cast<KvCDAccount*>(element);
  auto* folder = dynamic_cast<KvCDAccountList*>(element);
  // The callback runs when the editing ends, which may be after the view has gone, so it holds a
  // guarded pointer instead of this.
  QPointer<KvOrganizerMacView> self(this);
  auto* editor = new KvOrganizerTitleEditor(this, [self, element](const QString& text) {
    // The row may have gone meanwhile (deleted, database closed).
    if (!self || !self->canEditTitleOfElement(element)) return;
    KvCAccountsManager* accounts = self->orgGuiCtrl_->accountsManager();
    if (auto* renamed = dynamic_cast<KvCDAccount*>(element)) {
      // A title left as it was is not sent to the manager, so opening and closing the editor makes
      // no change to the account.
      if (renamed->title() != text) accounts->changeTitleForAccount(text, renamed);
    } else if (auto* list = dynamic_cast<KvCDAccountList*>(element)) {
      if (list->title() != text) accounts->changeTitleForAccountList(text, list);
    }
  });
  // canEditTitleOfElement() has let through only accounts and account folders, so the folder
  // pointer is set whenever the account pointer is null.
  editor->setText(account ? account->title() : folder->title());
  if (auto* layer = orgGuiCtrl_->layerForObject(element)) {
    const kvp::Layer* titleLayer = nullptr;
    if (auto* row = dynamic_cast<KvAccountOrganizerLayer*>(layer))
      titleLayer = row->titleLayer();
    else if (auto* row = dynamic_cast<KvOrganizerListRowLayer*>(layer))
      titleLayer = row->titleLayer();
    // Taking the font from the layer makes the typed text match the title it covers; a row without
    // a text layer leaves the editor its own font.
    if (auto* text = dynamic_cast<const KvTextLayer*>(titleLayer)) editor->setFont(text->font());
  }
  // An opaque field in the theme's colours over the title, its text where the title's stands,
  // reaching to the row's right edge.
  QPalette palette = kvp::ThemePalette::currentPalette();
  palette.setColor(QPalette::Base, KvColor::kavaroBackgroundColor().systemColor());
  palette.setColor(QPalette::Text, KvColor::kavaroMainFontColor().systemColor());
  editor->setPalette(palette);
  editor->setAutoFillBackground(true);
  const QRectF row = orgGuiCtrl_->frameOfElement(element);
  // Two points of room above and below the title, or more if the editor's frame and font need it:
  // a title 18 high gives 22, unless the size hint is larger.
  const double height = std::max(title.height() + 4, double(editor->sizeHint().height()));
  // With the title at x = 40 and the row ending at 200, the field starts at 37 and is 200 - 6 - 37
  // = 157 wide, so it ends at 194. A narrow row still gets 60 points, and the top never rises
  // above the row.
  const QRectF frame(title.x() - 3, std::max(row.top(), title.top() - 2),
                     std::max(60.0, row.right() - 6 - (title.x() - 3)), height);
  // toAlignedRect() rounds outwards, so no fraction of the old title shows at the edges of the
  // field.
  editor->setGeometry(frame.toAlignedRect());
  editor->selectAll();
  editor->show();
  editor->setFocus(Qt::OtherFocusReason);
  titleEditor_ = editor;
  return true;
}

void KvOrganizerMacView::keyPressEvent(QKeyEvent* event) {
  // Return and the keypad's Enter rename only when exactly one element is selected and no editor
  // is open. A selected element that cannot be renamed lets the key through to the base class.
  const bool rename = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
                      orgGuiCtrl_ && orgGuiCtrl_->selectedElements().size() == 1 && !titleEditor();
  if (rename && beginTitleEditingForElement(orgGuiCtrl_->selectedElements().first())) {
    event->accept();
    return;
  }
  kvp::LayerHostWidget::keyPressEvent(event);
}

// ---- Mouse ----------------------------------------------------------------------------------
// The main layer is the root and counts y downwards: widget points are its points.

void KvOrganizerMacView::pressAt(QMouseEvent* event) {
  // Shared by the first press and the double-click event: counts the click and records where, when
  // and on what it happened. Nothing is selected yet; that waits for the release, so a press that
  // becomes a drag leaves the selection alone.
  dragStarted_ = false;
  dragPrepared_ = false;
  // Qt gives the timestamp in milliseconds; the press times and kDragStartDelay are in seconds.
  const double time = double(event->timestamp()) / 1000.0;
  // Click count from the press timing and place, as the desktop's double-click interval and
  // distance allow: quick clicks on two rows are two single clicks.
  const QStyleHints* hints = QGuiApplication::styleHints();
  const double interval = hints->mouseDoubleClickInterval() / 1000.0;
  const bool near =
      (event->position() - lastPressPoint_).manhattanLength() <= hints->mouseDoubleClickDistance();
  // A negative lastPressTime_ means no press so far, and a timestamp running backwards starts a
  // new count. With an interval of 0.4 s, presses in one place at 10.0, 10.3 and 10.6 count 1, 2
  // and 3; one at 11.2 is 1 again.
  clickCount_ =
      (lastPressTime_ >= 0 && time >= lastPressTime_ && time - lastPressTime_ <= interval && near)
          ? clickCount_ + 1
          : 1;
  lastPressTime_ = time;
  lastPressPoint_ = event->position();
  if (!orgGuiCtrl_) return;
  mouseInsideBounds_ = true;
  lastMouseDownTimeStamp_ = time;
  dragPressPoint_ = event->position();
  // A card reader is pressed like any row, but only a row of the three trees can be dragged.
  pressedElement_ = orgGuiCtrl_->organizerElementAtPoint(event->position());
  // Null for a card reader or empty space, which mouseMoveEvent() then refuses to drag.
  // pressedElement_ keeps the reader as well, so the release can tell whether it came up on the
  // same row.
  possibleDragObject_ = pressedElement_.object;
}

void KvOrganizerMacView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    kvp::LayerHostWidget::mousePressEvent(event);
    return;
  }
  pressAt(event);
}

void KvOrganizerMacView::mouseDoubleClickEvent(QMouseEvent* event) {
  // The second press of a double click; the count comes from the press timing.
  if (event->button() != Qt::LeftButton) return;
  // Qt sends this event in place of the second press. Without the call clickCount_ would stay at 1
  // and the release would treat the double click as another single one.
  pressAt(event);
}

void KvOrganizerMacView::mouseReleaseEvent(QMouseEvent* event) {
  if (!orgGuiCtrl_ || event->button() != Qt::LeftButton) {
    kvp::LayerHostWidget::mouseReleaseEvent(event);
    return;
  }
  const QPointF point = event->position();
  // Exactly two: a third quick click has a count of 3 and is handled below as a single click.
  if (clickCount_ == 2) {
    // A double-clicked card reader has no settings to open; a double-clicked account or folder
    // title is renamed in place.
    if (orgGuiCtrl_->countOfSelectedElements() == 1 &&
        !orgGuiCtrl_->folderOpenCloseActionAtPoint(point))
      if (kvp::ManagedObject* element = orgGuiCtrl_->organizerElementAtPoint(point).object) {
        // The order matters, since beginTitleEditingForElement() already opens the editor: it is
        // reached only for a renamable element with the pointer on its title. In all other cases,
        // or when the editor does not open, the controller gets the double click.
        if (!(canEditTitleOfElement(element) && titleFrameOfElement(element).contains(point) &&
              beginTitleEditingForElement(element)))
          orgGuiCtrl_->objectDidDoubleClicked(element);
      }
  } else if (orgGuiCtrl_->organizerElementAtPoint(point) == pressedElement_) {
    // Taken only when the button comes up on the element it went down on. The first action that
    // succeeds ends the chain: Control adds to the selection, then the folder's triangle opens or
    // closes, and only then does a plain click select.
    const bool handled = ((event->modifiers() & Qt::ControlModifier) &&
                          orgGuiCtrl_->addSelectionForElementAtPoint(point)) ||
                         orgGuiCtrl_->folderOpenCloseActionAtPoint(point) ||
                         orgGuiCtrl_->selectElementAtPoint(point);
    if (!handled) kvp::LayerHostWidget::mouseReleaseEvent(event);
    orgGuiCtrl_->handleClickTouchActionAtPoint(point);
  } else {
    kvp::LayerHostWidget::mouseReleaseEvent(event);
  }
  // Forgets the pressed row unless a drag of files or of an entry is marked as under way;
  // draggingEnded() clears up after those.
  if (!correctFileForDragDrop_ && !draggingTransaction_) {
    draggingElement_ = nullptr;
    dragPrepared_ = false;
    possibleDragObject_ = nullptr;
    pressedElement_ = {};
  }
  // From here until the next press mouseMoveEvent() passes moves on to the base class.
  mouseInsideBounds_ = false;
}

void KvOrganizerMacView::mouseMoveEvent(QMouseEvent* event) {
  if (!mouseInsideBounds_ || !(event->buttons() & Qt::LeftButton)) {
    kvp::LayerHostWidget::mouseMoveEvent(event);
    return;
  }
  // A drag starts in stages. The first move checks that the pressed element has a row and prepares
  // it; a later move begins the drag once the button has been held long enough.
  if (!dragStarted_) {
    dragStarted_ = true;
    if (!canCreateDragImageFromObject(possibleDragObject_)) {
      // A card reader or empty space: nothing to drag.
      draggingElement_ = nullptr;
      // Taken back so that the next move asks again instead of falling through to the timing below
      // with nothing prepared.
      dragStarted_ = false;
      return;
    }
    draggingElement_ = possibleDragObject_;
    dragPrepared_ = true;
    return;
  }
  const double time = double(event->timestamp()) / 1000.0;
  // Moves within the delay after the press are swallowed, so a hand that slips during a click does
  // not pick up the row.
  if (time - lastMouseDownTimeStamp_ <= kDragStartDelay) return;
  // Cleared before the drag begins: QDrag::exec() runs its own event loop, and a move arriving
  // meanwhile must not start a second drag.
  mouseInsideBounds_ = false;
  if (dragPrepared_) beginElementDrag();
}

// Runs the whole drag and returns when it is over. draggingElement_ stays set throughout, because
// this view's own drag events read it to know which row is moving.
void KvOrganizerMacView::beginElementDrag() {
  dragPrepared_ = false;
  kvp::ManagedObject* element = draggingElement_;
  if (!orgGuiCtrl_ || !isLiveOrganizerObject(element)) return;
  auto* data = new QMimeData;
  // Only the token travels in the data, which lets dragEnterEvent() recognise the row as this
  // view's own. setMimeData() below hands the data object to the drag, which owns it from then on.
  data->setData(kPrivateDragType, dragToken_.toUtf8());
  QDrag drag(this);
  drag.setMimeData(data);
  const QImage image = createDragImage(element);
  drag.setPixmap(QPixmap::fromImage(image));
  const QRectF frame = orgGuiCtrl_->frameOfElement(element);
  // The pressed point within the row, so the picture stays under the pointer as it was gripped: a
  // press at (50, 130) on a row at (10, 120) gives (40, 10).
  drag.setHotSpot((dragPressPoint_ - frame.topLeft()).toPoint());
  // A handler, when set, takes the place of exec() and gets the finished drag with its data,
  // picture and hot spot.
  if (dragBeginHandler_)
    dragBeginHandler_(drag);
  else
    drag.exec(Qt::MoveAction, Qt::MoveAction);
  // Reached after a drop and after a cancelled drag alike, so the row state does not outlive the
  // drag.
  draggingEnded();
}

// ---- Context menus --------------------------------------------------------------------------

void KvOrganizerMacView::contextMenuEvent(QContextMenuEvent* event) {
  const KvOrganizerElement element =
      orgGuiCtrl_ ? orgGuiCtrl_->organizerElementAtPoint(event->pos()) : KvOrganizerElement();
  if (element.isNull()) {
    kvp::LayerHostWidget::contextMenuEvent(event);
    return;
  }
  // Over a row the row decides: a card reader has no menu, and the view's own menu does not
  // stand in for it.
  event->accept();
  if (std::unique_ptr<KvMenu> menu = submenuForClickedElement(element))
    menu->exec(event->globalPos());
}

std::unique_ptr<KvMenu> KvOrganizerMacView::submenuForClickedElement(
    const KvOrganizerElement& element) {
  // A card reader has no menu, which is why this overload looks at the reader before it passes the
  // object on.
  return element.reader ? nullptr : submenuForClickedElement(element.object);
}

// Builds the menu that fits the kind of element, or returns null when there is none. The commands
// check their element again when chosen, since the menu may have been open for some time.
std::unique_ptr<KvMenu> KvOrganizerMacView::submenuForClickedElement(kvp::ManagedObject* element) {
  if (!orgGuiCtrl_ || !isLiveOrganizerObject(element)) return nullptr;
  auto menu = std::make_unique<KvMenu>();
  // The items keep the element without owning it: the context owns it.
  const std::shared_ptr<const void> represented(element, [](const void*) {});
  // Ties a text key to one of the view's commands. The inner lambda copies the command, because it
  // runs long after this call has returned; the element comes back out of the chosen item.
  const auto add = [&](const char* key, void (KvOrganizerMacView::*command)(kvp::ManagedObject*)) {
    auto* item = new KvMenuItem(
        kvp::tr(key), QImage(), QString::fromLatin1(key), this,
        [this, command](KvMenuItem& chosen) { (this->*command)(organizerMenuElement(chosen)); });
    item->setRepresentedObject(represented);
    menu->addItem(item);
  };
  if (auto* account = dynamic_cast<KvCDAccount*>(element)) {
    if (orgGuiCtrl_->settingsOpenForElement(element))
      add("_ACC_SETTINGS_CLOSE", &KvOrganizerMacView::closeAccountSettings);
    else
      add("_ACC_SETTINGS", &KvOrganizerMacView::showAccountSettings);
    KvCAccountsManager* accounts = orgGuiCtrl_->accountsManager();
    KvCLedgerServicesInterface* services = accounts ? accounts->services() : nullptr;
    // Syncing and pending orders need an account with an online relation and services with an
    // online manager; each item then appears only if it is supported for this very account.
    if (account->online_relation() && services && services->hasOnlineManager()) {
      if (services->syncSupportedForAcount(account))
        add("_SYNC_ACCOUNT_ACTION", &KvOrganizerMacView::syncAccount);
      KvOrganizerSettingsHostProtocol* host = orgGuiCtrl_->settingsHost();
      if (host && host->stockOrdersJobsSupportedForAcount(account))
        add("_HBCI_ORDERS_ON_HAND", &KvOrganizerMacView::showOrderStocksForAccount);
    }
    const std::pair<const char*, QString> copies[] = {{"_COPY_IBAN", account->iban()},
                                                      {"_COPY_BIC", account->bic()},
                                                      {"_COPY_ACCOUNT_ID", account->account_id()},
                                                      {"_COPY_BANK_ID", account->bank_id()}};
    // The separator goes in just before the first value that is present. An account with only a
    // BIC and a bank ID gets one separator and two items, and one with no values gets neither.
    bool separated = false;
    for (const auto& [key, value] : copies) {
      if (value.isEmpty()) continue;
      if (!separated) menu->addSeparator();
      separated = true;
      auto* item = new KvMenuItem(
          kvp::tr(key), QImage(), QStringLiteral("copyToPasteboard:"), this,
          [](KvMenuItem& chosen) {
            // The copy items carry a QString, not an element; this cast must stay in step with the
            // type stored by setRepresentedObject() below.
            const auto* text = static_cast<const QString*>(chosen.representedObject().get());
            if (text) copyToPasteboard(*text);
          });
      // The text is copied into the item, so it is what the account held when the menu was built.
      item->setRepresentedObject(std::make_shared<const QString>(value));
      menu->addItem(item);
    }
    menu->addSeparator();
    add("_DELETE", &KvOrganizerMacView::deleteElement);
    menu->addSeparator();
    add("_REPAIR", &KvOrganizerMacView::repairAccount);
    return menu;
  }
  const char* settingsKey = nullptr;
  // The default serves stocks, budgets and their folders; the account folder is the one kind below
  // that replaces it.
  void (KvOrganizerMacView::*settings)(kvp::ManagedObject*) =
      &KvOrganizerMacView::showElementSettings;
  if (dynamic_cast<KvCDAccountList*>(element)) {
    settingsKey = orgGuiCtrl_->settingsOpenForElement(element) ? "_ACC_FOLDER_SETTINGS_CLOSE"
                                                               : "_ACC_FOLDER_SETTINGS";
    settings = &KvOrganizerMacView::showAccountFolderSettings;
  } else if (dynamic_cast<KvCDStock*>(element) || dynamic_cast<KvCDBudget*>(element)) {
    settingsKey = "_SETTINGS";
  } else if (dynamic_cast<KvCDStockList*>(element)) {
    settingsKey = "_STOCK_FOLDER_SETTINGS";
  } else if (dynamic_cast<KvCDBudgetList*>(element)) {
    settingsKey = "_BUDGET_FOLDER_SETTINGS";
  } else {
    // An element of another kind gets no menu at all instead of one with only a delete item.
    return nullptr;
  }
  add(settingsKey, settings);
  menu->addSeparator();
  add("_DELETE", &KvOrganizerMacView::deleteElement);
  return menu;
}

void KvOrganizerMacView::showAccountSettings(kvp::ManagedObject* element) {
  if (orgGuiCtrl_ && dynamic_cast<KvCDAccount*>(element) && isLiveOrganizerObject(element))
    orgGuiCtrl_->openAccountSettingsFor(element);
}

void KvOrganizerMacView::closeAccountSettings(kvp::ManagedObject* element) {
  if (orgGuiCtrl_ && dynamic_cast<KvCDAccount*>(element) && isLiveOrganizerObject(element))
    orgGuiCtrl_->closeAccountSettingsFor(element);
}

// One command for both menu texts: the controller's call toggles, and the open state only decides
// which text the item shows.
void KvOrganizerMacView::showAccountFolderSettings(kvp::ManagedObject* element) {
  if (orgGuiCtrl_ && dynamic_cast<KvCDAccountList*>(element) && isLiveOrganizerObject(element))
    orgGuiCtrl_->openCloseAccountSettingsFor(element);
}

void KvOrganizerMacView::showElementSettings(kvp::ManagedObject* element) {
  const bool kind = dynamic_cast<KvCDStock*>(element) || dynamic_cast<KvCDStockList*>(element) ||
                    dynamic_cast<KvCDBudget*>(element) || dynamic_cast<KvCDBudgetList*>(element);
  if (!orgGuiCtrl_ || !kind || !isLiveOrganizerObject(element)) return;
  // The host's call takes no element, so the element has to be the selection first; if it cannot
  // be selected, nothing opens.
  if (orgGuiCtrl_->selectElement(element) && orgGuiCtrl_->settingsHost())
    orgGuiCtrl_->settingsHost()->openCloseAccSettings();
}

void KvOrganizerMacView::deleteElement(kvp::ManagedObject* element) {
  const bool kind = dynamic_cast<KvCDAccountListObject*>(element) ||
                    dynamic_cast<KvCDStockListObject*>(element) ||
                    dynamic_cast<KvCDBudget*>(element) || dynamic_cast<KvCDBudgetList*>(element);
  if (!orgGuiCtrl_ || !kind || !isLiveOrganizerObject(element)) return;
  // The host deletes whatever is selected. The test on selectElement() is therefore essential:
  // after a refused selection the call would reach the elements selected before.
  if (orgGuiCtrl_->selectElement(element) && orgGuiCtrl_->settingsHost())
    orgGuiCtrl_->settingsHost()->deleteSelectedOrganizerObjects();
}

void KvOrganizerMacView::syncAccount(kvp::ManagedObject* element) {
  auto* account = dynamic_cast<KvCDAccount*>(element);
  // The liveness test also turns away elements that are not accounts, because the cast has made
  // them null, and it has to come before online_relation() is read.
  if (!orgGuiCtrl_ || !isLiveOrganizerObject(account) || !account->online_relation()) return;
  KvCAccountsManager* accounts = orgGuiCtrl_->accountsManager();
  KvCLedgerServicesInterface* services = accounts ? accounts->services() : nullptr;
  if (!services || !services->hasOnlineManager()) return;
  KvErrorPtr error;
  // A failed start is presented only when the services supplied an error and a database manager is
  // there to show it; otherwise it ends without a message.
  if (!services->startOptimizedOnlineSyncForRelation(account->online_relation(), &error) && error &&
      orgGuiCtrl_->openDatabaseManager())
    orgGuiCtrl_->openDatabaseManager()->presentError(error);
}

void KvOrganizerMacView::showOrderStocksForAccount(kvp::ManagedObject* element) {
  auto* account = dynamic_cast<KvCDAccount*>(element);
  if (!orgGuiCtrl_ || !isLiveOrganizerObject(account) || !account->online_relation()) return;
  if (!orgGuiCtrl_->openDatabaseManager()) return;
  // Works through the selection like the settings do: the host's call names no account.
  if (orgGuiCtrl_->selectElement(element) && orgGuiCtrl_->settingsHost())
    orgGuiCtrl_->settingsHost()->showAccountOrdersStock();
}

void KvOrganizerMacView::repairAccount(kvp::ManagedObject* element) {
  auto* account = dynamic_cast<KvCDAccount*>(element);
  if (orgGuiCtrl_ && isLiveOrganizerObject(account)) orgGuiCtrl_->repairAccount(account);
}

void KvOrganizerMacView::copyToPasteboard(const QString& text) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return;
  clipboard->clear();
  clipboard->setText(text);
}

// ---- Drag source ----------------------------------------------------------------------------

bool KvOrganizerMacView::canCreateDragImageFromObject(kvp::ManagedObject* element) const {
  // An element can be dragged when it has a row layer, since the drag picture is taken from that
  // row.
  return orgGuiCtrl_ && element && orgGuiCtrl_->layerForObject(element);
}

QImage KvOrganizerMacView::createDragImage(kvp::ManagedObject* element) {
  if (!orgGuiCtrl_ || !orgGuiCtrl_->layerForObject(element)) return {};
  // The row as it shows (its selection included), taken from this view where the row lies.
  const QRect frame = orgGuiCtrl_->frameOfElement(element).toAlignedRect() & rect();
  if (frame.isEmpty()) return {};
  return grab(frame).toImage();
}

// ---- Drop target ----------------------------------------------------------------------------

bool KvOrganizerMacView::pathExtensionInArray(const QString& extension,
                                              const QStringList& extensions) {
  return extensions.contains(extension, Qt::CaseInsensitive);
}

// Every file has to match; one stranger refuses the whole set. An empty list is refused as well,
// although no file in it fails.
bool KvOrganizerMacView::objectsInArrayHaveAllowedPathExtensions(const QList<QUrl>& files,
                                                                 const QStringList& extensions) {
  if (files.isEmpty() || extensions.isEmpty()) return false;
  for (const QUrl& file : files) {
    // The text after the last dot of the file name; none for a name without a dot.
    const QString name = file.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot in first place starts a hidden name, not an extension, so ".csv" is refused along with
    // "list" and "list."; "may.2.csv" counts as csv.
    if (dot <= 0 || !pathExtensionInArray(name.mid(dot + 1), extensions)) return false;
  }
  return true;
}

// The one kind that fits all the files. "a.sta" with "b.940" is MT940, while "a.csv" with "b.qif"
// is None, although draggingEntered() takes both extensions.
KvOrganizerMacView::FileCategory KvOrganizerMacView::categoryOfFiles(const QList<QUrl>& files) {
  if (objectsInArrayHaveAllowedPathExtensions(files, csvExtensions())) return FileCategory::CSV;
  if (objectsInArrayHaveAllowedPathExtensions(files, mt940Extensions())) return FileCategory::MT940;
  if (objectsInArrayHaveAllowedPathExtensions(files, ofxExtensions())) return FileCategory::OFX;
  if (objectsInArrayHaveAllowedPathExtensions(files, qifExtensions())) return FileCategory::QIF;
  return FileCategory::None;
}

bool KvOrganizerMacView::isDraggingObjectOverAccountObject(const kvp::ManagedObject* element) {
  return dynamic_cast<const KvCDAccount*>(element) != nullptr;
}

bool KvOrganizerMacView::isDraggingObjectOverAccountOrFolderObject(
    const kvp::ManagedObject* element) {
  return dynamic_cast<const KvCDAccount*>(element) || dynamic_cast<const KvCDAccountList*>(element);
}

bool KvOrganizerMacView::isObjectAFolder(const kvp::ManagedObject* element) {
  return dynamic_cast<const KvCDAccountList*>(element) ||
         dynamic_cast<const KvCDStockList*>(element) ||
         dynamic_cast<const KvCDBudgetList*>(element);
}

// The folder a row lies in, or null at the top level. A parent counts only if it has a parent
// itself, which leaves out the root: an account in folder A gives A, while A directly under the
// root gives null.
kvp::ManagedObject* KvOrganizerMacView::upperObjectForObject(const kvp::ManagedObject* element) {
  kvp::ManagedObject* parent = nullptr;
  if (const auto* a = dynamic_cast<const KvCDAccountListObject*>(element)) {
    if (a->list() && a->list()->list()) parent = a->list();
  } else if (const auto* s = dynamic_cast<const KvCDStockListObject*>(element)) {
    if (s->list() && s->list()->list()) parent = s->list();
  } else if (const auto* b = dynamic_cast<const KvCDAnalyserListObject*>(element)) {
    if (b->list() && b->list()->list()) parent = b->list();
  }
  return parent;
}

// Answers for rows that are not folders only. A folder nested in another one gives false here,
// although upperObjectForObject() finds its parent.
bool KvOrganizerMacView::objectIsInFolder(const kvp::ManagedObject* element) {
  return !isObjectAFolder(element) && upperObjectForObject(element) != nullptr;
}

kvp::ManagedObject* KvOrganizerMacView::folderObjectForObject(const kvp::ManagedObject* element) {
  return objectIsInFolder(element) ? upperObjectForObject(element) : nullptr;
}

// Rows count y downwards here, so the upper half has the smaller values: for a row at 100 with
// height 40, 119.9 is upper and 120 is not. An element without a row frame gives false.
bool KvOrganizerMacView::isPointInUpperHalfOfClickZoneForElement(
    const QPointF& point, kvp::ManagedObject* element) const {
  if (!orgGuiCtrl_) return false;
  const QRectF frame = orgGuiCtrl_->frameOfElement(element);
  if (frame.height() <= 0) return false;
  return point.y() < frame.y() + frame.height() / 2;
}

bool KvOrganizerMacView::isPointInInsertBeforeZoneForElement(const QPointF& point,
                                                             kvp::ManagedObject* element) const {
  if (!isObjectAFolder(element)) return isPointInUpperHalfOfClickZoneForElement(point, element);
  if (!orgGuiCtrl_) return false;
  const QRectF frame = orgGuiCtrl_->frameOfElement(element);
  if (frame.height() <= 0) return false;
  // A folder keeps only a thin strip for inserting before it, leaving the rest of the row to mean
  // dropping into it. The strip is a quarter of the row at most: with height 40, no more than 10
  // points.
  return point.y() < frame.y() + std::min(kFolderInsertBeforeBand, frame.height() / 4);
}

bool KvOrganizerMacView::isDraggingObjectInsertIntoObjectPossible(
    const kvp::ManagedObject* element) const {
  // Walks up from the row: the dragged element itself or any folder inside it refuses.
  for (const kvp::ManagedObject* row = element; row;) {
    // Putting a folder into itself or into one of its own descendants would tie the tree into a
    // loop, so meeting the dragged element anywhere on the way up refuses.
    if (row == draggingElement_) return false;
    if (!KvOrganizerGuiCtrl::isSameTree(row, draggingElement_)) return false;
    if (const auto* a = dynamic_cast<const KvCDAccountListObject*>(row))
      row = a->list();
    else if (const auto* s = dynamic_cast<const KvCDStockListObject*>(row))
      row = s->list();
    else if (const auto* b = dynamic_cast<const KvCDAnalyserListObject*>(row))
      row = b->list();
    else
      return false;
  }
  // Reached when the walk has run out at the root, whose list() is null, without meeting the
  // dragged element or leaving its tree.
  return true;
}

// Sorts foreign data into files or an entry, sets the flag that the updates and the drop go by,
// and returns the operations offered. Whether a given row takes the drop is decided later, on each
// move.
int KvOrganizerMacView::draggingEntered(const QMimeData* data) {
  draggingTransaction_ = false;
  if (!data) return DragOperationNone;
  // A row of this view: the updates decide.
  if (data->hasFormat(kPrivateDragType)) return DragOperationNone;
  if (data->hasUrls()) {
    const QList<QUrl> files = data->urls();
    // One file that is not a plain local one refuses the whole drag, so the queue never gets part
    // of a set.
    for (const QUrl& file : files)
      if (!isDroppableLocalFile(file)) return DragOperationNone;
    // Tested against all extensions together, so a mixture of kinds gets in here; updateFileDrag()
    // and dropFiles() then show why it is not imported.
    const QStringList all = csvExtensions() + mt940Extensions() + ofxExtensions() + qifExtensions();
    if (!objectsInArrayHaveAllowedPathExtensions(files, all)) return DragOperationNone;
    draggingFiles_ = files;
    correctFileForDragDrop_ = true;
    return DragOperationCopy;
  }
  if (data->hasFormat(kTransactionDragType) && readEntryDrag(data)) {
    draggingTransaction_ = true;
    return DragOperationCopy | DragOperationGeneric | DragOperationMove;
  }
  return DragOperationNone;
}

// Decodes the dragged entry and its account and finds both in the open database. The members are
// set at the very end, so data refused at an earlier step changes nothing.
bool KvOrganizerMacView::readEntryDrag(const QMimeData* data) {
  const QByteArray bytes = data->data(kTransactionDragType);
  // The size is checked before any decoding starts, so an oversized payload costs no parsing.
  if (bytes.isEmpty() || bytes.size() > kMaxTransactionDragBytes) return false;
  // The expected content is one flat dictionary of two keys and two strings, so small limits are
  // enough, and anything larger or deeper fails to decode.
  kvp::KeyedUnarchiver::Limits limits;
  limits.maxBytes = kMaxTransactionDragBytes;
  limits.maxObjects = 16;
  limits.maxDepth = 4;
  kvp::KeyedUnarchiver reader(bytes, limits);
  const QVariant root = reader.decodeTopLevelObject(
      {QStringLiteral("NSDictionary"), QStringLiteral("NSMutableDictionary"),
       QStringLiteral("NSString"), QStringLiteral("NSMutableString")});
  if (reader.hasFailed() || root.typeId() != QMetaType::QVariantMap) return false;
  const QVariantMap map = root.toMap();
  const QVariant entryURI = map.value(QStringLiteral("EntryObjectID"));
  // This key has to be spelled exactly as the drag's source writes it. A missing key gives an
  // invalid variant, which the type test below refuses.
  const QVariant sourceURI = map.value(QStringLiteral("SouceAccountID"));
  if (map.size() != 2 || entryURI.typeId() != QMetaType::QString ||
      sourceURI.typeId() != QMetaType::QString)
    return false;
  KvCOpenDatabaseManager* database = orgGuiCtrl_ ? orgGuiCtrl_->openDatabaseManager() : nullptr;
  if (!database || !database->isManagedObjectContextAvailable()) return false;
  kvp::ManagedObjectContext* context = database->managedObjectContext();
  if (!context || !context->persistentStoreCoordinator()) return false;
  // Both must name objects of this database's own stores.
  const auto resolve = [&](const QVariant& uri) -> kvp::ManagedObject* {
    // Strict mode refuses a malformed address instead of repairing it into one that might name
    // something else.
    const QUrl url(uri.toString(), QUrl::StrictMode);
    if (!url.isValid()) return nullptr;
    const kvp::ObjectID id =
        context->persistentStoreCoordinator()->managedObjectIDForURIRepresentation(url);
    if (id.isNull()) return nullptr;
    kvp::ManagedObject* object = context->existingObjectWithID(id);
    return isLiveOrganizerObject(object) ? object : nullptr;
  };
  kvp::ManagedObject* entry = resolve(entryURI);
  kvp::ManagedObject* source = resolve(sourceURI);
  if (!(dynamic_cast<KvCDEntry*>(entry) || dynamic_cast<KvCDSplitEntry*>(entry)) ||
      !dynamic_cast<KvCDAccount*>(source))
    return false;
  // Only a KvCDEntry or a KvCDSplitEntry gets this far, and the later static casts to
  // KvCDBasisEntry rest on that.
  draggingEntry_ = entry;
  sourceAccount_ = source;
  return true;
}

// Finds the destination for the present pointer position. The flags are asked in a fixed order,
// files, entry, own row, and performDragOperation() uses the same one, so both always speak of the
// same kind of drag.
int KvOrganizerMacView::updateDraggingWithLocalPoint(const QPointF& point) {
  if (!orgGuiCtrl_) return DragOperationNone;
  if (correctFileForDragDrop_) {
    kvp::ManagedObject* hovered = orgGuiCtrl_->elementAtPointIgnoreSpaces(point, true);
    return updateFileDrag(hovered);
  }
  if (draggingTransaction_) {
    kvp::ManagedObject* hovered = orgGuiCtrl_->elementAtPointIgnoreSpaces(point, true);
    return updateEntryDrag(hovered);
  }
  if (draggingElement_) return updateElementDrag(point);
  return DragOperationNone;
}

// Works out where the dragged row would land and stores it in destinationObject_, isOldUpperZone_
// and isLastElement_, the three values the drop passes to the controller. The indicators follow
// the same values.
int KvOrganizerMacView::updateElementDrag(const QPointF& point) {
  kvp::ManagedObject* moved = draggingElement_;
  if (!isLiveOrganizerObject(moved)) return DragOperationNone;
  kvp::ManagedObject* hovered = orgGuiCtrl_->elementAtPointIgnoreSpaces(point, true);
  // Stocks and budgets count only rows of their own tree.
  const bool accountFamily = dynamic_cast<KvCDAccountListObject*>(moved) != nullptr;
  // A row of another tree is treated as empty space, so the test for the end of the list below
  // still gets its chance. A dragged account keeps such a row, and the insert test then refuses
  // it.
  if (hovered && !accountFamily && !KvOrganizerGuiCtrl::isSameTree(hovered, moved))
    hovered = nullptr;
  kvp::ManagedObject* destination = nullptr;
  bool last = false;
  bool zoneChanged = false;
  // Keeps the zone and notes when it changes: moving from the upper to the lower part of one row
  // leaves the destination the same but needs a new indicator.
  const auto testZone = [&](kvp::ManagedObject* element) {
    const bool upper = isPointInInsertBeforeZoneForElement(point, element);
    if (upper != isOldUpperZone_) {
      isOldUpperZone_ = upper;
      zoneChanged = true;
    }
  };
  if (hovered) {
    if (isDraggingObjectInsertIntoObjectPossible(hovered)) {
      destination = hovered;
      testZone(hovered);
    }
  } else if (kvp::ManagedObject* lastRow =
                 orgGuiCtrl_->getLastElementIfLastRegionForPointForClass(point, moved)) {
    if (lastRow == moved && !objectIsInFolder(moved)) {
      // Already at the end of its tree.
      destinationObject_ = moved;
      isLastElement_ = true;
      return DragOperationNone;
    }
    // This may be the dragged row itself when it lies in a folder; performDragOperation() lets
    // that through because isLastElement_ is set.
    destination = lastRow;
    last = true;
    testZone(lastRow);
  }
  // Moves arrive in quick succession, so the indicators are touched only when the destination, the
  // end flag or the zone has changed.
  if (destination != destinationObject_ || last != isLastElement_ || zoneChanged) {
    // Below its narrow upper strip a folder takes the row in, so the folder is marked and the
    // insertion line goes.
    if (destination && isObjectAFolder(destination) && !last && !isOldUpperZone_) {
      orgGuiCtrl_->showDragAndDropLineForObject(nullptr, false, false);
      orgGuiCtrl_->showDragAndDropFolderIndicatorForObject(destination);
    } else {
      orgGuiCtrl_->showDragAndDropLineForObject(destination, isOldUpperZone_, last);
      // The folder that would receive the row is marked beside the line. Over an account in folder
      // A that is A in both halves; in the upper strip of a folder nested in A it is A too; over a
      // top-level row there is none.
      kvp::ManagedObject* folder = nullptr;
      if (destination && !last && destination != moved) {
        if (!isOldUpperZone_ && !isObjectAFolder(destination) && objectIsInFolder(destination))
          folder = folderObjectForObject(destination);
        else if (isOldUpperZone_)
          folder = upperObjectForObject(destination);
      }
      orgGuiCtrl_->showDragAndDropFolderIndicatorForObject(folder);
    }
  }
  destinationObject_ = destination;
  isLastElement_ = last;
  // dragMoveEvent() turns this into Qt's move action, since it is not a copy.
  return destination ? DragOperationGeneric : DragOperationNone;
}

// Marks the hovered row by the kind of the files and remembers it only where the drop may go; a
// null destination makes dropFiles() do nothing.
int KvOrganizerMacView::updateFileDrag(kvp::ManagedObject* hovered) {
  switch (categoryOfFiles(draggingFiles_)) {
    case FileCategory::CSV:
    case FileCategory::MT940:
      orgGuiCtrl_->showDragAndDropFileIndicatorForObject(hovered);
      // These kinds go to one particular account, so a folder is refused.
      if (isDraggingObjectOverAccountObject(hovered)) {
        destinationObject_ = hovered;
        return DragOperationCopy;
      }
      destinationObject_ = nullptr;
      return DragOperationNone;
    case FileCategory::OFX:
    case FileCategory::QIF:
      // A folder will do here because dropFiles() queues these files without an account; the
      // destination only has to be a live object.
      if (isDraggingObjectOverAccountOrFolderObject(hovered)) {
        orgGuiCtrl_->showDragAndDropFileIndicatorForOFXObject(hovered);
        destinationObject_ = hovered;
        return DragOperationCopy;
      }
      orgGuiCtrl_->showDragAndDropFileIndicatorForOFXObject(nullptr);
      destinationObject_ = nullptr;
      return DragOperationNone;
    case FileCategory::None:
      // Import files of different kinds: each kind has its own import, so they are not taken
      // together. Over a row that takes imports the refusal shows, and the drop says why
      // instead of ending without a word.
      if (isDraggingObjectOverAccountOrFolderObject(hovered)) {
        orgGuiCtrl_->showDragAndDropTransactionIndicatorForObjectWithAcceptingDrop(hovered, false);
        destinationObject_ = hovered;
        // Qt delivers no drop where the last move was refused, so the move is accepted for the
        // message to be shown.
        return DragOperationCopy;
      }
      orgGuiCtrl_->showDragAndDropFileIndicatorForObject(nullptr);
      destinationObject_ = nullptr;
      return DragOperationNone;
  }
  return DragOperationNone;
}

// Marks an account as accepting when the entry can become a transfer to it or can be moved into
// it. Either is enough; dropEntry() later asks which one is meant.
int KvOrganizerMacView::updateEntryDrag(kvp::ManagedObject* hovered) {
  auto* account = dynamic_cast<KvCDAccount*>(hovered);
  if (!account) {
    // Off an account row the highlight goes at once, so it never points at a row the drop
    // would not reach.
    orgGuiCtrl_->showDragAndDropTransactionIndicatorForObjectWithAcceptingDrop(nullptr, false);
    destinationObject_ = nullptr;
    return DragOperationNone;
  }
  KvCAccountsManager* accounts = orgGuiCtrl_->accountsManager();
  auto* transactions =
      accounts ? dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager()) : nullptr;
  bool transfer = false;
  bool change = false;
  if (transactions && isLiveOrganizerObject(draggingEntry_)) {
    KvErrorPtr error;
    transfer = transactions->isTransferAllowedForEntryToAccountError(
        static_cast<KvCDBasisEntry*>(draggingEntry_), account, &error);
    // Only a whole entry can change its account; for a split entry this stays false, which leaves
    // the transfer.
    if (auto* entry = dynamic_cast<KvCDEntry*>(draggingEntry_))
      change = transactions->isChangeAccountAllowedToForEntry(account, entry);
  }
  // The account the entry came from refuses whatever the manager allows. The row is still marked,
  // as not accepting, but with no destination kept the drop does nothing.
  if (hovered == sourceAccount_ || (!transfer && !change)) {
    orgGuiCtrl_->showDragAndDropTransactionIndicatorForObjectWithAcceptingDrop(hovered, false);
    destinationObject_ = nullptr;
    return DragOperationNone;
  }
  orgGuiCtrl_->showDragAndDropTransactionIndicatorForObjectWithAcceptingDrop(hovered, true);
  destinationObject_ = hovered;
  return DragOperationMove;
}

// The pointer has left, but the drag may go on. draggingElement_ is kept, because dragEnterEvent()
// needs it to recognise the row when it comes back.
void KvOrganizerMacView::draggingExited() {
  destinationObject_ = nullptr;
  isLastElement_ = false;
  if (draggingTransaction_) forgetEntryDrag();
  if (!orgGuiCtrl_) return;
  orgGuiCtrl_->showDragAndDropLineForObject(nullptr, false, false);
  orgGuiCtrl_->showDragAndDropFolderIndicatorForObject(nullptr);
  orgGuiCtrl_->showDragAndDropFileIndicatorForObject(nullptr);
}

void KvOrganizerMacView::forgetEntryDrag() {
  draggingEntry_ = nullptr;
  sourceAccount_ = nullptr;
}

// Carries out the drop on the destination found by the last update and tells whether anything was
// done.
bool KvOrganizerMacView::performDragOperation() {
  if (!orgGuiCtrl_) return false;
  if (correctFileForDragDrop_) return dropFiles();
  if (draggingTransaction_) return dropEntry();
  bool moved = false;
  kvp::ManagedObject* element = draggingElement_;
  // Either object may have been deleted while the drag was running. A row dropped on itself is a
  // move only in the region after the last row, where isLastElement_ is set.
  if (isLiveOrganizerObject(element) && isLiveOrganizerObject(destinationObject_) &&
      (isLastElement_ || destinationObject_ != element))
    moved = orgGuiCtrl_->moveObjectToDestinationObject(element, destinationObject_, isOldUpperZone_,
                                                       isLastElement_);
  destinationObject_ = nullptr;
  draggingElement_ = nullptr;
  orgGuiCtrl_->showDragAndDropLineForObject(nullptr, false, false);
  orgGuiCtrl_->showDragAndDropFolderIndicatorForObject(nullptr);
  isLastElement_ = false;
  dragStarted_ = false;
  return moved;
}

// Hands the files to the import queue and starts it. True means that files were queued; a mixed
// set shows its message and gives false.
bool KvOrganizerMacView::dropFiles() {
  bool queued = false;
  KvCOpenDatabaseManager* database = orgGuiCtrl_->openDatabaseManager();
  kvp::ManagedObject* destination = destinationObject_;
  if (database && isLiveOrganizerObject(destination) && !draggingFiles_.isEmpty()) {
    const FileCategory category = categoryOfFiles(draggingFiles_);
    if (category == FileCategory::CSV || category == FileCategory::MT940) {
      if (auto* account = dynamic_cast<KvCDAccount*>(destination)) {
        QString accountID;
        // The queue gets the account's ID as text, and a temporary ID would change when the
        // account is saved, so a permanent one is obtained first. If that fails, the files are
        // queued without an account.
        if (account->objectID().isTemporaryID())
          account->managedObjectContext()->obtainPermanentIDsForObjects({account});
        if (!account->objectID().isTemporaryID())
          accountID = account->objectID().URIRepresentation().toString();
        QVariantList items;
        for (const QUrl& file : draggingFiles_) {
          // These kinds are queued as maps of a file and its account; OFX and QIF below go in as
          // bare addresses.
          QVariantMap item{{QStringLiteral("FileUrl"), file}};
          if (!accountID.isEmpty()) item.insert(QStringLiteral("AccountID"), accountID);
          items.append(item);
        }
        const auto kind =
            category == FileCategory::CSV ? KvCImportQueue::CSV : KvCImportQueue::MT940;
        database->addImportFilesToQueue(kind, items);
        database->processImportQueue(kind);
        queued = true;
      }
    } else if (category == FileCategory::OFX || category == FileCategory::QIF) {
      QVariantList items;
      for (const QUrl& file : draggingFiles_) items.append(file);
      const auto kind = category == FileCategory::OFX ? KvCImportQueue::OFX : KvCImportQueue::QIF;
      database->addImportFilesToQueue(kind, items);
      database->processImportQueue(kind);
      queued = true;
    } else {
      database->presentError(
          KvError::errorWithTitleDescription(kvp::tr("_DRAG_DROP_MIXED_IMPORT_FILES_TITLE"),
                                             kvp::tr("_DRAG_DROP_MIXED_IMPORT_FILES_DESC")));
    }
  }
  draggingFiles_.clear();
  destinationObject_ = nullptr;
  orgGuiCtrl_->showDragAndDropFileIndicatorForObject(nullptr);
  return queued;
}

// Changes nothing itself: it puts a question whose buttons do the work later, and true means that
// the question was shown.
bool KvOrganizerMacView::dropEntry() {
  bool shown = false;
  KvCOpenDatabaseManager* database = orgGuiCtrl_->openDatabaseManager();
  auto* account = dynamic_cast<KvCDAccount*>(destinationObject_);
  KvCAccountsManager* accounts = orgGuiCtrl_->accountsManager();
  auto* transactions =
      accounts ? dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager()) : nullptr;
  if (database && transactions && isLiveOrganizerObject(draggingEntry_) &&
      isLiveOrganizerObject(account)) {
    KvErrorPtr ignored;
    // Both permissions are asked again here because together they choose the question: two buttons
    // when both hold, otherwise one. Why something is not allowed does not matter at this point.
    const bool transfer = transactions->isTransferAllowedForEntryToAccountError(
        static_cast<KvCDBasisEntry*>(draggingEntry_), account, &ignored);
    auto* entry = dynamic_cast<KvCDEntry*>(draggingEntry_);
    const bool change = entry && transactions->isChangeAccountAllowedToForEntry(account, entry);
    // The buttons carry the objects' IDs and find them again when answered.
    const QVariant parameter = QVariantList{QVariant::fromValue(draggingEntry_->objectID()),
                                            QVariant::fromValue(account->objectID())};
    KvErrorPtr question;
    // The target arrives as a plain QObject, so it is cast back to the view before the call;
    // anything else is passed over.
    const auto moveAction = [](QObject* target, const QVariant& value) {
      if (auto* view = dynamic_cast<KvOrganizerMacView*>(target)) view->dragDropMoveEntry(value);
    };
    const auto transferAction = [](QObject* target, const QVariant& value) {
      if (auto* view = dynamic_cast<KvOrganizerMacView*>(target))
        view->dragDropCreateTransfer(value);
    };
    if (transfer && change) {
      question = KvError::questionWithInfoText(
          kvp::tr("_DRAG_DROP_ENTRY_CREATE_TRANSFER_OR_MOVE_ENTRY_TITLE"),
          kvp::tr("_DRAG_DROP_ENTRY_CREATE_TRANSFER_OR_MOVE_ENTRY_DESC"));
      question->addButtonWithNameTargetActionParameterObject(kvp::tr("_DRAG_DROP_ENTRY_MOVE_ENTRY"),
                                                             this, moveAction, parameter);
      question->addButtonWithNameTargetActionParameterObject(
          kvp::tr("_DRAG_DROP_ENTRY_CREATE_TRANSFER"), this, transferAction, parameter);
    } else if (transfer) {
      question = KvError::questionWithInfoText(kvp::tr("_DRAG_DROP_ENTRY_CREATE_TRANSFER_TITLE"),
                                               kvp::tr("_DRAG_DROP_ENTRY_CREATE_TRANSFER_DESC"));
      question->addButtonWithNameTargetActionParameterObject(
          kvp::tr("_DRAG_DROP_ENTRY_CREATE_TRANSFER"), this, transferAction, parameter);
    } else {
      // No transfer is possible here. updateEntryDrag() keeps a destination only if one of the two
      // is allowed, so moving the entry is what remains.
      question = KvError::questionWithInfoText(kvp::tr("_DRAG_DROP_ENTRY_MOVE_ENTRY_TITLE"),
                                               kvp::tr("_DRAG_DROP_ENTRY_MOVE_ENTRY_DESC"));
      question->addButtonWithNameTargetActionParameterObject(kvp::tr("_DRAG_DROP_ENTRY_MOVE_ENTRY"),
                                                             this, moveAction, parameter);
    }
    question->addCancelButton();
    database->presentError(question);
    shown = true;
  }
  draggingTransaction_ = false;
  destinationObject_ = nullptr;
  // The pointers can go at once, since the buttons hold IDs of their own.
  forgetEntryDrag();
  orgGuiCtrl_->showDragAndDropTransactionIndicatorForObjectWithAcceptingDrop(nullptr, false);
  dragStarted_ = false;
  return shown;
}

// Common end of all drags, called when this view's own drag returns and after a drop from outside.
// The file flag has to last until here because performDragOperation() chooses its branch by it.
void KvOrganizerMacView::draggingEnded() {
  dragStarted_ = false;
  dragPrepared_ = false;
  if (correctFileForDragDrop_) {
    draggingFiles_.clear();
    correctFileForDragDrop_ = false;
  }
  if (draggingTransaction_) {
    forgetEntryDrag();
    draggingTransaction_ = false;
  }
  draggingElement_ = nullptr;
}

// Finds an object again from a button's parameter: index 0 is the entry, 1 the account. The list
// must hold exactly two IDs, and an object deleted since the question was put, or a closed
// database, gives null.
kvp::ManagedObject* KvOrganizerMacView::objectForParameter(const QVariant& parameter,
                                                           int index) const {
  KvCOpenDatabaseManager* database = orgGuiCtrl_ ? orgGuiCtrl_->openDatabaseManager() : nullptr;
  if (!database || !database->isManagedObjectContextAvailable()) return nullptr;
  const QVariantList list = parameter.toList();
  if (list.size() != 2 || !list[index].canConvert<kvp::ObjectID>()) return nullptr;
  const auto id = list[index].value<kvp::ObjectID>();
  if (id.isNull()) return nullptr;
  kvp::ManagedObject* object = database->managedObjectContext()->existingObjectWithID(id);
  return isLiveOrganizerObject(object) ? object : nullptr;
}

void KvOrganizerMacView::dragDropMoveEntry(const QVariant& parameter) {
  // A split entry fails this cast, in keeping with dropEntry(), which offers the move for a
  // KvCDEntry only.
  auto* entry = dynamic_cast<KvCDEntry*>(objectForParameter(parameter, 0));
  auto* account = dynamic_cast<KvCDAccount*>(objectForParameter(parameter, 1));
  KvCAccountsManager* accounts = orgGuiCtrl_ ? orgGuiCtrl_->accountsManager() : nullptr;
  auto* transactions =
      accounts ? dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager()) : nullptr;
  if (entry && account && transactions) transactions->changeAccountToForEntry(account, entry);
}

void KvOrganizerMacView::dragDropCreateTransfer(const QVariant& parameter) {
  // Cast to the common base, so whole and split entries can both become transfers.
  auto* entry = dynamic_cast<KvCDBasisEntry*>(objectForParameter(parameter, 0));
  auto* account = dynamic_cast<KvCDAccount*>(objectForParameter(parameter, 1));
  KvCAccountsManager* accounts = orgGuiCtrl_ ? orgGuiCtrl_->accountsManager() : nullptr;
  auto* transactions =
      accounts ? dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager()) : nullptr;
  if (!entry || !account || !transactions) return;
  KvErrorPtr error;
  // A failed transfer is shown: silence would leave the user believing it was made.
  if (!transactions->transferEntryToAccountError(entry, account, &error)) {
    // The manager may fail without giving a reason; a bare title is still better than no message.
    if (!error)
      error = KvError::errorWithTitleDescription(kvp::tr("_DRAG_DROP_ENTRY_CREATE_TRANSFER"),
                                                 QString());
    if (KvCOpenDatabaseManager* database = orgGuiCtrl_->openDatabaseManager()) {
      // Refused for want of an exchange rate: made again once the user gave the rate.
      QPointer<KvOrganizerMacView> self(this);
      // The offer is attached before the error is presented. The retry keeps its own copy of the
      // parameter and looks up both objects anew, as either may have gone by the time the rate is
      // given.
      KvExchangeRateQuestion::offerRateForError(error, database, this, [self, parameter] {
        if (self) self->dragDropCreateTransfer(parameter);
      });
      database->presentError(error);
    }
  }
}

// ---- Qt's drag events -----------------------------------------------------------------------

void KvOrganizerMacView::dragEnterEvent(QDragEnterEvent* event) {
  // The private type is looked at first, so a row drag never reaches the sorting of files and
  // entries.
  const QMimeData* data = event->mimeData();
  if (data && data->hasFormat(kPrivateDragType)) {
    // Rows only from this view's own drag; the updates decide the operation.
    if (draggingElement_ && data->data(kPrivateDragType) == dragToken_.toUtf8()) {
      // Accepted although no action is set yet: Qt sends moves only after the enter event was
      // accepted, and it is the moves that find a destination.
      event->setDropAction(Qt::IgnoreAction);
      event->accept();
    } else {
      event->ignore();
    }
    return;
  }
  const int operation = draggingEntered(data);
  if (operation == DragOperationNone && !correctFileForDragDrop_) {
    event->ignore();
    return;
  }
  // The offer may hold several operations, so the copy bit is tested: an entry enters as a copy,
  // and its first accepted move turns it into Qt's move action.
  event->setDropAction(operation & DragOperationCopy ? Qt::CopyAction : Qt::MoveAction);
  event->accept();
}

void KvOrganizerMacView::dragMoveEvent(QDragMoveEvent* event) {
  const int operation = updateDraggingWithLocalPoint(event->position());
  if (operation == DragOperationNone) {
    // Refuses only the present position; further moves still arrive and may be accepted.
    event->ignore();
    return;
  }
  event->setDropAction(operation == DragOperationCopy ? Qt::CopyAction : Qt::MoveAction);
  event->accept();
}

void KvOrganizerMacView::dragLeaveEvent(QDragLeaveEvent* event) {
  draggingExited();
  event->accept();
}

void KvOrganizerMacView::dropEvent(QDropEvent* event) {
  // Noted before the drop is carried out, because performDragOperation() clears draggingElement_
  // and dropEntry() clears draggingTransaction_.
  const bool ownRow =
      draggingElement_ != nullptr && !correctFileForDragDrop_ && !draggingTransaction_;
  // The drop lands where the pointer is let go, also when no move reported that place.
  updateDraggingWithLocalPoint(event->position());
  // False for a move that was not made and for a mixed set of files, and the drag's source then
  // learns that nothing was taken.
  const bool done = performDragOperation();
  if (done)
    event->acceptProposedAction();
  else
    event->ignore();
  // A row drag of this view ends when its drag returns; drops from outside end here.
  if (!ownRow) draggingEnded();
}
