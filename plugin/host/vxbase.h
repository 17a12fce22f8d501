#pragma once
// Ground rules of the host boundary: the calling convention, the export marker,
// the GUID record and the slot tables through which the module and the host
// call each other.
#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "host records are little-endian");

// Calling convention of every function called across the module boundary: the
// callee pops its arguments on 32-bit Windows, elsewhere the platform's C one.
#if defined(_WIN32) && !defined(_WIN64)
#define VXCALL __stdcall
#else
#define VXCALL
#endif

// Marks the few symbols the module exports; everything else is built hidden.
#if defined(_WIN32)
#define VXEXPORT extern "C" __declspec(dllexport)
#else
#define VXEXPORT extern "C" __attribute__((visibility("default")))
#endif

// A GUID in the Microsoft binary layout (first three fields little-endian).
struct VXGUID {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
    friend bool operator==(const VXGUID&, const VXGUID&) = default;
};
static_assert(sizeof(VXGUID) == 16);

// One entry of an interface's table of operations. Entries are stored under
// this neutral type and cast back to their real signature by VXSlot.
using VXSlotFn = void(VXCALL*)();

// Binds slot number N of an interface to the signature of the operation kept
// there. Every operation takes the interface object as its first argument; an
// interface object starts with the pointer to its table (`slots`).
//   Call: the module (or a test) calls the operation of an object.
//   Fill: the host puts its implementation into a table.
template <int N, typename Fn>
struct VXSlot;

template <int N, typename R, typename Obj, typename... Args>
struct VXSlot<N, R(VXCALL*)(Obj*, Args...)> {
    static constexpr int kIndex = N;
    using Fn = R(VXCALL*)(Obj*, Args...);
    static R Call(Obj* object, Args... args) {
        return reinterpret_cast<Fn>(object->slots[N])(object, args...);
    }
    static void Fill(VXSlotFn* table, Fn fn) { table[N] = reinterpret_cast<VXSlotFn>(fn); }
};
