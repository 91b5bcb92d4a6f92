/*
 * Serves a walk from rows read earlier and sizes the next batch by how far walks get. A refill
 * calls BatchSize before Start, because BatchSize tests the old batch's state and Start
 * invalidates it. Filled then makes the new rows available to Take.
 */
#include "engine/driver/ReadAhead.h"

#include <algorithm>
#include <utility>

namespace TavorenDrv {

ReadAhead::Answer ReadAhead::Next(const Order& order, RecordPointer after, uint64_t stamp,
                                  Row& out) {
    if (!m_bValid || order != m_order || stamp != m_nStamp || after != m_nLast) {
        return Answer::Unknown;
    }
    if (Take(out)) {
        return Answer::Row;
    }
    return m_bEnds ? Answer::End : Answer::Unknown;
}

bool ReadAhead::Take(Row& out) {
    if (!m_bValid || m_nNext >= m_nCount) {
        return false;
    }
    // The swap leaves the caller's old buffers in the slot, where a later batch can reuse them.
    std::swap(out, m_aRows[m_nNext++]);
    m_nLast = out.nPointer;
    m_pLastRecord = out.aRecord.data();
    ++m_nWalked;
    return true;
}

size_t ReadAhead::BatchSize(const Order& order, RecordPointer after, uint64_t stamp) {
    if (m_nFixed > 0) {
        return m_nFixed;
    }
    const bool through = m_bValid && after != 0 && order == m_order && after == m_nLast &&
                         m_nNext == m_nCount && stamp == m_nStamp;
    if (through) {
        m_nSize = FollowingSize(m_nSize);
    } else {
        // After a walk of 5 rows this gives 16; after 100 rows it gives 100, if m_nLongest allows.
        m_nSize = std::clamp(m_nWalked, kFirstBatch, m_nLongest);
        m_nWalked = 0;
    }
    return m_nSize;
}

std::vector<Row>& ReadAhead::Start(size_t n) {
    m_bValid = false;
    if (m_aRows.size() < n) {
        m_aRows.resize(n);
    }
    return m_aRows;
}

void ReadAhead::Filled(const Order& order, uint64_t stamp, size_t count, size_t requested) {
    m_order = order;
    m_nStamp = stamp;
    m_nCount = count;
    m_nNext = 0;
    // 10 rows of 16 show the end of the order; 16 of 16 do not, so Next answers Unknown once they
    // are used up.
    m_bEnds = count < requested;
    m_nLast = 0;
    m_bValid = true;
}

void ReadAhead::Clear() { m_bValid = false; }

}  // namespace TavorenDrv
