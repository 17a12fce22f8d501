#pragma once
// Storage for the host's large mesh arrays: vertices, normals, texture
// coordinates and the per-corner lists, millions of items on large meshes.
//
// Items start zeroed, like every array a mesh operation sizes. A large array
// is mapped fresh from the system, whose pages come zeroed, instead of being
// filled with zeros in place, and its pages are asked for in one call: taking
// them one fault at a time as the module writes them was most of the cost of
// a large mesh.
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

// `bytes` of zeroed memory (null for 0 bytes or when memory runs out), given
// back with VxFreeZeroed and the same size.
void* VxAllocZeroed(size_t bytes);
void VxFreeZeroed(void* p, size_t bytes);

// An array of plain items sized in one step, its items zeroed.
template <typename T>
class VxArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

  public:
    VxArray() = default;
    VxArray(const VxArray&) = delete;
    VxArray& operator=(const VxArray&) = delete;
    VxArray(VxArray&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
    VxArray& operator=(VxArray&& other) noexcept {
        if (this != &other) {
            clear();
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
        }
        return *this;
    }
    ~VxArray() { clear(); }

    // `count` zeroed items in place of the old ones; false, and empty, when
    // memory runs out.
    bool Assign(size_t count) {
        clear();
        if (count == 0) return true;
        if (count > SIZE_MAX / sizeof(T)) return false;
        data_ = static_cast<T*>(VxAllocZeroed(count * sizeof(T)));
        if (data_ == nullptr) return false;
        size_ = count;
        return true;
    }
    void clear() {
        VxFreeZeroed(data_, size_ * sizeof(T));
        data_ = nullptr;
        size_ = 0;
    }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T* data() { return data_; }
    const T* data() const { return data_; }
    T& operator[](size_t i) { return data_[i]; }
    const T& operator[](size_t i) const { return data_[i]; }
    T* begin() { return data_; }
    T* end() { return data_ + size_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }

  private:
    T* data_ = nullptr;
    size_t size_ = 0;
};
