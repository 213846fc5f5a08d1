#pragma once

#include "settings/credentialstore.h"

#include <chrono>

// The platform's credential store through QtKeychain: libsecret (Secret Service) on Linux, the
// Keychain on macOS, the Credential Manager on Windows. Passwords are kept under the service
// "OrvWSTester". Each call waits for its job in a local event loop, at most `timeout`, so that a
// missing or locked store is a failure rather than a hang. readPasswordLater does not wait: the job
// answers through the event loop, within `lateTimeout`, long enough for the user to unlock a keyring.
// Needs the GUI thread of a Qt application; when no application object exists yet, a core one is
// created for the rest of the run.
class KeychainStore : public CredentialStore {
public:
  explicit KeychainStore(std::chrono::milliseconds timeout = std::chrono::seconds(10),
                         std::chrono::milliseconds lateTimeout = std::chrono::seconds(60))
      : timeout_(timeout), lateTimeout_(lateTimeout) {}

  std::optional<std::string> readPassword(const std::string &account) override;
  void readPasswordLater(const std::string &account, std::function<void(const PasswordAnswer &)> answer) override;
  void writePassword(const std::string &account, const std::string &password) override;
  bool mayAskUser() const override;
  // Removes the entry; an account without one is no failure. Throws CredentialStoreError on failure.
  void deletePassword(const std::string &account) override;

private:
  std::chrono::milliseconds timeout_;
  std::chrono::milliseconds lateTimeout_;
};
