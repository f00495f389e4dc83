/*
 * Generates a small test certificate authority with OpenSSL: a self-signed CA plus a server and a
 * client certificate issued by it, each with its own P-256 key, written as PEM files.
 * MakeCertificate fills one certificate from a Profile and signs it, using AddExtension for each
 * X.509v3 extension. WritePem renders one PEM object into a memory buffer and writes it to a file
 * with a fixed mode. MakeTestCertificates checks the name, creates the directory, builds the CA
 * before the certificates that need its name and key, and writes the files.
 */
#include "remote/certificates.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>

#include "base/file.h"

namespace vostel::remote {
namespace {

// Deleters so that unique_ptr frees each OpenSSL object with its own free function on every early
// return.
struct KeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct CertFree {
  void operator()(X509* p) const { X509_free(p); }
};
struct BioFree {
  void operator()(BIO* p) const { BIO_free(p); }
};
struct BnFree {
  void operator()(BIGNUM* p) const { BN_free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

// Seconds in one day; 3650 days gives 3650 * 86400 = 315360000 seconds of validity.
constexpr long kDay = 24 * 60 * 60;

// Null when key generation fails; the caller checks all three keys together.
Key NewKey() { return Key(EVP_EC_gen("P-256")); }

bool AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // Passing issuer and subject lets "hash" and "keyid:always" read the key identifiers they need;
  // with no configuration database only literal values can be used.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  if (!ext) return false;
  bool ok = X509_add_ext(cert, ext, -1) == 1;
  // X509_add_ext stores a copy, so the built extension is freed whether or not adding it
  // succeeded.
  X509_EXTENSION_free(ext);
  return ok;
}

struct Profile {
  std::string common_name;
  long days;
  bool ca;
  const char* key_usage;
  const char* extended_key_usage;  // nullptr for none
  std::string alt_names;           // "" for none
};

// A certificate for `key`, signed by `issuer_key` (itself when `issuer` is null).
Cert MakeCertificate(const Profile& profile, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuer_key) {
  Cert cert(X509_new());
  if (!cert) return nullptr;
  std::unique_ptr<BIGNUM, BnFree> serial(BN_new());
  // 127 random bits with no top bit forced keep the serial positive and within 16 octets.
  if (!serial || !BN_rand(serial.get(), 127, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY)) return nullptr;
  // Version value 2 means an X.509 v3 certificate; validity starts an hour back so a peer whose
  // clock lags slightly still accepts a fresh certificate.
  if (!X509_set_version(cert.get(), 2) || !BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get())) ||
      !X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) ||
      !X509_gmtime_adj(X509_getm_notAfter(cert.get()), profile.days * kDay) || !X509_set_pubkey(cert.get(), key))
    return nullptr;
  X509_NAME* name = X509_get_subject_name(cert.get());
  if (!X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("VostelCl"), -1,
                                  -1, 0) ||
      !X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                  reinterpret_cast<const unsigned char*>(profile.common_name.c_str()), -1, -1, 0))
    return nullptr;
  // A self-signed certificate is its own signer, so its issuer name equals its subject name.
  X509* signer = issuer ? issuer : cert.get();
  if (!X509_set_issuer_name(cert.get(), X509_get_subject_name(signer))) return nullptr;
  if (!AddExtension(cert.get(), signer, NID_basic_constraints, profile.ca ? "critical,CA:TRUE" : "critical,CA:FALSE") ||
      !AddExtension(cert.get(), signer, NID_key_usage, profile.key_usage) ||
      !AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash"))
    return nullptr;
  // Only an issued certificate gets an authority key identifier, taken from its issuer.
  if (issuer && !AddExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always")) return nullptr;
  if (profile.extended_key_usage &&
      !AddExtension(cert.get(), signer, NID_ext_key_usage, profile.extended_key_usage))
    return nullptr;
  if (!profile.alt_names.empty() && !AddExtension(cert.get(), signer, NID_subject_alt_name, profile.alt_names))
    return nullptr;
  // X509_sign returns the signature size, so zero or less is failure; on any failure the
  // unique_ptr frees the partly built certificate.
  if (X509_sign(cert.get(), issuer_key, EVP_sha256()) <= 0) return nullptr;
  return cert;
}

// Writes `pem` output produced by `write` into `path` with `mode`.
template <class Write>
bool WritePem(const std::string& path, mode_t mode, Write write, std::string* error) {
  // O_NOFOLLOW refuses a symbolic link at the path; fchmod sets the mode even when the file
  // already existed or the umask narrowed it.
  base::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode));
  if (!fd.Valid() || ::fchmod(fd.Get(), mode) != 0) {
    *error = "Cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  // The PEM text is built in memory first, then written with one WriteAll.
  std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
  bool ok = bio && write(bio.get());
  char* data = nullptr;
  long size = ok ? BIO_get_mem_data(bio.get(), &data) : 0;
  if (ok && base::WriteAll(fd.Get(), std::string_view(data, static_cast<size_t>(size))) != 0) ok = false;
  // A failing close also counts as a failed write.
  if (fd.Close() != 0) ok = false;
  if (!ok) *error = "Cannot write " + path;
  return ok;
}

bool WriteCert(const std::string& path, X509* cert, std::string* error) {
  return WritePem(path, 0644, [cert](BIO* bio) { return PEM_write_bio_X509(bio, cert) == 1; }, error);
}

// No cipher is given, so the private key is written unencrypted.
bool WriteKey(const std::string& path, EVP_PKEY* key, std::string* error) {
  return WritePem(
      path, 0600,
      [key](BIO* bio) { return PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr) == 1; },
      error);
}

}  // namespace

HRESULT MakeTestCertificates(const std::string& dir, const std::string& server_name, std::string* error) {
  // alt_names is an OpenSSL configuration string in which commas separate names, so a name like
  // "localhost,DNS:evil.example" would otherwise add a second name.
  if (server_name.empty() || server_name.find_first_of(",:= \t\r\n") != std::string::npos) {
    *error = "The server name must be a host name or an IP address, not \"" + server_name + "\"";
    return E_INVALIDARG;
  }
  // An existing directory is used as it is.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    *error = "Cannot create " + dir + ": " + std::strerror(errno);
    return E_ACCESSDENIED;
  }
  // Sixteen bytes hold either kind of address; only whether inet_pton accepts the name matters.
  unsigned char address[16];
  bool is_ip = inet_pton(AF_INET, server_name.c_str(), address) == 1 ||
               inet_pton(AF_INET6, server_name.c_str(), address) == 1;
  std::string alt_names = "DNS:" + server_name;
  if (is_ip) alt_names += ",IP:" + server_name;

  Key ca_key = NewKey(), server_key = NewKey(), client_key = NewKey();
  if (!ca_key || !server_key || !client_key) {
    *error = "Cannot generate keys";
    return E_FAIL;
  }
  Cert ca = MakeCertificate({"VostelCl test CA", 3650, true, "critical,keyCertSign,cRLSign", nullptr, ""},
                            ca_key.get(), nullptr, ca_key.get());
  // The leaf certificates are built only once the CA exists, since both need its name and key.
  Cert server = ca ? MakeCertificate({server_name, 730, false, "critical,digitalSignature,keyEncipherment",
                                      "serverAuth", alt_names},
                                     server_key.get(), ca.get(), ca_key.get())
                   : nullptr;
  Cert client = ca ? MakeCertificate({"vostel-client", 730, false, "critical,digitalSignature,keyEncipherment",
                                      "clientAuth", ""},
                                     client_key.get(), ca.get(), ca_key.get())
                   : nullptr;
  if (!ca || !server || !client) {
    *error = "Cannot build the certificates";
    return E_FAIL;
  }
  // Joins file names to the directory with exactly one slash.
  std::string base = dir.empty() || dir.back() == '/' ? dir : dir + "/";
  // The CA's key is not kept: these certificates are all it ever signs.
  bool ok = WriteCert(base + "ca.pem", ca.get(), error) &&
            WriteCert(base + "server.pem", server.get(), error) &&
            WriteKey(base + "server.key", server_key.get(), error) &&
            WriteCert(base + "client.pem", client.get(), error) &&
            WriteKey(base + "client.key", client_key.get(), error);
  // The && chain stops at the first file that cannot be written, leaving the files already written
  // in place.
  return ok ? S_OK : E_ACCESSDENIED;
}

}  // namespace vostel::remote
