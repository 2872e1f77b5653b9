// CBuffer: a growable block of heap bytes with a capacity. Memory is taken on
// first use (or at once when asked); growing keeps the old bytes.
#pragma once

namespace orinad {

class CBuffer {
 public:
  explicit CBuffer(bool allocate = false, int capacity = 1024);
  // Copies own their bytes: each copy has its own block with the same contents.
  CBuffer(const CBuffer& other);
  CBuffer& operator=(const CBuffer& other);
  ~CBuffer();

  // The memory, allocated on first use; null when allocation fails.
  char* Buffer() const;
  const int& GetCapacity() const { return m_capacity; }
  // Sets the capacity to size (false for a negative size or when memory cannot be had; the old block stays).
  bool Reserve(int size);
  // Grows by size bytes (false for a negative size, an int overflow or no memory; the old block stays).
  bool IncreaseCapacity(int size);

 private:
  bool InitBuffer() const;

  mutable char* m_data = nullptr;
  int m_capacity = 1024;
};

}  // namespace orinad
