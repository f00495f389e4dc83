/*
 * Generates certificates into a temporary directory and checks them with OpenSSL: that they chain
 * to the CA for their roles, which names the server certificate matches, the file and directory
 * modes, and that bad names are refused.
 */
#include "remote/certificates.h"

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>

namespace vostel::remote {
namespace {

struct X509Free {
  void operator()(X509* p) const { X509_free(p); }
};
using Cert = std::unique_ptr<X509, X509Free>;

// Null when the file cannot be opened or holds no PEM certificate.
Cert Load(const std::filesystem::path& path) {
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return nullptr;
  Cert cert(PEM_read_X509(f, nullptr, nullptr, nullptr));
  std::fclose(f);
  return cert;
}

// Whether `leaf` chains to `ca` for `purpose` (X509_PURPOSE_SSL_SERVER or _CLIENT).
bool Verifies(X509* ca, X509* leaf, int purpose) {
  // Only the CA is trusted, so success means the leaf was signed by it and its key usages allow
  // the given role.
  X509_STORE* store = X509_STORE_new();
  X509_STORE_add_cert(store, ca);
  X509_STORE_CTX* ctx = X509_STORE_CTX_new();
  X509_STORE_CTX_init(ctx, store, leaf, nullptr);
  X509_STORE_CTX_set_purpose(ctx, purpose);
  bool ok = X509_verify_cert(ctx) == 1;
  X509_STORE_CTX_free(ctx);
  X509_STORE_free(store);
  return ok;
}

class CertificatesTest : public ::testing::Test {
 protected:
  // The directory is removed but not created, so MakeTestCertificates creates it and the mode test
  // sees that creation.
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("vostel-certs-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST_F(CertificatesTest, TheServerAndClientCertificatesChainToTheCaForTheirRoles) {
  std::string error;
  ASSERT_EQ(MakeTestCertificates(dir_.string(), "localhost", &error), S_OK) << error;
  Cert ca = Load(dir_ / "ca.pem"), server = Load(dir_ / "server.pem"), client = Load(dir_ / "client.pem");
  ASSERT_TRUE(ca && server && client);
  EXPECT_TRUE(Verifies(ca.get(), server.get(), X509_PURPOSE_SSL_SERVER));
  EXPECT_TRUE(Verifies(ca.get(), client.get(), X509_PURPOSE_SSL_CLIENT));
  // The client certificate's extended key usage names only clientAuth, so it must fail as a
  // server.
  EXPECT_FALSE(Verifies(ca.get(), client.get(), X509_PURPOSE_SSL_SERVER));
  EXPECT_EQ(X509_check_host(server.get(), "localhost", 0, 0, nullptr), 1);
  // A name other than the one given must not match.
  EXPECT_NE(X509_check_host(server.get(), "vostel.example", 0, 0, nullptr), 1);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "ca.key")) << "the CA's key is not kept";
}

TEST_F(CertificatesTest, KeysAreReadableByTheirOwnerOnlyAndTheDirectoryIsPrivate) {
  std::string error;
  ASSERT_EQ(MakeTestCertificates(dir_.string(), "localhost", &error), S_OK) << error;
  struct stat st;
  for (const char* key : {"server.key", "client.key"}) {
    ASSERT_EQ(::stat((dir_ / key).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << key;
  }
  ASSERT_EQ(::stat(dir_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(CertificatesTest, AnAddressAsNameIsAlsoAnIpAddressOfTheCertificate) {
  std::string error;
  ASSERT_EQ(MakeTestCertificates(dir_.string(), "127.0.0.1", &error), S_OK) << error;
  Cert server = Load(dir_ / "server.pem");
  ASSERT_TRUE(server);
  EXPECT_EQ(X509_check_ip_asc(server.get(), "127.0.0.1", 0), 1);
}

TEST_F(CertificatesTest, ANameThatWouldInjectExtensionsIsRefused) {
  std::string error;
  // The comma would add a second subject alternative name; an empty name is refused as well.
  EXPECT_EQ(MakeTestCertificates(dir_.string(), "localhost,DNS:evil.example", &error), E_INVALIDARG);
  EXPECT_EQ(MakeTestCertificates(dir_.string(), "", &error), E_INVALIDARG);
}

}  // namespace
}  // namespace vostel::remote
