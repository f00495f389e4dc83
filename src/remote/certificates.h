// Test certificates for the TLS transport: a CA, a server certificate for a
// given name and a client certificate, all signed by that CA (the
// "vostel-server make-certs" command).
#pragma once

#include <string>

#include "com/hresult.h"

namespace vostel::remote {

// Writes into `dir` (created with mode 0700 when missing): ca.pem,
// server.pem, server.key, client.pem and client.key.  The CA's key is
// discarded, so the CA signs nothing else.  Keys are P-256, in
// PKCS#8 PEM, mode 0600; certificates use SHA-256 and are valid for ten
// years (CA) or two years (server, client).  The server certificate names
// `server_name` as a DNS name, and also as an IP address when it is one.
// S_OK, or a failure with *error saying what could not be done.
HRESULT MakeTestCertificates(const std::string& dir, const std::string& server_name, std::string* error);

}  // namespace vostel::remote
