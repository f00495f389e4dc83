// Certificates and keys of the TLS transport, read from PEM files with the
// checks every side applies: a private key file must be a regular file
// owned by the user running the program and readable by nobody else (as ssh
// requires of its keys), so that a key others could have copied is refused.
#pragma once

#include <kj/compat/tls.h>

#include <memory>
#include <string>

#include "com/hresult.h"

namespace vostel::remote {

// Reads a whole file.  S_OK; HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) or
// E_ACCESSDENIED with *error naming the file.
HRESULT ReadTextFile(const std::string& path, std::string* text, std::string* error);

// Reads a private key file after checking its owner and mode.  S_OK;
// E_ACCESSDENIED when others may read or write it or another user owns it;
// the failures of ReadTextFile.  Never puts the key's content into *error.
HRESULT ReadPrivateKeyFile(const std::string& path, std::string* pem, std::string* error);

// A TLS context with the objects it was configured from.
struct TlsSetup {
  std::unique_ptr<kj::TlsKeypair> keypair;
  std::unique_ptr<kj::TlsCertificate> ca;
  std::unique_ptr<kj::TlsContext> context;
};

// The files of one side: its certificate and key, and the CA certificate
// that the other side's certificate must chain to.
struct TlsFiles {
  std::string certificate;
  std::string key;
  std::string ca;
};

// Client side: presents the client certificate, trusts only the CA (not the
// system's store), TLS 1.2 or later.  Server side: likewise, and requires a
// client certificate signed by the CA; handshakes time out after
// `accept_timeout` on `timer`.  S_OK with *out set; otherwise the failure of
// reading the files, or E_INVALIDARG when a file is not valid PEM, with *error.
HRESULT MakeClientTls(const TlsFiles& files, TlsSetup* out, std::string* error);
HRESULT MakeServerTls(const TlsFiles& files, kj::Timer& timer, kj::Duration accept_timeout, TlsSetup* out,
                      std::string* error);

}  // namespace vostel::remote
