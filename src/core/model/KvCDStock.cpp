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
