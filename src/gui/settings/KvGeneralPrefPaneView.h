#pragma once

#include <functional>

#include "KvView.h"

class KvCOpenDatabaseManager;
class KvCheckbox;
class KvLabel;
class KvPopUpButton;
class KvTextField;

// The controls of the database's general settings: the main currency, the days in advance for
// which recurring entries are made and whether they are made inactive. Every change is stored
// at once through the open-database manager. Fewer days delete recurring entries dated after the
// new horizon: when some would go, the user is asked first, naming how many. The open-database
// manager is not owned. Main thread only.
class KvGeneralPrefPaneView : public KvView {
 public:
  explicit KvGeneralPrefPaneView(const QRectF& frame);
  ~KvGeneralPrefPaneView() override;

  KvCOpenDatabaseManager* openDBManager() const { return openDBManager_; }
  void setOpenDBManager(KvCOpenDatabaseManager* manager);
  // Shows the stored values.
  void updateGUI();
  std::optional<double> neededHeight() const override;
  void layoutSubviews() override;
  void setFrame(const QRectF& frame) override;
  void setFrameSize(const QSizeF& size) override;

  // The control actions.
  void currencyDidSelected();
  void changeFutureDays();
  void inactiveRecEnriesAction();

  // How many recurring entries a horizon of `days` days from today would delete.
  static int recurringEntriesAfterHorizon(KvCOpenDatabaseManager* manager, qint64 days);
  // Asks whether `count` entries may be deleted and calls `answer` with true to go on. The
  // default shows a question sheet; tests answer themselves.
  using DeletionQuestion = std::function<void(int count, std::function<void(bool)> answer)>;
  void setDeletionQuestion(DeletionQuestion question) { deletionQuestion_ = std::move(question); }

  KvPopUpButton* currencyPopUp() const { return currencyPopUp_; }
  KvTextField* futureDaysTextField() const { return futureDaysTextField_; }
  KvCheckbox* createInactiveRecEntriesCheckbox() const { return createInactiveCheckbox_; }

 private:
  void askToDelete(int count, std::function<void(bool)> answer);

  KvCOpenDatabaseManager* openDBManager_ = nullptr;  // not owned
  // The controls are children of this view and live as long as it.
  KvLabel* currencyLabel_ = nullptr;
  KvPopUpButton* currencyPopUp_ = nullptr;
  KvLabel* recurringTransactionsLabel_ = nullptr;
  KvTextField* futureDaysTextField_ = nullptr;
  KvLabel* futureDaysDescLabel_ = nullptr;
  KvCheckbox* createInactiveCheckbox_ = nullptr;
  DeletionQuestion deletionQuestion_;
};
