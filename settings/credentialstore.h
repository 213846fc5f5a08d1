#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

// Why the store did not do what it was asked.
enum class CredentialFailure {
  NoAnswer, // no store on this system, or none answering in time
  Refused,  // the user cancelled the system's prompt (creating or unlocking a keyring), or access was denied
  Other,    // anything else the store reported
};

// A failure of the credential store; what() is the one-line English description.
class CredentialStoreError : public std::runtime_error {
public:
  CredentialStoreError(CredentialFailure kind, const std::string &description)
      : std::runtime_error(description), kind_(kind) {}
  CredentialFailure kind() const noexcept { return kind_; }

private:
  CredentialFailure kind_;
};

// The kind of any failure a store call threw; one that is no CredentialStoreError counts as Other.
inline CredentialFailure credentialFailureOf(const std::exception &failure) {
  if (const auto *store = dynamic_cast<const CredentialStoreError *>(&failure))
    return store->kind();
  return CredentialFailure::Other;
}

// What a read asked for without waiting gave: the password, nothing stored, or how the store failed.
struct PasswordAnswer {
  std::optional<std::string> password;
  std::optional<CredentialFailure> failure; // set when the store failed or gave no answer in time
};

// The platform's credential store: one password per account of this program.
class CredentialStore {
public:
  virtual ~CredentialStore() = default;
  // The stored password; nothing when the account has none. Throws CredentialStoreError when the
  // store cannot be reached or refuses.
  virtual std::optional<std::string> readPassword(const std::string &account) = 0;
  // Asks for the password without waiting for it: `answer` is called once, on the asking thread, when
  // the store has answered or its time is up, perhaps before this returns (the default reads at once).
  virtual void readPasswordLater(const std::string &account, std::function<void(const PasswordAnswer &)> answer) {
    PasswordAnswer got;
    try {
      got.password = readPassword(account);
    } catch (const std::exception &failure) {
      got.failure = credentialFailureOf(failure);
    }
    answer(got);
  }
  // Stores (or replaces) the password. Throws CredentialStoreError on failure.
  virtual void writePassword(const std::string &account, const std::string &password) = 0;
  // Removes the entry; an account without one is no failure. Throws CredentialStoreError on failure.
  virtual void deletePassword(const std::string &account) = 0;
  // Whether the system may put a prompt of its own before the user while the store is asked (to
  // create or unlock a keyring).
  virtual bool mayAskUser() const { return false; }
};

// The name the passwords are kept under.
inline constexpr const char *credentialServiceName = "OrvWSTester";

// For tests: the store the window uses instead of the platform's one; nullptr returns to the default.
void setCredentialStoreForTests(CredentialStore *store);
CredentialStore *credentialStoreForTests();
