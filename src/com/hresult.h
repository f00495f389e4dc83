// Result codes: the HRESULT layout, the helper macros and the codes the
// console and the server exchange, with the platform's values, plus the
// platform's English text for each of them.
#pragma once

#include <string>

#include "com/types.h"

#ifndef _WIN32  // the platform's own headers declare these

#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)
#define IS_ERROR(hr) (((unsigned long)(hr)) >> 31 == 1)

#define HRESULT_CODE(hr) ((hr) & 0xFFFF)
#define HRESULT_FACILITY(hr) (((hr) >> 16) & 0x1FFF)
#define HRESULT_SEVERITY(hr) ((((uint32_t)(hr)) >> 31) & 0x1)
#define MAKE_HRESULT(sev, fac, code) \
  ((HRESULT)(((uint32_t)(sev) << 31) | ((uint32_t)(fac) << 16) | ((uint32_t)(code))))
#define MAKE_SCODE(sev, fac, code) ((SCODE)MAKE_HRESULT(sev, fac, code))

#define SEVERITY_SUCCESS 0
#define SEVERITY_ERROR 1

#define FACILITY_NULL 0
#define FACILITY_RPC 1
#define FACILITY_DISPATCH 2
#define FACILITY_STORAGE 3
#define FACILITY_ITF 4
#define FACILITY_WIN32 7
#define FACILITY_WINDOWS 8

// Win32 error codes (plain numbers, not HRESULTs).
inline constexpr LONG ERROR_SUCCESS = 0;
inline constexpr LONG ERROR_INVALID_FUNCTION = 1;
inline constexpr LONG ERROR_FILE_NOT_FOUND = 2;
inline constexpr LONG ERROR_PATH_NOT_FOUND = 3;
inline constexpr LONG ERROR_ACCESS_DENIED = 5;
inline constexpr LONG ERROR_INVALID_HANDLE = 6;
inline constexpr LONG ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr LONG ERROR_OUTOFMEMORY = 14;
inline constexpr LONG ERROR_NOT_SUPPORTED = 50;
inline constexpr LONG ERROR_BAD_NETPATH = 53;
inline constexpr LONG ERROR_INVALID_PARAMETER = 87;
inline constexpr LONG ERROR_MOD_NOT_FOUND = 126;
inline constexpr LONG ERROR_PROC_NOT_FOUND = 127;
inline constexpr LONG ERROR_TIMEOUT = 1460;
inline constexpr LONG ERROR_CANCELLED = 1223;
inline constexpr LONG RPC_S_SERVER_UNAVAILABLE = 1722;
inline constexpr LONG RPC_S_CALL_FAILED = 1726;
inline constexpr LONG RPC_S_CALL_FAILED_DNE = 1727;
inline constexpr LONG RPC_X_BAD_STUB_DATA = 1783;

// Maps a Win32 error code into the FACILITY_WIN32 range; 0 and values that
// already are HRESULTs pass through.
inline constexpr HRESULT HRESULT_FROM_WIN32(unsigned long x) {
  return (HRESULT)(x) <= 0 ? (HRESULT)(x)
                           : (HRESULT)((((uint32_t)(x)) & 0x0000FFFF) | (FACILITY_WIN32 << 16) | 0x80000000u);
}

#define VOSTEL_HRESULT(x) static_cast<HRESULT>(static_cast<uint32_t>(x))

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;

inline constexpr HRESULT E_NOTIMPL = VOSTEL_HRESULT(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = VOSTEL_HRESULT(0x80004002);
inline constexpr HRESULT E_POINTER = VOSTEL_HRESULT(0x80004003);
inline constexpr HRESULT E_ABORT = VOSTEL_HRESULT(0x80004004);
inline constexpr HRESULT E_FAIL = VOSTEL_HRESULT(0x80004005);
inline constexpr HRESULT CO_E_BAD_SERVER_NAME = VOSTEL_HRESULT(0x80004014);
inline constexpr HRESULT CO_E_SERVER_STOPPING = VOSTEL_HRESULT(0x80004018);
inline constexpr HRESULT E_UNEXPECTED = VOSTEL_HRESULT(0x8000FFFF);
inline constexpr HRESULT E_ACCESSDENIED = VOSTEL_HRESULT(0x80070005);
inline constexpr HRESULT E_HANDLE = VOSTEL_HRESULT(0x80070006);
inline constexpr HRESULT E_OUTOFMEMORY = VOSTEL_HRESULT(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = VOSTEL_HRESULT(0x80070057);

inline constexpr HRESULT CLASS_E_NOAGGREGATION = VOSTEL_HRESULT(0x80040110);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = VOSTEL_HRESULT(0x80040111);
inline constexpr HRESULT REGDB_E_READREGDB = VOSTEL_HRESULT(0x80040150);
inline constexpr HRESULT REGDB_E_WRITEREGDB = VOSTEL_HRESULT(0x80040151);
inline constexpr HRESULT REGDB_E_KEYMISSING = VOSTEL_HRESULT(0x80040152);
inline constexpr HRESULT REGDB_E_INVALIDVALUE = VOSTEL_HRESULT(0x80040153);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = VOSTEL_HRESULT(0x80040154);
inline constexpr HRESULT CO_E_NOTINITIALIZED = VOSTEL_HRESULT(0x800401F0);
inline constexpr HRESULT CO_E_ALREADYINITIALIZED = VOSTEL_HRESULT(0x800401F1);
inline constexpr HRESULT CO_E_CLASSSTRING = VOSTEL_HRESULT(0x800401F3);
inline constexpr HRESULT CO_E_APPNOTFOUND = VOSTEL_HRESULT(0x800401F5);
inline constexpr HRESULT CO_E_DLLNOTFOUND = VOSTEL_HRESULT(0x800401F8);
inline constexpr HRESULT CO_E_ERRORINDLL = VOSTEL_HRESULT(0x800401F9);
inline constexpr HRESULT CO_E_SERVER_EXEC_FAILURE = VOSTEL_HRESULT(0x80080005);

inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = VOSTEL_HRESULT(0x80020001);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = VOSTEL_HRESULT(0x80020003);
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = VOSTEL_HRESULT(0x80020004);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = VOSTEL_HRESULT(0x80020005);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = VOSTEL_HRESULT(0x80020006);
inline constexpr HRESULT DISP_E_NONAMEDARGS = VOSTEL_HRESULT(0x80020007);
inline constexpr HRESULT DISP_E_BADVARTYPE = VOSTEL_HRESULT(0x80020008);
inline constexpr HRESULT DISP_E_EXCEPTION = VOSTEL_HRESULT(0x80020009);
inline constexpr HRESULT DISP_E_OVERFLOW = VOSTEL_HRESULT(0x8002000A);
inline constexpr HRESULT DISP_E_BADINDEX = VOSTEL_HRESULT(0x8002000B);
inline constexpr HRESULT DISP_E_UNKNOWNLCID = VOSTEL_HRESULT(0x8002000C);
inline constexpr HRESULT DISP_E_ARRAYISLOCKED = VOSTEL_HRESULT(0x8002000D);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = VOSTEL_HRESULT(0x8002000E);
inline constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = VOSTEL_HRESULT(0x8002000F);

inline constexpr HRESULT RPC_E_CALL_REJECTED = VOSTEL_HRESULT(0x80010001);
inline constexpr HRESULT RPC_E_SERVERFAULT = VOSTEL_HRESULT(0x80010105);
inline constexpr HRESULT RPC_E_CHANGED_MODE = VOSTEL_HRESULT(0x80010106);
inline constexpr HRESULT RPC_E_DISCONNECTED = VOSTEL_HRESULT(0x80010108);
inline constexpr HRESULT RPC_E_WRONG_THREAD = VOSTEL_HRESULT(0x8001010E);
inline constexpr HRESULT RPC_E_ACCESS_DENIED = VOSTEL_HRESULT(0x8001011B);
inline constexpr HRESULT RPC_E_TIMEOUT = VOSTEL_HRESULT(0x8001011F);

#undef VOSTEL_HRESULT

#endif  // _WIN32

namespace com {

// The platform's English message for `hr` (as the system message table
// gives it, without the trailing line break), or "" when the code is not one
// this layer knows.  Plain Win32 codes and their FACILITY_WIN32 HRESULTs give
// the same text.
std::string SystemErrorText(HRESULT hr);

// This layer's own table of those texts, "" for a code it does not know; on
// the platform, the fallback for codes whose text the system lacks.
std::string KnownErrorText(HRESULT hr);

}  // namespace com
