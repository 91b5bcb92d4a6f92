// The program's side of the library benchmarks: moving plain C++ values into
// the generated record members before a write, and reading every member
// after a read.
#pragma once

#include <cstdint>

#include "BenchData.h"
#include "BenchFiles.h"

namespace TavorenBench {

void Fill(ArticleRecord& r, const ArticleData& a);
void Fill(SaleRecord& r, const SaleData& s);

// Folds every member, as a program that uses each value would read it.
std::uint64_t Fold(std::uint64_t h, const ArticleRecord& r);
std::uint64_t Fold(std::uint64_t h, const SaleRecord& r);

// The members as plain values (texts without their padding), to check that
// both sides read the same records.
ArticleData ToData(const ArticleRecord& r);
SaleData ToData(const SaleRecord& r);

}  // namespace TavorenBench
