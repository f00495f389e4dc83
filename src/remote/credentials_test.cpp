/*
 * Tests the credential readers against certificates made fresh for each test. Each case works in
 * its own temporary directory, named by process id and test name and removed afterwards. The cases
 * cover an accepted key, keys that group or others can reach, missing, malformed or mismatched
 * files, and a directory passed as a key.
 */
#include "remote/credentials.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "remote/certificates.h"

namespace vostel::remote {
namespace {

class CredentialsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("vostel-credentials-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears anything left from an earlier run that had the same pid and test name.
    std::filesystem::remove_all(dir_);
    std::string error;
    ASSERT_EQ(MakeTestCertificates(dir_.string(), "localhost", &error), S_OK) << error;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Path(const char* name) const { return (dir_ / name).string(); }
  TlsFiles Client() const { return {Path("client.pem"), Path("client.key"), Path("ca.pem")}; }

  std::filesystem::path dir_;
};

TEST_F(CredentialsTest, AKeyOnlyItsOwnerCanReadIsAccepted) {
  TlsSetup setup;
  std::string error;
  EXPECT_EQ(MakeClientTls(Client(), &setup, &error), S_OK) << error;
  EXPECT_TRUE(setup.context);
}

TEST_F(CredentialsTest, AKeyOthersCanReadOrWriteIsRefusedWithoutShowingIt) {
  std::string pem;
  std::string error;
  // Reads the key while its mode is still owner-only, so its text can be searched for in the
  // errors that follow.
  ASSERT_EQ(ReadPrivateKeyFile(Path("client.key"), &pem, &error), S_OK);
  // Each mode grants exactly one group or other bit, either read or write, and each must be
  // refused on its own.
  for (mode_t mode : {0640, 0604, 0620, 0602}) {
    ::chmod(Path("client.key").c_str(), mode);
    std::string refused;
    EXPECT_EQ(ReadPrivateKeyFile(Path("client.key"), &refused, &error), E_ACCESSDENIED) << std::oct << mode;
    EXPECT_TRUE(refused.empty());
    EXPECT_NE(error.find("chmod 600"), std::string::npos);
    // The refusal message must not quote any part of the key.
    EXPECT_EQ(error.find(pem.substr(30, 20)), std::string::npos);
    TlsSetup setup;
    EXPECT_EQ(MakeClientTls(Client(), &setup, &error), E_ACCESSDENIED);
  }
}

TEST_F(CredentialsTest, MissingAndInvalidFilesAreReportedByName) {
  TlsSetup setup;
  std::string error;
  TlsFiles files = Client();
  files.certificate = Path("absent.pem");
  EXPECT_EQ(MakeClientTls(files, &setup, &error), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_NE(error.find("absent.pem"), std::string::npos);

  // The PEM markers are present but the body is not base64, so kj throws, and the error names the
  // CA file through the tracked current file.
  std::ofstream(Path("bad.pem")) << "-----BEGIN CERTIFICATE-----\nnot base64\n-----END CERTIFICATE-----\n";
  files = Client();
  files.ca = Path("bad.pem");
  EXPECT_EQ(MakeClientTls(files, &setup, &error), E_INVALIDARG);
  EXPECT_NE(error.find("bad.pem"), std::string::npos);

  files = Client();
  // Fails the ownership match in KeyMatchesCertificate before kj parses anything.
  files.key = Path("server.key");  // a valid key that does not match the certificate
  EXPECT_EQ(MakeClientTls(files, &setup, &error), E_INVALIDARG);
}

TEST_F(CredentialsTest, ADirectoryIsNoKeyFile) {
  std::string pem, error;
  EXPECT_EQ(ReadPrivateKeyFile(dir_.string(), &pem, &error), E_ACCESSDENIED);
}

}  // namespace
}  // namespace vostel::remote
