#pragma once

#include "View.h"

#include "Decimal.h"

#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <optional>

class KvImageView;
class KvLabel;
class KvWAccountChangesView;
class QProgressBar;

// The content of a widget row: the account's picture, its title, a detail line, the time of the
// last update, the balance in the colour of its sign, the count of new transactions and, while
// the widget refreshes the account, a thin progress bar in place of the two small lines.
// Flipped (y grows downwards). Main thread only.
class KvWAccountView : public kvp::View<QWidget> {
 public:
  KvWAccountView(const QRectF& frame, const QString& accountIdentifier,
                 const QString& databaseIdentifier, QWidget* parent = nullptr);
  ~KvWAccountView() override;

  const QString& accountIdentifier() const { return accountIdentifier_; }
  const QString& accountDatabaseIdentifier() const { return accountDatabaseIdentifier_; }

  QString title() const;
  void setTitle(const QString& title);
  QString detailTitle() const;
  void setDetailTitle(const QString& text);
  QString lastUpdate() const;
  void setLastUpdate(const QString& text);
  const QImage& accountImage() const { return accountImage_; }
  void setAccountImage(const QImage& image);
  // Nothing for none; negative counts show as 0.
  void setNumberOfChanges(const std::optional<qint64>& changes);
  // The balance text ("<amount> <symbol>") and its colour; an empty text without balance, code
  // or a currency known for the code.
  void setBalanceWithCurrency(const std::optional<kvp::Decimal>& balance, const QString& code);
  QString balanceText() const;
  void setShowAccountBalanceAnimated(bool show, bool animated);
  bool showAccountBalance() const { return showsAccountBalance_; }

  void startProgress();
  void updateProgressWithValue(double value);
  // Sets a positive value, then hides the bar 0.5 s later.
  void endProgressWithValue(double value);
  void showProgress();
  void hideProgress();
  bool showsProgress() const { return showsProgress_; }
  double progressValue() const;

  KvLabel* titleLabel() const { return titleLabel_; }
  KvLabel* detailTitleLabel() const { return detailTitleLabel_; }
  KvLabel* lastUpdateLabel() const { return lastUpdateLabel_; }
  KvLabel* accountBalanceLabel() const { return accountBalanceLabel_; }
  KvWAccountChangesView* accountUpdatesLabel() const { return accountUpdatesLabel_; }
  QProgressBar* onlineFetchProgress() const { return onlineFetchProgress_; }

  void setFrame(const QRectF& frame) override;
  void setFrameSize(const QSizeF& size) override;
  void layoutSubviews();

 private:
  void loadGuiElements();
  void unloadGuiElements();

  QString accountIdentifier_;
  QString accountDatabaseIdentifier_;
  QImage accountImage_;
  KvImageView* accountImageView_ = nullptr;               // owned by this view as parent
  KvLabel* titleLabel_ = nullptr;                         // owned by this view as parent
  KvLabel* detailTitleLabel_ = nullptr;                   // owned by this view as parent
  KvLabel* lastUpdateLabel_ = nullptr;                    // owned by this view as parent
  KvWAccountChangesView* accountUpdatesLabel_ = nullptr;  // owned by this view as parent
  KvLabel* accountBalanceLabel_ = nullptr;                // owned by this view as parent
  QProgressBar* onlineFetchProgress_ = nullptr;           // owned by this view as parent
  bool showsProgress_ = false;
  bool showsAccountBalance_ = false;
};
