// Cost of one request through the request path against an engine that does
// nothing, and of a whole CFile::Next of a ten-field record on it, and proof
// that an ordinary request takes nothing from the native heap (the
// native_allocs_per_request counter must read 0).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "ItemFile.h"
#include "bridge/CLegacyEvaluate.h"
#include "bridge/RequestHooks.h"
#include "bridge/RequestPath.h"
#include "bridge/TavorenDrv.h"
#include "platform/ErrData.h"
#include "platform/NativeHeap.h"
#include "platform/TavDate.h"
#include "platform/TavDecimal.h"

// The null engine: exported from the program, whose directory holds no
// engine module, so the engine context finds it in the process itself. A
// Next delivers the record buffer as it is, so the library retrieves it as
// after a real read.
extern "C" TAVOREN_ENGINE_EXPORT int32_t TavorenDrv(TavData* p, TavCB) {
    p->nResultKind = p->nOp == TAV_OP_NEXT ? TAV_KIND_RECORD : TAV_KIND_TEXT_SLOT2;
    p->nResult = 0;
    return TAV_RESULT_OK;
}

namespace {

class Buffers : public Tavoren::LegacySystem {};

void ReportNativeAllocations(benchmark::State& state, const Tavoren::NativeHeap::Counters& before) {
    const auto after = Tavoren::NativeHeap::Read();
    state.counters["native_allocs_per_request"] =
        benchmark::Counter(static_cast<double>(after.allocations - before.allocations),
                           benchmark::Counter::kAvgIterations);
}

// An evaluator request: a text in slot 1, a text back in slot 2.
void BM_EvaluatorRequest(benchmark::State& state) {
    Tavoren::CLegacyEvaluate& context = Tavoren::CLegacyEvaluate::Evaluator();
    TavData block;
    const auto before = Tavoren::NativeHeap::Read();
    for (auto _ : state) {
        context.InitParams(&block, TAV_OP_EVALUATE);
        context.SetStr(&block, 1, "CUS:NAME & ' ' & CUS:CITY");
        context.TavCall(&block);
        benchmark::DoNotOptimize(block.aSlot[1].nLen);
    }
    ReportNativeAllocations(state, before);
}
BENCHMARK(BM_EvaluatorRequest);

// A file request with the record guards, on the thread's engine and callback.
void BM_FileRequest(benchmark::State& state) {
    const Tavoren::CLegacyEvaluate& context = Tavoren::CLegacyEvaluate::Evaluator();
    const Tavoren::FixedEngineHooks hooks({context.Entry(), context.GetCB()});
    Buffers buffers;
    std::string record(512, ' ');
    TavFile file;
    std::memset(&file, 0, sizeof file);
    file.nSize = sizeof file;
    file.pRecord = reinterpret_cast<uint8_t*>(record.data());
    file.nRecLen = static_cast<int32_t>(record.size());
    TavData block;
    const auto before = Tavoren::NativeHeap::Read();
    for (auto _ : state) {
        buffers.InitParams(&block, TAV_OP_NEXT);
        block.pFile = &file;
        Tavoren::RequestPath::SendFile(&block, true, hooks);
        benchmark::DoNotOptimize(block.nResult);
    }
    ReportNativeAllocations(state, before);
}
BENCHMARK(BM_FileRequest);

// Exactly one CFile::Next of a ten-field record as a program makes it: the
// record's fields stored into the buffer, the request, and every field
// retrieved from the buffer. The null engine answers at once, so this is the
// library's own cost per record.
void BM_FileNextTenFields(benchmark::State& state) {
    Bench::ItemFile file;
    file.Open(0x42);
    if (Tavoren::ErrData::CurrentErrorCode() != 0) {
        state.SkipWithError("Open failed against the null engine");
        return;
    }
    auto& r = file.Record;
    r.Id = 12345;
    r.Code.AssignString("C0000012345");
    r.Name.AssignString("Item number 12345");
    r.City.AssignString("City 26");
    r.Qty = 345;
    r.Price.Assign(Tavoren::TavDecimal(9, 2, "2345.25"));
    r.Total.Assign(Tavoren::TavDecimal(11, 2, "12345.50"));
    r.Since = Tavoren::TavDate(82345);
    r.Flag = 1;
    r.Ratio = 12345 / 7.0;
    file.Set(&file.IdKey);
    const auto before = Tavoren::NativeHeap::Read();
    for (auto _ : state) {
        file.Next();
        benchmark::DoNotOptimize(file.Record.Qty);
    }
    ReportNativeAllocations(state, before);
    if (Tavoren::ErrData::CurrentErrorCode() != 0) {
        state.SkipWithError("Next failed against the null engine");
    }
    file.Close();
}
BENCHMARK(BM_FileNextTenFields);

}  // namespace

BENCHMARK_MAIN();
