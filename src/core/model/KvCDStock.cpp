/*
 * Works out how many shares of a security are held from its buys and sales, and tells stored
 * values from missing ones. The share count is computed once and kept, so whoever changes the buys
 * must clear it before asking again; isHeldOrBeingBought relies on the same cached number.
 */
#include "KvCDStock.h"

#include "KvCDStockBuy.h"

void KvCDStock::prepareForDeletion() {
  KvCDStockBase::prepareForDeletion();
  clearCachedProperties();
  logDeletionOfKind(EntityName);
}

kvp::Decimal KvCDStock::numberOfShares() {
  if (m_numberOfShares) return *m_numberOfShares;
  kvp::Decimal shares;
  for (const KvCDStockBuy* buy : buys()) {
    const QVariant quantity = buy->valueForKey(QStringLiteral("quantity"));
    // Quantities are stored as doubles; the decimal of their shortest text is the amount.
    kvp::Decimal q =
        quantity.isNull() ? kvp::Decimal() : kvp::Decimal::fromDouble(quantity.toDouble());
    // Sales carry positive quantities and are told apart by is_sale: buys of 10 and 5 and a sale
    // of 3 give 12.
    if (buy->is_sale()) q = -q;
    shares = shares + q;
  }
  if (shares.isNegative()) shares = kvp::Decimal();
  m_numberOfShares = shares;
  return shares;
}

void KvCDStock::clearCachedProperties() {
  clearColorCache();
  clearCachedNumberOfShares();
}

namespace {
kvp::Decimal storedOrNone(const KvCDStock& stock, const QString& key) {
  // The raw value is tested first, because decimalValue alone would not tell a missing value from
  // a stored 0.
  return stock.valueForKey(key).isNull() ? kvp::Decimal::notANumber() : stock.decimalValue(key);
}
}  // namespace

kvp::Decimal KvCDStock::storedValueOfShares() const {
  return storedOrNone(*this, QStringLiteral("value_of_shares"));
}

kvp::Decimal KvCDStock::storedWinOrLossValue() const {
  return storedOrNone(*this, QStringLiteral("win_or_loss_value"));
}

bool KvCDStock::isHeldOrBeingBought() {
  if (numberOfShares() > kvp::Decimal()) return true;
  for (const KvCDStockBuy* buy : buys()) {
    const QVariant quantity = buy->valueForKey(QStringLiteral("quantity"));
    // Reached when the count is zero, for example after buying and selling 10. A buy with no
    // quantity or 0 still counts as being entered; such a sale does not.
    if (!buy->is_sale() && (quantity.isNull() || quantity.toDouble() == 0)) return true;
  }
  return false;
}
