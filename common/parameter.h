#pragma once
// Parameter records read from a parameter description file (ini form, one
// record per key), the splitter that cuts their value fields, and the
// growable pointer list that holds them.
#include <algorithm>
#include <new>
#include <string>

// One parameter. The description file gives section, key, first field and
// fixed value; the zone plotter fills the group values and the extra texts.
class CParameter {
 public:
  CParameter();
  virtual ~CParameter();

  // Makes a non-empty fixed value the value, then reads the value as a
  // number (as atof does). True when the fixed value was empty.
  bool UpdateValue();

  std::string m_section;
  std::string m_key;
  std::string m_firstField;      // value text up to the first TAB or LF
  std::string m_value;           // effective value text
  std::string m_groupValues[16];  // one per setting group
  std::string m_text1;
  std::string m_fixedValue;      // second field of the value text
  std::string m_text2;           // names the parameter in the zone plotter's messages
  std::string m_text3;
  double m_number = 0;
};

namespace tqv::common {
// Reports a pointer block that could not be grown ("ReAlloc::Failed").
void ReportReAllocFailure();
}  // namespace tqv::common

// Growable list of element pointers. Holds at most capacity - 1 items, so one
// slot beyond the last item is always free. Removing an item deletes it only
// when the list owns its items (m_ownsItems, off after construction).
template <class T>
class CPointerArray {
 public:
  CPointerArray() : m_items(new T*[kInitialCapacity]()), m_capacity(kInitialCapacity) {}
  virtual ~CPointerArray() {
    RemoveAll();
    delete[] m_items;
  }
  CPointerArray(const CPointerArray&) = delete;
  CPointerArray& operator=(const CPointerArray&) = delete;

  // Appends; grows the block by 10 slots first when it is full. Returns the
  // new count (unchanged when the block could not grow).
  int Add(T* item) {
    if (m_count >= m_capacity - 1) {
      ReAlloc(m_capacity + kGrowBy);
      if (m_count >= m_capacity) return m_count;
    }
    m_items[m_count++] = item;
    return m_count;
  }

  // The item at the index; null outside 0 .. count - 1.
  T* GetAt(int index) const { return index < 0 || index >= m_count ? nullptr : m_items[index]; }
  int GetSize() const { return m_count; }
  int GetCapacity() const { return m_capacity; }

  // Removes the item at the index (deleting it when owned), moving the later
  // items down. Indices outside the items are ignored.
  int RemoveAt(int index) {
    if (index < 0 || index >= m_count) return 1;
    if (m_ownsItems) delete m_items[index];
    std::copy(m_items + index + 1, m_items + m_count, m_items + index);
    --m_count;
    m_items[m_count] = nullptr;
    return 1;
  }

  // Removes every item from the front and shrinks the block to 10 slots.
  int RemoveAll() {
    if (m_ownsItems) {
      for (int i = 0; i < m_count; ++i) delete m_items[i];
    }
    std::fill(m_items, m_items + m_count, nullptr);
    m_count = 0;
    ReAlloc(kInitialCapacity);
    return 1;
  }

  // Replaces the block by one of newCapacity slots, keeping the first
  // min(old, new) slots. The block stays as it was when memory is short.
  void ReAlloc(int newCapacity) {
    if (newCapacity < 1 || newCapacity == m_capacity) return;
    T** block = new (std::nothrow) T*[newCapacity]();
    if (!block) {
      tqv::common::ReportReAllocFailure();
      return;
    }
    std::copy(m_items, m_items + std::min(m_capacity, newCapacity), block);
    delete[] m_items;
    m_items = block;
    m_capacity = newCapacity;
    if (m_count > m_capacity) m_count = m_capacity;
  }

  int m_ownsItems = 0;

 private:
  static constexpr int kInitialCapacity = 10;
  static constexpr int kGrowBy = 10;

  T** m_items;
  int m_capacity;
  int m_count = 0;
};

// Splits text at the first character of a delimiter set: 0 TAB and LF,
// 1 "|" and LF, 2 blank. first gets the text before it (all of it when there
// is none), rest the text after it. Always returns 1.
int SplitString(const std::string& text, std::string& first, std::string& rest, int delimiterSet);

// Empties the list, then loads one record per key of the description file:
// sections in file order, keys in order, a section ending at its first key
// with an empty value. Returns the number of records added (0 when the file
// cannot be read).
int LoadParameters(const std::string& fileName, CPointerArray<CParameter>& list);
