#pragma once

#include <memory>

class BRChartDataSource;
class KvCChartDataMatrixInterface;

// The chart library's data of an analyser's matrix: rows with their labels and colours, columns
// with theirs, each value exact where the analyser gave an exact one (none where it gave none), the
// value range (fixed or automatic) and the titles the analyser set. A new source each call, owned
// by the caller; null for no matrix or a kind it cannot read. A matrix without rows or columns
// gives a source without them, which draws as an empty chart under its titles. The matrix is only
// read. Main thread only (the matrix belongs to the main thread's analysers).
std::shared_ptr<BRChartDataSource> chartSourceOfMatrix(const KvCChartDataMatrixInterface* matrix);
