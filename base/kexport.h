#pragma once
// NVX_API marks the toolkit's public interface: the classes and functions of
// the installed headers. Built as shared libraries (NVX_SHARED, set for the
// libraries and for whoever links them), everything else is hidden and only
// what NVX_API marks is exported. Static libraries need no marking.
#if defined(NVX_SHARED)
#define NVX_API __attribute__((visibility("default")))
#else
#define NVX_API
#endif
