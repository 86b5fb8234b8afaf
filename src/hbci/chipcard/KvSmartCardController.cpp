#include "KvSmartCardController.h"

#include "KvHBCICardDDV.h"
#include "KvHBCICardRSA.h"

KvSmartCardController& KvSmartCardController::sharedSmartCardController() {
  static KvSmartCardController controller;
  return controller;
}

std::shared_ptr<KvHBCICard> KvSmartCardController::findFirstMatchingHBCICardForBankCode(
    const QString& bankCode, SearchFailure* failure) const {
  for (const auto& card : cards_) {
    const bool known = dynamic_cast<const KvHBCICardDDV*>(card.get()) != nullptr ||
                       dynamic_cast<const KvHBCICardRSA*>(card.get()) != nullptr;
    if (known && !bankCode.isEmpty() && card->bankCode() == bankCode) {
      if (failure) *failure = SearchFailure::None;
      return card;
    }
  }
  if (failure)
    *failure = readerCount_ > 0 ? SearchFailure::NoMatchingCard : SearchFailure::NoReaders;
  return nullptr;
}
