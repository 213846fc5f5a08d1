#pragma once

#include <optional>
#include <string>

// The platform's credential store: one password per account of this program.
class CredentialStore {
public:
  virtual ~CredentialStore() = default;
  // The stored password; nothing when the account has none. Throws std::runtime_error with a
  // one-line description when the store cannot be reached or refuses.
  virtual std::optional<std::string> readPassword(const std::string &account) = 0;
  // Stores (or replaces) the password. Throws std::runtime_error with a one-line description on failure.
  virtual void writePassword(const std::string &account, const std::string &password) = 0;
};

// The name the passwords are kept under.
inline constexpr const char *credentialServiceName = "OrvWSTester";

// For tests: the store the window uses instead of the platform's one; nullptr returns to the default.
void setCredentialStoreForTests(CredentialStore *store);
CredentialStore *credentialStoreForTests();
