#pragma once

#include <QtCore/QHash>
#include <QtCore/QPointer>

#include <memory>

#include "KvDatabaseMergeQuestionCell.h"
#include "KvView.h"

class KvButton;
class KvCMergeConflictQuest;
class KvDatabaseMergeGuiCtrl;
class KvLabel;
class KvViewBorderedContainerView;
class QProgressBar;

// The lower part of the merge window: the progress bar and text, and while the engine asks, the
// question text, object A (left) and object B (right) in framed cells with captions, an optional
// context object in the middle and the answer buttons. Cells are chosen by the object's class
// from a fixed table and reused per place and class; every reuse starts with cleanUpForReuse.
//
// Each shown question is answered at most once: after a button press, a click on an A or B
// cell, or Cancel, the buttons and cells are inert until the next question. Main thread only;
// the controller is not owned.
class KvDatabaseMergeQuestionProgressView : public KvView {
 public:
  // Cell types (the index of the cell class).
  enum CellType {
    UnknownCell = 0,
    TextCell,
    ImageCell,
    ColorCell,
    CategoryCell,
    ContactCell,
    AccountRelationshipCell,
    AddressCell,
    FolderCell,
    AccountCell,
    OnlineProviderCell,
    RecurringRuleCell,
    EntryCell,
    ReconcileCell,
    MediaObjectCell,
    StockCell,
    StockEntryCell,
    StockBuyCell,
    BudgetChartReportCell,
  };
  enum Place { PlaceA = 1, PlaceB = 2, PlaceContext = 3 };

  explicit KvDatabaseMergeQuestionProgressView(const QRectF& frame = QRectF(),
                                               QWidget* parent = nullptr);
  ~KvDatabaseMergeQuestionProgressView() override;

  KvDatabaseMergeGuiCtrl* guiCtrl() const { return guiCtrl_; }
  void setGuiCtrl(KvDatabaseMergeGuiCtrl* ctrl) { guiCtrl_ = ctrl; }

  void updateProgressText(const QString& text);
  void updateProgressBarWithValue(double value);
  void updateGuiWithQuestion(const std::shared_ptr<const KvCMergeConflictQuest>& question);
  void hideQuestionAnimated(bool animated);
  // True once per shown question: the caller may send its answer; afterwards everything is
  // inert until the next question.
  bool takeAnswer();
  bool isQuestionOpen() const { return questionOpen_; }

  // The cell type of a question object (a coded object's "ObjectClass", or the value's kind).
  static CellType neededCellTypeForObject(const QVariant& object);
  KvDatabaseMergeQuestionCell* questionCellForType(CellType type, Place place);

  // Answer buttons and cell clicks.
  void chooseServerAction();
  void chooseClientAction();
  void chooseBothAction();
  void chooseAlwaysServerAction();
  void chooseAlwaysClientAction();
  void chooseIsSameAction();
  void chooseIsNotSameAction();
  void viewWasClicked(KvDatabaseMergeQuestionCell* cell);

  KvDatabaseMergeQuestionCell* serverObjectCell() const { return serverObjectCell_; }
  KvDatabaseMergeQuestionCell* clientObjectCell() const { return clientObjectCell_; }
  KvDatabaseMergeQuestionCell* contextObjectCell() const { return contextObjectCell_; }
  KvViewBorderedContainerView* serverObjectSelection() const { return serverObjectSelection_; }
  KvViewBorderedContainerView* clientObjectSelection() const { return clientObjectSelection_; }
  KvViewBorderedContainerView* contextObjectHoldingView() const { return contextHoldingView_; }
  KvViewBorderedContainerView* buttonsView() const { return buttonsView_; }
  KvLabel* questionLabel() const { return questionLabel_; }
  KvLabel* progressTextLabel() const { return progressTextLabel_; }
  QProgressBar* progressBar() const { return progressBar_; }
  KvButton* chooseServerObjectButton() const { return buttons_[0]; }
  KvButton* chooseClientObjectButton() const { return buttons_[1]; }
  KvButton* chooseBothButton() const { return buttons_[2]; }
  KvButton* chooseAlwaysServerObjectButton() const { return buttons_[3]; }
  KvButton* chooseAlwaysClientObjectButton() const { return buttons_[4]; }
  KvButton* chooseIsSameButton() const { return buttons_[5]; }
  KvButton* chooseIsNotSameButton() const { return buttons_[6]; }
  // The answer Return gives to the open question (and where the keys start): the one that drops
  // nothing. Null while no question shows.
  KvButton* defaultButton() const;
  // Whether a control is in the view (or, for a button, in the buttons strip).
  bool isShown(const QWidget* view) const;
  // How many cells exist for a place (current and spares).
  int cellCountForPlace(Place place) const;

  void setFrame(const QRectF& frame) override;
  void setFrameSize(const QSizeF& size) override;
  void layoutSubviews() override;

 protected:
  bool event(QEvent* event) override;

 private:
  void loadGuiElements();
  void answer(quint64 code);
  void fillCell(KvDatabaseMergeQuestionCell* cell, const QVariant& object, Place place);
  void showIn(QWidget* view, QWidget* parent, bool shown);
  void placeCell(KvViewBorderedContainerView* frame, KvDatabaseMergeQuestionCell* cell);

  KvDatabaseMergeGuiCtrl* guiCtrl_ = nullptr;
  std::shared_ptr<const KvCMergeConflictQuest> question_;
  QProgressBar* progressBar_ = nullptr;
  KvLabel* progressTextLabel_ = nullptr;
  KvLabel* questionLabel_ = nullptr;
  KvLabel* serverObjectLabel_ = nullptr;
  KvLabel* clientObjectLabel_ = nullptr;
  KvViewBorderedContainerView* serverObjectSelection_ = nullptr;
  KvViewBorderedContainerView* clientObjectSelection_ = nullptr;
  KvViewBorderedContainerView* contextHoldingView_ = nullptr;
  KvViewBorderedContainerView* buttonsView_ = nullptr;
  KvButton* buttons_[7] = {};
  QPointer<KvDatabaseMergeQuestionCell> serverObjectCell_;
  QPointer<KvDatabaseMergeQuestionCell> clientObjectCell_;
  QPointer<KvDatabaseMergeQuestionCell> contextObjectCell_;
  // Spare cells per place, by cell type; children of the hidden spare holder.
  QHash<int, QPointer<KvDatabaseMergeQuestionCell>> spares_[3];
  QWidget* spareHolder_ = nullptr;
  // Removed controls wait here, hidden.
  QWidget* removedHolder_ = nullptr;
  bool showsBothButton_ = false;
  bool showsAlwaysButtons_ = false;
  bool showsSameButtons_ = false;
  bool questionOpen_ = false;
};
