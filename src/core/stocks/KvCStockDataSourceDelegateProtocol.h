#pragma once

#include "KvError.h"

#include <QtCore/QVariantMap>

class KvCDStock;
class KvCStockDataSource;

// Receives the outcome of a stock data source's request: exactly one call for every request
// that was started and not cancelled, on success and on failure. Main thread only.
class KvCStockDataSourceDelegateProtocol {
 public:
  virtual ~KvCStockDataSourceDelegateProtocol() = default;
  // `resultDict` is the history result (empty for a recent quote and on failure); `error` is set
  // exactly when the request failed. The source may be destroyed from inside this call.
  virtual void dataSourceFinishedLoadingDataForStockResultDictError(KvCStockDataSource* dataSource,
                                                                    KvCDStock* stock,
                                                                    const QVariantMap& resultDict,
                                                                    const KvErrorPtr& error) = 0;
};
