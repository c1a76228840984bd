/*
 * Names the 32-bit codes that dispatch calls fail with, and the one for success.
 */
#pragma once

#include <cstdint>

// Result codes of the dispatch layer, with the values script writers know from other hosts.
namespace HResult
{
inline constexpr int32_t S_OK_ = 0;
// The hexadecimal literals exceed the range of int32_t, so the cast wraps them to negative
// numbers: 0x80004005 becomes -2147467259. Each failure here is thus below zero, and S_OK_ is the
// only code that is not.
inline constexpr int32_t E_NOTIMPL_ = int32_t(0x80004001);
inline constexpr int32_t E_POINTER_ = int32_t(0x80004003);
inline constexpr int32_t E_FAIL_ = int32_t(0x80004005);
inline constexpr int32_t E_OUTOFMEMORY_ = int32_t(0x8007000E);
inline constexpr int32_t E_INVALIDARG_ = int32_t(0x80070057);
inline constexpr int32_t DISP_E_MEMBERNOTFOUND = int32_t(0x80020003);
inline constexpr int32_t DISP_E_TYPEMISMATCH = int32_t(0x80020005);
inline constexpr int32_t DISP_E_UNKNOWNNAME = int32_t(0x80020006);
inline constexpr int32_t DISP_E_EXCEPTION = int32_t(0x80020009);
inline constexpr int32_t DISP_E_OVERFLOW = int32_t(0x8002000A);
inline constexpr int32_t DISP_E_BADINDEX = int32_t(0x8002000B);
inline constexpr int32_t DISP_E_BADPARAMCOUNT = int32_t(0x8002000E);
inline constexpr int32_t DISP_E_PARAMNOTOPTIONAL = int32_t(0x8002000F);
} // namespace HResult
