// The rows an SQL driver reads ahead in one order. A walk asks for the entry
// after the one it got last; while the table is unchanged (the stamp of the batch still
// holds) that entry is the next row of the batch, handed out without a
// query. Changes made through this process bump the stamp; changes other
// processes commit show from the next batch on.
//
// Batch size: fixed by Buffer, else the first batch after a positioning
// request is as long as the walk before it went (kFirstBatch rows up to the
// driver's longest batch), and it doubles each time a walk runs through a
// whole batch, up to that longest batch. Each statement costs a seek (and, on
// SQLite, a read lock of the database file), about what reading a handful of
// rows costs. A program that reads one record after each Set reads batches of
// 16, 15 rows too many; one that reads pages of 100 reads its first page in
// three statements (16, 32, 64) and every later one in a single statement of
// 100 rows.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/driver/Driver.h"

namespace TavorenDrv {

class ReadAhead {
public:
    static constexpr size_t kFirstBatch = 16;
    static constexpr size_t kMaxBatch = 256;

    explicit ReadAhead(size_t nLongestBatch = kMaxBatch) : m_nLongest(nLongestBatch) {}

    struct Order {
        const void* pKey = nullptr;  // the key's plan; null: record order
        Direction eDir = Direction::Forward;
        bool bMemos = true;
        bool operator==(const Order&) const = default;
    };

    enum class Answer : uint8_t { Row, End, Unknown };

    // 0: choose by itself.
    void SetFixed(size_t rows) { m_nFixed = rows; }
    // Whether batches are sized by the walks (not fixed by Buffer) and the
    // one BatchSize last gave a new walk is the longest: the walk before it
    // went at least that far.
    bool AfterLongWalk() const { return m_nFixed == 0 && m_nSize >= m_nLongest; }
    // A whole ITable::Fetch: the row after `anchor` in `order` from the
    // batch when it knows it, else from a new batch that
    // `fill(entry, n, rows)` reads (up to n rows into rows[0...], answering
    // how many; `entry`: the anchor is the row this walk got last).
    template <typename Fill>
    bool Fetch(const Order& order, const Anchor& anchor, uint64_t stamp, Row& out, Fill fill);
    // What follows `after` in `order`, when the batch knows it: the row
    // (moved into `out`), or the end of the order.
    Answer Next(const Order& order, RecordPointer after, uint64_t stamp, Row& out);
    // Whether `after` is the row handed out last in `order` and the table is
    // as it was then: the anchor is an entry of the order.
    bool Continues(const Order& order, RecordPointer after, uint64_t stamp) const {
        return m_bValid && after != 0 && order == m_order && after == m_nLast && stamp == m_nStamp;
    }
    // Whether `record` is the buffer of the row handed out last. In key order
    // the batch follows on from an anchor on that very row only: a row the
    // engine could not deliver (another object holds it) leaves the anchor
    // on an older copy, whose key may have changed since.
    bool HandedOut(const uint8_t* record) const { return record == m_pLastRecord; }
    // The size of the next batch, read after `after` (0: not after a row of
    // this walk).
    size_t BatchSize(const Order& order, RecordPointer after, uint64_t stamp);
    // The size of the batch after one of `n` rows that a walk runs through.
    size_t FollowingSize(size_t n) const {
        return m_nFixed > 0 ? m_nFixed : std::min(n * 2, m_nLongest);
    }
    // Rows to read a batch of up to `n` into; their storage is reused.
    std::vector<Row>& Start(size_t n);
    // The batch holds `count` rows of the `requested`; fewer means the order
    // ends after them.
    void Filled(const Order& order, uint64_t stamp, size_t count, size_t requested);
    // Hands out the next row of the batch; false when it has none left.
    bool Take(Row& out);
    void Clear();

private:
    std::vector<Row> m_aRows;
    Order m_order;
    uint64_t m_nStamp = 0;
    size_t m_nCount = 0;
    size_t m_nNext = 0;
    bool m_bEnds = false;
    RecordPointer m_nLast = 0;               // the row handed out last
    const uint8_t* m_pLastRecord = nullptr;  // and its record buffer
    size_t m_nSize = kFirstBatch;
    size_t m_nWalked = 0;  // rows handed out since the walk's first batch
    size_t m_nFixed = 0;
    size_t m_nLongest;
    bool m_bValid = false;
};

template <typename Fill>
bool ReadAhead::Fetch(const Order& order, const Anchor& anchor, uint64_t stamp, Row& out,
                      Fill fill) {
    const bool follows =
        anchor.eKind == Anchor::Kind::After && (order.pKey == nullptr || HandedOut(anchor.pRecord));
    const RecordPointer after = follows ? anchor.nPointer : 0;
    if (after != 0) {
        switch (Next(order, after, stamp, out)) {
            case Answer::Row:
                return true;
            case Answer::End:
                return false;
            case Answer::Unknown:
                break;
        }
    }
    const bool entry = Continues(order, after, stamp);
    const size_t n = BatchSize(order, after, stamp);
    std::vector<Row>& rows = Start(n);
    Filled(order, stamp, fill(entry, n, rows), n);
    return Take(out);
}

}  // namespace TavorenDrv
