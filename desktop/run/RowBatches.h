// When a worker that goes through the file list's rows hands its results to the list: a batch
// ends when it has taken kBatchMs, or when it holds as many rows as its limit, which starts at one
// row and doubles with every batch, so that the first rows show at once and a long run costs one
// cross-thread call per batch.
#pragma once

#include <QElapsedTimer>

class RowBatches {
public:
    static constexpr qint64 kBatchMs = 50;

    RowBatches() { m_time.start(); }

    // Asked before every row but the first: true when the rows gathered so far are to be handed
    // over now. The next batch starts then.
    bool Due()
    {
        const bool full = m_rows >= m_limit;
        if (!full && !m_time.hasExpired(kBatchMs)) return false;
        if (full && m_limit < (1 << 29)) m_limit *= 2;
        m_rows = 0;
        m_time.restart();
        return true;
    }

    // Counts a row into the current batch.
    void Add() { ++m_rows; }

private:
    QElapsedTimer m_time;
    int m_limit = 1;
    int m_rows = 0;
};
