#pragma once
// The answer buffer of a cash-server request; a transport writes into it through the C stream
// interface of vx7xml.h.
//
// Threading: a TSEAMemoryStream belongs to the request that made it; no locking inside.

#include "cashserver/vx7xml.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

// A memory stream whose buffer grows in steps of 256 KiB: a requested capacity is rounded up to
// the next multiple of 256 KiB; when that exceeds the current capacity, the buffer takes the
// current capacity plus a quarter of it, rounded down to a multiple of 256 KiB, whenever that is
// larger than the rounded request.
class TSEAMemoryStream {
public:
    static constexpr qsizetype GrowthStep = 262'144;
    // The largest answer the station takes (an order list of many thousand orders is a few MiB).
    static constexpr qsizetype MaxAnswerBytes = qsizetype(64) << 20;

    TSEAMemoryStream() = default;

    // Takes nothing (returns 0) when the bytes would pass the limit; limitExceeded() tells.
    qsizetype write(const void* data, qsizetype length);
    void setLimit(qsizetype bytes) { m_limit = bytes; }
    bool limitExceeded() const { return m_limitExceeded; }
    qsizetype read(void* data, qsizetype length);
    void setPosition(qsizetype position);
    qsizetype position() const { return m_position; }
    qsizetype size() const { return m_size; }
    qsizetype capacity() const { return qsizetype(m_buffer.size()); }
    // The capacity the growth rule gives for a request of `wanted` bytes from `current`.
    static qsizetype grownCapacity(qsizetype current, qsizetype wanted);

    // The bytes written so far (shares the buffer; no copy).
    QByteArray data() const { return QByteArray::fromRawData(m_buffer.constData(), m_size); }
    QByteArray bytes() const { return QByteArray(m_buffer.constData(), m_size); }

    // The C interface over this stream (valid while the stream lives).
    VX7Stream adapter();

private:
    void reserve(qsizetype wanted);

    QByteArray m_buffer;
    qsizetype m_size = 0;
    qsizetype m_position = 0;
    qsizetype m_limit = 0;   // 0: none
    bool m_limitExceeded = false;
};
