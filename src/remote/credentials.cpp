/*
 * Reads certificate and key PEM files and turns them into a kj TLS context for either end of a
 * connection. Each file is opened once, and both the checks and the read use that same descriptor.
 * MakeTls reads the certificate, then the key, then the CA, and stops at the first failure. It
 * checks that the key belongs to the certificate before kj parses anything. TlsSetup keeps the
 * keypair and the CA on the heap because the context's options refer to them, so their addresses
 * stay valid when the setup is moved into *out.
 */
#include "remote/credentials.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "base/file.h"

namespace vostel::remote {
namespace {

HRESULT ErrnoResult(int err) {
  // A missing file or path component reads as not found; any other errno, such as EACCES or ELOOP,
  // is reported as access denied.
  return err == ENOENT || err == ENOTDIR ? HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) : E_ACCESSDENIED;
}

// Opens `path` for reading; fills *st from the open descriptor so that the
// checks and the read see the same file.
int OpenChecked(const std::string& path, struct stat* st, std::string* error, HRESULT* hr) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    int err = errno;
    *error = "Cannot open " + path + ": " + std::strerror(err);
    *hr = ErrnoResult(err);
    return -1;
  }
  // A directory opens fine with O_RDONLY but fails S_ISREG here, so it is refused as
  // E_ACCESSDENIED rather than failing later at read time.
  if (::fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
    ::close(fd);
    *error = path + " is not a regular file";
    *hr = E_ACCESSDENIED;
    return -1;
  }
  return fd;
}

HRESULT ReadAll(int fd, const std::string& path, std::string* text, std::string* error) {
  // The guard takes ownership of fd, so it is closed on every return path below.
  base::UniqueFd file(fd);
  std::string content;
  const int err = base::ReadAll(file.Get(), &content, 1u << 20);
  if (err == EFBIG) {
    *error = path + " is too large for a certificate or key file";
    return E_INVALIDARG;
  }
  if (err != 0) {
    *error = "Cannot read " + path + ": " + std::strerror(err);
    return ErrnoResult(err);
  }
  *text = std::move(content);
  return S_OK;
}

// Whether the first certificate of `cert_pem` is the one of the key in `key_pem`.
bool KeyMatchesCertificate(const std::string& cert_pem, const std::string& key_pem) {
  BIO* cert_bio = BIO_new_mem_buf(cert_pem.data(), static_cast<int>(cert_pem.size()));
  BIO* key_bio = BIO_new_mem_buf(key_pem.data(), static_cast<int>(key_pem.size()));
  // Only the first PEM block is parsed. If either parse fails, the result is false, so a malformed
  // certificate or key is reported below as a mismatch.
  X509* cert = cert_bio ? PEM_read_bio_X509(cert_bio, nullptr, nullptr, nullptr) : nullptr;
  EVP_PKEY* key = key_bio ? PEM_read_bio_PrivateKey(key_bio, nullptr, nullptr, nullptr) : nullptr;
  bool match = cert && key && X509_check_private_key(cert, key) == 1;
  EVP_PKEY_free(key);
  X509_free(cert);
  BIO_free(key_bio);
  BIO_free(cert_bio);
  return match;
}

// Builds a context from the files; kj reports bad PEM by throwing.
HRESULT MakeTls(const TlsFiles& files, bool server, kj::Timer* timer, kj::Duration accept_timeout, TlsSetup* out,
                std::string* error) {
  std::string cert_pem, key_pem, ca_pem;
  HRESULT hr = ReadTextFile(files.certificate, &cert_pem, error);
  if (SUCCEEDED(hr)) hr = ReadPrivateKeyFile(files.key, &key_pem, error);
  if (SUCCEEDED(hr)) hr = ReadTextFile(files.ca, &ca_pem, error);
  if (FAILED(hr)) return hr;

  TlsSetup setup;
  if (!KeyMatchesCertificate(cert_pem, key_pem)) {
    OPENSSL_cleanse(key_pem.data(), key_pem.size());
    *error = files.key + " is not the key of the certificate " + files.certificate;
    return E_INVALIDARG;
  }
  // Records which file the next kj constructor parses, so the catch block can name the file that
  // threw.
  const std::string* current = &files.certificate;
  try {
    auto certificate = kj::TlsCertificate(kj::StringPtr(cert_pem.c_str()));
    current = &files.key;
    auto key = kj::TlsPrivateKey(kj::StringPtr(key_pem.c_str()));
    current = &files.ca;
    setup.ca = std::make_unique<kj::TlsCertificate>(kj::StringPtr(ca_pem.c_str()));
    // Failures while building the keypair or the context itself are attributed to the certificate.
    current = &files.certificate;
    setup.keypair = std::unique_ptr<kj::TlsKeypair>(new kj::TlsKeypair{kj::mv(key), kj::mv(certificate)});

    kj::TlsContext::Options options;
    options.useSystemTrustStore = false;
    // Points into setup.ca, which must outlive the context; the two travel together in TlsSetup.
    options.trustedCertificates = kj::arrayPtr(setup.ca.get(), 1);
    options.minVersion = kj::TlsVersion::TLS_1_2;
    options.defaultKeypair = *setup.keypair;
    if (server) {
      options.verifyClients = true;
      options.timer = *timer;
      options.acceptTimeout = accept_timeout;
    }
    setup.context = std::make_unique<kj::TlsContext>(kj::mv(options));
  } catch (const kj::Exception&) {
    // kj's text may quote the file; only the file name is reported.
    OPENSSL_cleanse(key_pem.data(), key_pem.size());
    *error = *current + " does not hold a valid PEM certificate or key";
    return E_INVALIDARG;
  }
  OPENSSL_cleanse(key_pem.data(), key_pem.size());
  *out = std::move(setup);
  return S_OK;
}

}  // namespace

HRESULT ReadTextFile(const std::string& path, std::string* text, std::string* error) {
  if (path.empty()) {
    *error = "No file name given";
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  }
  struct stat st;
  HRESULT hr = S_OK;
  int fd = OpenChecked(path, &st, error, &hr);
  if (fd < 0) return hr;
  return ReadAll(fd, path, text, error);
}

HRESULT ReadPrivateKeyFile(const std::string& path, std::string* pem, std::string* error) {
  if (path.empty()) {
    *error = "No key file given";
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  }
  struct stat st;
  HRESULT hr = S_OK;
  int fd = OpenChecked(path, &st, error, &hr);
  if (fd < 0) return hr;
  // The st filled from the open descriptor is used here, so the file checked is the one read, even
  // if the path is replaced in between.
  if (st.st_uid != ::geteuid()) {
    ::close(fd);
    *error = "The key file " + path + " belongs to another user";
    return E_ACCESSDENIED;
  }
  // Any group or other bit refuses the key: 0600 and 0400 pass, while 0640 or 0602 are rejected.
  if (st.st_mode & (S_IRWXG | S_IRWXO)) {
    ::close(fd);
    *error = "The key file " + path + " is accessible by others; make it readable by its owner only (chmod 600)";
    return E_ACCESSDENIED;
  }
  return ReadAll(fd, path, pem, error);
}

HRESULT MakeClientTls(const TlsFiles& files, TlsSetup* out, std::string* error) {
  // The timer and timeout are only read when server is true, so null and zero are never used here.
  return MakeTls(files, false, nullptr, kj::Duration(), out, error);
}

HRESULT MakeServerTls(const TlsFiles& files, kj::Timer& timer, kj::Duration accept_timeout, TlsSetup* out,
                      std::string* error) {
  return MakeTls(files, true, &timer, accept_timeout, out, error);
}

}  // namespace vostel::remote
