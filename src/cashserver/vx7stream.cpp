/*
 * Keeps the answer bytes in a buffer that grows by grownCapacity, with one position shared by read
 * and write, and gives a transport a C callback that writes into it.
 */
#include "cashserver/vx7stream.h"

#include <algorithm>
#include <cstring>

qsizetype TSEAMemoryStream::grownCapacity(qsizetype current, qsizetype wanted)
{
    if (wanted <= 0)
        return current;
    // With a step of 262144 and current 2097152, a request for 2097153 rounds to 2359296; a
    // quarter more rounds to 2621440, which is the larger and is taken.
    qsizetype rounded = (wanted + GrowthStep - 1) / GrowthStep * GrowthStep;
    if (rounded <= current)
        return current;
    qsizetype quarter = (current + current / 4) / GrowthStep * GrowthStep;
    return std::max(rounded, quarter);
}

void TSEAMemoryStream::reserve(qsizetype wanted)
{
    qsizetype cap = grownCapacity(capacity(), wanted);
    if (cap > capacity())
        m_buffer.resize(cap);
}

qsizetype TSEAMemoryStream::write(const void* data, qsizetype length)
{
    if (length <= 0)
        return 0;
    qsizetype end = m_position + length;
    // A refused write leaves position and size untouched, so the buffer holds only whole earlier
    // writes.
    if (m_limit > 0 && end > m_limit) {
        m_limitExceeded = true;
        return 0;
    }
    reserve(end);
    std::memcpy(m_buffer.data() + m_position, data, size_t(length));
    m_position = end;
    m_size = std::max(m_size, end);
    return length;
}

qsizetype TSEAMemoryStream::read(void* data, qsizetype length)
{
    // A position beyond the written size reads nothing rather than a negative count.
    qsizetype n = std::clamp<qsizetype>(m_size - m_position, 0, std::max<qsizetype>(length, 0));
    if (n > 0)
        std::memcpy(data, m_buffer.constData() + m_position, size_t(n));
    m_position += n;
    return n;
}

void TSEAMemoryStream::setPosition(qsizetype position)
{
    m_position = std::max<qsizetype>(position, 0);
}

static int32_t writeToStream(void* context, const void* data, int32_t length)
{
    return int32_t(static_cast<TSEAMemoryStream*>(context)->write(data, length));
}

VX7Stream TSEAMemoryStream::adapter()
{
    return VX7Stream{this, &writeToStream};
}
