#pragma once

#include <QtCore/QList>
#include <QtCore/QString>

#include <memory>

class KvHBCICard;

// The process-wide list of banking cards in the connected readers, in reader order. The card
// service fills it; the FinTS library searches it for the card of a bank. Main thread only.
class KvSmartCardController {
 public:
  // Why a search found nothing.
  enum class SearchFailure { None, NoMatchingCard, NoReaders };

  static KvSmartCardController& sharedSmartCardController();

  // The first DDV card whose bank record's "BLZ" is `bankCode`, or RSA card whose bank record's
  // institution code is, in the controller's order; null when none (`failure` says why).
  std::shared_ptr<KvHBCICard> findFirstMatchingHBCICardForBankCode(
      const QString& bankCode, SearchFailure* failure = nullptr) const;

  void setCards(const QList<std::shared_ptr<KvHBCICard>>& cards) { cards_ = cards; }
  const QList<std::shared_ptr<KvHBCICard>>& cards() const { return cards_; }
  void setReaderCount(int count) { readerCount_ = count; }
  int readerCount() const { return readerCount_; }

 private:
  KvSmartCardController() = default;

  QList<std::shared_ptr<KvHBCICard>> cards_;
  int readerCount_ = 0;
};
