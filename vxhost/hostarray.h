#pragma once
// Storage for the host's large mesh arrays: vertices, normals, texture
// coordinates and the per-corner lists, millions of items on large meshes.
//
// Items start zeroed, like every array a mesh operation sizes. The memory
// comes from calloc: fresh pages from the system come zeroed and are not
// filled again (a std::vector fills every item), and memory the process has
// freed is handed out again, such as the file's mesh data that the module
// releases once a mesh is converted, instead of fresh pages taken one fault at
// a time.
#include <cstddef>
#include <cstdlib>
#include <type_traits>
#include <utility>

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
        data_ = static_cast<T*>(std::calloc(count, sizeof(T)));
        if (data_ == nullptr) return false;
        size_ = count;
        return true;
    }
    void clear() {
        std::free(data_);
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
