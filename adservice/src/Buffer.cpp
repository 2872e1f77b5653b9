/*
 * A heap byte block with an int capacity. The capacity can be recorded before any memory exists,
 * and InitBuffer allocates it on first use, for example through Buffer(). Copies get memory of
 * their own, assignment copies and then swaps, and the memory is resized with realloc so existing
 * bytes are kept.
 */
#include "adservice/Buffer.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace orinad {

CBuffer::CBuffer(bool allocate, int capacity) : m_capacity(capacity < 0 ? 0 : capacity) {
  if (allocate) InitBuffer();
}

// The capacity is always copied, but memory is made only when the source already has some.
CBuffer::CBuffer(const CBuffer& other) : m_capacity(other.m_capacity) {
  if (other.m_data && InitBuffer()) std::memcpy(m_data, other.m_data, static_cast<size_t>(m_capacity));
}

// The old memory leaves with the temporary copy's destructor.
CBuffer& CBuffer::operator=(const CBuffer& other) {
  if (this == &other) return *this;
  CBuffer copy(other);
  std::swap(m_data, copy.m_data);
  std::swap(m_capacity, copy.m_capacity);
  return *this;
}

CBuffer::~CBuffer() { std::free(m_data); }

bool CBuffer::InitBuffer() const {
  // A zero capacity still gets a (one-byte) block, so that "memory exists" holds.
  if (!m_data) m_data = static_cast<char*>(std::malloc(m_capacity > 0 ? static_cast<size_t>(m_capacity) : 1));
  return m_data != nullptr;
}

char* CBuffer::Buffer() const { return InitBuffer() ? m_data : nullptr; }

// Without memory, only the new capacity is recorded, and InitBuffer then allocates it. Shrinking
// keeps the first bytes, and a negative size changes nothing.
bool CBuffer::Reserve(int size) {
  if (size < 0) return false;
  if (size != m_capacity) {
    if (m_data) {
      void* grown = std::realloc(m_data, size > 0 ? static_cast<size_t>(size) : 1);
      if (!grown) return false;
      m_data = static_cast<char*>(grown);
    }
    m_capacity = size;
  }
  return InitBuffer();
}

// The overflow check refuses INT_MAX - 10 plus 11. realloc with no memory yet allocates a new
// block.
bool CBuffer::IncreaseCapacity(int size) {
  if (size < 0 || m_capacity > INT_MAX - size) return false;
  const int wanted = m_capacity + size;
  void* grown = std::realloc(m_data, wanted > 0 ? static_cast<size_t>(wanted) : 1);
  if (!grown) return false;
  m_data = static_cast<char*>(grown);
  m_capacity = wanted;
  return true;
}

}  // namespace orinad
