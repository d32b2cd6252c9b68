// Calling convention and export macros of the plug-in boundary, and the
// layout contract of its records. Valid C and C++.
//
// Every export, record entry and host callback uses C linkage and the
// caller-cleans (cdecl) convention; the 32-bit targets spell it out so that a
// compiler default can never change what the host sees.
#pragma once

#if defined(__i386__) || defined(_M_IX86)
#define SE_CALL __attribute__((__cdecl__))  // <windows.h> defines cdecl away
#else
#define SE_CALL
#endif

// On every function the host calls into (exports, record entries, process
// routines, the library's load entry): a host built by another compiler
// guarantees only 4-byte stack alignment on 32-bit Windows, so such a
// function realigns the stack for everything it calls. The Linux ABI
// already guarantees 16 bytes.
#if defined(_WIN32) && defined(__i386__)
#define SE_ENTRY __attribute__((force_align_arg_pointer))
#else
#define SE_ENTRY
#endif

#ifdef __cplusplus
#define SE_EXTERN_C extern "C"
#else
#define SE_EXTERN_C
#endif

#if defined(_WIN32)
#define SE_EXPORT SE_EXTERN_C __declspec(dllexport)
#else
#define SE_EXPORT SE_EXTERN_C __attribute__((visibility("default")))
#endif

// True on the 32-bit targets whose record layouts are part of the contract.
// The records' headers assert sizes and offsets there with static_assert,
// which C (C11) has from <assert.h>.
#if defined(__i386__) || defined(_M_IX86)
#define SE_ABI_32 1
#else
#define SE_ABI_32 0
#endif

#ifndef __cplusplus
#include <assert.h>
#endif
