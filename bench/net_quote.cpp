// The quote side's hot paths: decoding a combined single-stock answer and 1 000-record answers
// (ticks, minutes, code lists and watch lists) as paired ratios to a memcpy of the same bytes (the
// combined answer and the lists also to a plain loop that reads the same fields), and
// 1 000 quote operations queued
// through the one quote socket to the fake quote server next to curl's keep-alive round trips of
// the same requests to the same server.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <memory>
#include <vector>

#include "Classes/Model/ModelPaths.h"
#include "Classes/Model/TradeSite.h"
#include "Classes/Net/QuoteLink/EComm.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/QuoteLink/GetDataOperation.h"
#include "Classes/Net/QuoteLink/QuoteLists.h"
#include "bench/PairedRatio.h"
#include "bench/TempFolder.h"
#include "platform/foundation/RunLoop.h"
#include "tests/peers/quote/FakeQuoteServer.h"
#include "tests/peers/quote/LeRecord.h"
#include "tests/peers/quote/QuoteFixtures.h"
#include "tests/peers/quote/QuoteListFixtures.h"

namespace {

using qor::peers::FakeQuoteServer;
using qor::peers::LeRecord;
namespace fixtures = qor::peers::QuoteFixtures;

std::vector<uint8_t> withHeader(std::vector<uint8_t> payload) {
    payload.insert(payload.begin(), 18, 0);
    return payload;
}

// A mainland security's first load: quote, 240 minutes, 120 bars, 20 ticks, finance figures.
std::vector<uint8_t> combinedAnswer() {
    auto hub = EGetData::initWithComm(nullptr, nullptr);
    return withHeader(fixtures::answerCombData(hub->getCombDataReq("600000", 1, 0x2F, 4, 1, 0, 120, -1, 20)));
}

std::vector<uint8_t> tickAnswer(int n) {
    LeRecord r;
    r.i16(static_cast<int16_t>(n)).i16(0).u32(static_cast<uint32_t>(n));
    for (int i = 0; i < n; ++i) r.i16(static_cast<int16_t>(570 + i % 330)).f32(10.0f + i * 0.01f).i32(i).i16(i % 2);
    return withHeader(r.take());
}

std::vector<uint8_t> minuteAnswer(int n) {
    LeRecord r;
    r.f32(10).i16(static_cast<int16_t>(n));
    for (int i = 0; i < n; ++i) r.i16(static_cast<int16_t>(570 + i % 330)).f32(10.0f).f32(9.9f).i32(i);
    for (int i = 0; i < n; ++i) r.u32(static_cast<uint32_t>(i));
    return withHeader(r.take());
}

// Paired ratios (PairedRatio.h): each decode against a memcpy of the same answer into a reused
// buffer; each decode refills a reused vector.
template <class Decode>
void pairedWithMemcpy(benchmark::State& state, const std::vector<uint8_t>& answer, Decode decode) {
    std::vector<uint8_t> copy(answer.size());
    bench_ratio::RunPairs(state, decode, [&] {
        std::memcpy(copy.data(), answer.data(), answer.size());
        benchmark::ClobberMemory();
    });
}

void BM_DecodeCombined_vsMemcpy(benchmark::State& state) {
    const auto answer = combinedAnswer();
    pairedWithMemcpy(state, answer, [&] {
        CombData c = EGetData::decodeCombData(answer);
        benchmark::DoNotOptimize(c);
    });
}
BENCHMARK(BM_DecodeCombined_vsMemcpy)->Iterations(1);

void BM_DecodeTickPage1000_vsMemcpy(benchmark::State& state) {
    const auto answer = tickAnswer(1000);
    std::vector<TickInfo> ticks;
    pairedWithMemcpy(state, answer, [&] {
        ticks.clear();
        EGetData::decodeTicks(answer, ticks);
        benchmark::DoNotOptimize(ticks.data());
    });
}
BENCHMARK(BM_DecodeTickPage1000_vsMemcpy)->Iterations(1);

void BM_DecodeHistoryMinutes1000_vsMemcpy(benchmark::State& state) {
    const auto answer = minuteAnswer(1000);
    SinHqInfo snapshot;
    snapshot.closeP = 10;
    std::vector<Minute_Unit> minutes;
    float pclose = 0;
    pairedWithMemcpy(state, answer, [&] {
        minutes.clear();
        EGetData::decodeHisMinutes(answer, snapshot, pclose, minutes);
        benchmark::DoNotOptimize(minutes.data());
    });
}
BENCHMARK(BM_DecodeHistoryMinutes1000_vsMemcpy)->Iterations(1);

// 1 000 securities as the code list (full records) or the watch list (previous close, last, first
// bid and first ask) answers them.
std::vector<uint8_t> listEntries(int n) {
    std::vector<uint8_t> entries;
    const auto& all = fixtures::securities();
    for (int i = 0; i < n; ++i) {
        const auto& s = all[static_cast<size_t>(i) % all.size()];
        const auto e = fixtures::entry(s.setcode, s.code);
        entries.insert(entries.end(), e.begin(), e.end());
    }
    return entries;
}

template <class Decode>
void pairedList(benchmark::State& state, const std::vector<uint8_t>& answer, Decode decode) {
    std::vector<SinHqInfo> rows;
    pairedWithMemcpy(state, answer, [&] {
        rows.clear();
        decode(answer, rows);
        benchmark::DoNotOptimize(rows.data());
    });
}

// ---- the least work a list decode is asked for ----------------------------------------------------
//
// The goal anchor of the list rows: a plain loop over the same records that reads the same fields,
// makes the same texts (code, name decoded as the decoders decode it, level prices with six
// decimals and level volumes, all through std::to_chars) and keeps them in plain rows; no model
// objects, no shared level lists. Rows are made afresh per answer, as the decoders make theirs.

struct PlainRow {
    int16_t market = 0;
    std::string code, name;
    float fields[24] = {};
    std::string levels[20];
    int levelCount = 0;
};

template <class T>
T take(const uint8_t*& p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    p += sizeof v;
    return v;
}

std::string priceChars(float v) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, static_cast<double>(v), std::chars_format::fixed, 6);
    return std::string(buf, ec == std::errc() ? end : buf);
}

std::string intChars(int32_t v) {
    char buf[16];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, ec == std::errc() ? end : buf);
}

// A record's market, code and name.
PlainRow& plainHead(const uint8_t*& p, size_t nameWidth, PlainRow& row) {
    row.market = take<int16_t>(p);
    row.code.assign(reinterpret_cast<const char*>(p), 6);
    p += 6;
    row.name = EGetData::trim(std::string_view(reinterpret_cast<const char*>(p), nameWidth));
    p += nameWidth;
    return row;
}

// A full quote record: head, fields, the level texts of both sides, the fields after them.
void plainQuoteRecord(const uint8_t*& p, size_t nameWidth, PlainRow& row) {
    plainHead(p, nameWidth, row);
    for (int f = 0; f < 10; ++f) row.fields[f] = take<float>(p);
    for (int side = 0; side < 2; ++side) {
        for (int l = 0; l < 5; ++l) row.levels[row.levelCount++] = priceChars(take<float>(p));
        for (int l = 0; l < 5; ++l) row.levels[row.levelCount++] = intChars(take<int32_t>(p));
    }
    p += 1;
    for (int f = 10; f < 15; ++f) row.fields[f] = take<float>(p);
}

// Code-list records from offset 20 of the answer.
void plainCodeList(std::span<const uint8_t> answer, std::vector<PlainRow>& rows) {
    int16_t count;
    std::memcpy(&count, answer.data() + 18, 2);
    const uint8_t* p = answer.data() + 20;
    const uint8_t* end = answer.data() + answer.size();
    for (int i = 0; i < count && end - p >= 2; ++i) {
        int16_t market;
        std::memcpy(&market, p, 2);
        const size_t nameWidth = EGetData::getMarketTypeFromSetCode(market) == 100 ? 8 : 16;
        if (static_cast<size_t>(end - p) < 149 + nameWidth) break;
        plainQuoteRecord(p, nameWidth, rows.emplace_back());
    }
}

// Masked watch-list records from offset 24: the fields the flags name, the two level prices as
// texts.
void plainWatchList(std::span<const uint8_t> answer, std::vector<PlainRow>& rows) {
    int16_t count;
    uint32_t flags;
    std::memcpy(&count, answer.data() + 18, 2);
    std::memcpy(&flags, answer.data() + 20, 4);
    const uint8_t* p = answer.data() + 24;
    const uint8_t* end = answer.data() + answer.size();
    size_t fieldBytes = 0;
    for (int bit = 0; bit <= 18; ++bit)
        if (flags & (1u << bit)) fieldBytes += bit == 14 ? 1 : 4;
    for (int i = 0; i < count && end - p >= 2; ++i) {
        int16_t market;
        std::memcpy(&market, p, 2);
        const size_t nameWidth = EGetData::getMarketTypeFromSetCode(market) == 100 ? 8 : 16;
        if (static_cast<size_t>(end - p) < 8 + nameWidth + fieldBytes) break;
        PlainRow& row = plainHead(p, nameWidth, rows.emplace_back());
        for (int bit = 0; bit <= 18; ++bit) {
            if (!(flags & (1u << bit))) continue;
            if (bit == 14) {
                ++p;
            } else if (bit >= 17) {
                row.levels[row.levelCount++] = priceChars(take<float>(p));
            } else {
                row.fields[bit] = take<float>(p);
            }
        }
    }
}

template <class Decode, class Plain>
void pairedWithPlainLoop(benchmark::State& state, const std::vector<uint8_t>& answer, Decode decode, Plain plain) {
    std::vector<SinHqInfo> rows;
    std::vector<PlainRow> plainRows;
    bench_ratio::RunPairs(
        state,
        [&] {
            rows.clear();
            decode(answer, rows);
            benchmark::DoNotOptimize(rows.data());
        },
        [&] {
            plainRows.clear();
            plain(answer, plainRows);
            benchmark::DoNotOptimize(plainRows.data());
        });
}

// The combined answer's least work: its quote record as a plain row with the level texts, then
// minutes, bars and ticks read into plain records and the finance block's figures, each part
// made afresh per answer, as the decoder makes its parts.
struct PlainMinute {
    int16_t minute;
    float now, average;
    int32_t volume;
};
struct PlainBar {
    int32_t date, time;
    float open, high, low, close, amount;
    int32_t volume;
};
struct PlainTick {
    int16_t minute;
    float price;
    int32_t volume;
    int16_t flag;
};
struct PlainComb {
    PlainRow hq;
    std::vector<PlainMinute> minutes;
    std::vector<PlainBar> bars;
    std::vector<PlainTick> ticks;
    float finance[39] = {};
    int32_t financeCodes[5] = {};
};

void plainCombined(std::span<const uint8_t> answer, PlainComb& out) {
    const uint8_t* p = answer.data() + 18;
    const uint8_t* end = answer.data() + answer.size();
    const uint32_t flags = take<uint32_t>(p);
    int16_t market = 0;
    if (flags & 0x01) {
        p = answer.data() + 30;
        std::memcpy(&market, p, 2);
        const size_t nameWidth = EGetData::getMarketTypeFromSetCode(market) == 100 ? 8 : 16;
        plainQuoteRecord(p, nameWidth, out.hq);
    }
    if ((flags & 0x02) && end - p >= 2) {
        const int16_t count = take<int16_t>(p);
        out.minutes.reserve(static_cast<size_t>(std::max<int16_t>(count, 0)));
        for (int i = 0; i < count && end - p >= 14; ++i)
            out.minutes.push_back({take<int16_t>(p), take<float>(p), take<float>(p), take<int32_t>(p)});
        if (market >= 2) p += static_cast<size_t>(std::max<int16_t>(count, 0)) * 4;
    }
    if ((flags & 0x04) && end - p >= 4) {
        const int16_t count = take<int16_t>(p);
        p += 2;
        out.bars.reserve(static_cast<size_t>(std::max<int16_t>(count, 0)));
        for (int i = 0; i < count && end - p >= 32; ++i) {
            PlainBar b{take<int32_t>(p), take<int32_t>(p), take<float>(p), take<float>(p),
                       take<float>(p),   take<float>(p),   take<float>(p), take<int32_t>(p)};
            if (b.low >= 0.0001f && b.high >= 0.0001f) out.bars.push_back(b);
        }
    }
    if ((flags & 0x08) && end - p >= 8) {
        const int16_t count = take<int16_t>(p);
        p += 6;
        out.ticks.reserve(static_cast<size_t>(std::max<int16_t>(count, 0)));
        for (int i = 0; i < count && end - p >= 12; ++i) {
            PlainTick t{take<int16_t>(p), take<float>(p), take<int32_t>(p), take<int16_t>(p)};
            if (t.minute <= 0) break;
            if (t.price > 0.01f) out.ticks.push_back(t);
        }
    }
    if ((flags & 0x20) && end - p >= 170) {
        for (int f = 0; f < 6; ++f) out.finance[f] = take<float>(p);
        out.financeCodes[0] = take<int16_t>(p);
        for (int f = 6; f < 9; ++f) out.finance[f] = take<float>(p);
        out.financeCodes[1] = take<int16_t>(p);
        out.financeCodes[2] = take<int16_t>(p);
        out.financeCodes[3] = take<int32_t>(p);
        out.financeCodes[4] = take<int32_t>(p);
        for (int f = 9; f < 39; ++f) out.finance[f] = take<float>(p);
    }
}

void BM_DecodeCombined_vsPlainLoop(benchmark::State& state) {
    const auto answer = combinedAnswer();
    bench_ratio::RunPairs(
        state,
        [&] {
            CombData c = EGetData::decodeCombData(answer);
            benchmark::DoNotOptimize(c);
        },
        [&] {
            PlainComb c;
            plainCombined(answer, c);
            benchmark::DoNotOptimize(c);
        });
}
BENCHMARK(BM_DecodeCombined_vsPlainLoop)->Iterations(1);

void BM_DecodeCodeList1000_vsPlainLoop(benchmark::State& state) {
    const auto answer = withHeader(fixtures::answerCodeList(EGetData::getCombHQReqEx(listEntries(1000), 1000)));
    pairedWithPlainLoop(
        state, answer, [](std::span<const uint8_t> a, std::vector<SinHqInfo>& rows) { quote::decodeCodeList(a, rows); },
        plainCodeList);
}
BENCHMARK(BM_DecodeCodeList1000_vsPlainLoop)->Iterations(1);

void BM_DecodeWatchList1000_vsPlainLoop(benchmark::State& state) {
    const auto answer =
        withHeader(fixtures::answerWatchList(EGetData::getCombHQMaskReqEx(listEntries(1000), 0x60011, 1000)));
    pairedWithPlainLoop(
        state, answer,
        [](std::span<const uint8_t> a, std::vector<SinHqInfo>& rows) { quote::decodeWatchList(a, rows); },
        plainWatchList);
}
BENCHMARK(BM_DecodeWatchList1000_vsPlainLoop)->Iterations(1);

void BM_DecodeCodeList1000_vsMemcpy(benchmark::State& state) {
    const auto answer = withHeader(fixtures::answerCodeList(EGetData::getCombHQReqEx(listEntries(1000), 1000)));
    pairedList(state, answer, [](std::span<const uint8_t> a, std::vector<SinHqInfo>& rows) {
        quote::decodeCodeList(a, rows);
    });
}
BENCHMARK(BM_DecodeCodeList1000_vsMemcpy)->Iterations(1);

void BM_DecodeWatchList1000_vsMemcpy(benchmark::State& state) {
    const auto answer =
        withHeader(fixtures::answerWatchList(EGetData::getCombHQMaskReqEx(listEntries(1000), 0x60011, 1000)));
    pairedList(state, answer, [](std::span<const uint8_t> a, std::vector<SinHqInfo>& rows) {
        quote::decodeWatchList(a, rows);
    });
}
BENCHMARK(BM_DecodeWatchList1000_vsMemcpy)->Iterations(1);

// ---- round trips ------------------------------------------------------------------------------

constexpr int kRequests = 1000;

std::vector<uint8_t> tickRequest() { return EGetData::getTickDataReqEx("000001", 0, 200, 20); }

// What a tick-page operation makes of an answer (request id 14): the status, the ticks and the
// total. Both sides of the round-trip rows decode their answers through it.
ns::DictRef tickResult(const HqResultData& data) {
    auto d = ns::Dictionary::make();
    d->setObject(std::to_string(data.resultStat), "RESULTSTAT");
    auto ticks = ns::Array::make();
    const uint32_t total = EGetData::getTIckDaraAnsEx(*ticks, data);
    ticks->add(std::to_string(total));
    d->setObject(ticks, "TICK");
    return d;
}

size_t gather(char* bytes, size_t size, size_t n, void* to) {
    auto* answer = static_cast<std::vector<uint8_t>*>(to);
    answer->insert(answer->end(), bytes, bytes + size * n);
    return size * n;
}

// One fake quote server answering tick pages, the hub's one quote socket to it, and a curl handle
// keeping its own connection to it alive.
struct QuoteRoundTrips {
    QuoteRoundTrips() : home("qor-bench-net") {
        model::setHomeDirectory(home.path());
        server.serveFixtures();
        hub->clientinfos = std::make_shared<ClientInfo>();
        auto sites = std::make_shared<TradeSiteInfo>();
        sites->tradesites = makeList<TradeSite>();
        auto site = std::make_shared<TradeSite>();
        site->ip = "127.0.0.1";
        site->nport = server.port();
        sites->tradesites->push_back(site);
        hub->clientinfos->localhqsites = sites;

        transfer = EComm::buildTransfer(request, 4608, 3005, 0);
        url = "http://127.0.0.1:" + std::to_string(server.port()) + "/";
        curl = curl_easy_init();
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, transfer.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(transfer.size()));
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, gather);
    }
    ~QuoteRoundTrips() { curl_easy_cleanup(curl); }

    // 1 000 operations queued at once on the hub, each decoded on its worker and delivered on the
    // main loop; returns when the last has been delivered.
    void queued() {
        int delivered = 0;
        ns::Action action("dealTheTickData:", [&](const ns::Value&) { ++delivered; });
        for (int i = 0; i < kRequests; ++i)
            hub->operationQueue().addOperation(
                GetDataOperation::initWithTransferData(hub, 14, 4608, 0, 3005, request, action));
        while (delivered < kRequests) {
            if (!ns::RunLoop::main().runPass()) ns::RunLoop::main().waitForEvents(0.005);
        }
    }

    // The same 1 000 requests as curl's keep-alive round trips, one after the other, each answer
    // decoded as an operation decodes it.
    void curlRoundTrips() {
        for (int i = 0; i < kRequests; ++i) {
            auto answer = std::make_shared<std::vector<uint8_t>>();
            curl_easy_setopt(curl, CURLOPT_WRITEDATA, answer.get());
            HqResultData data;
            data.resultStat = curl_easy_perform(curl) == CURLE_OK ? 1 : -1;
            data.receiveLen = static_cast<int32_t>(answer->size());
            data.resultData = std::move(answer);
            benchmark::DoNotOptimize(tickResult(data));
        }
    }

    bench_files::TempFolder home;
    FakeQuoteServer server;
    std::shared_ptr<EGetData> hub = EGetData::initWithComm(std::make_shared<EComm>(), nullptr);
    const std::vector<uint8_t> request = tickRequest();
    std::vector<uint8_t> transfer;
    std::string url;
    CURL* curl = nullptr;
};

// The sides alone, for profiles of one side.
void BM_QueuedOperations1000(benchmark::State& state) {
    QuoteRoundTrips trips;
    for (auto _ : state) trips.queued();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRequests));
}
BENCHMARK(BM_QueuedOperations1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurlKeepAlive1000(benchmark::State& state) {
    QuoteRoundTrips trips;
    for (auto _ : state) trips.curlRoundTrips();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRequests));
}
BENCHMARK(BM_CurlKeepAlive1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Paired ratio (PairedRatio.h, wall clock): 1 000 queued operations against curl's 1 000 keep-alive
// round trips of the same requests to the same server, both decoding the same answers the same way.
void BM_QueuedOperations1000_vsCurlKeepAlive(benchmark::State& state) {
    QuoteRoundTrips trips;
    bench_ratio::RunPairs(
        state, [&] { trips.queued(); }, [&] { trips.curlRoundTrips(); }, bench_ratio::Clock::kWall);
}
BENCHMARK(BM_QueuedOperations1000_vsCurlKeepAlive)->Iterations(1)->UseRealTime();

}  // namespace
