// Calling convention and export macros of the plug-in boundary.
//
// Every export, record entry and host callback uses C linkage and the
// caller-cleans (cdecl) convention; the 32-bit targets spell it out so that a
// compiler default can never change what the host sees.
#pragma once

#if defined(__i386__) || defined(_M_IX86)
#define SE_CALL __attribute__((cdecl))
#else
#define SE_CALL
#endif

#if defined(_WIN32)
#define SE_EXPORT extern "C" __declspec(dllexport)
#else
#define SE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// True on the 32-bit targets whose record layouts are part of the contract.
#if defined(__i386__) || defined(_M_IX86)
#define SE_ABI_32 1
#else
#define SE_ABI_32 0
#endif
