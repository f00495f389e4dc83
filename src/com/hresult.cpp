/*
 * Maps result codes to their English text from two fixed tables, one of plain Win32 codes and one
 * of HRESULTs. KnownErrorText searches the HRESULT table first. Failing that, it treats a value up
 * to 0xFFFF as a plain Win32 code, or strips a FACILITY_WIN32 failure down to its low 16 bits
 * before searching the Win32 table. Any other code gives "". On other platforms SystemErrorText is
 * exactly this lookup; on Windows it uses it only as a fallback.
 */
#include "com/hresult.h"

namespace com {
namespace {

// One table row: `code` holds a plain Win32 number or a full HRESULT, depending on the table, and
// `text` points at a string literal that lives for the whole program.
struct CodeText {
  LONG code;
  const char* text;
};

// Win32 codes; their FACILITY_WIN32 HRESULTs share the text.
constexpr CodeText kWin32Texts[] = {
    {ERROR_SUCCESS, "The operation completed successfully."},
    {ERROR_INVALID_FUNCTION, "Incorrect function."},
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified."},
    {ERROR_ACCESS_DENIED, "Access is denied."},
    {ERROR_INVALID_HANDLE, "The handle is invalid."},
    {ERROR_NOT_ENOUGH_MEMORY, "Not enough memory resources are available to process this command."},
    {ERROR_OUTOFMEMORY, "Not enough memory resources are available to complete this operation."},
    {ERROR_NOT_SUPPORTED, "The request is not supported."},
    {ERROR_BAD_NETPATH, "The network path was not found."},
    {ERROR_INVALID_PARAMETER, "The parameter is incorrect."},
    {ERROR_MOD_NOT_FOUND, "The specified module could not be found."},
    {ERROR_PROC_NOT_FOUND, "The specified procedure could not be found."},
    {ERROR_CANCELLED, "The operation was canceled by the user."},
    {ERROR_TIMEOUT, "This operation returned because the timeout period expired."},
    {RPC_S_SERVER_UNAVAILABLE, "The RPC server is unavailable."},
    {RPC_S_CALL_FAILED, "The remote procedure call failed."},
    {RPC_S_CALL_FAILED_DNE, "The remote procedure call failed and did not execute."},
    {RPC_X_BAD_STUB_DATA, "The stub received bad data."},
};

// Failure HRESULTs outside FACILITY_WIN32, or whose text differs from their Win32 code's;
// E_ACCESSDENIED, E_INVALIDARG and the like are absent because the Win32 table already covers them
// through their low 16 bits.
constexpr CodeText kHresultTexts[] = {
    {E_NOTIMPL, "Not implemented"},
    {E_NOINTERFACE, "No such interface supported"},
    {E_POINTER, "Invalid pointer"},
    {E_ABORT, "Operation aborted"},
    {E_FAIL, "Unspecified error"},
    {CO_E_BAD_SERVER_NAME, "Invalid remote server name"},
    {CO_E_SERVER_STOPPING, "Object server is stopping when OLE service contacts it"},
    {E_UNEXPECTED, "Catastrophic failure"},
    {CLASS_E_NOAGGREGATION, "Class does not support aggregation (or class object is remote)"},
    {CLASS_E_CLASSNOTAVAILABLE, "ClassFactory cannot supply requested class"},
    {REGDB_E_READREGDB, "Could not read key from registry"},
    {REGDB_E_WRITEREGDB, "Could not write key to registry"},
    {REGDB_E_KEYMISSING, "Could not find the key in the registry"},
    {REGDB_E_INVALIDVALUE, "Invalid value for registry"},
    {REGDB_E_CLASSNOTREG, "Class not registered"},
    {CO_E_NOTINITIALIZED, "CoInitialize has not been called."},
    {CO_E_ALREADYINITIALIZED, "CoInitialize has already been called."},
    {CO_E_CLASSSTRING, "Invalid class string"},
    {CO_E_APPNOTFOUND, "Application not found"},
    {CO_E_DLLNOTFOUND, "DLL for class not found"},
    {CO_E_ERRORINDLL, "Error in the DLL"},
    {CO_E_SERVER_EXEC_FAILURE, "Server execution failed"},
    {DISP_E_UNKNOWNINTERFACE, "Unknown interface."},
    {DISP_E_MEMBERNOTFOUND, "Member not found."},
    {DISP_E_PARAMNOTFOUND, "Parameter not found."},
    {DISP_E_TYPEMISMATCH, "Type mismatch."},
    {DISP_E_UNKNOWNNAME, "Unknown name."},
    {DISP_E_NONAMEDARGS, "No named arguments."},
    {DISP_E_BADVARTYPE, "Bad variable type."},
    {DISP_E_EXCEPTION, "Exception occurred."},
    {DISP_E_OVERFLOW, "Out of present range."},
    {DISP_E_BADINDEX, "Invalid index."},
    {DISP_E_UNKNOWNLCID, "Unknown language."},
    {DISP_E_ARRAYISLOCKED, "Memory is locked."},
    {DISP_E_BADPARAMCOUNT, "Invalid number of parameters."},
    {DISP_E_PARAMNOTOPTIONAL, "Parameter not optional."},
    {RPC_E_CALL_REJECTED, "Call was rejected by callee."},
    {RPC_E_SERVERFAULT, "The server threw an exception."},
    {RPC_E_CHANGED_MODE, "Cannot change thread mode after it is set."},
    {RPC_E_DISCONNECTED, "The object invoked has disconnected from its clients."},
    {RPC_E_WRONG_THREAD, "The application called an interface that was marshalled for a different thread."},
    {RPC_E_ACCESS_DENIED, "Access is denied."},
    {RPC_E_TIMEOUT, "This operation returned because the timeout period expired."},
};

// A linear scan; N is deduced from the array, so a new row needs no count update. The first
// matching row wins, and no match gives null.
template <size_t N>
const char* Find(const CodeText (&table)[N], LONG code) {
  for (const CodeText& entry : table)
    if (entry.code == code) return entry.text;
  return nullptr;
}

}  // namespace

std::string KnownErrorText(HRESULT hr) {
  const char* text = Find(kHresultTexts, hr);
  // The HRESULT table is checked first, so a full HRESULT listed there is never reinterpreted as a
  // Win32 code.
  if (!text) {
    // Going unsigned keeps the range checks free of sign trouble: every failure code is negative
    // as an HRESULT.
    const uint32_t u = static_cast<uint32_t>(hr);
    // A value up to 0xFFFF is taken as a plain Win32 code, so S_OK (0) finds ERROR_SUCCESS's text.
    // A value of the form 0x8007xxxx loses its top half: E_OUTOFMEMORY 0x8007000E becomes 14,
    // ERROR_OUTOFMEMORY.
    if (u <= 0xFFFF)
      text = Find(kWin32Texts, hr);
    else if ((u & 0xFFFF0000u) == 0x80070000u)
      text = Find(kWin32Texts, static_cast<LONG>(u & 0xFFFF));
  }
  // Both tables hold literals, so copying the pointer into a std::string is the only allocation;
  // an unknown code yields "".
  return text ? text : "";
}

#ifndef _WIN32
// Off Windows there is no system message table, so the built-in tables are the whole answer.
std::string SystemErrorText(HRESULT hr) { return KnownErrorText(hr); }
#endif

}  // namespace com
