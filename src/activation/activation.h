// Activation: initialising the component layer on a thread and creating
// objects of registered classes, in this process (a server library), in a
// local server on this machine (a vostel-server daemon on a Unix socket) or
// on another machine (a vostel-server daemon over TCP with mutual TLS).
// On the platform itself all of this is the system's own COM and DCOM: only
// the options and the computer-name rule below are this project's there.
//
// Use, on the thread that will call the objects:
//
//   CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
//   com::ActivationOptions options;            // built by main() from its settings
//   options.certificate = ...;                 // client certificate for remote machines
//   com::SetActivationOptions(std::move(options));
//   ... CoCreateInstance / CoCreateInstanceEx ...
//   (release every object)
//   CoUninitialize();
//
// Objects from a local server or another machine are proxies bound to the
// thread that created them: they are called synchronously from that thread
// (other threads get RPC_E_WRONG_THREAD), and a proxy whose connection is
// lost fails every later call with RPC_E_DISCONNECTED.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "com/types.h"
#include "com/unknown.h"

#ifndef _WIN32  // the platform's own headers declare these

// Where a class may be created (the platform's CLSCTX values).
enum tagCLSCTX {
  CLSCTX_INPROC_SERVER = 0x1,
  CLSCTX_INPROC_HANDLER = 0x2,
  CLSCTX_LOCAL_SERVER = 0x4,
  CLSCTX_REMOTE_SERVER = 0x10,
};
typedef enum tagCLSCTX CLSCTX;
#define CLSCTX_INPROC (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)
#define CLSCTX_SERVER (CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)
#define CLSCTX_ALL (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)

// Concurrency model of a thread (CoInitializeEx).
enum tagCOINIT {
  COINIT_MULTITHREADED = 0x0,
  COINIT_APARTMENTTHREADED = 0x2,
  COINIT_DISABLE_OLE1DDE = 0x4,
  COINIT_SPEED_OVER_MEMORY = 0x8,
};
typedef enum tagCOINIT COINIT;

// Authentication details of the platform; not used here (the transport's
// security comes from com::ActivationOptions), so always null.
typedef struct _COAUTHINFO COAUTHINFO;

// The machine to create on: pwszName is a host name or an IPv4 address,
// optionally followed by ":port"; null or empty means this computer.
typedef struct _COSERVERINFO {
  DWORD dwReserved1;
  LPOLESTR pwszName;
  COAUTHINFO* pAuthInfo;
  DWORD dwReserved2;
} COSERVERINFO;

// One interface asked of CoCreateInstanceEx and its answer.
typedef struct tagMULTI_QI {
  const IID* pIID;
  IUnknown* pItf;
  HRESULT hr;
} MULTI_QI;

// The exports of an in-process server library.
typedef HRESULT(STDAPICALLTYPE* LPFNGETCLASSOBJECT)(REFCLSID, REFIID, LPVOID*);
typedef HRESULT(STDAPICALLTYPE* LPFNCANUNLOADNOW)();

extern "C" {

// Initialises the component layer on the calling thread.  S_OK the first
// time, S_FALSE when already initialised with the same model (each success
// needs its CoUninitialize), RPC_E_CHANGED_MODE for another model.
HRESULT WINAPI CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit);
// CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED).
HRESULT WINAPI CoInitialize(LPVOID pvReserved);
// Undoes one successful CoInitializeEx; the last one also drops the
// thread's activation options.  Release every object first.
void WINAPI CoUninitialize();

// Creates one object of `rclsid` and queries it for `riid`.  dwClsContext
// chooses where: CLSCTX_INPROC_SERVER is tried first, then
// CLSCTX_LOCAL_SERVER.  Aggregation is not supported (CLASS_E_NOAGGREGATION).
// Failures: CO_E_NOTINITIALIZED; REGDB_E_CLASSNOTREG when no registered
// server fits the context; REGDB_E_READREGDB when a registry file does not
// parse (the thread's error information names the file and line);
// HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND) when the library does not load,
// HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND) when it exports no
// DllGetClassObject; CO_E_SERVER_EXEC_FAILURE when the local server does not
// answer; E_ACCESSDENIED when its socket belongs to another user; the
// failure of the class factory or of the query otherwise.  *ppv is null on
// failure.
HRESULT WINAPI CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv);

// As CoCreateInstance, on the machine named by pServerInfo when
// dwClsContext has CLSCTX_REMOTE_SERVER, and queries the object for every
// interface of pResults (each gets its own hr and reference).  In-process and
// local creation are tried first when the context allows them and the name
// is empty or names this computer.  Remote failures:
// HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE) when the machine cannot be
// reached or the TLS handshake fails; HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED)
// when remote activation is not set up (RemoteActivationAvailable);
// CO_E_BAD_SERVER_NAME for a name that is no host name or address;
// E_ACCESSDENIED when the private key file can be read by others;
// E_INVALIDARG when a file holds no valid PEM; the server's failure otherwise.
// Returns S_OK when every interface was found, CO_S_NOTALLINTERFACES when
// some were, E_NOINTERFACE when none was.
HRESULT WINAPI CoCreateInstanceEx(REFCLSID rclsid, IUnknown* punkOuter, DWORD dwClsCtx, COSERVERINFO* pServerInfo,
                                  DWORD dwCount, MULTI_QI* pResults);

// The class factory of an in-process server (CLSCTX_INPROC_SERVER only;
// other contexts give REGDB_E_CLASSNOTREG); pvReserved must be null.
HRESULT WINAPI CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID pvReserved, REFIID riid, LPVOID* ppv);

// Unloads the server libraries whose DllCanUnloadNow answers S_OK.
void WINAPI CoFreeUnusedLibraries();

}  // extern "C"

inline constexpr HRESULT CO_S_NOTALLINTERFACES = static_cast<HRESULT>(0x00080012);

#endif  // _WIN32

namespace com {

// The port a vostel-server daemon listens on for remote activation when the
// machine name gives none.
inline constexpr uint16_t kDefaultRemotePort = 4873;

// Settings of activation for one thread, passed by main() after
// CoInitializeEx (they live until the last CoUninitialize).  File paths are
// PEM files; the key must be readable by its owner only.
struct ActivationOptions {
  // A registry file to use in place of the usual ones (com/registry.h); empty: the usual rules.
  std::string registry_file;
  // Remote machines: port, client certificate and key presented to the
  // server, the CA certificate that the server's certificate must chain to,
  // and the name the server's certificate must carry (empty: the machine name).
  uint16_t remote_port = kDefaultRemotePort;
  std::string certificate;
  std::string key;
  std::string ca;
  std::string server_name;
  // Limit for connecting, the TLS handshake and the creation on the server.
  std::chrono::milliseconds activation_timeout{30000};
  // Local servers registered with a LocalServerCommand: how long to wait for
  // the started server's socket.
  std::chrono::milliseconds local_server_start_timeout{10000};
};

// Replaces the calling thread's options.  CO_E_NOTINITIALIZED before CoInitializeEx.
HRESULT SetActivationOptions(ActivationOptions options);
// The calling thread's options (defaults before SetActivationOptions).
ActivationOptions GetActivationOptions();

// Whether remote activation is set up on this thread: the options name a
// client certificate, its key and a CA, and the three files exist.  Without
// it, CoVostelObject::CreateRemote says "DCOM not installed".
bool RemoteActivationAvailable();

// This computer's name as the machine names of COSERVERINFO compare to it.
std::string LocalComputerName();
// True for an empty name and for the local computer's name (any case).
bool NamesThisComputer(std::string_view machine_name);

}  // namespace com
